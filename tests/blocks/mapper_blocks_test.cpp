/*
 * Exercises each mapper block by calling its map and its note and sub-block hooks directly, then
 * inside the chain that holds it. A voice's index selects the slot whose state a block reads and
 * writes, and a null voice selects the block's voiceless value. Parameters and polarity are set
 * before a map, because the result depends on both. The per-block tests compare against worked
 * numbers, while the last two run all blocks together, first counting allocations and then mapping
 * from two threads at once.
 */
#include "blocks/mapper_blocks.h"
#include "support/allocation_counter.h"
#include "support/fake_mod_src.h"
#include "support/mapper_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tlvn
{
namespace mapper_blocks_test
{

/** The mapper blocks of a real chain ("exp1"), called directly. */
struct BlockFixture : test::MapperFixture
{
    BlockChain& chain() const { return *environment.exp_chains[0]; }

    // The id must name an instance in the chain that really is a T, because the result is
    // dereferenced and jassert checks it in debug builds only.
    template <typename T>
    T& get (const juce::String& iid) const
    {
        auto found = block<T> (chain(), iid);
        jassert (found != nullptr);
        return *found;
    }

    /** Sets a block parameter by its ranged value. */
    void set_param (const VoiceBlock& b, const juce::String& generic_id, float ranged) const
    {
        // Tests name a parameter by its generic id, such as "Amt"; the block turns that into the
        // id of its own instance.
        set (b.get_specific_param_id (generic_id), ranged);
    }

    // The synth keeps ownership. The index is also the slot number, so voice (2) works on
    // _records[2].
    Voice* voice (int index) { return &synth.voice (index); }
};

TEST (ModSysAmtBlock, ScalesAndClampsToTheSourcesRange)
{
    BlockFixture f;
    auto& amt = f.get<ModSysAmtBlock> ("ModSysAmt_1");
    EXPECT_EQ (amt.get_layout_id(), "ModSysBlock1");
    // The result is x times the amount, limited to 0..1 when unipolar and -0.5..0.5 when bipolar.
    // For example, 2 x 0.3 = 0.6 is cut to 0.5 in bipolar mode, and 1 x -0.2 is cut to 0 in
    // unipolar mode.
    const struct
    {
        float amount;
        bool bipolar;
        float x, expected;
    } cases[] = {
        { 1.0f, false, 0.7f, 0.7f },  { 1.0f, true, -0.3f, -0.3f }, { 0.0f, false, 0.7f, 0.0f },
        { 0.0f, true, -0.4f, 0.0f },  { 2.0f, false, 0.7f, 1.0f },  { 2.0f, true, 0.3f, 0.5f },
        { 2.0f, true, -0.4f, -0.5f }, { 1.0f, false, -0.2f, 0.0f }, { 0.5f, true, -0.4f, -0.2f },
    };
    for (const auto& c : cases)
    {
        f.set_param (amt, "Amt", c.amount);
        amt.set_bipolar (c.bipolar);
        EXPECT_FLOAT_EQ (amt.map (f.voice (0), c.x), c.expected) << c.amount << " " << c.bipolar << " " << c.x;
        EXPECT_FLOAT_EQ (amt.map (nullptr, c.x), c.expected) << "voiceless: the global value";
    }

    // In the chain: a switched-off instance passes the value as if it were absent.
    amt.set_bipolar (false);
    // The on switch takes effect in the chain, so the block must be appended before the switch can
    // be tested; the direct calls above needed no chain entry.
    f.append (f.chain(), "ModSysAmt_1");
    f.set_param (amt, "Amt", 0.5f);
    EXPECT_FLOAT_EQ (f.chain().map (f.voice (1), 0.8f), 0.4f);
    f.set_01_param (amt._on_param, 0.0f);
    EXPECT_FLOAT_EQ (f.chain().map (f.voice (1), 0.8f), 0.8f);
}

TEST (ModSysCurveBlock, BendsByPowersOfTwoAndKeepsEndsAndCentre)
{
    BlockFixture f;
    auto& curve = f.get<ModSysCurveBlock> ("ModSysCurve");
    // Unipolar values follow x ^ (2 ^ -Curv): with Curv 2, 0.25 ^ 0.25 = 0.7071, and with Curv -2,
    // 0.25 ^ 4 = 0.0039. Bipolar values bend the doubled magnitude, then halve it and restore the
    // sign: -0.25 with Curv 1 gives 0.5 ^ 0.5 / 2 = 0.35355, negated. Hence 0 and both ends stay
    // in place.
    const struct
    {
        float curv;
        bool bipolar;
        float x, expected;
    } cases[] = {
        { 0.0f, false, 0.3f, 0.3f },        { 0.0f, true, -0.2f, -0.2f },        { 2.0f, false, 0.25f, 0.7071068f },
        { -2.0f, false, 0.25f, 0.00390625f }, { 1.0f, true, -0.25f, -0.3535534f }, { 1.0f, true, 0.25f, 0.3535534f },
        { 2.0f, false, 0.0f, 0.0f },        { -2.0f, false, 1.0f, 1.0f },        { 2.0f, true, -0.5f, -0.5f },
        { -2.0f, true, 0.0f, 0.0f },        { -1.5f, true, 0.5f, 0.5f },
    };
    for (const auto& c : cases)
    {
        f.set_param (curve, "Curv", c.curv);
        curve.set_bipolar (c.bipolar);
        EXPECT_NEAR (curve.map (f.voice (0), c.x), c.expected, 1e-6f) << c.curv << " " << c.bipolar << " " << c.x;
    }
}

TEST (ModSysSoftBlock, FollowsRisesAndFallsOfItsOwnTimesPerSlot)
{
    BlockFixture f;
    auto& soft = f.get<ModSysSoftBlock> ("ModSysSoft");
    auto* v = f.voice (2);
    f.set_param (soft, "Rise", 10.0f);
    f.set_param (soft, "Fall", 0.0f);
    ASSERT_NEAR (f.block_param (soft, "Rise")->get_modulated_value (v), 10.0f, 1e-3f);

    soft.on_note_started (v);
    // The slot starts from 0, so one step towards 1 leaves 0.98699534 of the distance and returns
    // about 0.013.
    const float first = soft.map (v, 1.0f);
    EXPECT_NEAR (first, 1.0f - 0.98699534f, 2e-4f) << "one step from 0";
    soft.on_render_subblock_start (v, 0);
    // The stored state is the output plus 1, so 1 has to be subtracted before comparing. An
    // untouched slot reads a plain 0, as slot 24 does below.
    EXPECT_EQ (soft._records[2].state.load() - 1.0f, first) << "n = 0 changes nothing";
    // The first map made one step, this hook makes 478 and the next map one more, 480 in all. The
    // remaining distance is then 0.98699534 ^ 480, about 0.00187.
    soft.on_render_subblock_start (v, 478);
    EXPECT_NEAR (soft.map (v, 1.0f), 0.99813f, 2e-4f) << "480 steps: 10 ms";
    EXPECT_EQ (soft._records[24].state.load(), 0.0f) << "other slots untouched";

    // Falls with Fall = 0 jump; a bipolar -0.5 settles at -0.5.
    EXPECT_FLOAT_EQ (soft.map (v, -0.5f), -0.5f);

    // A note start restarts the slot lazily, at its next evaluation.
    soft.on_note_started (v);
    // These 32 samples must not move the restarted slot. Had they counted, the map below would
    // return about 0.35 after 33 steps instead of the single-step 0.013.
    soft.on_render_subblock_start (v, 32);
    EXPECT_NEAR (soft.map (v, 1.0f), first, 2e-4f);

    // Both times at 0: the input passes.
    f.set_param (soft, "Rise", 0.0f);
    for (float x : { 0.2f, 0.9f, -0.3f, 0.0f })
        EXPECT_FLOAT_EQ (soft.map (nullptr, x), x);
    // A coefficient of 0 keeps nothing of the old state, so the output jumps straight to the
    // input.
    EXPECT_EQ (ModSysSoftBlock::coefficient (-0.1309, 0.0005f), 0.0f) << "below 0.001 ms is 0 ms";

    // Out-of-range voices change nothing.
    test::Voices stray (1);
    stray[0]->_index = 40;
    EXPECT_EQ (soft.map (stray[0], 0.3f), 0.3f);
    soft.on_render_subblock_start (stray[0], 32);
    soft.on_note_started (stray[0]);
}

TEST (ModSysSoftBlock, ShowsItsTimes)
{
    // The number of decimals falls as the time grows: two below 1 ms, one from 1 ms and none from
    // 10 ms. The edges 1.0 and 10.0 belong to the longer range.
    const struct
    {
        float ms;
        const char* text;
    } cases[] = { { 0.5f, "0.50ms" }, { 5.54f, "5.5ms" }, { 10.0f, "10ms" }, { 99.6f, "100ms" }, { 1.0f, "1.0ms" } };
    for (const auto& c : cases)
        EXPECT_EQ (ModSysSoftBlock::convert_value (c.ms), c.text);
}

TEST (ModSysJitBlock, PeriodsAndDrawsCarriedAcrossSubBlocks)
{
    // The period is the sample rate divided by the frequency as a whole number, so 48000 / 7 =
    // 6857.14 gives 6857. It is -1, meaning no redraw, for a zero frequency, a negative sample
    // rate or a period too long for an int, as 48000 / 1e-6 is.
    const struct
    {
        double rate;
        float hz;
        int period;
    } periods[] = { { 48000.0, 50.0f, 960 }, { 44100.0, 50.0f, 882 }, { 48000.0, 0.0f, -1 },
                    { 48000.0, 1e-6f, -1 },  { -1.0, 50.0f, -1 },     { 48000.0, 7.0f, 6857 } };
    for (const auto& p : periods)
        EXPECT_EQ (ModSysJitBlock::period_of (p.rate, p.hz), p.period) << p.rate << " " << p.hz;

    BlockFixture f;
    auto& jit = f.get<ModSysJitBlock> ("ModSysJit");
    auto* v = f.voice (5);
    // Draws are detected below by a change of value, so a fixed seed keeps the sequence the same
    // on every run.
    jit._random.setSeed (1234);
    f.set_param (jit, "Rate", 50.0f);
    jit._on_new_sample_rate (5000.0); // period 100 samples
    jit.on_note_started (v);
    ASSERT_EQ (jit._records[5].period, 100);

    std::vector<int> draws;
    float last = jit._records[5].random_value.load();
    for (int block = 1; block <= 10; ++block)
    {
        jit.on_render_subblock_start (v, 32);
        const float now = jit._records[5].random_value.load();
        if (now != last)
            draws.push_back (block);
        last = now;
    }
    // With a period of 100, redraws fall due at samples 100, 200 and 300, which sub-blocks 4, 7
    // and 10 reach at 128, 224 and 320. The remainder must carry over: counting from 0 after each
    // draw would give 4 and 8.
    EXPECT_EQ (draws, (std::vector<int> { 4, 7, 10 }));

    // Rate 0: one draw per note, none in between.
    f.set_param (jit, "Rate", 0.0f);
    jit.on_note_started (v);
    last = jit._records[5].random_value.load();
    for (int block = 0; block < 500; ++block)
        jit.on_render_subblock_start (v, 32);
    EXPECT_EQ (jit._records[5].random_value.load(), last);
}

TEST (ModSysJitBlock, AddsTheScaledDrawAndClamps)
{
    BlockFixture f;
    auto& jit = f.get<ModSysJitBlock> ("ModSysJit");
    auto* v = f.voice (0);
    EXPECT_FLOAT_EQ (jit.map (nullptr, 0.5f), 0.25f) << "voiceless before its first draw: x - Amt";

    // The draw, from 0 up to 1, becomes an offset of Amt x (2 x draw - 1), which is added to x
    // before clamping. In the last case 0.4 + 0.5 x 0.5 = 0.65 is cut to the bipolar limit of 0.5.
    const struct
    {
        float amount;
        bool bipolar;
        float draw, x, expected;
    } cases[] = {
        { 0.5f, false, 0.9999999f, 0.9f, 1.0f }, { 0.5f, false, 0.0f, 0.1f, 0.0f },
        { 0.0f, false, 0.3f, 0.6f, 0.6f },       { 0.25f, true, 0.0f, 0.0f, -0.25f },
        { 0.25f, true, 0.9999999f, 0.0f, 0.25f }, { 0.5f, true, 0.75f, 0.4f, 0.5f },
    };
    for (const auto& c : cases)
    {
        f.set_param (jit, "Amt", c.amount);
        jit.set_bipolar (c.bipolar);
        jit._records[0].random_value.store (c.draw);
        EXPECT_NEAR (jit.map (v, c.x), c.expected, 1e-6f) << c.amount << " " << c.draw << " " << c.x;
    }

    // The synthesizer-level hook redraws the voiceless slot at the rate.
    f.set_param (jit, "Rate", 50.0f);
    jit._random.setSeed (99);
    const float before = jit._records[24].random_value.load();
    // 30 sub-blocks of 32 samples make 960, one full period of 50 Hz at 48 kHz.
    for (int block = 0; block < 30; ++block)
        jit.on_render_subblock_start (nullptr, 32);
    EXPECT_NE (jit._records[24].random_value.load(), before);
}

TEST (ModSysRndTrigBlock, ANoteDrawsForItsOwnSlotAndLightsTheLamp)
{
    BlockFixture f;
    auto& rnd = f.get<ModSysRndTrigBlock> ("RndTrig");
    const float shared = rnd._voice_values[0].load();
    for (const auto& value : rnd._voice_values)
        EXPECT_EQ (value.load(), shared) << "one draw for every slot until its first note";
    // The draw made at construction does not count for the lamp; only note starts do.
    EXPECT_EQ (rnd._led_counter.load(), 0);
    EXPECT_FLOAT_EQ (rnd.map (f.voice (1), 0.3f), 0.3f) << "Amt 0 changes nothing";

    rnd.on_note_started (f.voice (3));
    EXPECT_EQ (rnd._led_counter.load(), 1);
    for (int slot = 0; slot < ModSysRndTrigBlock::num_slots; ++slot)
        if (slot != 3)
            EXPECT_EQ (rnd._voice_values[(size_t) slot].load(), shared) << slot;
    EXPECT_EQ (rnd._last_draw.load(), rnd._voice_values[3].load());

    f.set_param (rnd, "Amt", 1.0f);
    // With Amt at 1 the offset is 2 x draw - 1, so a draw of 0.5 leaves x unchanged. A draw of 0.1
    // gives -0.8, which is cut to -0.5.
    const struct
    {
        bool bipolar;
        float draw, x, expected;
    } cases[] = { { false, 0.25f, 0.5f, 0.0f }, { false, 0.5f, 0.5f, 0.5f }, { false, 0.9f, 0.5f, 1.0f },
                  { true, 0.5f, 0.0f, 0.0f },   { true, 0.1f, 0.0f, -0.5f }, { true, 0.6f, 0.0f, 0.2f } };
    for (const auto& c : cases)
    {
        rnd.set_bipolar (c.bipolar);
        rnd._voice_values[3].store (c.draw);
        // A voice reads its own slot and a voiceless call reads the last draw, so both are stored
        // to make the two expectations agree.
        rnd._last_draw.store (c.draw);
        EXPECT_NEAR (rnd.map (f.voice (3), c.x), c.expected, 1e-6f) << c.draw;
        EXPECT_NEAR (rnd.map (nullptr, c.x), c.expected, 1e-6f) << "voiceless: the last draw";
    }

    // A switched-off instance still draws: its hook runs, only the chain skips its map.
    f.append (f.chain(), "RndTrig");
    f.set_01_param (rnd._on_param, 0.0f);
    // Resetting the counter separates this note start from the one above.
    rnd._led_counter.store (0);
    f.chain().on_note_started (f.voice (7));
    EXPECT_EQ (rnd._led_counter.load(), 1);
    EXPECT_FLOAT_EQ (f.chain().map (f.voice (7), 0.3f), 0.3f);
}

TEST (ModSysVisBlock, RecordsWhatPassesAtItsPlace)
{
    BlockFixture f;
    auto& vis = f.get<ModSysVisBlock> ("ModVis");
    EXPECT_TRUE (vis.get_generic_param_defs().isEmpty());
    for (int slot = 0; slot < ModSysVisBlock::num_slots; ++slot)
        EXPECT_EQ (vis.get_recorded (slot), 0.0f);

    f.append (f.chain(), "ModVis");
    EXPECT_FLOAT_EQ (f.chain().map (f.voice (4), 0.6f), 0.6f) << "alone it returns the source's value";
    EXPECT_FLOAT_EQ (vis.get_recorded (4), 0.6f);
    f.chain().map (nullptr, 0.2f);
    // Slot 24, after the 24 voices, records voiceless calls.
    EXPECT_FLOAT_EQ (vis.get_recorded (24), 0.2f);

    // After an amount block it records the scaled value.
    auto& amt = f.get<ModSysAmtBlock> ("ModSysAmt_1");
    // The chain is emptied first because the recorder has to come after the amount block; left in
    // front, it would record 0.6 rather than 0.3.
    f.chain()._bss->user_action_remove_all();
    f.append (f.chain(), "ModSysAmt_1");
    f.append (f.chain(), "ModVis");
    f.set_param (amt, "Amt", 0.5f);
    EXPECT_FLOAT_EQ (f.chain().map (f.voice (4), 0.6f), 0.3f);
    EXPECT_FLOAT_EQ (vis.get_recorded (4), 0.3f);

    test::Voices stray (2);
    // 25 is the first index past the last slot. Limiting it to 24 instead of skipping it would
    // overwrite the voiceless 0.2 checked below.
    stray[0]->_index = 25;
    stray[1]->_index = -3;
    EXPECT_EQ (vis.map (stray[0], 0.9f), 0.9f);
    EXPECT_EQ (vis.map (stray[1], 0.9f), 0.9f);
    EXPECT_FLOAT_EQ (vis.get_recorded (24), 0.2f) << "out-of-range voices record nothing";
    vis.set_bipolar (true);
    EXPECT_TRUE (vis.is_bipolar());
}

/** Every mapper block of the chain, in chain order. */
void append_all (BlockFixture& f)
{
    for (const char* iid : { "ModSysSoft", "ModSysJit", "RndTrig", "ModSysCurve", "ModSysAmt_1", "ModVis" })
        f.append (f.chain(), iid);
}

TEST (MapperBlocks, MapAndHooksAllocateNothingEvenForStrayVoices)
{
    BlockFixture f;
    append_all (f);
    f.set_param (f.get<ModSysJitBlock> ("ModSysJit"), "Rate", 20.0f);
    f.set_param (f.get<ModSysSoftBlock> ("ModSysSoft"), "Rise", 30.0f);
    test::Voices stray (2);
    // 24 is the first index past the real voices and also the number of the voiceless slot, so it
    // tests the edge; 1000 is far outside.
    stray[0]->_index = 24;
    stray[1]->_index = 1000;
    auto& chain = f.chain();

    // Counting starts only once the fixture, the chain and the stray voices exist, since building
    // them may allocate.
    test::AllocationCounter counter;
    float sum = 0.0f;
    for (int block = 0; block < 100; ++block)
    {
        chain.on_render_subblock_start (nullptr, 32);
        for (Voice* v : { f.voice (0), f.voice (23), stray[0], stray[1] })
        {
            if (block % 10 == 0)
                chain.on_note_started (v);
            chain.on_render_subblock_start (v, 32);
            sum += chain.map (v, float (block % 7) / 7.0f);
            chain.on_render_subblock_end (v, 32);
        }
        sum += chain.map (nullptr, 0.5f);
    }
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_EQ (counter.frees(), 0);
    // An infinity or NaN from a single map would persist in the running sum, so one check covers
    // every call.
    EXPECT_TRUE (std::isfinite (sum));
}

TEST (MapperBlocks, MapOnASecondThreadWhileTheAudioSideRuns)
{
    // Displays evaluate on the message thread while the audio thread drives the hooks and maps
    // the same slots; every shared field is atomic, so the two never race.
    BlockFixture f;
    append_all (f);
    auto& chain = f.chain();
    // The flag is written by one thread and read by the other, so it has to be atomic as well.
    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        for (int block = 0; ! stop.load(); ++block)
        {
            chain.on_render_subblock_start (nullptr, 32);
            for (int v = 0; v < 24; ++v)
            {
                // Note starts recur every 50 rounds, so slots restart while the other thread is
                // mapping them.
                if (block % 50 == 0)
                    chain.on_note_started (f.voice (v));
                chain.on_render_subblock_start (f.voice (v), 32);
                (void) chain.map (f.voice (v), 0.25f);
            }
        }
    });

    float sum = 0.0f;
    for (int i = 0; i < 2000; ++i)
        for (int v = 0; v < 24; ++v)
            sum += chain.map (f.voice (v), 0.75f) + chain.map (nullptr, 0.1f);
    // The flag must be set before the join, or the audio loop would never end. The join in turn
    // must come before the fixture is destroyed, because the thread uses the chain by reference.
    stop = true;
    audio.join();
    EXPECT_TRUE (std::isfinite (sum));
}

} // namespace
} // namespace tlvn
