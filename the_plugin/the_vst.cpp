/*
 * Fixes the product's texts as constants and builds the user folder path from two of them, so
 * changing either name leaves files stored under the old path unfound.
 */
#include "the_plugin/the_vst.h"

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
    return UserFolders::data_home().getChildFile (_company_name).getChildFile (_plugin_name);
}

} // namespace tlvn
