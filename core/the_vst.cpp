#include "core/the_vst.h"

#include "core/user_folders.h"

namespace tlvn
{

const juce::String TheVST::_plugin_name ("Gravok");
const juce::String TheVST::_company_name ("Tolvane");
const juce::String TheVST::_logfile_subfolder ("Tolvane");
const juce::String TheVST::_log_file_name ("Gravok_logfile.txt");
const juce::String TheVST::_company_url ("https://www.tolvane.example");

juce::File TheVST::get_plugin_user_dir()
{
    return get_company_user_dir().getChildFile (_plugin_name);
}

juce::File TheVST::get_company_user_dir()
{
    return UserFolders::data_home().getChildFile (_company_name);
}

juce::File TheVST::get_user_setup_files_dir()
{
    auto folder = get_company_user_dir().getChildFile ("setups");

    if (! folder.isDirectory())
        folder.createDirectory();

    return folder;
}

} // namespace tlvn
