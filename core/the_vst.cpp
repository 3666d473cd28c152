/*
 * Fixes the product's names and derives its folder paths from them. The paths start at
 * UserFolders::data_home() and are put together from smaller getters, so a change to one parent
 * moves the folders below it. Getters that pass a folder through folder_made_when_missing() touch
 * the disk; the others only compute a path, which may not exist.
 */
#include "core/the_vst.h"

#include "core/user_folders.h"

namespace tlvn
{

const juce::String TheVST::_plugin_name ("Gravok");
const juce::String TheVST::_company_name ("Tolvane");
const juce::String TheVST::_logfile_subfolder ("Tolvane");
const juce::String TheVST::_log_file_name ("Gravok_logfile.txt");
const juce::String TheVST::_company_url ("https://www.tolvane.example");
const juce::String TheVST::_community_chat_url ("https://chat.tolvane.example/village");
const juce::String TheVST::_publisher_url ("https://www.marrowick.example/gravok");
const juce::String TheVST::_save_preset_suffix (".gravok");
const juce::StringArray TheVST::_valid_load_preset_suffixes (".gravok");
const juce::String TheVST::_preset_format_identifier ("Kelb_Plugin");
// Built from the string above, which must stay defined first: these objects are initialised in the
// order of their definitions.
const juce::Identifier TheVST::_preset_format_id (_preset_format_identifier);
const juce::String TheVST::_pack_identifier (".GravokPack");

namespace the_vst_detail
{
namespace
{
// The test of every creating getter: a plain file in the way makes the creation fail, silently;
// callers find the folder missing when they use it.
juce::File folder_made_when_missing (const juce::File& folder)
{
    if (! folder.isDirectory())
        folder.createDirectory();

    return folder;
}
} // namespace
} // namespace the_vst_detail

juce::File TheVST::get_company_user_dir()
{
    return UserFolders::data_home().getChildFile (_company_name);
}

juce::File TheVST::get_company_factory_dir()
{
    return get_company_user_dir().getChildFile ("Factory");
}

juce::File TheVST::get_plugin_user_dir()
{
    return get_company_user_dir().getChildFile (_plugin_name);
}

juce::File TheVST::get_plugin_factory_dir()
{
    // Gives "Tolvane/Factory/Gravok" under the data home, beside and not inside the user's
    // "Tolvane/Gravok".
    return get_company_factory_dir().getChildFile (_plugin_name);
}

juce::File TheVST::get_init_patch_file()
{
    return get_plugin_factory_dir().getChildFile ("FACTORY").getChildFile ("INIT.gravok");
}

juce::File TheVST::get_user_setup_files_dir()
{
    return the_vst_detail::folder_made_when_missing (get_company_user_dir().getChildFile ("setups"));
}

juce::File TheVST::get_user_presets_dir()
{
    return the_vst_detail::folder_made_when_missing (get_plugin_user_dir().getChildFile ("USER PRESETS"));
}

juce::File TheVST::get_packs_dir()
{
    // Creation also makes the factory folders above this one, so their existence does not show
    // that factory content was installed.
    return the_vst_detail::folder_made_when_missing (get_plugin_factory_dir().getChildFile ("PACKS"));
}

juce::File TheVST::get_collections_dir()
{
    return the_vst_detail::folder_made_when_missing (get_plugin_user_dir().getChildFile ("Collections"));
}

juce::File TheVST::section_preset_user_dir()
{
    return the_vst_detail::folder_made_when_missing (get_plugin_user_dir().getChildFile ("SECTION_PRESETS"));
}

juce::File TheVST::section_preset_factory_dir()
{
    return get_plugin_factory_dir().getChildFile ("SECTION_PRESETS");
}

juce::File TheVST::block_preset_user (const juce::String& name)
{
    // Only the folder goes through the helper and the file name is appended afterwards; passing
    // the full path would create a folder called "Lead.bps" for the name "Lead".
    return the_vst_detail::folder_made_when_missing (get_plugin_user_dir().getChildFile ("BLOCK_PRESETS")).getChildFile (name + ".bps");
}

juce::File TheVST::get_rendered_sounds_dir()
{
    return the_vst_detail::folder_made_when_missing (get_plugin_user_dir().getChildFile ("RENDERED WAVS"));
}

} // namespace tlvn
