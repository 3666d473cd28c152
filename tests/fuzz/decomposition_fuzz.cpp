// Sample files dropped for resynthesis, through both decomposition pipelines. The first byte
// picks the format the file's name would pick (low two bits: WAV, AIFF, FLAC, Ogg Vorbis), the
// classic pipeline (bit 2) and the second oscillator (bit 3); the rest is the file.
//
// Whatever the file holds, a pipeline must return a set; a set it calls valid must be complete
// and survive its stored form.

#include "resynth/decomposer.h"
#include "resynth/nmf_set.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    static const char* const extensions[] = { ".wav", ".aiff", ".flac", ".ogg" };
    const auto file =
        juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getChildFile ("tlvn_decomposition_fuzz_" + juce::String (int (getpid())) + extensions[data[0] & 0x03]);
    const bool classic = (data[0] & 0x04) != 0;
    const int osc = (data[0] & 0x08) != 0 ? 2 : 1;

    if (! file.replaceWithData (data + 1, size - 1))
        return 0;

    // Few iterations keep each run short; the code path is the same.
    tlvn::Decomposer engine;
    engine.max_iterations = 12;
    const auto set = classic ? engine.create_decomposition_v1 (file, osc) : engine.create_decomposition_v2 (file, osc);
    file.deleteFile();

    if (set == nullptr)
        __builtin_trap();

    if (set->is_valid())
    {
        for (const auto& envelope : set->envelopes)
            if (envelope->values.size() != engine.env_points)
                __builtin_trap();

        if (! classic && (set->grain_set == nullptr || ! set->grain_set->is_usable()))
            __builtin_trap();

        const auto stored = tlvn::NMFSet::create_from_var (set->get_as_var());
        if (stored == nullptr || ! stored->is_valid())
            __builtin_trap();
    }

    return 0;
}
