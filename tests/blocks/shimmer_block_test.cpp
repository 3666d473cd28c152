// The shimmer block, registered into a chain definition of the test's own: its reverb, the
// convolution and the convolution's loader thread exist only while it is inserted; the embedded
// impulse response decodes with the basic formats.

#include "BinaryData.h"
#include "blocks/fx_shimmer_block.h"
#include "dsp/shimmer.h"
#include "support/allocation_counter.h"
#include "support/block_robustness.h"
#include "support/shimmer_fixture.h"
#include "support/test_blocks.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <thread>
#include <vector>

namespace tlvn
{
namespace shimmer_block_test
{


// Gives each test a strip with one shimmer block that has not been inserted yet. A test calls
// _before_insert() itself, after any knob settings it wants in place beforehand.
struct ShimmerBlock : ::testing::Test
{
    test::StripFixture f { test::make_shimmer_def() };
    // A reference into the strip, so f has to be declared first: members are initialised in
    // declaration order.
    FxShimmerBlock& a = f.block<FxShimmerBlock> ("ShimmerFx_1");

    // Runs after tests that never inserted the block or have already removed it too, so
    // _after_remove() must cope with having no reverb. The message loop then gets a moment to free
    // a reverb that has just been let go.
    void TearDown() override
    {
        a._after_remove();
        test::run_message_loop_for (5);
    }

    // Needs an inserted block, since the loader belongs to the reverb that insertion creates.
    bool wait_for_response() { return test::wait_for_shimmer_response (a); }
};

TEST_F (ShimmerBlock, RowsDefaultsRangesAndTheEmbeddedResponse)
{
    // The default is in the parameter's own units; mid_knob is the value at knob position 0.5 and
    // so pins down the curve of the range.
    struct Row
    {
        const char* id;
        float min, max, ranged_default, mid_knob;
    };
    // Size, Shift and Wet are linear. Dark reaches 19000 at half travel, where a straight line
    // would give 9950, and Drunk 0.1 instead of 0.505.
    const Row rows[] {
        { "Size", 0.0f, 1.0f, 0.5f, 0.5f },         { "Shift", -12.0f, 12.0f, 0.0f, 0.0f },
        { "Dark", 0.0f, 19900.0f, 0.0f, 19000.0f }, { "Drunk", 0.02f, 0.99f, 0.0266f, 0.1f },
        { "Wet", 0.0f, 1.0f, 0.5f, 0.5f },
    };
    for (const auto& row : rows)
    {
        const auto p = f.param (juce::String ("fx1_ShimmerFx_1_") + row.id);
        ASSERT_NE (p, nullptr) << row.id;
        EXPECT_FLOAT_EQ (p->description.min, row.min) << row.id;
        EXPECT_FLOAT_EQ (p->description.max, row.max) << row.id;
        EXPECT_NEAR (p->value->get_ranged_value(), row.ranged_default, 1e-4f) << row.id;
        // The tolerance grows with the range: 0.001 for Size, but 19.9 for Dark.
        EXPECT_NEAR (p->value->convert_from_01 (0.5f), row.mid_knob, 1e-3f * (row.max - row.min)) << row.id;
    }
    const auto& shift = f.param ("fx1_ShimmerFx_1_Shift")->description;
    EXPECT_EQ (shift.decimals, 1);
    EXPECT_TRUE (shift.bipolar) << "drawn from the centre";
    EXPECT_FALSE (f.param ("fx1_ShimmerFx_1_Dark")->description.bipolar);
    EXPECT_EQ (a.get_tail_length_in_s(), 120.0f);
    EXPECT_EQ (a.get_layout_id(), "GenericFxBlockWidget");

    // One of the embedded resources, read the way the block reads it.
    const char* const* const names = BinaryData::namedResourceList;
    const auto* const end = names + BinaryData::namedResourceListSize;
    EXPECT_NE (std::find_if (names, end,
                             [] (const char* name) { return juce::String (name) == FxShimmerBlock::response_resource; }),
               end);
    int size = 0;
    // The call writes the resource's length into size, which the stream below needs.
    const char* data = BinaryData::getNamedResource (FxShimmerBlock::response_resource, size);
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (size, 249278);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The last argument keeps the stream from copying the data, so it reads the embedded bytes in
    // place. The stream is handed over to the reader, which is null if no registered format
    // recognises the data.
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (data, (size_t) size, false)));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    // 41531 frames at 44.1 kHz are about 0.94 s. The loading test derives the resampled length
    // from this number.
    EXPECT_EQ (reader->lengthInSamples, 41531);
}

