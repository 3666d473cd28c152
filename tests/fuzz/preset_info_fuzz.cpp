// Preset files as the library describes them when it scans its folders, when the folder observer
// reports one, and when one is dropped: the quick read of the root header, then the full read.

#include "core/the_vst.h"
#include "fuzz/own_data_home.h"
#include "presets/the_presets.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static tlvn::fuzz::OwnDataHome home ("preset_info_fuzz");

    juce::String author, notes;
    juce::StringArray tags;
    const bool quick = tlvn::ThePresets::quick_read (data, size, author, notes, tags);

    const auto file = tlvn::TheVST::get_packs_dir().getChildFile ("Some Pack/Sub/fuzz.gravok");
    if (! tlvn::fuzz::write_input (file, data, size))
        return 0;

    const auto info = tlvn::ThePresets::extract_preset_info (file);

    // A readable preset is described whole; anything else gives the empty record.
    if (info.is_valid())
    {
        if (info.name() != "FUZZ" || info.pack() != "SOME PACK" || info.subfolder() != "SUB"
            || info.universal_path() != "PACKS:Some Pack:Sub:fuzz.gravok" || info.file() != file
            || info.author() != info.author().toUpperCase())
            __builtin_trap();

        // What the quick read found is what the record holds.
        if (quick && (info.author() != author.toUpperCase() || info.notes() != notes || info.tags() != tags))
            __builtin_trap();
    }
    else if (! info.has_record() || info.file() != juce::File() || info.tags().size() != 0 || quick)
    {
        __builtin_trap();
    }

    return 0;
}
