#include "the_editor/browser/preset_file_actions.h"

#include "core/desktop_actions.h"
#include "core/file_helper.h"
#include "core/file_reason.h"
#include "core/the_log.h"
#include "presets/preset_collection.h"
#include "state/ids.h"
#include "the_plugin/the_processor.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "ui_kit/alert_windows.h"
#include "widgets/file_exists_dialog.h"

#include <cstdio>

namespace tlvn
{

juce::AlertWindow* PresetFileActions::start_rename (TheUi& editor, const juce::File& file, const juce::String& name,
                                                    juce::Component* near)
{
    AlertWindows::NameWindow window;
    window.title = "CHANGE PATCH NAME";
    window.message = "ENTER NEW NAME:";
    window.field = "PATCH_NAME";
    window.proposed = name;
    window.text_clr = "shade6";
    window.frame_clr = "shade3";
    window.field_outline_clr = "shade9";
    window.field_text_clr = "shade8";
    // Escape belongs to the editor's fields; only the button cancels.
    window.escape_cancels = false;

    const auto area = near != nullptr ? near->getScreenBounds() : editor.getScreenBounds();
    juce::Component::SafePointer<TheUi> safe_editor (&editor);
    // Owned by the editor: the window closes with it, unanswered.
    return AlertWindows::show_name_window (
        window, area,
        [safe_editor, file, name] (const juce::String& typed) {
            if (safe_editor != nullptr)
                rename (*safe_editor, file, name, typed);
        },
        &editor);
}

void PresetFileActions::rename (TheUi& editor, const juce::File& file, const juce::String& old_name, const juce::String& typed)
{
    const auto new_name = FileHelper::validate_filename (typed, old_name);
    const auto target = file.getSiblingFile (new_name + file.getFileExtension());
    if (target == file)
        return;

    if (! target.existsAsFile())
    {
        move_preset (editor, file, target);
        return;
    }

    // The user decides first; nothing moves, and no membership changes, until then.
    juce::Component::SafePointer<TheUi> safe_editor (&editor);
    editor.file_exists_dialog().show (target, [safe_editor, file] (const juce::File& chosen) {
        if (safe_editor != nullptr && chosen != file)
            move_preset (*safe_editor, file, chosen);
    });
}

bool PresetFileActions::move_preset (TheUi& editor, const juce::File& from, const juce::File& to)
{
    // rename() replaces an existing target in one step: a failure keeps both files, where
    // deleting the target first would lose it.
    const bool missing = ! from.existsAsFile();
    if (missing || std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) != 0)
    {
        // The message line names the files and says why; the log has the paths.
        const auto why = missing ? juce::String ("the file is missing") : FileReason::for_errno (errno);
        editor.log ("Can't rename " + from.getFullPathName() + " to " + to.getFullPathName() + ": " + why);
        editor.set_user_err_msg ("Can't rename \"" + from.getFileName() + "\" to \"" + to.getFileName() + "\": " + why);
        return false;
    }

    if (auto& group = editor._model->_collection_group)
    {
        for (const auto& collection : group->get_collections())
        {
            if (collection->is_in_collection (from))
                collection->add (to, true);
            else
                collection->remove (to, true);
        }
        group->remove_preset (from);
    }
    editor.log ("Renamed " + from.getFullPathName() + " to " + to.getFileName());
    return true;
}

bool PresetFileActions::delete_preset (TheUi& editor, const juce::File& file)
{
    if (file.exists())
    {
        const auto trashed = DesktopActions::move_to_trash (file);
        if (trashed.failed())
        {
            // The log has the path and the system's text; the message line the name and why.
            const auto why = FileReason::for_system_text (trashed.getErrorMessage().fromLastOccurrenceOf (": ", false, false),
                                                          false, "the Trash can't take it");
            editor.set_user_err_msg ("Can't move \"" + file.getFileName() + "\" to the Trash: " + why);
            return false;
        }
        // Nothing the user owns vanishes without a word: the file can be restored from there.
        editor.set_user_info_msg ("Moved \"" + file.getFileName() + "\" to the Trash");
    }
    if (auto& group = editor._model->_collection_group)
        group->remove_preset (file);
    editor.log ("Deleted " + file.getFullPathName());
    return true;
}

void PresetFileActions::make_init_patch (TheUi& editor, const juce::File& file)
{
    if (! file.existsAsFile())
        return;
    auto& settings = editor._processor._settings;
    settings.setValue (ID::INIT_PATCH.toString(), file.getFullPathName());
    if (! settings.save_if_needed())
    {
        // The preset's name on the message line; the settings' own failure is in the log.
        editor.log ("Can't save the settings with the init patch " + file.getFullPathName());
        editor.set_user_err_msg (FileReason::message ("Can't keep", file, "") + " as the init patch: the settings could not be saved");
    }
}

juce::PopupMenu PresetFileActions::create_init_menu (TheUi& editor)
{
    juce::PopupMenu menu;
    juce::Component::SafePointer<TheUi> safe_editor (&editor);
    menu.addItem ("MAKE CURRENT PATCH THE INIT PRESET", [safe_editor] {
        if (safe_editor != nullptr && ! safe_editor->_model->make_current_state_the_init_preset())
            safe_editor->set_user_err_msg ("Can't make the current patch the init preset");
    });
    return menu;
}

} // namespace tlvn