TEST_F (ShimmerBlock, NeverInsertedOrRemovedPassesAudio)
{
    std::vector<float> l (320, 0.25f), r (320, -0.25f);
    const auto l0 = l, r0 = r;
    // There is no reverb before the first insertion, so audio, reset and a new sample rate all
    // have to work without one and leave the samples untouched.
    test::run_block_in_pieces (a, l.data(), r.data(), 320);
    a._reset_audio();
    a._on_new_sample_rate (44100.0);
    EXPECT_EQ (l, l0);
    EXPECT_EQ (r, r0);

    // The same must hold after a removal, when the reverb existed once and is gone.
    a._before_insert();
    a._after_remove();
    EXPECT_EQ (a.get_shimmer(), nullptr);
    test::run_block_in_pieces (a, l.data(), r.data(), 320);
    EXPECT_EQ (l, l0);
}

TEST_F (ShimmerBlock, WetZeroEqualsTheInput)
{
    f.set_01 ("fx1_ShimmerFx_1_Wet", 0.0f);
    a._before_insert();
    // One second at 48 kHz, with noise on the left and a sine on the right, so that swapped or
    // mixed channels would show.
    std::vector<float> l (48000), r (48000);
    juce::Random random (5);
    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = random.nextFloat() * 2.0f - 1.0f;
        r[i] = 0.5f * std::sin (0.01f * (float) i);
    }
    const auto l0 = l, r0 = r;
    test::run_block_in_pieces (a, l.data(), r.data(), (int) l.size());
    // Compared exactly, not within a tolerance: at Wet 0 the dry signal must come through bit for
    // bit.
    EXPECT_EQ (l, l0);
    EXPECT_EQ (r, r0);
}

TEST_F (ShimmerBlock, DarkSetsTheLoopCutoffEveryCall)
{
    a._before_insert();
    struct Case
    {
        float knob, cutoff_hz;
    };
    // The cutoff is 20000 Hz minus the Dark value: knob 1 gives 19900 and so 100 Hz, knob 0.5
    // gives 19000 and so 1000 Hz.
    for (const auto& c : { Case { 0.0f, 20000.0f }, Case { 1.0f, 100.0f }, Case { 0.5f, 1000.0f } })
    {
        f.set_01 ("fx1_ShimmerFx_1_Dark", c.knob);
        StereoBuffer io (32);
        // A single call of 32 samples has to bring the cutoff to its target, so a ramp spread over
        // several calls would fail here.
        a._process (io, 32);
        EXPECT_NEAR (a.get_shimmer()->cutoff_hz, c.cutoff_hz, 0.5f) << "Dark knob " << c.knob;
    }
    EXPECT_EQ (FxShimmerBlock::cutoff_for_dark (19000.0f), 1000.0f);
}

TEST_F (ShimmerBlock, InsertionWiresTheRowsAtTheChainsRate)
{
    f.set_01 ("fx1_ShimmerFx_1_Size", 0.8f);
    f.set_01 ("fx1_ShimmerFx_1_Shift", 1.0f);
    f.set_01 ("fx1_ShimmerFx_1_Drunk", 0.5f);
    // The reverb must know the chain's rate as soon as insertion returns, before any audio call
    // could tell it.
    a._before_insert();
    const auto shimmer = a.get_shimmer();
    ASSERT_NE (shimmer, nullptr);
    EXPECT_EQ (shimmer->sample_rate, 48000.0) << "the chain's rate before the first block";
    EXPECT_EQ (a._holder.get()->sample_rate, 48000.0);
    StereoBuffer io (32);
    a._process (io, 32);
    // Read after one _process call. The knobs arrive as ranged values: Shift at 1.0 is 12, and
    // Drunk at 0.5 is 0.1.
    EXPECT_FLOAT_EQ (shimmer->size, 0.8f);
    EXPECT_FLOAT_EQ (shimmer->shift, 12.0f);
    EXPECT_NEAR (shimmer->drunk, 0.1f, 1e-4f);
    // Wet was not touched, so the mix is its default of 0.5.
    EXPECT_FLOAT_EQ (a._holder.get()->params->mix, 0.5f);

    // The change of rate must reach the reverb that is already held here.
    a._on_new_sample_rate (44100.0);
    EXPECT_EQ (shimmer->sample_rate, 44100.0);
}

