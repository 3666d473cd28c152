// The author property file as the author reads it before proposing a name: whatever the file
// holds, the name is usable as a file name.

#include "core/author.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
// The author file lives under $XDG_DATA_HOME, which points at a folder of this run alone.
struct OwnDataHome
{
    OwnDataHome()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("author_fuzz", "");
        folder.createDirectory();
        setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~OwnDataHome() { folder.deleteRecursively(); }

    juce::File folder;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static OwnDataHome home;

    // Plain stdio: the framework's file writers sync every write to the disk, which would make
    // each run take milliseconds.
    const auto file = tlvn::Author::get_file();
    file.getParentDirectory().createDirectory();
    auto* out = std::fopen (file.getFullPathName().toRawUTF8(), "wb");
    if (out == nullptr)
        return 0;
    const bool written = std::fwrite (data, 1, size, out) == size;
    std::fclose (out);
    if (! written)
        return 0;

    tlvn::Author author;
    const auto name = author.get_name();

    if (name.isEmpty() || name.length() > 40 || name != name.trim() || name.containsAnyOf ("\"#@,;:<>*^|?\\/"))
        __builtin_trap();

    return 0;
}
