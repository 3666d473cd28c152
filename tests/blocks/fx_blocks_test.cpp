// The effect blocks built on the holder pattern (reverb, chorus, phaser) registered into a chain
// definition of the test's own, and the hand-over of memory a block holds only while inserted.

#include "blocks/fx_chorus_block.h"
#include "blocks/fx_phaser_block.h"
#include "blocks/fx_reverb_block.h"
#include "blocks/holder_pattern.h"
#include "dsp/chorus.h"
#include "dsp/phaser.h"
#include "dsp/simple_reverb.h"
#include "support/allocation_counter.h"
#include "support/block_robustness.h"
#include "support/test_blocks.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

namespace tlvn
{
namespace fx_blocks_test
{

/** A stereo effect that halves its input and counts, process-wide, how many exist and whether
    any died off the message thread. */
struct CountingFx : IFx
{
    // Atomic because effects can be created and destroyed on different threads. Both counts are
    // static and so outlive a single test: compare alive with a value read beforehand, not with 0.
    static inline std::atomic<int> alive { 0 };
    static inline std::atomic<int> died_off_message_thread { 0 };

    CountingFx() { ++alive; }
    ~CountingFx() override
    {
        // A thread other than the message thread counts here, and so does a destruction when no
        // message manager exists at all.
        if (! juce::MessageManager::existsAndIsCurrentThread())
            ++died_off_message_thread;
        // Comes last on purpose: a test that waits for alive to fall and then reads
        // died_off_message_thread already sees the outcome of each death it waited for.
        --alive;
    }

    void process (const StereoBuffer& in, StereoBuffer& out, int n) override
    {
        for (int i = 0; i < n; ++i)
        {
            // Each output sample depends on the input sample at the same index alone, so in and
            // out may be the same buffer.
            out.left()[i] = 0.5f * in.left()[i];
            out.right()[i] = 0.5f * in.right()[i];
        }
    }
    void set_sample_rate (double) override {}
    void reset() override {}
};

/** A block whose effect exists only while it is inserted, as the large effects hold theirs. */
struct InsertedTestBlock : VoiceBlock
{
    using VoiceBlock::VoiceBlock;

    static BlockTypeInfo get_block_type_info() { return { "INSERTED", "Ins", "InsertedFx", "Test.", {}, {} }; }
    static juce::Array<ParamDef> get_float_param_defs()
    {
        return { ParamDef ("Wet", "WET", "Wet").with_default_01 (1.0f) };
    }
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::NamedValueSet get_default_properties() const override { return {}; }

    void _before_insert() override
    {
        // A new effect per insertion, so alive rises by one here. It has to fall again after
        // _after_remove, once the last owner lets go of the pointer.
        _holder.insert (HolderPattern::make_holder (std::make_shared<CountingFx>(), *this, 0, {}));
    }
    void _after_remove() override { _holder.remove(); }
    void _on_new_sample_rate (double sr) override { _holder.on_new_sample_rate (sr); }
    void _reset_audio() override { _holder.reset_audio(); }
    void _process (StereoBuffer& buffer, int n) override { _holder.process (buffer, n); }

    // Holds nothing until _before_insert: get() then returns null and process leaves the buffer as
    // it was, which InsertedMemoryComesAndGoesWhileTheAudioThreadRuns checks.
    InsertedHolder _holder;
};

// The tests' ids follow from this definition: prefix "fx1", block, instance and row give
// "fx1_ReverbFx_2_Damp". A type added with 2 instances is looked up as ReverbFx_1 and ReverbFx_2,
// the one added with 1 as plain InsertedFx.
std::shared_ptr<BlockChainDef> make_fx_def()
{
    auto def = std::make_shared<BlockChainDef> ("FX1", "fx1", "Fx 1", true, true);
    // Set ahead of the add calls it is meant for; the next assignment replaces it for the blocks
    // that follow.
    def->_current_category = "REVERBS";
    def->add<FxReverbBlock> (2, {});
    def->_current_category = "MOD FX";
    def->add<FxChorusBlock> (2, {});
    def->add<FxPhaserBlock> (2, {});
    def->_current_category = "TEST";
    def->add<InsertedTestBlock> (1, {});
    // Stays behind the last add, so that all four block types are in the definition when the
    // parameters are collected.
    def->add_all_param_defs();
    return def;
}

struct FxBlocks : ::testing::Test
{
    // GoogleTest builds a new fixture for each TEST_F, so knob moves, rates and effect state from
    // one test do not reach the next.
    test::StripFixture f { make_fx_def() };

