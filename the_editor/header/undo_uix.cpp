#include "the_editor/header/undo_uix.h"

#include "core/the_log.h"
#include "state/lock_with_counter.h"
#include "state/the_state.h"
#include "state/tlvn_undo_manager.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "ui_kit/layoutable.h"

namespace tlvn
{

UndoUix::UndoUix (TheUi* editor)
    : TheUixBase (editor)
{
}

UndoUix::~UndoUix()
{
    unlink_from_all();
}

void UndoUix::init_respond_to_pluginstate()
{
    if (auto* history = get_plugin_ui()._undo_manager)
        history->_on_action.connect (this, [this] { refresh_buttons(); });
}

void UndoUix::init_respond_to_useractions()
{
    // Any button: a right press or a Control-click takes the step as well.
    if (auto* undo = get_as<Layoutable> ("undo"))
        undo->_observer._on_mouse_down.connect (this, [this] { take_step (true); });
    if (auto* redo = get_as<Layoutable> ("redo"))
        redo->_observer._on_mouse_down.connect (this, [this] { take_step (false); });
}

void UndoUix::init_the_ui()
{
    // Through the signal, so the buttons show the history exactly as every later change does.
    if (auto* history = get_plugin_ui()._undo_manager)
        history->_on_action.emit();
}

juce::String UndoUix::undo_tooltip (bool possible, const juce::String& name)
{
    return possible ? "Click to UNDO the last action: " + name : juce::String ("There is no UNDO possible.");
}

juce::String UndoUix::redo_tooltip (bool possible, const juce::String& name)
{
    return possible ? "Click to REDO the last undone action: " + name : juce::String ("There is no REDO possible.");
}

void UndoUix::refresh_buttons()
{
    auto* history = get_plugin_ui()._undo_manager;
    if (history == nullptr)
        return;

    const bool can_undo = history->canUndo();
    const bool can_redo = history->canRedo();

    if (auto* undo = get_as<juce::Button> ("undo"))
        undo->setEnabled (can_undo);
    if (auto* redo = get_as<juce::Button> ("redo"))
        redo->setEnabled (can_redo);

    set_tooltip ("undo", undo_tooltip (can_undo, history->getUndoDescription()));
    set_tooltip ("redo", redo_tooltip (can_redo, history->getRedoDescription()));
}

void UndoUix::take_step (bool back)
{
    auto* history = get_plugin_ui()._undo_manager;
    if (_model == nullptr || history == nullptr)
        return;

    // The whole step holds the model lock (it is recursive: state code inside may take it again),
    // so no other edit of the state lands between the announcements and the step.
    const ScopedStateLock lock (_model->_state_lock);

    if (back ? ! history->canUndo() : ! history->canRedo())
        return;

    const juce::String name = back ? history->getUndoDescription() : history->getRedoDescription();
    const juce::String prefix = back ? "undo: " : "redo: ";
    TheLog::log_static_msg (prefix + name);

    _model->sig_before_patch_load.emit();

    auto& state = *_model->_state;
    state._undo_redo_mode = true;

    // Only the step that swapped the whole sound cuts notes: the notes of one sound must not ring
    // on into the other.
    const bool swaps_sound = name == whole_sound_step;
    if (swaps_sound)
        _model->panic();

    if (back)
        history->undo();
    else
        history->redo();

    if (swaps_sound)
        _model->panic();

    state.end_undo_redo_transaction();
    _model->sig_after_patch_load.emit();

    set_user_info_msg ((back ? "Performed UNDO: " : "Performed REDO: ") + name);
    TheLog::log_static_msg (prefix + name + " DONE ==============");
}

} // namespace tlvn
