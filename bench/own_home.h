#pragma once

// A benchmark or profiling program's own home: HOME and the XDG folders point at a fresh folder
// for the whole run, so it never reads or writes the user's presets, settings or logs; the
// folder is removed at the end. The crash handler stays off, as in the tests.

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace tlvn::bench
{

struct OwnHome
{
    /** `name`: the folder's name in the temporary folder (a number is added when it exists). */
    explicit OwnHome (const char* name)
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, "");
        folder.createDirectory();
        for (const auto* variable : { "HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME" })
        {
            const auto path = folder.getChildFile (variable);
            path.createDirectory();
            setenv (variable, path.getFullPathName().toRawUTF8(), 1);
        }
        setenv ("TLVN_NO_CRASH_HANDLER", "1", 1);
    }
    ~OwnHome() { folder.deleteRecursively(); }

    /** The folder $XDG_DATA_HOME names, where the product keeps its user and factory folders. */
    juce::File data_home() const { return folder.getChildFile ("XDG_DATA_HOME"); }

    OwnHome (const OwnHome&) = delete;
    OwnHome& operator= (const OwnHome&) = delete;

    juce::File folder;
};

} // namespace tlvn::bench
