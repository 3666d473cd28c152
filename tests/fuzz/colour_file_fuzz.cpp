// A colour file as the editor's colour watcher reads it: whatever the file holds, reading ends,
// the table holds at most one colour per line, and the file reads into the same table as the
// same text read from memory.

#include "fuzz/own_data_home.h"
#include "ui_kit/named_colour.h"

#include <algorithm>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static tlvn::fuzz::OwnDataHome home ("colour_file_fuzz");

    const auto file = home.folder.getChildFile ("colours.txt");
    if (! tlvn::fuzz::write_input (file, data, size))
        return 0;

    tlvn::ColourRegistry from_file;
    from_file._read_from_file (file);

    tlvn::ColourRegistry from_memory;
    juce::MemoryInputStream in (data, size, false);
    from_memory._read_from_stream (in);

    int line_ends = 0;
    for (size_t i = 0; i < size; ++i)
        if (data[i] == '\n' || data[i] == '\r' || data[i] == 0)
            ++line_ends;

    if (from_memory.get_num_colours() > line_ends + 1)
        __builtin_trap();

    if (from_file.get_num_colours() != from_memory.get_num_colours())
        __builtin_trap();

    // Lookups of any name, the input's own first line among them, answer.
    const juce::String first_line = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) std::min<size_t> (size, 64))
                                        .upToFirstOccurrenceOf ("=", false, false);
    for (const auto& name : { first_line, tlvn::ColourRegistry::_as_identifer (first_line), juce::String ("a") })
    {
        (void) from_file._get_clr (name);
        (void) from_file._get_high_contrast_mode_clr (name);
    }
    return 0;
}
