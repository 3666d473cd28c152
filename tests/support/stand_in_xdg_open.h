#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <sys/stat.h>

namespace tlvn::test
{

/** Puts a folder first on PATH while it lives. */
class PathPrefix
{
public:
    explicit PathPrefix (const juce::File& folder)
        : _old (juce::SystemStats::getEnvironmentVariable ("PATH", {}))
    {
        ::setenv ("PATH", (folder.getFullPathName() + ":" + _old).toRawUTF8(), 1);
    }
    ~PathPrefix() { ::setenv ("PATH", _old.toRawUTF8(), 1); }

    PathPrefix (const PathPrefix&) = delete;
    PathPrefix& operator= (const PathPrefix&) = delete;

private:
    juce::String _old;
};

/** Writes a stand-in `xdg-open` into `bin`: it writes its arguments, each ended by a zero byte,
    to "arguments" next to itself, then exits with `exit_code`. Returns the arguments' file. */
inline juce::File write_stand_in_xdg_open (const juce::File& bin, int exit_code = 0)
{
    bin.createDirectory();
    const auto script = bin.getChildFile ("xdg-open");
    script.replaceWithText (
        "#!/bin/sh\n"
        "out=\"$(dirname \"$0\")/arguments\"\n"
        "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out.part\" && mv \"$out.part\" \"$out\"\n"
        "exit "
            + juce::String (exit_code) + "\n",
        false, false, "\n");
    ::chmod (script.getFullPathName().toRawUTF8(), 0755);
    return bin.getChildFile ("arguments");
}

} // namespace tlvn::test
