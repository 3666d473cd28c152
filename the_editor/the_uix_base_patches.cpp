#include "the_editor/the_uix_base.h"

#include "core/file_reason.h"
#include "modulation/mod_strip_state.h"
#include "presets/preset_browser.h"
#include "state/ids.h"
#include "state/the_state.h"
#include "the_editor/dialogs/save_preset_dialog.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "ui_kit/tabbed_layout.h"
#include "widgets/text_label.h"

namespace tlvn
{

void TheUixBase::do_save()
{
    if (_model == nullptr || _editor == nullptr)
        return;

    const auto file = _model->get_current_patch_filename();

    // One dialog at a time: the old one leaves the editor as it goes.
    _editor->_save_dialog = nullptr;
    _editor->_save_preset_dialog.reset();
    auto dialog = std::make_shared<SavePresetDialog> (_editor);
    _editor->_save_preset_dialog = dialog;
    _editor->_save_dialog = dialog.get();

    auto sub_dir = _model->get_user_sub_dir_for_preset (file);
    if (sub_dir == TheModel::not_a_user_sub_dir)
        sub_dir = _editor->_processor._settings.get_text (ID::LAST_USER_PRESET_SUBDIR.toString());
    if (auto* directory = dialog->_kit.get_as<TextLabel> ("directory"))
        directory->set_text (sub_dir);

    // The model and the editor outlive the dialog, which holds this.
    // The dialog reports a failure itself, where the user looks, and stays open.
    dialog->_save = [model = _model] (const juce::File& target, bool new_name) {
        return model->save_state_as_file (target, true,
                                          new_name ? TheState::SaveTarget::new_name : TheState::SaveTarget::replace_existing);
    };

    dialog->update_buttons();
    if (dialog->_author != nullptr)
        dialog->_author->update_author();

    // Laid out before it shows: the tag lists ask the window system whether they show at
    // every resize on screen, a round trip each.
    if (auto* master = _editor->_uikit.get_as<juce::Component> ("ogl_master"))
    {
        dialog->setBounds (master->getLocalBounds());
        master->addAndMakeVisible (*dialog);
    }
}

bool TheUixBase::do_load (const juce::File& file, const juce::StringArray& kept_param_ids)
{
    if (_model == nullptr)
        return false;

    // The load selects a source of the new patch; a page the user had open is worth keeping.
    const juce::String shown_source = _model->_mod_strip_state != nullptr
                                          ? _model->_mod_strip_state->_selected_mod_src_uuid.get()
                                          : juce::String (ModStripState::NO_SRC);

    const auto path = file.getFullPathName();
    const bool loaded = _model->set_plugin_state_from_file (file, true, kept_param_ids, {});
    if (loaded)
        log_msg ("Preset " + _model->_state->get_patch_name() + " has been imported from " + path);
    else
    {
        const auto why = FileReason::for_reading (file, "not a preset this plug-in can read");
        log_msg ("Can't load file " + path + ": " + why);
        set_user_err_msg (FileReason::message ("Can't load file", file, why));
    }

    // Also after a failure: the next file dialog opens where the user was looking.
    const auto folder = file.getParentDirectory();
    auto& remembered = _model->_uix_state._patch_folder;
    if (folder.getFullPathName().isNotEmpty() && folder.isDirectory()
        && ! folder.getFullPathName().equalsIgnoreCase (remembered._value.getFullPathName()))
        remembered.set (folder);

    if (shown_source == ModStripState::NO_SRC || _model->_mod_strip_state == nullptr)
        return loaded;

    auto* tabs = get_as<TabbedLayout> ("mod_tab");
    if (tabs == nullptr)
        return loaded;

    bool page_exists = false;
    for (int i = 0; i < tabs->getNumTabs() && ! page_exists; ++i)
        if (auto* page = tabs->getTabContentComponent (i))
            page_exists = page->getName() == shown_source;

    if (page_exists)
        _model->_mod_strip_state->_selected_mod_src_uuid.set (shown_source);
    return loaded;
}

bool TheUixBase::load_preset (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return false;

    const bool loaded = do_load (file, {});

    if (_model != nullptr && _model->_preset_browser != nullptr)
        _model->_preset_browser->ensure_pack_is_selected (file, false, false);
    return loaded;
}

void TheUixBase::set_and_validate_patch_name (const juce::String& name)
{
    if (_model != nullptr)
        _model->_state->set_and_validate_patch_name (name, true);
}

} // namespace tlvn
