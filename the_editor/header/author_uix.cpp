/*
 * Ties the author field to two stores: the author kept in the patch and the default author kept by
 * the model. A typed name goes to the patch first and then to the default, while a menu pick
 * changes the patch alone. In the other direction, the state's author_changed signal makes the
 * field read the patch again. The dialog variant runs the same code on its own kit and carries out
 * the set-up steps itself in init().
 */
#include "the_editor/header/author_uix.h"

#include "core/author.h"
#include "core/file_reason.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_plugin_state.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/look_and_feel.h"
#include "widgets/text_label.h"

namespace tlvn
{

AuthorUix::AuthorUix (TheUi* editor)
    : TheUixBase (editor)
{
}

AuthorUix::~AuthorUix() { unlink_from_all(); }

void AuthorUix::init_respond_to_pluginstate()
{
    if (_model != nullptr && _model->_plugin_state != nullptr)
        _model->_plugin_state->author_changed.connect (this, [this] { update_author(); });
}

void AuthorUix::init_respond_to_useractions()
{
    if (auto* field = get_as<TextLabel> (field_name))
    {
        field->_on_new_text_entered.connect (this, [this] (juce::String typed) { store_typed_name (typed); });
        // After the mouse event has returned, so the menu does not take the press over.
        field->_observer._on_right_mouse_down.connect_async (this, [this] {
            auto menu = default_author_menu();
            if (menu.getNumItems() > 0)
                show_popup (menu, field_name, 1);
        });
    }
}

void AuthorUix::init_the_ui() { update_author(); }

void AuthorUix::update_author()
{
    if (_model == nullptr || _model->_plugin_state == nullptr)
        return;
    if (auto* field = get_as<TextLabel> (field_name))
        field->set_text (ThePluginState::get_author_name (_model->_plugin_state->get_value_tree()));
}

void AuthorUix::store_typed_name (const juce::String& typed)
{
    if (_model == nullptr || _model->_plugin_state == nullptr)
        return;
    _model->_plugin_state->set_patch_author (typed, true);
    // The patch already has the name here, so a failed write costs only the default; the final log
    // line is written either way.
    if (! _model->_author.store_name (typed))
    {
        // The file's name and why on the message line; the path in the log.
        const auto file = Author::get_file();
        const auto why = file.isDirectory() ? juce::String ("a folder of that name is in the way")
                         : ! file.getParentDirectory().hasWriteAccess() ? juce::String ("the folder is read-only")
                                                                         : juce::String ("it could not be written");
        log_msg ("Can't store the default author in " + file.getFullPathName() + ": " + why);
        set_user_err_msg (FileReason::message ("Can't store the default author in", file, why));
    }
    log_msg ("Changed author name to " + typed);
}

juce::PopupMenu AuthorUix::default_author_menu()
{
    // Stays empty when the model or field is missing or the names match; the right-click slot then
    // shows no popup.
    juce::PopupMenu menu;
    auto* field = get_as<TextLabel> (field_name);
    if (_model == nullptr || field == nullptr)
        return menu;

    const auto name = _model->_author.get_name();
    if (name == field->getText())
        return menu;

    // The pick may arrive after the page is gone, so the weak reference is tested before a member
    // is touched. The name is captured by value and is the one the item showed.
    juce::WeakReference<Receiver> self (this);
    menu.addItem (as_typed ("CHANGE TO: " + name), [self, this, name] {
        if (self.get() == nullptr || _model->_plugin_state == nullptr)
            return;
        _model->_plugin_state->set_patch_author (name, true);
        log_msg ("Changed author name via menu to " + name);
    });
    return menu;
}

AuthorDialogUix::AuthorDialogUix (TheUi* editor, UiKit& kit)
    : AuthorUix (editor)
    , _kit (kit)
{
}

// Unlinks here too, while _kit and the overrides still exist; the base destructor runs after they
// are gone.
AuthorDialogUix::~AuthorDialogUix() { unlink_from_all(); }

void AuthorDialogUix::init()
{
    init_respond_to_pluginstate();
    init_respond_to_useractions();
    init_the_ui();
}

} // namespace tlvn