    template <typename T>
    T& block (const juce::String& iid)
    {
        return f.block<T> (iid);
    }

    // Gives a test direct access to the effect inside a holder. Fx has to be the type the holder
    // really has, as the cast result is dereferenced at once. The reference shares no ownership:
    // it is valid only while something else, normally the holder, keeps the effect.
    template <typename Fx>
    static Fx& fx_of (const std::shared_ptr<FxHolder>& holder)
    {
        return *std::dynamic_pointer_cast<Fx> (holder->fx);
    }

    /** n samples of noise (or silence) through the block in pieces of 32, returned interleaved
        as left then right. */
    static std::vector<float> run (VoiceBlock& b, int n, float level, int seed = 1)
    {
        // The same seed gives the same noise, so two blocks can be fed alike and a test can
        // rebuild the input. Draws alternate left, right for each sample, and a rebuild has to
        // keep to that order.
        juce::Random random (seed);
        std::vector<float> l ((size_t) n), r ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            l[(size_t) i] = level * (2.0f * random.nextFloat() - 1.0f);
            r[(size_t) i] = level * (2.0f * random.nextFloat() - 1.0f);
        }
        test::run_block_in_pieces (b, l.data(), r.data(), n);
        // The result is 2n long: left in 0..n-1, right in n..2n-1. So back() is the last sample of
        // the right channel.
        l.insert (l.end(), r.begin(), r.end());
        return l;
    }
};

TEST_F (FxBlocks, RangedDefaultsAndSkewPoints)
{
    struct Row
    {
        const char* id;
        float ranged_default;
    };
    for (const auto& row : { Row { "fx1_ReverbFx_1_Width", 0.5f }, Row { "fx1_ReverbFx_2_Damp", 0.5f },
                             Row { "fx1_ReverbFx_1_Size", 0.5f }, Row { "fx1_ReverbFx_1_Wet", 0.5f },
                             Row { "fx1_ChorusFx_1_Rate", 0.3f }, Row { "fx1_ChorusFx_1_Depth", 0.3f },
                             Row { "fx1_ChorusFx_2_Feedback", 0.5f }, Row { "fx1_ChorusFx_1_Thick", 0.4f },
                             Row { "fx1_ChorusFx_1_Wet", 0.5f }, Row { "fx1_PhaserFx_1_Rate", 0.1f },
                             Row { "fx1_PhaserFx_1_Depth", 0.5f }, Row { "fx1_PhaserFx_1_Feedback", 0.0f },
                             Row { "fx1_PhaserFx_2_Freq", 500.0f }, Row { "fx1_PhaserFx_1_Wet", 0.5f } })
    {
        const auto param = f.param (row.id);
        ASSERT_NE (param, nullptr) << row.id;
        // The tolerance is absolute up to a default of 1 and relative above it: 1e-4 for a Width
        // of 0.5, but 0.05 for the phaser's 500 Hz.
        EXPECT_NEAR (param->value->get_ranged_value(), row.ranged_default, 1e-4f * std::max (1.0f, row.ranged_default))
            << row.id;
    }

    const auto rate = f.param ("fx1_PhaserFx_1_Rate");
    const auto freq = f.param ("fx1_PhaserFx_1_Freq");
    const auto feedback = f.param ("fx1_PhaserFx_1_Feedback");
    // A default pins the range at one point only. A second one at three quarters of the travel
    // checks the curve between the ends.
    EXPECT_NEAR (rate->value->convert_from_01 (0.75f), 5.65f, 0.01f);
    EXPECT_NEAR (freq->value->convert_from_01 (0.75f), 4271.0f, 1.0f);
    EXPECT_FLOAT_EQ (feedback->value->convert_from_01 (0.0f), -0.99f);
    EXPECT_FLOAT_EQ (feedback->value->convert_from_01 (1.0f), 0.99f);
    EXPECT_TRUE (feedback->description.bipolar);
}

TEST_F (FxBlocks, HostIdsLayoutsAndANewInstanceIsOn)
{
    struct Row
    {
        const char* iid;
        const char* layout;
        const char* first_id;
    };
    for (const auto& row : { Row { "ReverbFx_1", "GenericFxBlockWidget3", "fx1_ReverbFx_1_Width" },
                             Row { "ReverbFx_2", "GenericFxBlockWidget3", "fx1_ReverbFx_2_Width" },
                             Row { "ChorusFx_1", "GenericFxBlockWidget", "fx1_ChorusFx_1_Rate" },
                             Row { "PhaserFx_2", "GenericFxBlockWidget", "fx1_PhaserFx_2_Rate" } })
    {
        auto& b = block<VoiceBlock> (row.iid);
        EXPECT_EQ (b.get_layout_id(), row.layout);
        // Asserted, not expected, because the next line dereferences it; the same goes for
        // _on_param below.
        ASSERT_NE (b._params[0], nullptr) << row.iid;
        EXPECT_EQ (b._params[0]->description.type_id, row.first_id);
        ASSERT_NE (b._on_param, nullptr) << row.iid;
        EXPECT_EQ (b._on_param->value->get_value_01(), 1.0f) << row.iid;
        EXPECT_TRUE (b.get_default_properties().isEmpty());
    }
    // Two separate tail figures: the block reports 120 s, while its holder works with a tail_s of
    // 2.
    EXPECT_EQ (block<VoiceBlock> ("ReverbFx_1").get_tail_length_in_s(), 120.0f);
    EXPECT_EQ (block<VoiceBlock> ("ChorusFx_1").get_tail_length_in_s(), 0.0f);
    EXPECT_EQ (block<FxReverbBlock> ("ReverbFx_1")._holder->params->tail_s, 2.0);
    EXPECT_TRUE (block<FxReverbBlock> ("ReverbFx_1")._holder->params->clean_wet);
}

TEST_F (FxBlocks, SwitchedOffAndOnEachBlockStartsFromSilence)
{
    for (const auto* iid : { "ReverbFx_1", "ChorusFx_1", "PhaserFx_1" })
    {
        auto& b = block<VoiceBlock> (iid);
        const auto heard = run (b, 48000, 0.5f);
        b._reset_audio(); // what the chain does once the block has faded out
        // Compared with exactly 0, not with a tolerance: whatever a delay line or filter kept
        // through the reset would come out during this half second of silent input.
        for (const float v : run (b, 24000, 0.0f))
            ASSERT_EQ (v, 0.0f) << iid;
        // Guards against an empty pass: the block has to have been sounding before the reset for
        // the silence after it to mean something.
        EXPECT_GT (std::abs (heard.back()), 0.0f);
    }
}

TEST_F (FxBlocks, TheRateTheHolderHasChangesNothing)
{
    auto& a = block<FxReverbBlock> ("ReverbFx_1");
    auto& b = block<FxReverbBlock> ("ReverbFx_2");
    // Equal noise brings both instances to the same internal state, so the second serves as the
    // reference for the first.
    run (a, 4800, 0.5f, 4);
    run (b, 4800, 0.5f, 4);
    // The holder already runs at 48000. Had this call cleared or rebuilt the effect, the two
    // outputs below, compared bit for bit, would part.
    a._on_new_sample_rate (48000.0);
    EXPECT_EQ (run (a, 4800, 0.5f, 5), run (b, 4800, 0.5f, 5));
    // A rate that does differ has to reach both the holder and the effect inside it.
    a._on_new_sample_rate (44100.0);
    EXPECT_EQ (a._holder->sample_rate, 44100.0);
    EXPECT_EQ (fx_of<SimpleReverb> (a._holder).sample_rate, 44100.0);
}

TEST_F (FxBlocks, ReverbWetZeroPassesTheInputAndWetOneIsSevenTenthsOfTheFrameworkReverb)
{
    // The mix of a fresh block starts from 0, so at wet 0 there is nothing to glide and the
    // comparison can start at sample 0.
    f.set_01 ("fx1_ReverbFx_1_Wet", 0.0f);
    auto& dry = block<FxReverbBlock> ("ReverbFx_1");
    const auto out = run (dry, 9600, 0.5f, 7);
    juce::Random same (7);
    for (int i = 0; i < 9600; ++i)
    {
        const float x = 0.5f * (2.0f * same.nextFloat() - 1.0f);
        ASSERT_EQ (out[(size_t) i], x) << i;
        // Discards the draw that run used for the right channel; without it every later left
        // sample would be compared with the wrong number.
        same.nextFloat();
    }

    // Here the mix has to glide up from 0, so the comparison below starts at sample 960, which is
    // 20 ms at 48 kHz and twice the glide.
    f.set_01 ("fx1_ReverbFx_2_Wet", 1.0f);
    auto& wet = block<FxReverbBlock> ("ReverbFx_2");
    SimpleReverb reference;
    reference.set_sample_rate (48000.0);
    reference.gain = 0.7f;
    const auto heard = run (wet, 9600, 0.5f, 8);
    juce::Random again (8);
    std::vector<float> rl (9600), rr (9600);
    for (int i = 0; i < 9600; ++i)
    {
        rl[(size_t) i] = 0.5f * (2.0f * again.nextFloat() - 1.0f);
        rr[(size_t) i] = 0.5f * (2.0f * again.nextFloat() - 1.0f);
    }
    for (int start = 0; start < 9600; start += 32)
    {
        // Wraps rl and rr without copying, so the reference writes its output over its own input
        // and the loop below reads the result from rl. 9600 is 300 pieces of 32, with none left
        // over.
        StereoBuffer io (rl.data() + start, rr.data() + start, 32);
        reference.process (io, io, 32);
    }
    // Past the 10 ms glide of the mix from 0: wet only.
    for (int i = 960; i < 9600; ++i)
        ASSERT_NEAR (heard[(size_t) i], rl[(size_t) i], 2e-7f) << i;
}

TEST_F (FxBlocks, ChorusThicknessFeedbackAndFixedLines)
{
    auto& a = block<FxChorusBlock> ("ChorusFx_1");
    auto& chorus = fx_of<Chorus> (a._holder);
    // The count is not simply 20 times the knob: 0.55 would give 11, where 10 is expected, and 0
    // still leaves 2 lines.
    for (const auto& [thick, lines] : { std::pair { 0.0f, 2 }, std::pair { 0.55f, 10 }, std::pair { 1.0f, 20 } })
    {
        f.set_01 ("fx1_ChorusFx_1_Thick", thick);
        // A knob move reaches the effect when the block next processes; one piece of 32 is enough
        // for the thickness, which is read as a target here and not heard.
        run (a, 32, 0.1f);
        EXPECT_EQ (Chorus::active_lines (chorus.thickness), lines) << thick;
    }
    f.set_01 ("fx1_ChorusFx_1_Feedback", 1.0f);
    run (a, 4800, 0.1f); // past the feedback's glide
    // Full up has to arrive as 0.999: at 1 a feedback loop would no longer die away.
    EXPECT_EQ (chorus.lines[0].feedback, 0.999f);

    const auto& other = fx_of<Chorus> (block<FxChorusBlock> ("ChorusFx_2")._holder);
    // Both instances need the same delays and rate factors, so these cannot be drawn at random per
    // instance. The knobs moved above on the first one must not have touched them either.
    for (int i = 0; i < Chorus::max_lines; ++i)
    {
        EXPECT_EQ (chorus.lines[(size_t) i].centre_ms, other.lines[(size_t) i].centre_ms);
        EXPECT_EQ (chorus.rate_factors[(size_t) i], other.rate_factors[(size_t) i]);
    }
}

TEST_F (FxBlocks, AKnobJumpGlidesWithoutAClick)
{
    // A 0.3 sine at 220 Hz, fully wet; one knob jumps from 0.1 to 0.9. A step in the signal shows
    // as a spike of its second difference far above the sine's own (about 3e-4 at 48 kHz) and
    // above the effect's own roughness at rest, over 100 ms before the move and after it.
    struct Row
    {
        const char* iid;
        const char* knob;
    };
    const Row rows[] { { "PhaserFx_1", "Freq" },  { "PhaserFx_1", "Rate" },    { "PhaserFx_1", "Feedback" },
                       { "PhaserFx_1", "Depth" }, { "ChorusFx_1", "Thick" },   { "ChorusFx_1", "Feedback" },
                       { "ChorusFx_1", "Rate" },  { "ChorusFx_2", "Depth" } };
    const double sr = 48000.0;
    const int ten_ms = (int) (0.01 * sr);
    // A step of height h gives a second difference of h, while a sine gives only its amplitude
    // times (2 pi f / sr) squared: 0.3 * 0.0288 * 0.0288, about 2.5e-4. So even a step of 0.01
    // stands out forty times over.
    const auto largest_second_difference = [] (const std::vector<float>& x) {
        float d = 0.0f;
        for (size_t i = 2; i < x.size(); ++i)
            d = std::max (d, std::abs (x[i] - 2.0f * x[i - 1] + x[i - 2]));
        return d;
    };

    for (const auto& row : rows)
    {
        auto& b = block<VoiceBlock> (row.iid);
        const auto prefix = juce::String ("fx1_") + row.iid + "_";
        f.set_01 (prefix + "Wet", 1.0f);
        // Captured by reference and advanced by every call of through, which keeps the sine
        // continuous from one run to the next. Restarting it for each run would put a step into
        // the input itself.
        int t = 0;
        // The next n samples of the sine through the block: both channels' largest second
        // difference.
        const auto through = [&] (int n) {
            std::vector<float> l ((size_t) n);
            for (auto& v : l)
                v = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (double) t++ / sr);
            auto r = l;
            test::run_block_in_pieces (b, l.data(), r.data(), n);
            return std::max (largest_second_difference (l), largest_second_difference (r));
        };

        // A step's size depends on where the sine stands when the knob moves: three moves, a
        // quarter of its period apart.
        for (const int quarters : { 0, 1, 2 })
        {
            f.set_01 (prefix + row.knob, 0.1f);
            // Half a second for the knob to settle at 0.1; the result is dropped, since the move
            // down from the previous setting is not what is measured.
            through (24000 + quarters * 55);
            const float before = through (10 * ten_ms);
            f.set_01 (prefix + row.knob, 0.9f);
            // Only the 480 samples right after the move: a click would fall in here.
            const float jump = through (ten_ms);
            through (24000);
            const float after = through (10 * ten_ms);
            // Measured against the rougher of the two rest states, because an effect may be
            // rougher at 0.9 than at 0.1 without any click.
            EXPECT_LE (jump, 5.0f * std::max (before, after))
                << row.iid << " " << row.knob << ", move " << quarters << ": at rest " << before << " and " << after;
        }
        // Several rows share one block, so the knob goes back to the middle before the next row
        // tests another one.
        f.set_01 (prefix + row.knob, 0.5f);
    }
}

