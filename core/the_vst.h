#pragma once

#include <juce_core/juce_core.h>

namespace tlvn
{

/** The identity of the product: its names and the folders built from them. */
struct TheVST
{
    static const juce::String _plugin_name;
    static const juce::String _company_name;
    static const juce::String _logfile_subfolder;
    static const juce::String _log_file_name;
    static const juce::String _company_url;

    /** The product's folder in the maker's user folder: $XDG_DATA_HOME/Tolvane/Gravok. Only
        builds the path; creates nothing. */
    static juce::File get_plugin_user_dir();

    /** The maker's user folder: $XDG_DATA_HOME/Tolvane. Only builds the path. */
    static juce::File get_company_user_dir();

    /** "setups" in the maker's user folder, where setup files live; created when it is not a
        folder yet. */
    static juce::File get_user_setup_files_dir();
};

} // namespace tlvn