TEST_F (ShimmerBlock, ResponseLoadsInTheBackgroundAndAReinsertStartsANewLoader)
{
    a._before_insert();
    // A shared pointer of the test's own. It keeps the first reverb alive to the end, so the
    // second cannot be created at the same address and the comparison below is meaningful.
    const auto first = a.get_shimmer();
    EXPECT_LE (first->conv->convolution.getCurrentIRSize(), 1) << "a unit impulse until the loader is done";
    // The expected length is worked out in integers: 41531 * 48000 is 1993488000, which still fits
    // an int, and dividing by 44100 gives 45203.
    ASSERT_TRUE (wait_for_response());
    // Resampled from 44.1 kHz to the chain's 48 kHz.
    EXPECT_NEAR (first->conv->convolution.getCurrentIRSize(), 41531 * 48000 / 44100, 8);

    // The reverb rings on after its input stops.
    f.set_01 ("fx1_ShimmerFx_1_Wet", 1.0f);
    // A single impulse in half a second of silence. The sum below starts 0.25 s in, so it can be
    // nothing but reverb.
    std::vector<float> l (24000), r (24000);
    l[0] = r[0] = 1.0f;
    test::run_block_in_pieces (a, l.data(), r.data(), 24000);
    double tail = 0.0;
    for (size_t i = 12000; i < l.size(); ++i)
        tail += std::abs (l[i]) + std::abs (r[i]);
    EXPECT_GT (tail, 1e-3);

    a._after_remove();
    // A new insertion must not inherit the old response: the new convolution starts from the unit
    // impulse again and loads for itself.
    a._before_insert();
    const auto second = a.get_shimmer();
    EXPECT_NE (second, first);
    EXPECT_LE (second->conv->convolution.getCurrentIRSize(), 1);
    EXPECT_TRUE (wait_for_response()) << "the new reverb's own loader";
}

TEST_F (ShimmerBlock, TheLongestLoopDecaysInSilenceAndHoldsUnderSteadyNoise)
{
    // Size 1 and no shift, with the product's response: the settings whose loop gain passes 1.
    const auto dark = f.param ("fx1_ShimmerFx_1_Dark");
    struct Case
    {
        float dark_hz;
        bool steady;
    };
    // Two bursts with the loop cutoff at 20000 and 10000 Hz, then steady noise with the loop fully
    // open.
    for (const auto& c : { Case { 0.0f, false }, Case { 10000.0f, false }, Case { 0.0f, true } })
    {
        f.set_01 ("fx1_ShimmerFx_1_Wet", 1.0f);
        f.set_01 ("fx1_ShimmerFx_1_Size", 1.0f);
        // Half travel is a shift of 0.
        f.set_01 ("fx1_ShimmerFx_1_Shift", 0.5f);
        // Dark's range is curved, so the value is converted to a knob position instead of being
        // divided by the maximum.
        f.set_01 ("fx1_ShimmerFx_1_Dark", dark->value->convert_to_01 (c.dark_hz));
        a._before_insert();
        // Without the wait the first seconds would be measured with the unit impulse instead of
        // the real response.
        ASSERT_TRUE (wait_for_response());
        a._reset_audio();

        // 2 s of noise at ±0.3 and then 60 s of silence, or 62 s of noise at -20 dB RMS; the
        // RMS of every second.
        const int second = 48000;
        juce::Random random (9);
        // Uniform noise in ±L has an RMS of L / sqrt(3), so 0.1 * sqrt(3) gives an RMS of 0.1,
        // which is -20 dB.
        const float level = c.steady ? 0.1f * std::sqrt (3.0f) : 0.3f;
        std::vector<double> rms_db;
        std::vector<float> l ((size_t) second), r ((size_t) second);
        for (int s = 0; s < 62; ++s)
        {
            for (int i = 0; i < second; ++i)
            {
                const bool sounding = c.steady || s < 2;
                l[(size_t) i] = sounding ? level * (2.0f * random.nextFloat() - 1.0f) : 0.0f;
                r[(size_t) i] = sounding ? level * (2.0f * random.nextFloat() - 1.0f) : 0.0f;
            }
            test::run_block_in_pieces (a, l.data(), r.data(), second);
            double e = 0.0;
            for (int i = 0; i < second; ++i)
            {
                // Stops at the first NaN or infinity, which would otherwise spoil the sums and the
                // comparisons below.
                ASSERT_TRUE (std::isfinite (l[(size_t) i]) && std::isfinite (r[(size_t) i]));
                e += (double) l[(size_t) i] * l[(size_t) i] + (double) r[(size_t) i] * r[(size_t) i];
            }
            // The mean is taken over both channels. The floor of 1e-30 reads as -300 dB and keeps
            // complete silence from reaching log10 as zero.
            rms_db.push_back (10.0 * std::log10 (std::max (e / (2.0 * second), 1e-30)));
        }
        // -20 dB for the steady noise and about -15.2 dB for the burst, so the loudest second may
        // reach about -8 and -3.2 dB.
        const double input_db = 20.0 * std::log10 (c.steady ? 0.1 : 0.3 / std::sqrt (3.0));
        juce::String trace;
        for (size_t s = 0; s < rms_db.size(); s += 5)
            trace << juce::String (rms_db[s], 1) << " ";
        const double loudest = *std::max_element (rms_db.begin(), rms_db.end());
        std::cout << "Dark " << c.dark_hz << (c.steady ? ", steady noise" : ", 2 s of noise") << ": RMS dB every 5 s "
                  << trace << "\n";
        // A long reverb under steady noise builds up by about 10 dB; the runaway went past +30.
        EXPECT_LT (loudest, input_db + 12.0) << "Dark " << c.dark_hz << (c.steady ? ", steady" : "") << ": " << trace;
        // Steady noise must still be there in the last second, above -40 dB, so a loop that mutes
        // itself fails as well. After a burst the last second must lie 30 dB below second 4, which
        // begins 2 s after the noise stops.
        if (c.steady)
            EXPECT_GT (rms_db.back(), input_db - 20.0) << "still heard: " << trace;
        else
            EXPECT_LT (rms_db.back(), rms_db[4] - 30.0) << "Dark " << c.dark_hz << ": " << trace;
        // Each case starts with a newly inserted reverb, so nothing rings over from the one
        // before.
        a._after_remove();
        test::run_message_loop_for (5);
    }
}

