// Writes the factory default patch a new instance starts from, "FACTORY/THE GRAVOK.gravok", into
// the product's factory folder given as the only argument:
//
//     build/gravok_make_factory_patch "${XDG_DATA_HOME:-$HOME/.local/share}/Tolvane/Factory/Gravok"
//
// The instance the patch is built from lives in a private home of its own for the run, so the
// user's folders are neither read nor written and the patch is the same on every machine.

#include "the_plugin/factory_patch.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    if (argc != 2 || juce::String (argv[1]).isEmpty())
    {
        std::fprintf (stderr, "usage: %s <product factory folder>\n", argc > 0 ? argv[0] : "gravok_make_factory_patch");
        return 2;
    }

    // Resolved before the environment changes, against the folder the command runs in.
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));

    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("gravok_factory_patch_home", "");
    if (! home.createDirectory())
    {
        std::fprintf (stderr, "cannot create a private home in %s\n",
                      home.getParentDirectory().getFullPathName().toRawUTF8());
        return 1;
    }
    for (const auto* name : { "HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME" })
        setenv (name, home.getChildFile (name).getFullPathName().toRawUTF8(), 1);
    setenv ("TLVN_NO_CRASH_HANDLER", "1", 1);

    bool written = false;
    {
        const juce::ScopedJuceInitialiser_GUI juce_runtime;
        written = tlvn::FactoryPatch::write_default_patch (target);
    }

    const auto file = tlvn::FactoryPatch::default_patch_in (target).getFullPathName();
    if (! written)
    {
        // The log went to the private home; keep what it says.
        const auto log = home.getChildFile ("XDG_STATE_HOME").findChildFiles (juce::File::findFiles, true, "*.txt");
        for (const auto& f : log)
            std::fprintf (stderr, "%s\n", f.loadFileAsString().toRawUTF8());
        std::fprintf (stderr, "could not write %s\n", file.toRawUTF8());
    }
    else
        std::printf ("%s\n", file.toRawUTF8());

    home.deleteRecursively();
    return written ? 0 : 1;
}
