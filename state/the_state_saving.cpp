// Saving the state: the host blob and preset files.

#include "core/file_helper.h"
#include "core/file_reason.h"
#include "core/message_thread_access.h"
#include "core/to_string.h"
#include "core/tree_edit.h"
#include "params/exact_value.h"
#include "state/host_blob.h"
#include "state/ids.h"
#include "state/the_state.h"

#include <cerrno>

namespace tlvn
{

bool TheState::announce_saving (bool as_file)
{
    if (_on_before_saving_state.emit())
        return false;

    if (as_file && _on_before_saving_as_file.emit())
        return false;

    // A listener may leave while an earlier one prepares.
    const auto listeners = _listeners;
    for (auto* listener : listeners)
        if (_listeners.contains (listener))
            listener->before_saving_state();

    return true;
}

juce::ValueTree TheState::copy_with_current_param_values() const
{
    const auto live = _apvts->state;
    juce::ValueTree copy (live.getType());
    copy.copyPropertiesFrom (live, nullptr);

    for (const auto& child : live)
    {
        if (! is_host_param_node (child))
        {
            copy.appendChild (child.createCopy(), nullptr);
            continue;
        }

        // The parameter-state object may write this node's value right now (from its timer, on
        // the message thread): the value comes from the parameter, as that write would.
        auto* parameter = _apvts->getParameter (var_text (child[ID::PARAM_ID]));
        juce::ValueTree node (child.getType());

        for (int i = 0; i < child.getNumProperties(); ++i)
        {
            const auto name = child.getPropertyName (i);
            if (name == ID::VALUE && parameter != nullptr)
                node.setProperty (name, ExactValue::of (*parameter), nullptr);
            else
                node.setProperty (name, child[name], nullptr);
        }

        if (parameter != nullptr && ! node.hasProperty (ID::VALUE))
            node.setProperty (ID::VALUE, ExactValue::of (*parameter), nullptr);

        copy.appendChild (node, nullptr);
    }

    return copy;
}

void TheState::get_plugin_state (juce::MemoryBlock& dest, bool use_xml)
{
    // The processor gives the host's thread the message thread's rights first. A thread without
    // them runs no slot or listener: the copy below reads the parameters' values itself and is
    // completed with what the product adds, so nothing is left unprepared there either.
    if (MessageThreadAccess::this_thread_has_it() && ! announce_saving (false))
        return;

    // The copy and the setup trees are read under the lock that every edit of them holds. The
    // live tree and the undo history stay untouched: this may run on the host's thread.
    const LockWithCounter::ScopedLock lock (*_lock);

    auto copy = copy_with_current_param_values();
    if (_complete_host_copy)
        _complete_host_copy (copy);

    // The switch's value is an atomic: read on the host's thread as every parameter is.
    if (_host_bypass != nullptr)
        copy.setProperty (ID::HOST_BYPASS, _host_bypass->getValue() >= 0.5f ? 1 : 0, nullptr);

    // Copies, not the live trees: appending a live tree would make the copy its parent, on the
    // host's thread, while the message thread may use it.
    if (_setup._get_tree)
    {
        if (const auto setup = _setup._get_tree(); setup.isValid())
        {
            copy.appendChild (setup.createCopy(), nullptr);
            log ("stored the current setup '" + var_text (setup.getProperty ("SetupName", "invalid")) + "'");
        }
    }

    if (_instance_vals._get_tree)
    {
        if (const auto vals = _instance_vals._get_tree(); vals.isValid())
        {
            copy.appendChild (vals.createCopy(), nullptr);
            log ("stored the current instance values'");
        }
    }

    if (use_xml)
        HostBlob::write_xml (copy, dest);
    else
        HostBlob::write_binary (copy, dest);
}

bool TheState::save_state_as_file (juce::File file, bool remember, SaveTarget target)
{
    if (! announce_saving (true))
        return false;

    auto path = file.getFullPathName();

    if (const auto folder = file.getParentDirectory(); ! folder.isDirectory())
        folder.createDirectory();

    {
        const LockWithCounter::ScopedLock lock (*_lock);

        // Into a temporary file that takes the target's name only once it is complete. The file
        // carries the patch name its own file name gives; the live state takes it only once
        // the file is in place.
        const auto name_of = [] (const juce::File& f) {
            return FileHelper::validate_filename (f.getFileNameWithoutExtension(), "PRESET", 40);
        };
        const auto write = [this, &name_of] (juce::OutputStream& out, const juce::File& destination) {
            auto copy = copy_with_current_param_values();
            auto parts = copy.getChildWithName (ID::PARTS);
            parts.setProperty (ID::PATCH_NAME_ID, name_of (destination), nullptr);
            parts.removeProperty (ID::PATCH_FILENAME, nullptr);
            copy.writeToStream (out);
        };

        juce::String failed_step, error;
        bool written = false;
        if (target == SaveTarget::new_name)
        {
            juce::File claimed;
            written = FileHelper::write_new (file, write, claimed, failed_step, error);
            if (written && claimed != file)
            {
                log ("'" + file.getFileName() + "' was taken meanwhile: saved as '" + claimed.getFileName() + "'");
                file = claimed;
                path = file.getFullPathName();
            }
        }
        else
        {
            written = FileHelper::write_replacing (
                file, [&write, &file] (juce::OutputStream& out) { write (out, file); }, failed_step, error);
        }
        const auto new_name = name_of (file);

        if (! written)
        {
            log_error ("Can't save current state - failed to " + failed_step + " " + path);
            log_error (error);
            const auto failure = FileFailure::last_for (file);
            const bool denied = failure.error_number == EACCES || failure.error_number == EPERM;
            show_error (FileReason::message (failed_step == "open" && denied ? "Save failed - no permission to access the file"
                                                                             : "Save failed - could not write the file",
                                             file, failure.reason()));
            return false;
        }

        set_and_validate_patch_name (new_name, false);

        // The log keeps the full sentence; the message line is too narrow for it beside a name at
        // either size, so it says the same in two words and shortens a long name in its middle.
        log ("Successfully wrote current state as '" + file.getFileName() + "'");
        show_info ("Saved as \"" + file.getFileName() + "\"");

        if (remember)
            set_current_preset_file (file);

        TreeEdit::set_property (_parts_tree, ID::PATCH_FILENAME, path, _undo_manager);

        log ("saved state");
        set_has_unsaved_changes (false);
    }

    _on_saved_as_file.emit (file);
    return true;
}

} // namespace tlvn
