// Stored float arrays (the layers' audio inside grain sets).

#include "resynth/wav_loader.h"
#include "stored_vars.h"

// Decodes each stored var to samples and traps if they outnumber what its binary block can hold,
// or if encoding and decoding them again changes their count.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    tlvn::fuzz::for_each_stored_var (data, size, [] (const juce::var& v)
    {
        const auto samples = tlvn::WavLoader::get_from_wav_as_var (v);

        // Never more than the bytes hold.
        const auto* items = v.getArray();
        const auto* block = items != nullptr && items->size() >= 4 ? items->getReference (3).getBinaryData() : nullptr;
        // Four bytes per sample, rounded down: 10 bytes allow two, and without a block none are
        // allowed.
        const size_t available = block != nullptr ? block->getSize() / 4 : 0;
        if (size_t (samples.size()) > available)
            __builtin_trap();

        // Compares counts only, so an empty result must come back empty too.
        if (tlvn::WavLoader::get_from_wav_as_var (
                tlvn::WavLoader::get_as_var_from_wav (samples.getRawDataPointer(), samples.size())).size()
            != samples.size())
            __builtin_trap();
    });

    return 0;
}
