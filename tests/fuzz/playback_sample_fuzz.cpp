// Decomposition sets from stored state turned into the playback sample, then played by every
// player for a few blocks: bad data must give the placeholder or a sample without grains, never
// a crash, a hang or a read outside a table.

#include "resynth/grain4_psola_player.h"
#include "resynth/wt4_sample.h"
#include "stored_vars.h"

namespace
{

constexpr int block = 32;

/** Stored spectra may claim up to 65536 bins; such sets are legal but only make every input
    slow to build, so the fuzzer spends its time on the smaller ones. */
bool quick_to_build (const tlvn::NMFSet& set)
{
    for (const auto& spectrum : set.spectra)
        if (spectrum != nullptr && spectrum->size > 4096)
            return false;
    return true;
}

void check_shape (const tlvn::NMFSet& set, const tlvn::Wt4Sample& sample)
{
    if (sample.wavetables == nullptr || sample.wavetables->mips.size() != tlvn::Wt4Sample::num_detail_sets
        || sample.envelopes == nullptr || ! (sample.pitch > 0.0))
        __builtin_trap();

    if (! set.is_valid() && (sample.name != "empty" || sample.grain_source != nullptr))
        __builtin_trap();

    if (const auto& src = sample.grain_source; src != nullptr && src->has_tables())
        for (const auto& detail_set : src->grain_tables)
            if (detail_set.size() != 4 || src->psola_index == nullptr || src->pv_source == nullptr)
                __builtin_trap();
}

void play (const tlvn::Wt4Sample& sample)
{
    const std::array<float, 4> gains { 1.0f, 0.5f, 0.25f, 0.125f };
    float out[block];

    for (const int mode : { 0, 1, 2, 3 })
    {
        for (const float frequency : { 55.0f, 3000.0f })
        {
            tlvn::Grain4PsolaPlayer player;
            player.prepare (48000.0);
            player.AT_start_note (sample.grain_source, mode, frequency, -0.7f, 0.9f, 0.3f, gains);
            for (int b = 0; b < 16; ++b)
            {
                player.set_params (-0.7f + 0.1f * (float)b, 0.9f - 0.06f * (float)b, 0.3f);
                player.AT_render (out, block, frequency, gains);
            }
        }
    }

    tlvn::Wt4Player wavetable;
    wavetable.prepare (48000.0);
    const auto& mips = sample.wavetables->mips;
    for (int d = 0; d + 1 < mips.size(); ++d)
    {
        const auto& lower = *mips.getUnchecked (d);
        const auto& upper = *mips.getUnchecked (d + 1);
        if (lower.levels.isEmpty() || lower.levels.size() != upper.levels.size())
            continue;

        for (const double ratio : { 0.3, 1.7, 40.0 })
        {
            wavetable.AT_set_ratio (ratio, lower.levels.size());
            for (int i = 0; i < block; ++i)
                out[i] = wavetable.AT_next_sample (lower, upper, { { 1.0f, 1.0f, 1.0f, 1.0f } }, {});
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The build hands parts to the release pool, whose timer expects a message manager.
    static auto* const message_manager = juce::MessageManager::getInstance();
    (void)message_manager;

    tlvn::fuzz::for_each_stored_var (data, size,
                                     [] (const juce::var& v)
                                     {
                                         const auto set = tlvn::NMFSet::create_from_var (v);
                                         if (set == nullptr || ! quick_to_build (*set))
                                             return;

                                         const tlvn::Wt4Sample sample (set);
                                         check_shape (*set, sample);
                                         play (sample);
                                     });

    return 0;
}
