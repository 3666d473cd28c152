// Loading a preset file into the running instance.

#include "the_plugin/the_model.h"

#include "core/file_helper.h"
#include "core/message_thread_access.h"
#include "core/tree_edit.h"
#include "core/the_vst.h"
#include "state/checked_tree_reader.h"
#include "state/ids.h"
#include "the_plugin/plugin_processor.h"

namespace tlvn
{

namespace the_model_loading_detail
{
namespace
{

/** The file's bytes; false for an empty path, a missing file, a folder, anything but a regular
    file, a file larger than any state, or a failed read. */
bool read_preset_file (const juce::File& file, juce::MemoryBlock& data)
{
    if (file.getFullPathName().isEmpty() || ! FileHelper::is_regular_file (file))
        return false;
    if (file.getSize() > (juce::int64) CheckedTreeReader::Limits {}.max_bytes)
        return false;
    return file.loadFileAsData (data);
}

} // namespace
} // namespace the_model_loading_detail

bool TheModel::set_plugin_state_from_file (juce::File file, bool make_current, const juce::StringArray& kept_param_ids,
                                           std::function<void()> on_loaded)
{
    // Taken before the state lock below, never under it: the message thread may be waiting for
    // that lock.
    const MessageThreadAccess access ("preset load");

    panic();
    sig_before_patch_load.emit();
    is_loading_patch.exchange (true);

    // Kept even when the file then fails to load: the user meant to resume that tutorial.
    if (file.isAChildOf (TheVST::get_plugin_factory_dir().getChildFile ("TUTORIALS")))
    {
        TheLog::log_static_msg ("store last tutorial for resume: " + file.getFullPathName());
        _processor._settings.setValue (ID::LAST_TUTORIAL.toString(), file.getFullPathName());
        _processor._settings.save_if_needed();
    }

    // Named after the file once the state is applied, and only then; the slot goes with the load.
    PatchNameUpdater name_updater;
    _state->_on_state_has_been_set.connect (&name_updater, [this, file, on_loaded] {
        _state->set_and_validate_patch_name (file.getFileNameWithoutExtension(), false);
        if (on_loaded)
            on_loaded();
    });

    bool loaded = false;
    juce::MemoryBlock data;
    if (_patch_in_memory != nullptr ? (data = *_patch_in_memory, true) : the_model_loading_detail::read_preset_file (file, data))
    {
        const ScopedStateLock lock (_state_lock);
        loaded = _state->set_plugin_state (data.getData(), (int) data.getSize(), false, kept_param_ids);
        if (loaded)
        {
            if (make_current)
                _state->set_current_preset_file (file);
            TreeEdit::set_property (_state->get_parts_tree(), ID::PATCH_FILENAME, file.getFullPathName(), _undo_manager);
            log ("set_plugin_state_from_file finished");
        }
    }
    else
    {
        log ("set_plugin_state_from_file: can't read " + file.getFullPathName());
    }

    is_loading_patch.exchange (false);
    sig_after_patch_load.emit();
    return loaded;
}

} // namespace tlvn
