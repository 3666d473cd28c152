// Decomposition sets, their spectra and envelopes, as the state carries them.

#include "resynth/nmf_set.h"
#include "stored_vars.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    tlvn::fuzz::for_each_stored_var (data, size, [] (const juce::var& v)
    {
        if (auto spec = tlvn::WtSpec::create_from_var (v))
        {
            if (spec->size > tlvn::WtSpec::max_stored_size)
                __builtin_trap();
            for (const float amount : { 0.0f, 0.05f, 1.0f, 1.0001f, 4.0f })
                if (spec->create_spec_with_strongest_mags (amount).size() != spec->size)
                    __builtin_trap();
        }

        (void) tlvn::WtEnv::create_from_var (v);

        auto set = tlvn::NMFSet::create_from_var (v);
        if (set == nullptr)
            return;

        // What was read is written and read again to the same verdict.
        const bool valid = set->is_valid();
        const auto again = tlvn::NMFSet::create_from_var (set->get_as_var());
        if (again == nullptr || again->is_valid() != valid || (again->grain_set == nullptr) != (set->grain_set == nullptr))
            __builtin_trap();
    });

    return 0;
}