TEST_F (FxBlocks, PhaserCentreAbove1At32KHzAndModulationBeyondTheRangeIsClamped)
{
    auto& p = block<FxPhaserBlock> ("PhaserFx_1");
    auto& phaser = fx_of<Phaser> (p._holder);
    // Half of this rate is 16000 Hz, below the 20000 Hz the Freq knob reaches at its top. The
    // centre is expected to stay at 20000 and its normalised value to pass 1.
    f.chain->set_sample_rate (32000.0);
    f.set_01 ("fx1_PhaserFx_1_Freq", 1.0f);
    run (p, 64, 0.1f);
    EXPECT_EQ (phaser.centre_hz, 20000.0f);
    EXPECT_GT (phaser.stage->normalised_centre, 1.0f);

    // Knob ends with modulation far beyond them.
    const auto feedback = f.param ("fx1_PhaserFx_1_Feedback");
    f.set_01 ("fx1_PhaserFx_1_Feedback", 1.0f);
    // Written straight into the modulation sum, bypassing any modulator, to get a value no knob
    // position could give.
    feedback->modulated_value._agg_sum.store (7.0f);
    run (p, 32, 0.1f);
    EXPECT_FLOAT_EQ (phaser.feedback, 0.99f);
    // The knob is still at its top, so this has to carry the feedback across the whole range and
    // stop at the lower end.
    feedback->modulated_value._agg_sum.store (-9.0f);
    run (p, 32, 0.1f);
    EXPECT_FLOAT_EQ (phaser.feedback, -0.99f);
    feedback->modulated_value._agg_sum.store (0.0f);
}

