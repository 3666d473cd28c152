#include "dsp/fx_holder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace tlvn
{
namespace fx_holder_test
{

/** An effect that writes its input (or a constant) as wet output and notes every call. */
struct ProbeFx : IFx
{
    void process (const StereoBuffer& in, StereoBuffer& out, int n) override
    {
        ++processed;
        events.add ("process");
        for (int i = 0; i < n; ++i)
        {
            out.left()[i] = use_constant ? constant : in.left()[i];
            out.right()[i] = use_constant ? -constant : in.right()[i];
        }
    }
    void set_sample_rate (double) override
    {
        ++rate_calls;
        events.add ("rate");
    }
    void reset() override
    {
        processed_at_reset = processed;
        ++resets;
        events.add ("reset");
    }
    void idle() noexcept override
    {
        ++idles;
        idle_after_process = idle_after_process || processed > processed_at_reset;
    }

    bool use_constant = false;
    float constant = 0.0f;
    int processed = 0;
    int resets = 0;
    int rate_calls = 0;
    int idles = 0;
    int processed_at_reset = 0;
    bool idle_after_process = false; // told idle while holding what it processed since a reset
    juce::StringArray events;
};

struct FxHolderTest : ::testing::Test
{
    std::shared_ptr<ProbeFx> fx = std::make_shared<ProbeFx>();
    FxHolder holder { fx };
    FxHolder::HolderParams& p = *holder.params;
    StereoBuffer io { 32 };

    void fill (float value)
    {
        for (int i = 0; i < 32; ++i)
        {
            io.left()[i] = value;
            io.right()[i] = value;
        }
    }

    /** An effect whose wet output is a constant 1 (left) and -1 (right), run until settled. */
    void start_with_constant_wet (float mix)
    {
        fx->use_constant = true;
        fx->constant = 1.0f;
        p.mix = mix;
        holder.set_sample_rate (44100.0);
        settle();
    }

    /** Runs blocks of silence until the mix ramp has settled. */
    void settle (int blocks = 20)
    {
        for (int b = 0; b < blocks; ++b)
        {
            fill (0.0f);
            holder.process (io, 32);
        }
    }
};

TEST_F (FxHolderTest, AHolderInsertedWhileAudioPlaysFadesOnlyTheWetPathIn)
{
    // The effect puts out silence, so whatever comes out is the dry path: at full gain from the
    // first sample, handing over to the wet path along the mix ramp.
    fx->use_constant = true;
    fx->constant = 0.0f;
    p.mix = 1.0f;
    holder.set_sample_rate (44100.0);

    fill (1.0f);
    holder.process (io, 32);
    EXPECT_GT (io.left()[0], 0.99f);
    float previous = io.left()[0];
    for (int i = 1; i < 32; ++i)
    {
        EXPECT_LE (io.left()[i], previous) << i;
        EXPECT_GT (io.left()[i], 0.9f) << i;
        previous = io.left()[i];
    }

    // A gain set later still glides.
    p.gain_db = -6.0f;
    fill (1.0f);
    holder.process (io, 32);
    EXPECT_TRUE (p.gain_ramp.is_ramping());
}

TEST_F (FxHolderTest, TailDetectionKeepsANewHolderIdleUntilTheInputIsNotSilent)
{
    p.detect_tail = true;
    p.mix = 1.0f;
    holder.set_sample_rate (44100.0);
    p.tail_samples = 64;

    settle (50);
    EXPECT_EQ (fx->processed, 0);
    EXPECT_EQ (fx->resets, 0); // a new effect counts as reset: nothing to clear

    // The first non-zero sample runs the effect in that same block.
    fill (0.0f);
    io.left()[31] = 0.25f;
    holder.process (io, 32);
    EXPECT_EQ (fx->processed, 1);

    // Silent input and wet output for the tail time end the tail: one reset, then idle.
    fx->events.clear();
    for (int b = 0; b < 6; ++b)
    {
        fill (0.0f);
        holder.process (io, 32);
    }
    EXPECT_EQ (fx->events, juce::StringArray ({ "process", "process", "reset" }));
}

TEST_F (FxHolderTest, AnEndedTailMixesSilenceEvenAfterTheBlockLengthGrows)
{
    p.detect_tail = true;
    p.mix = 1.0f;
    holder.set_sample_rate (44100.0);
    p.tail_samples = 64;
    settle();

    // A full block leaves wet output in all 32 samples; the silence that follows comes in short
    // blocks, so only their first 8 samples of wet are ever rewritten.
    fill (0.5f);
    holder.process (io, 32);
    int short_blocks = 0;
    for (; short_blocks < 100 && fx->resets == 0; ++short_blocks)
    {
        fill (0.0f);
        holder.process (io, 8);
    }
    ASSERT_EQ (fx->resets, 1); // the tail has ended
    const int processed = fx->processed;

    fill (0.0f);
    holder.process (io, 32);
    EXPECT_EQ (fx->processed, processed);
    for (int i = 0; i < 32; ++i)
    {
        ASSERT_EQ (io.left()[i], 0.0f) << i;
        ASSERT_EQ (io.right()[i], 0.0f) << i;
    }
}

TEST_F (FxHolderTest, MixZeroPassesTheInputBitExactWhetherTheEffectRunsOrNot)
{
    fx->use_constant = true;
    fx->constant = 123.0f;
    holder.set_sample_rate (48000.0);
    settle(); // a new holder's gain ramps in from 0 over its first 10 ms

    for (const bool on : { true, false })
    {
        p.on = on ? 1.0f : 0.0f;
        for (int b = 0; b < 3000; ++b) // long enough for the one-second fade to finish
        {
            for (int i = 0; i < 32; ++i)
            {
                io.left()[i] = std::sin (0.1f * (float) (b * 32 + i));
                io.right()[i] = -0.3f / (float) (i + 1);
            }
            holder.process (io, 32);
            for (int i = 0; i < 32; ++i)
            {
                ASSERT_EQ (io.left()[i], std::sin (0.1f * (float) (b * 32 + i)));
                ASSERT_EQ (io.right()[i], -0.3f / (float) (i + 1));
            }
        }
    }
    EXPECT_GT (fx->processed, 0);
}

TEST_F (FxHolderTest, GainAtOrBelowMinus100DbRampsEverythingToSilenceIn10Ms)
{
    start_with_constant_wet (0.5f);

    p.gain_db = -100.0f;
    int blocks = 0;
    for (; blocks < 20; ++blocks)
    {
        fill (0.7f);
        holder.process (io, 32);
        if (io.left()[31] == 0.0f && io.right()[31] == 0.0f)
            break;
    }
    EXPECT_EQ (blocks, 13); // 440 steps: the 14th block of 32 reaches 0

    p.gain_db = -99.9f;
    settle (20);
    fill (1.0f);
    holder.process (io, 32);
    EXPECT_NEAR (io.left()[0], std::pow (10.0, -4.995), 1e-9);
}

TEST_F (FxHolderTest, SwitchingOffFadesOnceABlockAndResetsOnceWhenTheFadeEnds)
{
    start_with_constant_wet (1.0f);

    p.on = 0.0f;
    fx->events.clear();
    fx->processed = 0;

    struct Expect
    {
        int block;
        double level;
    };
    const Expect expected[] { { 1, 1.0 - 1.0 / 44100.0 }, { 2, 1.0 - 34.0 / 44100.0 }, { 1337, 11.0 / 44100.0 },
                              { 1338, 0.0 }, { 1400, 0.0 } };

    int next = 0;
    for (int block = 1; block <= 1400; ++block)
    {
        fill (0.0f);
        holder.process (io, 32);

        // One level for the whole block.
        EXPECT_EQ (io.left()[0], io.left()[31]) << block;

        if (block == expected[next].block)
        {
            EXPECT_NEAR (io.left()[0], expected[next].level, 1e-7) << block;
            ++next;
        }
        if (block == 1337)
            EXPECT_EQ (fx->events.size(), 1337);
        if (block == 1338)
            EXPECT_EQ (fx->events[1337], "reset");
    }
    EXPECT_EQ (fx->processed, 1337);
    EXPECT_EQ (fx->resets, 1);
}

TEST_F (FxHolderTest, AResetRequestRunsBeforeTheConnectionsAndTheEffectFollowsInTheSameBlock)
{
    holder.set_sample_rate (44100.0);
    holder.connections->add_binding ([this] { fx->events.add ("connection"); });
    settle (2);
    fx->events.clear();

    holder.request_reset();
    fill (0.1f);
    holder.process (io, 32);
    EXPECT_EQ (fx->events, juce::StringArray ({ "reset", "connection", "process" }));
    EXPECT_FALSE (holder.reset_requested.load());
    EXPECT_EQ (p.on_ramp.current, 1.0f);

    // A reset effect holds no sound: silence after a request leaves it idle at once, even in
    // the middle of a tail, and the first sound runs it in that same block.
    p.detect_tail = true;
    p.tail_samples = 64;
    fill (0.5f);
    holder.process (io, 32);
    holder.request_reset();
    fx->events.clear();
    fill (0.0f);
    holder.process (io, 32);
    EXPECT_EQ (fx->events, juce::StringArray ({ "reset", "connection" }));
    fill (0.0f);
    io.right()[7] = 0.25f;
    holder.process (io, 32);
    EXPECT_EQ (fx->events, juce::StringArray ({ "reset", "connection", "connection", "process" }));
}

TEST_F (FxHolderTest, ANewOrResetEffectIsNotRunOnSilenceAtAnyRate)
{
    // The tail lasts two seconds of the rate: a count that starts short of it would run the
    // effect on silence for the difference, at every insertion and host preparation.
    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        auto probe = std::make_shared<ProbeFx>();
        FxHolder h { probe };
        h.params->detect_tail = true;
        h.params->mix = 1.0f;
        h.set_sample_rate (rate);
        for (const bool reset_first : { false, true })
        {
            if (reset_first)
                h.request_reset();
            for (int b = 0; b < 40; ++b)
            {
                fill (0.0f);
                h.process (io, 32);
            }
            EXPECT_EQ (probe->processed, 0) << rate << (reset_first ? " after a reset" : " new");
            EXPECT_TRUE (h.is_reset) << rate;
        }
    }
}

TEST_F (FxHolderTest, AnEffectIsToldItStandsIdleOnlyOnceResetAndForEverySkippedBlock)
{
    p.detect_tail = true;
    p.mix = 1.0f;
    holder.set_sample_rate (44100.0);
    p.tail_samples = 64;

    settle (5); // new: idle from the first block
    EXPECT_EQ (fx->idles, 5);

    // Running, and for the tail after the sound: never idle; then reset before the first idle.
    fill (0.5f);
    holder.process (io, 32);
    settle (2);
    EXPECT_EQ (fx->idles, 5);
    settle (4);
    EXPECT_EQ (fx->resets, 1);
    EXPECT_EQ (fx->idles, 9);

    // Switched off: idle once the fade has ended in a reset.
    fill (0.5f);
    holder.process (io, 32);
    p.on = 0.0f;
    p.on_ramp.steps_to_target = 64;
    for (int b = 0; b < 6; ++b)
    {
        fill (0.5f);
        holder.process (io, 32);
    }
    EXPECT_EQ (fx->resets, 2);
    EXPECT_GT (fx->idles, 9);
    EXPECT_FALSE (fx->idle_after_process);
}

TEST_F (FxHolderTest, CleaningFlushesWetSamplesBelowTheThresholdOnly)
{
    p.clean_wet = true;
    start_with_constant_wet (1.0f);

    struct Case
    {
        float wet;
        float out;
    };
    for (const auto c : { Case { 5e-8f, 0.0f }, Case { -5e-8f, 0.0f }, Case { 2e-7f, 2e-7f }, Case { 1e-7f, 1e-7f } })
    {
        fx->constant = c.wet;
        fill (0.0f);
        holder.process (io, 32);
        EXPECT_EQ (io.left()[5], c.out) << c.wet;
        EXPECT_EQ (io.right()[5], -c.out) << c.wet;
    }
}

TEST_F (FxHolderTest, SampleRateSetsRampLengthsAndTailOnceAndNotAgainForTheSameRate)
{
    p.on = 0.7f; // the fade starts at the value itself, not at its on/off reading
    holder.set_sample_rate (44100.0);
    EXPECT_EQ (fx->rate_calls, 1);
    EXPECT_EQ (p.on_ramp.steps_to_target, 44100);
    EXPECT_EQ (p.on_ramp.current, 0.7f);
    EXPECT_EQ (p.gain_ramp.steps_to_target, 440);
    EXPECT_EQ (p.mix_ramp.steps_to_target, 440);
    EXPECT_EQ (p.tail_samples, 88200);

    holder.set_sample_rate (44100.0);
    EXPECT_EQ (fx->rate_calls, 1);

    p.tail_s = 6.0;
    holder.set_sample_rate (48000.0);
    EXPECT_EQ (fx->rate_calls, 2);
    EXPECT_EQ (p.mix_ramp.steps_to_target, 479);
    EXPECT_EQ (p.tail_samples, 288000);
}

TEST_F (FxHolderTest, AnEmptyBlockStillTakesTheResetAndTheParameters)
{
    float copied = 0.0f;
    holder.connections->add_binding ([&copied] { copied = 0.5f; });
    holder.request_reset();
    holder.process (io, 0);
    EXPECT_EQ (copied, 0.5f);
    EXPECT_EQ (fx->resets, 1);
    EXPECT_EQ (fx->processed, 0);
}

} // namespace
} // namespace tlvn
