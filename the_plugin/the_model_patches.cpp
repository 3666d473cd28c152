#include "the_plugin/the_model.h"

#include "core/binary_image.h"
#include "core/the_vst.h"
#include "params/float_value.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "state/checked_tree_reader.h"
#include "state/ids.h"
#include "state/the_state.h"
#include "state/tlvn_undo_manager.h"
#include "the_plugin/plugin_processor.h"
#include "the_plugin/the_model_state_hooks.h"
#include "the_plugin/the_plugin_state.h"

namespace tlvn
{

bool TheModel::load_init_patch (const juce::StringArray& keep)
{
    const auto factory = TheVST::get_init_patch_file();

    // Without a user's init patch (the key unset, or a text that names no file: empty, not an
    // absolute path, gone, a folder) the factory's stands in, and the log says so.
    const auto& settings = _processor._settings;
    const auto key = ID::INIT_PATCH.toString();
    const auto path = settings.containsKey (key) ? settings.get_text (key) : juce::String();
    auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    if (file == juce::File() || ! file.existsAsFile())
    {
        log ("There is no init patch specified by user - use the one from factory instead");
        file = factory;
    }

    // A freshly initialised patch carries the user's name.
    const auto author = [this] { make_user_the_author(); };

    if (! file.existsAsFile())
    {
        log ("The init file does not exist - use the embedded default patch instead");
        return load_embedded_default_patch (keep, author);
    }

    return set_plugin_state_from_file (file, false, keep, author);
}

void TheModel::make_user_the_author()
{
    if (_plugin_state != nullptr)
        _plugin_state->set_patch_author (_author.get_name(), false);
}

bool TheModel::load_embedded_default_patch (const juce::StringArray& keep, std::function<void()> on_loaded)
{
    // Checked before the load starts: a broken resource must not panic, mute or log as a load.
    int size = 0;
    const char* bytes = BinaryResources::get_named_resource (embedded_default_patch, size);
    juce::String why = "not embedded";
    if (bytes != nullptr)
    {
        why = {};
        const auto tree = CheckedTreeReader::read (bytes, size_t (size), why);
        if (! tree.getChildWithName (ID::PARTS).isValid() && why.isEmpty())
            why = "no " + ID::PARTS.toString();
    }
    if (why.isNotEmpty())
    {
        log_error ("The embedded default patch can't be loaded (" + why + ") - the instance starts without a patch");
        return false;
    }

    const juce::MemoryBlock data (bytes, size_t (size));
    _patch_in_memory = &data;
    const bool loaded = set_plugin_state_from_file (juce::File(), false, keep,
                                                    [this, on_loaded = std::move (on_loaded)]
                                                    {
                                                        _state->set_and_validate_patch_name (
                                                            juce::File (factory_default_patch_name).getFileNameWithoutExtension(), false);
                                                        if (on_loaded)
                                                            on_loaded();
                                                    });
    _patch_in_memory = nullptr;
    return loaded;
}

bool TheModel::make_current_state_the_init_preset()
{
    const auto file =
        TheVST::get_user_presets_dir().getChildFile (juce::String (user_init_patch_name) + TheVST::_save_preset_suffix);

    // A failed write leaves the init patch the user had: pointing the setting at a file that is
    // not there would only make the next init fall back to the factory patch.
    if (! _state->save_state_as_file (file, false))
        return false;

    auto& settings = _processor._settings;
    settings.setValue (ID::INIT_PATCH.toString(), file.getFullPathName());
    settings.save_if_needed();
    return true;
}

bool TheModel::save_state_as_file (juce::File file, bool remember, TheState::SaveTarget target)
{
    const auto sub_dir = get_user_sub_dir_for_preset (file);
    if (sub_dir != not_a_user_sub_dir)
    {
        log ("Store last rescently used user-preset-subdir: " + sub_dir);
        auto& settings = _processor._settings;
        settings.setValue (ID::LAST_USER_PRESET_SUBDIR.toString(), sub_dir);
        settings.save_if_needed();
    }

    // A slot may close the instance; then nothing of it may be touched.
    if (_on_patch_saved.emit (file))
        return false;

    if (! _state->save_state_as_file (file, remember, target))
        return false;

    // Only a save that happened counts as the last one.
    if (_last_saved == nullptr)
    {
        log_error ("Last save time not stored: its file is unusable");
        return true;
    }

    _last_save_time = juce::Time::currentTimeMillis();
    _last_saved->setValue (last_time_key, juce::String (_last_save_time));
    if (! _last_saved->saveIfNeeded())
        log_error ("Last save time not stored: can't write " + _last_saved->getFile().getFullPathName());

    return true;
}

juce::String TheModel::get_user_sub_dir_for_preset (juce::File file) const
{
    const auto user_dir = TheVST::get_user_presets_dir();
    if (! file.isAChildOf (user_dir))
        return not_a_user_sub_dir;

    const auto folder = file.getParentDirectory();
    if (folder.getParentDirectory() == user_dir)
        return folder.getFileName();

    if (folder == user_dir)
        return {};

    return not_a_user_sub_dir;
}

juce::File TheModel::get_current_patch_filename() const
{
    // Stored states carry this text; only an absolute path names a file.
    const auto path = _state->get_patch_file_name();
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

void TheModel::user_action_reset_cockpit (int osc, bool)
{
    const auto osc_text = juce::String (osc);
    const auto name = "Reset cockpit for OSC " + osc_text;
    _undo_manager->start_new_transaction (name);

    juce::StringArray missing;
    for (const auto& pattern : _osc_param_templates)
    {
        const auto id = pattern.replace ("$", osc_text);
        const auto param = _param_registry->get_param (id);
        if (param == nullptr || param->value == nullptr)
        {
            missing.add (id);
            continue;
        }

        const float stored = param->description.default_01;
        const float target = stored > 0.0f ? std::min (stored, 1.0f) : 0.0f; // NaN gives 0 too

        auto& value = *param->value;
        value.begin_gesture();
        value.set_value_01_as_part_of_gesture (target);
        value.end_gesture();
    }

    if (! missing.isEmpty())
        log_error (name + ": no such parameters: " + missing.joinIntoString (", "));

    _undo_manager->stop_transaction();
}

void TheModel::on_add_exp_or_macro_obj_ids (juce::ValueTree tree, juce::String type, int& count, int max)
{
    TheModelStateHooks::count_added_source (tree, type, count, max, *this);
}

} // namespace tlvn
