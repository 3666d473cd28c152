// Collection files as the browser's favourites and sets read them: any bytes, from a file a user
// edited or copied from another machine.

#include "presets/preset_collection.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto entries = tlvn::PresetCollection::parse (data, size);

    if ((size == 0) != entries.isEmpty())
        __builtin_trap();

    // One entry per line: no entry holds a line end, and writing the entries back and reading
    // them again gives them unchanged.
    for (const auto& entry : entries)
        if (entry.containsAnyOf ("\r\n"))
            __builtin_trap();

    const auto text = tlvn::PresetCollection::to_text (entries);
    if (size > 0 && tlvn::PresetCollection::parse (text.toRawUTF8(), text.getNumBytesAsUTF8()) != entries)
        __builtin_trap();

    return 0;
}