TEST_F (FxBlocks, TheHolderStopsAfterTwoSecondsOfSilenceAndResumesOnInput)
{
    auto& c = block<FxChorusBlock> ("ChorusFx_1");
    f.set_01 ("fx1_ChorusFx_1_Wet", 1.0f);
    run (c, 4800, 0.5f);
    // Refers into the holder's own parameters, so the counters read below are the live ones after
    // the silent run.
    const auto& p = *c._holder->params;
    // 2.2 s of silence: the output falls silent later than the input, as the delay lines first
    // have to empty, and the extra 9600 samples leave room for silent_out to reach the tail length
    // too.
    run (c, 2 * 48000 + 9600, 0.0f);
    EXPECT_GE (p.silent_in, p.tail_samples);
    EXPECT_GE (p.silent_out, p.tail_samples);
    EXPECT_TRUE (c._holder->is_reset) << "stopped, and reset once";

    const auto resumed = run (c, 4800, 0.5f);
    float peak = 0.0f;
    for (const float v : resumed)
        peak = std::max (peak, std::abs (v));
    EXPECT_GT (peak, 0.05f);
    // Cleared by the new input, so that the flag again tells a stopped holder from a running one.
    EXPECT_FALSE (c._holder->is_reset);
}

TEST_F (FxBlocks, ProcessingAllocatesNothing)
{
    // Without counting, the total would be 0 whatever the blocks did, and the test would pass for
    // nothing.
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";
    auto& ins = block<InsertedTestBlock> ("InsertedFx");
    // Inserting allocates the effect, so it happens before the counter exists. The buffer and the
    // block lookups are kept out of the count in the same way.
    ins._before_insert();
    StereoBuffer io (32);
    VoiceBlock* blocks[] { &block<VoiceBlock> ("ReverbFx_1"), &block<VoiceBlock> ("ChorusFx_1"),
                           &block<VoiceBlock> ("PhaserFx_1"), &ins };
    test::AllocationCounter counter;
    for (int k = 0; k < 100; ++k)
        for (auto* b : blocks)
        {
            // The four blocks work on one buffer in turn; a fresh non-zero sample before each
            // keeps its input from being silent.
            io.left()[0] = 0.5f;
            b->_process (io, 32);
            // Halfway through, so the count covers a reset as well as the processing that follows
            // it.
            if (k == 50)
                b->_reset_audio();
        }
    EXPECT_EQ (counter.allocations(), 0);
    ins._after_remove();
}

