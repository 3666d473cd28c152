#pragma once

#include "core/desktop_actions.h"
#include "support/test_environment.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <functional>
#include <vector>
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

/** What the stand-in `xdg-open` was started with: its "arguments" file, read back. */
inline juce::StringArray read_stand_in_arguments (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    juce::StringArray arguments;
    const auto* data = static_cast<const char*> (bytes.getData());
    size_t start = 0;
    for (size_t i = 0; i < bytes.getSize(); ++i)
        if (data[i] == 0)
        {
            arguments.add (juce::String::fromUTF8 (data + start, static_cast<int> (i - start)));
            start = i + 1;
        }
    return arguments;
}

/** The exit codes a stand-in `xdg-open` ends with in the tests, each with the reason a user is
    told for it; nothing is told for a success. */
struct XdgOpenExit
{
    int exit_code;
    const char* reason;
};

inline const std::vector<XdgOpenExit>& xdg_open_exits()
{
    static const std::vector<XdgOpenExit> exits {
        { 0, nullptr },
        { 2, "it is missing" },
        { 3, "no program to open it" },
        { 4, "xdg-open failed" },
        { 1, "xdg-open failed" },
    };
    return exits;
}

/** For each of `xdg_open_exits`: a stand-in in `bin`, first on PATH, that ends with its code, the
    platform's own start of programs in place of any recording one, `act` run and every started
    program watched to its end; then `check` gets the exit and what the stand-in was started
    with. */
inline void with_each_xdg_open_exit (const juce::File& bin, const std::function<void()>& act,
                                     const std::function<void (const XdgOpenExit&, const juce::StringArray& arguments)>& check)
{
    PathPrefix path (bin);
    auto recording = DesktopActions::set_launcher ({});
    for (const auto& exit : xdg_open_exits())
    {
        const auto recorded = write_stand_in_xdg_open (bin, exit.exit_code);
        recorded.deleteFile();
        act();
        const bool ended = run_message_loop_until ([] { return DesktopActions::num_watched() == 0; });
        check (exit, ended ? read_stand_in_arguments (recorded) : juce::StringArray { "(still running)" });
    }
    DesktopActions::set_launcher (std::move (recording));
}

} // namespace tlvn::test
