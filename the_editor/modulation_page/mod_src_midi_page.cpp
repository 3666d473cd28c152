/*
 * Builds the MIDI source page, whose input and curve are properties of the source's own tree. A
 * press posts show_popup(), and the menu's choice goes to choose_input(), which writes the tree
 * under the state lock inside one undo transaction. The tree's change signal then rewrites the
 * label, so undo and redo update it too.
 */
#include "the_editor/modulation_page/mod_src_midi_page.h"

#include "core/tree_edit.h"
#include "core/var_reading.h"
#include "modulation/linear_curve_data.h"
#include "modulation/modulation_registry.h"
#include "state/ids.h"
#include "state/lock_with_counter.h"
#include "state/tlvn_undo_manager.h"
#include "state/vt_helpers.h"
#include "the_editor/modulation_page/mod_src_page_parts.h"
#include "the_editor/sound_pages/block_strip_uix.h"
#include "the_editor/sound_pages/block_strip_widget.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "ui_kit/plugin_ui.h"
#include "widgets/modulation_editors/linear_curve_widget.h"
#include "widgets/text_label.h"

namespace tlvn
{

ModSrcMidi2Widget::ModSrcMidi2Widget (PluginUi* ui, juce::ValueTree tree, TlvnUndoManager* um,
                                      std::shared_ptr<ModulationRegistry> mod_reg)
    : H_Layout (ui, SizeHints())
    , SourcePageBase (std::move (tree), um, std::move (mod_reg))
    , _tree_signals (_tree)
{
    // Resolved before the curve editor is made, which shares this lock with choose_input().
    // Without the product editor's model it stays null.
    if (auto* editor = dynamic_cast<TheUi*> (ui); editor != nullptr && editor->_model != nullptr)
        _state_lock = editor->_model->_state_lock;

    const auto mapper = missing_mapper_strip ("MIDI " + juce::String (_index));

    auto* curve = new LinearCurveWidget (ui, _tree, ID::LINEAR_CURVE, _um);
    curve->_state_lock = _state_lock;
    _kit.add_initial_component ("mod_src_exp_page", this, false);
    _kit.add_initial_component ("curve_edit", curve, true);
    _kit.add_initial_component ("blockchain", new BlockStripWidget (ui, strip_slots, "Click to add a block.", mapper.chain), true);
    if (ui != nullptr)
        ui->_layout_reader.add (_kit);

    // A MIDI source draws in the modulation colour, not the setup's.
    curve->_line_clr._name = "mod_block_acc";
    if (auto* midi_src = _kit.get_as<TextLabel> ("midi_src"))
    {
        midi_src->_text_clr._name = "mod_block_acc";
        // The colour name is assigned directly to a field, so the label is asked to redraw
        // explicitly.
        midi_src->repaint();
    }

    _block_strip_uix = start_mapper_strip (ui, mapper.state, _kit);

    on_press (_kit, { "midi_src", "src_burger" }, *this, [this] { show_popup(); });
    // Runs inside the change, without posting. When a choice changes both properties the label is
    // written twice, the first time with the old controller.
    _tree_signals._on_property_changed.connect (this, [this] (juce::ValueTree&, const juce::Identifier&) {
        update_source_in_ui();
    });

    update_source_in_ui();
    startTimer (timer_ms);
}

ModSrcMidi2Widget::~ModSrcMidi2Widget()
{
    stopTimer();
    unlink_from_all();
    _block_strip_uix.reset();
}

void ModSrcMidi2Widget::update_source_in_ui()
{
    // Both numbers pass through shown_input_name(), which limits them to valid inputs for display
    // and leaves the stored values alone.
    if (auto* label = _kit.get_as<TextLabel> ("midi_src"))
        label->set_text (shown_input_name (VarReading::to_int (_tree[ID::MIDI_SOURCE_TYPE_ID]),
                                           VarReading::to_int (_tree[ID::MIDI_CC_NUM_TYPE_ID])));
}

void ModSrcMidi2Widget::show_popup()
{
    if (_plugin_ui == nullptr)
        return;
    show_input_menu (*_plugin_ui, _kit.get_as<juce::Component> ("midi_src"), *this,
                     [this] (int mode, int cc) { choose_input (mode, cc); }, _tested_menus);
}

void ModSrcMidi2Widget::choose_input (int mode, int cc)
{
    // Opened before the writes, so that mode and controller undo together under this name.
    if (_um != nullptr)
        _um->start_new_transaction ("Change midi-source for Midi " + juce::String (_index));
    {
        // The inner block keeps the lock for the two writes only and releases it before the
        // transaction is closed.
        const ScopedStateLock lock (_state_lock);
        TreeEdit::set_property (_tree, ID::MIDI_SOURCE_TYPE_ID, mode, _um);
        // -1 means the chosen input names no controller; the stored number then stays as it was.
        if (cc != -1)
            TreeEdit::set_property (_tree, ID::MIDI_CC_NUM_TYPE_ID, cc, _um);
    }
    if (_um != nullptr)
        _um->stop_transaction();
}

void ModSrcMidi2Widget::timerCallback()
{
    tick_mapper_strip();
}

} // namespace tlvn