TEST_F (FxBlocks, InsertedMemoryComesAndGoesWhileTheAudioThreadRuns)
{
    auto& ins = block<InsertedTestBlock> ("InsertedFx");
    EXPECT_EQ (ins._holder.get(), nullptr);
    StereoBuffer untouched (32);
    untouched.left()[0] = 1.0f;
    ins._process (untouched, 32);
    EXPECT_EQ (untouched.left()[0], 1.0f) << "nothing inserted: the buffer stays";

    // A baseline, since the count belongs to the whole process and not to this test.
    const int before = CountingFx::alive.load();
    EXPECT_GT (test::insert_and_remove_while_processing (ins, 300, 50), 0);
    ins._process (untouched, 32); // the next audio call lets go of the last one it took

    // The release pool frees the dropped effects on its timer, on the message thread.
    test::run_message_loop_until ([&] { return CountingFx::alive.load() <= before; });
    EXPECT_EQ (CountingFx::alive.load(), before);
    // Read after the wait above, when the effects dropped by this test have been destroyed and
    // have recorded their thread.
    EXPECT_EQ (CountingFx::died_off_message_thread.load(), 0);
}

/** One block of a fresh fx strip, with its rows randomised. */
test::ProcessorUnderTest block_under_test (const juce::String& iid, const juce::StringArray& rows)
{
    // Turns short row names into full parameter ids: "Damp" of ReverbFx_1 becomes
    // "fx1_ReverbFx_1_Damp".
    juce::StringArray ids;
    for (const auto& row : rows)
        ids.add ("fx1_" + iid + "_" + row);
    // Hands over make_fx_def itself and not a finished definition, so the strip can be built anew
    // for each block under test.
    return test::block_under_test (make_fx_def, iid, ids);
}

// Each entry holds a function that makes the block, so no strip has to exist when this table is
// set up. A parameter added to one of these blocks is randomised only if its name is added here.
const test::RobustnessRows rows {
    { "FxReverbBlock", [] { return block_under_test ("ReverbFx_1", { "Width", "Damp", "Size", "Wet" }); }, 4.0f, 1.0e7f },
    { "FxChorusBlock", [] { return block_under_test ("ChorusFx_1", { "Rate", "Depth", "Feedback", "Thick", "Wet" }); },
      100.0f, 1.0e7f },
    { "FxPhaserBlock", [] { return block_under_test ("PhaserFx_1", { "Rate", "Depth", "Feedback", "Freq", "Wet" }); },
      100.0f, 1.0e7f },
};

} // namespace
} // namespace tlvn
