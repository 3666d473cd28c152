// Grain sets as a decomposition set stores them, and the index built from a usable one.

#include "resynth/grain4_set.h"
#include "stored_vars.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    tlvn::fuzz::for_each_stored_var (data, size, [] (const juce::var& v)
    {
        const tlvn::Grain4Set set (v);
        if (! set.is_usable())
        {
            if (! set.as_var().isVoid())
                __builtin_trap();
            return;
        }

        // Every entry of the index must name a mark, every mark lie inside the audio.
        const tlvn::PsolaIndex index (set.pitch_marks, set.layers.getReference (0).size());
        for (const int entry : index.block_table)
            if (entry < 0 || entry >= index.marks.size())
                __builtin_trap();

        if (! tlvn::Grain4Set (set.as_var()).is_usable())
            __builtin_trap();
    });

    return 0;
}
