// The players run per sample on the audio thread: none of their paths may touch the heap while
// at most 513 bins and 100 grains are in play.

#include "playback_fixtures.h"
#include "resynth/grain4_psola_player.h"
#include "resynth/wt4_sample.h"
#include "support/allocation_counter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tlvn
{
namespace playback_audio_thread_test
{

TEST (PlaybackAudioThread, NoPlayerPathAllocates)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";

    // Everything is built and prepared first, as the model and the voices do on the message thread.
    auto set = test::valid_set (40);
    set->grain_set = test::grain_set (12000, 200);
    const auto sample = std::make_shared<Wt4Sample> (set);
    const auto other = std::make_shared<Wt4Sample> (set);
    ASSERT_TRUE (sample->grain_source->has_tables());

    const double rate = 48000.0;
    Grain4PsolaPlayer grains;
    grains.prepare (rate);
    Wt4Player wavetable;
    wavetable.prepare (rate);

    const std::array<float, 4> gains { 1.0f, 0.5f, 0.25f, 0.125f };
    float block[32];
    float sum = 0.0f;

    test::AllocationCounter counter;

    for (const auto& played : { sample, other })
    {
        const auto& src = played->grain_source;

        for (const int mode : { 0, 2, 3 })
        {
            grains.AT_start_note (src, mode, 330.0f, -0.3f, 0.2f, 0.5f, gains);
            for (int b = 0; b < 200; ++b)
            {
                grains.set_params (-0.3f + 0.001f * (float)b, 0.2f + 0.003f * (float)b, 0.5f);
                grains.AT_render (block, 32, 330.0f, gains);
                sum += block[31];
            }
        }

        // Up to the prepared number of grains, however they are added.
        while (grains.active_grains < Grain4PsolaPlayer::preallocated_grains)
            grains.add_grain (-0.5f, 330.0f, false);

        // Phase vocoder at every frame size, with the detail moving.
        for (const float frequency : { 200.0f, 1000.0f, 20000.0f })
        {
            grains.AT_start_note (src, Grain4PsolaPlayer::phase_vocoder, frequency, 0.6f, 0.0f, 0.0f, gains);
            for (int b = 0; b < 100; ++b)
            {
                grains.set_params (0.6f, 0.01f * (float)b, 0.0f);
                grains.AT_render (block, 32, frequency, gains);
                sum += block[0];
            }
        }

        // The wavetables of two detail sets, the level following the pitch.
        const auto& mips = played->wavetables->mips;
        wavetable.spectral_position.seat (0.3f);
        for (int b = 0; b < 100; ++b)
        {
            wavetable.spectral_position.update_spec01 (0.9f);
            wavetable.spectral_position.advance (32);
            const auto& lower = *mips.getUnchecked (wavetable.spectral_position.lower_set);
            const auto& upper = *mips.getUnchecked (wavetable.spectral_position.upper_set);
            wavetable.AT_set_ratio (0.05 * (double)(b + 1), lower.levels.size());

            const float w = wavetable.spectral_position.get_lower_weight();
            const Frame4 lower_gains { { w, w, w, w } };
            const Frame4 upper_gains { { 1.0f - w, 1.0f - w, 1.0f - w, 1.0f - w } };
            for (int i = 0; i < 32; ++i)
                sum += wavetable.AT_next_sample (lower, upper, lower_gains, upper_gains);
        }
    }

    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_EQ (counter.frees(), 0);
    EXPECT_TRUE (std::isfinite (sum));
}

} // namespace
} // namespace tlvn
