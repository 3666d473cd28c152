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
};

} // namespace tlvn
