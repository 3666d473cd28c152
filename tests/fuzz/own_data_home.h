#pragma once

// The product's folders live under $XDG_DATA_HOME; a fuzz run points it at a folder of its own,
// removed when the run ends.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tlvn::fuzz
{

struct OwnDataHome
{
    explicit OwnDataHome (const char* name)
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, "");
        folder.createDirectory();
        setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~OwnDataHome() { folder.deleteRecursively(); }

    juce::File folder;
};

/** Writes the input as the file's whole content, making its folder; false when that fails.
    Plain stdio: the framework's file writers sync every write to the disk, which would make each
    run take milliseconds. */
inline bool write_input (const juce::File& file, const uint8_t* data, size_t size)
{
    file.getParentDirectory().createDirectory();
    auto* out = std::fopen (file.getFullPathName().toRawUTF8(), "wb");
    if (out == nullptr)
        return false;
    // An empty input may come as a null pointer, which fwrite must not be given.
    const bool written = size == 0 || std::fwrite (data, 1, size, out) == size;
    std::fclose (out);
    return written;
}

} // namespace tlvn::fuzz
