/*
 * Tests an envelope generator on its own, stepped sample by sample or in blocks. A block start
 * turns times and slopes into per-sample coefficients, note calls choose the stage, and stepping
 * moves the output and passes from attack through decay and sustain, or from release to idle. A
 * small helper joins an envelope to a sample rate and counts the steps until a stage ends.
 * Typically a case starts a block, starts a note, steps, and compares output and stage, often as
 * exact doubles. Initial values, limits of the slopes and allocation are covered too.
 */
#include "modulation/analog_adsr.h"
#include "support/allocation_counter.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace analog_adsr_test
{

/** An envelope at a rate and with times in seconds; slopes as the defaults give them. */
struct Env
{
    // The rate has to be there before the first block start, which multiplies the times by it:
    // 0.001 s at 48000 becomes 48 samples.
    explicit Env (double rate = 48000.0) { adsr.sample_rate = rate; }

    void set (float a, float d, float s, float r, float slope_a = 0.3f, float slope_dr = 0.0001f)
    {
        // The block is 32 samples long and the amount stays 1. Of the first four values s is a
        // level, not a time, and slope_dr serves both the decay and the release.
        adsr.block_start (32, a, d, s, r, slope_a, slope_dr, 1.0f);
    }

    /** Steps until the stage changes; the number of steps taken (-1 after `limit`). */
    int steps_until_stage_leaves (int stage, int limit = 10000000)
    {
        // The step that leaves the stage is counted, so an attack of 0 gives 1. The limit keeps a
        // stage that does not end by itself, such as the sustain, from hanging the test.
        for (int i = 1; i <= limit; ++i)
        {
            adsr.next_sample();
            if (adsr.stage.load() != stage)
                return i;
        }
        return -1;
    }

    AnalogADSR adsr;
};

TEST (AnalogADSR, StartsIdleWithTheBasesOfAZeroCoefficient)
{
    AnalogADSR adsr;
    EXPECT_EQ (adsr.stage.load(), AnalogADSR::idle);
    // With a coefficient of 0 the base is the whole aim of a segment: (1 - 0) * (1 + 0.3) = 1.3
    // for the attack. For the other two a level of 0 less the ratio 0.0001 gives -0.0001.
    EXPECT_EQ (adsr.attack_base, 1.3);
    EXPECT_EQ (adsr.decay_base, -0.0001);
    EXPECT_EQ (adsr.release_base, -0.0001);
    EXPECT_EQ (adsr.sample_rate, -1.0);
    EXPECT_EQ (adsr.amount.load(), 1.0f);
    adsr.next_sample();
    EXPECT_EQ (adsr.output.load(), 0.0) << "idle holds";
}

TEST (AnalogADSR, AttackZeroJumpsToOneAndTheDecayStartsWithTheNextSample)
{
    Env e;
    e.set (0.0f, 1.0f, 0.5f, 1.0f);
    e.adsr.note_started();
    // The step that reaches 1 also switches the stage, so the peak is put out for one sample only.
    EXPECT_EQ (e.adsr.next_sample(), 1.0);
    EXPECT_EQ (e.adsr.stage.load(), AnalogADSR::decay);
    EXPECT_LT (e.adsr.next_sample(), 1.0);
}

TEST (AnalogADSR, A480SampleAttackFirstReachesOneAtStep481)
{
    // The ratio 0.3 in double precision (the initial one; a parameter brings 0.3f): the
    // coefficient rule's segment falls short of 1 by rounding after its 480 samples.
    AnalogADSR adsr;
    adsr.attack_rate = 480.0;
    adsr.attack_coef = AnalogADSR::coefficient (480.0, adsr.target_ratio_a);
    // The curve aims at 1 + 0.3 = 1.3 and is cut off at 1, so it gets to the top in finite time.
    // The fields are set by hand because a block start would bring the float ratio.
    adsr.attack_base = (1.0 - adsr.attack_coef) * (1.0 + adsr.target_ratio_a);
    adsr.note_started();
    for (int i = 0; i < 480; ++i)
        adsr.next_sample();
    // The attack ends only when the output gets to 1, so even this tiny remainder costs one more
    // step, whose result is cut to exactly 1.
    EXPECT_EQ (adsr.output.load(), 0.9999999999999993);
    EXPECT_EQ (adsr.stage.load(), AnalogADSR::attack);
    EXPECT_EQ (adsr.next_sample(), 1.0);
    EXPECT_EQ (adsr.stage.load(), AnalogADSR::decay);

    // The same through a block start: 0.5 s at 960 Hz is exactly 480 samples.
    Env e (960.0);
    e.set (0.5f, 1.0f, 0.5f, 1.0f, 0.3f);
    EXPECT_EQ (e.adsr.attack_rate, 480.0);
    EXPECT_EQ (e.adsr.target_ratio_a, double (0.3f));
    e.adsr.note_started();
    // 0.3f widened to double is not 0.3, so the rounding can fall on either side of 1 and the
    // count may differ by one.
    EXPECT_NEAR (e.steps_until_stage_leaves (AnalogADSR::attack), 480, 1);
}

TEST (AnalogADSR, ReachesEveryStageAndEndsIdle)
{
    Env e;
    // At 48 kHz these are an attack of 48 samples, a decay of 96 and a release of 144.
    e.set (0.001f, 0.002f, 0.25f, 0.003f);
    e.adsr.note_started();
    EXPECT_GT (e.steps_until_stage_leaves (AnalogADSR::attack), 0);
    EXPECT_GT (e.steps_until_stage_leaves (AnalogADSR::decay), 0);
    EXPECT_EQ (e.adsr.output.load(), 0.25);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (e.adsr.next_sample(), 0.25);

    e.adsr.note_stopped();
    const int release_steps = e.steps_until_stage_leaves (AnalogADSR::release);
    EXPECT_GT (release_steps, 0);
    // The bound is 144 + 1 = 145 steps. The release starts from 0.25 and has less far to fall than
    // from 1; the extra step leaves room for rounding.
    EXPECT_LE (release_steps, 0.003 * 48000 + 1) << "a full fall from 1 takes the release time";
    EXPECT_EQ (e.adsr.stage.load(), AnalogADSR::idle);
    EXPECT_EQ (e.adsr.output.load(), 0.0);

    e.adsr.note_stopped();
    EXPECT_EQ (e.adsr.stage.load(), AnalogADSR::idle) << "a note-off while idle stays idle";
}

TEST (AnalogADSR, BlocksOfStepsGiveTheBitsOfSingleStepsInEveryStage)
{
    // Two envelopes, one stepped by blocks handing each output to a sink and one sample by
    // sample, through attack, decay, a sustain whose level moves mid-note, release and idle.
    Env blocks, single;
    for (auto* e : { &blocks, &single })
    {
        e->set (0.001f, 0.002f, 0.25f, 0.003f);
        e->adsr.note_started();
    }
    // The 40 blocks make 1280 samples. The attack of 48 ends in the middle of the second block, so
    // a change of stage inside a block is covered. The sustain moves at sample 384, the note stops
    // at 640, and the release of at most about 144 leaves the last blocks idle.
    for (int block = 0; block < 40; ++block)
    {
        if (block == 12)
            for (auto* e : { &blocks, &single })
                e->set (0.001f, 0.002f, 0.5f, 0.003f);
        if (block == 20)
            for (auto* e : { &blocks, &single })
                e->adsr.note_stopped();

        double out[32];
        blocks.adsr.next_samples (32, [&out] (int i, double v) { out[i] = v; });
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ (out[i], single.adsr.next_sample()) << "block " << block << ", sample " << i;
        // The state left behind has to agree too, since the next block goes on from it.
        ASSERT_EQ (blocks.adsr.output.load(), single.adsr.output.load()) << block;
        ASSERT_EQ (blocks.adsr.stage.load(), single.adsr.stage.load()) << block;
    }
    EXPECT_EQ (blocks.adsr.stage.load(), AnalogADSR::idle);
}

TEST (AnalogADSR, ANoteOffDuringTheAttackReleasesFromThePresentLevel)
{
    Env e;
    // The attack lasts 4800 samples, so 100 steps leave it on its way up.
    e.set (0.1f, 1.0f, 0.5f, 0.1f);
    e.adsr.note_started();
    for (int i = 0; i < 100; ++i)
        e.adsr.next_sample();
    const double level = e.adsr.output.load();
    ASSERT_GT (level, 0.0);
    ASSERT_LT (level, 1.0);

    e.adsr.note_stopped();
    EXPECT_EQ (e.adsr.stage.load(), AnalogADSR::release);
    const double next = e.adsr.next_sample();
    // The fall begins at the level reached, without a jump: the first step of a 4800-sample
    // release takes off less than a hundredth.
    EXPECT_LT (next, level);
    EXPECT_GT (next, level * 0.99);
    while (e.adsr.stage.load() == AnalogADSR::release)
        EXPECT_LT (e.adsr.next_sample(), 1.0) << "the attack is never completed";
}

TEST (AnalogADSR, ARetriggerDuringTheReleaseHoldsTheAttackLengthUntilItReachesOne)
{
    Env e;
    // The attack is 48 samples and the release 4800, so after 200 steps the envelope is still
    // falling.
    e.set (0.001f, 0.01f, 0.5f, 0.1f);
    e.adsr.note_started();
    e.steps_until_stage_leaves (AnalogADSR::attack);
    e.adsr.note_stopped();
    for (int i = 0; i < 200; ++i)
        e.adsr.next_sample();
    const double level = e.adsr.output.load();

    e.adsr.note_retriggered();
    EXPECT_TRUE (e.adsr.hold_attack);
    EXPECT_EQ (e.adsr.stage.load(), AnalogADSR::attack);
    EXPECT_EQ (e.adsr.output.load(), level) << "the attack starts from the present level";

    const double held_rate = e.adsr.attack_rate;
    // One second would be 48000 samples. While hold_attack is set, a block start leaves
    // attack_rate at about 48, and fewer than 48 steps remain because the attack begins above 0.
    e.set (1.0f, 0.01f, 0.5f, 0.1f); // a longer attack while it is held
    EXPECT_EQ (e.adsr.attack_rate, held_rate);
    EXPECT_LT (e.steps_until_stage_leaves (AnalogADSR::attack), 48) << "the held 1 ms attack";
    EXPECT_FALSE (e.adsr.hold_attack);

    // The hold ends when the output reaches 1, but the new time is only taken over at a block
    // start, hence the repeated call.
    e.set (1.0f, 0.01f, 0.5f, 0.1f);
    EXPECT_EQ (e.adsr.attack_rate, 48000.0) << "taken once the attack reached 1";

    // A retrigger of an idle envelope holds nothing.
    e.adsr.note_cleared();
    e.adsr.note_retriggered();
    EXPECT_FALSE (e.adsr.hold_attack);
}

TEST (AnalogADSR, FastReleaseTakesFiveMillisecondsWhateverTheReleaseParameter)
{
    Env e;
    // With an attack of 0 the single step below puts the output at 1, so the release measured here
    // is a full fall and takes its whole time.
    e.set (0.0f, 0.001f, 1.0f, 20.0f, 0.3f, 1e-6f);
    e.adsr.note_started();
    e.adsr.next_sample();
    e.adsr.note_stopped();
    e.adsr.fast_release = true;
    // The release length is worked out at the block start, so one has to follow the flag: 0.005 *
    // 48000 = 240 samples in place of 20 * 48000 = 960000.
    e.set (0.0f, 0.001f, 1.0f, 20.0f, 0.3f, 1e-6f);
    EXPECT_EQ (e.adsr.release_rate, double (0.005f) * 48000.0);
    const int steps = e.steps_until_stage_leaves (AnalogADSR::release);
    EXPECT_NEAR (steps, 240, 1);

    e.adsr.note_started();
    EXPECT_FALSE (e.adsr.fast_release) << "a new note releases normally again";
}

TEST (AnalogADSR, ASustainChangeShowsFromTheNextBlockAndMovesTheDecaysAim)
{
    Env e;
    e.set (0.0f, 0.001f, 0.5f, 1.0f);
    e.adsr.note_started();
    e.steps_until_stage_leaves (AnalogADSR::attack);
    e.steps_until_stage_leaves (AnalogADSR::decay);
    ASSERT_EQ (e.adsr.next_sample(), 0.5);

    e.set (0.0f, 0.001f, 0.7f, 1.0f);
    EXPECT_EQ (e.adsr.output.load(), 0.5) << "nothing moves before the next sample";
    // The sustain has no glide, so the new level is put out whole. It is compared as a widened
    // float because 0.7 as a double is another number.
    EXPECT_EQ (e.adsr.next_sample(), double (0.7f));

    // During the decay the aim moves at once.
    e.adsr.note_started();
    // The attack of 0 takes this one step; from here the decay runs, and its base depends on the
    // sustain level.
    e.adsr.next_sample();
    const double before = e.adsr.decay_base;
    e.set (0.0f, 0.001f, 0.2f, 1.0f);
    EXPECT_NE (e.adsr.decay_base, before);
    EXPECT_GT (e.steps_until_stage_leaves (AnalogADSR::decay), 0);
    EXPECT_EQ (e.adsr.output.load(), 0.2f);
}

TEST (AnalogADSR, RatiosAreRaisedToAtLeastOneBillionth)
{
    Env e;
    e.set (0.1f, 0.1f, 0.5f, 0.1f, 0.0f, -3.0f);
    EXPECT_EQ (e.adsr.target_ratio_a, 1e-9);
    EXPECT_EQ (e.adsr.target_ratio_dr, 1e-9);
    EXPECT_TRUE (std::isfinite (e.adsr.attack_coef));
    EXPECT_TRUE (std::isfinite (e.adsr.release_base));

    // No rate yet: every segment completes in one sample.
    AnalogADSR fresh;
    // The rate is still the initial -1. With a coefficient of 0 nothing of the old output remains,
    // so the first step lands on the aim and is cut to 1.
    fresh.block_start (32, 1.0f, 1.0f, 0.5f, 1.0f, 0.3f, 0.0001f, 1.0f);
    EXPECT_EQ (fresh.attack_coef, 0.0);
    fresh.note_started();
    EXPECT_EQ (fresh.next_sample(), 1.0);
}

TEST (AnalogADSR, SteppingAndBlockStartsAllocateNothing)
{
    Env e;
    e.adsr.note_started();
    test::AllocationCounter counter;
    for (int block = 0; block < 100; ++block)
    {
        // The decay cycles through 0.05, 0.06 and 0.07 s, so each block start has a changed value
        // to work into the coefficients.
        e.set (0.01f, 0.05f + float (block % 3) * 0.01f, 0.5f, 0.1f);
        e.adsr.next_samples (32);
        if (block == 50)
            e.adsr.note_stopped();
    }
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_EQ (counter.frees(), 0);
}

} // namespace
} // namespace tlvn