TEST_F (ShimmerBlock, ProcessingAllocatesNothing)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";
    a._before_insert();
    // Waiting first means the count is taken with the real response in place.
    ASSERT_TRUE (wait_for_response());
    f.set_01 ("fx1_ShimmerFx_1_Wet", 1.0f);
    EXPECT_EQ (test::allocations_while_processing ({ &a }), 0);
}

TEST_F (ShimmerBlock, ARemovedReverbIsFreedOnTheMessageThreadNeverByTheAudioThread)
{
    // Freeing the reverb stops its convolution's loader thread: the audio thread must never be
    // the one that lets go last.
    a._before_insert();
    // A weak pointer watches the reverb without owning it; a shared one would keep it alive and
    // hide who releases it last.
    const std::weak_ptr<Shimmer2> removed = a.get_shimmer();
    // Runs one _process call on a thread of its own and joins it, so the steps happen in a fixed
    // order while still coming from a thread other than the test's.
    const auto audio_call = [this]
    {
        std::thread audio (
            [this]
            {
                StereoBuffer io (32);
                io.left()[0] = 0.1f;
                a._process (io, 32);
            });
        audio.join();
    };
    audio_call(); // takes its share
    a._after_remove();
    audio_call(); // lets go of it
    // Both the block and the audio thread have let go by now, so a third owner has to be holding
    // the reverb until the message loop runs.
    EXPECT_FALSE (removed.expired()) << "the audio thread's share was not the last";
    test::run_message_loop_until ([&] { return removed.expired(); });
    EXPECT_TRUE (removed.expired()) << "released by the pool on the message thread";
}

TEST_F (ShimmerBlock, InsertAndRemoveWhileTheAudioThreadRuns)
{
    EXPECT_GT (test::insert_and_remove_while_processing (a, 8, 1), 0);
}

// Constructed during static initialisation, like the tests themselves. The lambda puts off making
// the chain and the block until it is called.
const test::RobustnessRows rows {
    { "FxShimmerBlock",
      []
      {
          return test::block_under_test (test::make_shimmer_def, "ShimmerFx_1",
                                         test::param_ids ("fx1_ShimmerFx_1_", { "Size", "Shift", "Dark", "Drunk", "Wet" }),
                                         true);
      },
      20.0f, 1.0e7f },
};

} // namespace
} // namespace tlvn
