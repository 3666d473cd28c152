// The wave generator block and the transpose block, registered into an oscillator chain
// definition of the test's own.

#include "blocks/transpose_block.h"
#include "blocks/wave_gen_block.h"
#include "support/allocation_counter.h"
#include "support/block_robustness.h"
#include "support/log_capture.h"
#include "support/test_blocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace tlvn
{
namespace wave_gen_block_test
{

std::shared_ptr<BlockChainDef> make_def()
{
    auto def = std::make_shared<BlockChainDef> ("OSC1", "osc1", "Osc 1", true, true, "osc1_chain_on", "OSC1 Chain On");
    def->_current_category = "GENERATION";
    def->add<WaveGenBlock> (3, {});
    def->_current_category = "UTILITY";
    def->add<TransposeBlock> (1, {}, BlockNumbering::single);
    def->add_all_param_defs();
    return def;
}

const juce::String wave = "osc1_WaveGenBlock_1_";

struct WaveGen : ::testing::Test
{
    test::StripFixture f { make_def() };

    WaveGenBlock& block (int number = 1) { return f.block<WaveGenBlock> ("WaveGenBlock_" + juce::String (number)); }

    void set (const juce::String& name, float ranged, int number = 1)
    {
        const auto p = f.param ("osc1_WaveGenBlock_" + juce::String (number) + "_" + name);
        ASSERT_NE (p, nullptr) << name;
        p->value->set_value_01_wo_um (p->value->convert_to_01 (ranged));
    }

    /** n samples of the block over constant input l, r, in calls of 32. */
    static std::pair<std::vector<float>, std::vector<float>> run (WaveGenBlock& b, int n, float l = 0.0f, float r = 0.0f)
    {
        std::vector<float> left ((size_t) n, l), right ((size_t) n, r);
        test::run_block_in_pieces (b, left.data(), right.data(), n);
        return { left, right };
    }

    /** What one table oscillator makes on its own, in calls of 32. */
    static std::vector<float> reference (int type, float hz, float gain, int n, float shape = 0.0f)
    {
        WaveOsc osc;
        osc.set_sample_rate (48000.0);
        osc.type = type;
        osc.shape = shape;
        osc.frequency = hz;
        osc.gain = gain;
        osc.on_note_on (0.0f);
        std::vector<float> out ((size_t) n, 0.0f);
        for (int i = 0; i < n; i += 32)
            osc.process (out.data() + i, std::min (32, n - i));
        return out;
    }
};

TEST_F (WaveGen, ParametersComeInTheBlocksOrderWithTheirDefaults)
{
    auto& b = block (2);
    juce::StringArray ids;
    for (const auto& p : b._params)
        ids.add (p->description.type_id);
    EXPECT_EQ (ids, test::param_ids ("osc1_WaveGenBlock_2_", { "Mix", "Detune", "Spread", "PM", "WaveForm", "Unison", "UniOct", "Oct", "Rand" }));
    EXPECT_EQ (b._num_float_params, 4);
    const float defaults[] = { 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f };
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ (b._params[i]->value->get_ranged_value(), defaults[i]) << ids[(int) i];

    EXPECT_EQ (b._params[WaveGenBlock::oct]->description.choices[0], "OCT -2 ");
    EXPECT_EQ (b._params[WaveGenBlock::pm]->description.tooltip, "The  amount of (generalized) pulse-width modulation.");
    EXPECT_NEAR (b._params[WaveGenBlock::detune]->value->convert_from_01 (0.5f), 0.2f, 1e-5f) << "skewed to 0.2";
    EXPECT_EQ (b.get_layout_id(), "WaveGenBlock");
    EXPECT_TRUE (b.get_default_properties().isEmpty());
}

TEST_F (WaveGen, DefaultsGiveHalfTheInputAndHalfASawFromOscillatorsZeroAndOne)
{
    auto& b = block();
    b._on_note_on (440.0f);
    const auto [left, right] = run (b, 480, 0.4f, -0.2f);
    const auto saw = reference (WaveOsc::saw, 440.0f, 0.25f, 480);
    for (size_t i = 0; i < 480; ++i)
    {
        ASSERT_NEAR (left[i], 0.5f * saw[i] + 0.2f, 1e-6f) << i;
        ASSERT_NEAR (right[i], 0.5f * saw[i] - 0.1f, 1e-6f) << i;
    }
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (b._gen.oscs[(size_t) i].frequency, 440.0f);
        EXPECT_EQ (b._gen.oscs[(size_t) i].gain, 0.25f);
    }
    EXPECT_EQ (b._gen.oscs[2].phase, 0.0f) << "unison oscillators stand still";
}

TEST_F (WaveGen, MixZeroPassesTheInputAndMixOneReplacesIt)
{
    set ("WaveForm", 3.0f);
    set ("PM", 0.3f);
    for (const float mix : { 0.0f, 1.0f })
    {
        set ("Mix", mix);
        auto& b = block();
        b._on_note_on (300.0f);
        const auto [left, right] = run (b, 256, 0.7f, -0.3f);
        const auto tri = reference (WaveOsc::triangle, 300.0f, 0.25f, 256, 0.3f);
        for (size_t i = 0; i < 256; ++i)
        {
            ASSERT_EQ (left[i], mix == 0.0f ? 0.7f : tri[i]) << mix << " " << i;
            ASSERT_EQ (right[i], mix == 0.0f ? -0.3f : tri[i]) << mix << " " << i;
        }
    }
}

TEST_F (WaveGen, UnisonLayoutOfFrequenciesAndGains)
{
    struct Row
    {
        const char* what;
        int unison;
        bool octaves;
        float detune, spread;
        std::vector<float> hz;          // per voice
        std::vector<float> left, right; // gains per voice
    };
    const float third = 1.0f / 3.0f, sixth = 1.0f / 6.0f;
    const Row rows[] = {
        { "UNI-3 detune 1 spread 1", 2, false, 1.0f, 1.0f, { 435.0f, 440.0f, 445.0f }, { third, 0.0f, sixth }, { 0.0f, third, sixth } },
        { "UNI-2 in octaves", 1, true, 0.0f, 0.0f, { 880.0f, 220.0f }, { 0.25f, 0.25f }, { 0.25f, 0.25f } },
        { "UNI-5 in octaves", 4, true, 0.0f, 0.0f, { 880.0f, 220.0f, 110.0f, 1760.0f, 440.0f }, { 0.1f, 0.1f, 0.1f, 0.1f, 0.1f }, { 0.1f, 0.1f, 0.1f, 0.1f, 0.1f } },
        { "UNI-4 half spread, detune 0.6", 3, false, 0.6f, 0.5f, { 437.0f, 439.0f, 441.0f, 443.0f },
          { 0.1875f, 0.0625f, 0.1875f, 0.0625f }, { 0.0625f, 0.1875f, 0.0625f, 0.1875f } },
        { "UNI-5 octaves with detune", 4, true, 1.0f, 0.0f, { 870.0f, 218.75f, 110.0f, 1770.0f, 445.0f }, { 0.1f, 0.1f, 0.1f, 0.1f, 0.1f }, { 0.1f, 0.1f, 0.1f, 0.1f, 0.1f } },
    };
    for (const auto& row : rows)
    {
        set ("Unison", (float) row.unison);
        set ("UniOct", row.octaves ? 1.0f : 0.0f);
        set ("Detune", row.detune);
        set ("Spread", row.spread);
        auto& b = block();
        b._on_note_on (440.0f);
        run (b, 64);
        const int voices = (int) row.hz.size();
        ASSERT_EQ (b._gen.active_voices, voices) << row.what;
        for (int d = 0; d < voices; ++d)
        {
            const auto& l = b._gen.oscs[(size_t) (2 * d)];
            const auto& r = b._gen.oscs[(size_t) (2 * d + 1)];
            EXPECT_NEAR (l.frequency, row.hz[(size_t) d], 1e-3f) << row.what << ", voice " << d;
            EXPECT_NEAR (r.frequency, row.hz[(size_t) d], 1e-3f) << row.what << ", voice " << d;
            EXPECT_NEAR (l.gain, row.left[(size_t) d], 1e-6f) << row.what << ", voice " << d;
            EXPECT_NEAR (r.gain, row.right[(size_t) d], 1e-6f) << row.what << ", voice " << d;
            EXPECT_NE (l.phase, 0.0f) << row.what << ", voice " << d << " sounded";
        }
        for (int i = 2 * voices; i < UnisonWaveGen::num_oscs; ++i)
            EXPECT_EQ (b._gen.oscs[(size_t) i].phase, 0.0f) << row.what << ": oscillator " << i << " stands still";
    }
}

TEST_F (WaveGen, EveryOscillatorPlaysThePulseWidthOfTheCallAlsoOnceMoreVoicesJoin)
{
    struct Step
    {
        const char* what;
        float pm;
        int unison;
    };
    // The width is handed to the oscillators only when it moves: voices joining later, which
    // stood still meanwhile, must still have the present one.
    const Step steps[] = {
        { "two voices", 0.3f, 1 }, { "the same width again", 0.3f, 1 }, { "a new width", 0.7f, 1 },
        { "five voices join at the same width", 0.7f, 4 }, { "back to zero", 0.0f, 4 }, { "one voice", 0.0f, 0 },
        { "three voices, a new width", 0.45f, 2 },
    };
    auto& b = block();
    b._on_note_on (440.0f);
    for (const auto& step : steps)
    {
        set ("PM", step.pm);
        set ("Unison", (float) step.unison);
        run (b, 32);
        const float expected = f.param (wave + "PM")->get_modulated_value (nullptr);
        for (int i = 0; i < UnisonWaveGen::num_oscs; ++i)
            ASSERT_EQ (b._gen.oscs[(size_t) i].shape, expected) << step.what << ", oscillator " << i;
    }
}

TEST_F (WaveGen, OctaveChoicesScaleTheBaseFrequency)
{
    const float factors[] = { 0.25f, 0.5f, 1.0f, 2.0f, 4.0f };
    auto& b = block();
    b._on_note_on (200.0f);
    for (int o = 0; o < 5; ++o)
    {
        set ("Oct", (float) o);
        run (b, 32);
        EXPECT_EQ (b._gen.base_frequency, 200.0f * factors[o]) << o;
        EXPECT_EQ (b._gen.oscs[0].frequency, 200.0f * factors[o]) << o;
    }
    b._update_pitch (300.0f);
    run (b, 32);
    EXPECT_EQ (b._gen.oscs[1].frequency, 1200.0f) << "a new pitch reaches the oscillators at the next call";
}

TEST_F (WaveGen, MixRampsOverTwentyMillisecondsAndJumpsAfterANoteStartOrReset)
{
    // A sine far above the limit adds nothing, so the output shows the mix: out = in × (1 - g).
    set ("WaveForm", 2.0f);
    set ("Mix", 0.0f);
    auto& b = block();
    b._on_note_on (30000.0f);
    run (b, 64, 1.0f, 1.0f);

    set ("Mix", 1.0f);
    // 20 ms at 48 kHz, the time held in single precision as every smoother holds it.
    const int ramp = LinearRamp::length_for (0.02f, 48000.0);
    EXPECT_EQ (ramp, 959);
    const auto [left, right] = run (b, 1024, 1.0f, 1.0f);
    for (int s = 0; s < 1024; ++s)
    {
        const float g = std::min (1.0f, (float) (s + 1) / (float) ramp);
        ASSERT_NEAR (1.0f - left[(size_t) s], g, 1e-5f) << s;
    }
    EXPECT_EQ (left[ramp - 1], 0.0f) << "the last step lands on the target";

    for (const bool note_start : { true, false })
    {
        set ("Mix", 0.0f);
        run (b, 2048, 1.0f, 1.0f);
        set ("Mix", 0.3f);
        if (note_start)
            b._on_note_on (30000.0f);
        else
            b._reset_audio();
        const auto [l, r] = run (b, 32, 1.0f, 1.0f);
        EXPECT_NEAR (l[0], 0.7f, 1e-6f) << (note_start ? "note start" : "reset");
    }
}

TEST_F (WaveGen, RandomStartPhasesAreSharedByBothSidesOfAVoice)
{
    set ("Unison", 4.0f);
    auto& b = block();
    b._on_note_on (100.0f);
    for (const auto& osc : b._gen.oscs)
        EXPECT_EQ (osc.phase, 0.0f);

    set ("Rand", 1.0f);
    std::vector<float> firsts;
    for (int note = 0; note < 4; ++note)
    {
        b._on_note_on (100.0f);
        for (int k = 0; k < UnisonWaveGen::voice_limit; ++k)
        {
            const float phase = b._gen.oscs[(size_t) (2 * k)].phase;
            EXPECT_EQ (b._gen.oscs[(size_t) (2 * k + 1)].phase, phase) << k;
            EXPECT_GE (phase, 0.0f);
            EXPECT_LT (phase, 1.0f);
            firsts.push_back (phase);
        }
    }
    std::sort (firsts.begin(), firsts.end());
    EXPECT_EQ (std::unique (firsts.begin(), firsts.end()), firsts.end()) << "20 draws, all different";
    // The noise of each voice follows its start phase: both sides make the same noise.
    set ("WaveForm", 4.0f);
    set ("PM", 0.5f);
    set ("Mix", 1.0f);
    set ("Unison", 0.0f);
    b._on_note_on (100.0f);
    const auto [left, right] = run (b, 256);
    EXPECT_EQ (left, right);
}

TEST_F (WaveGen, TwoBlocksAtOneRateShareATableSetAndASecondInstanceBuildsNothing)
{
    const auto* tables = block (1)._gen.oscs[0].get_tables();
    ASSERT_NE (tables, nullptr);
    EXPECT_EQ (tables->sample_rate, 48000.0);
    for (int number = 1; number <= 3; ++number)
        for (const auto& osc : block (number)._gen.oscs)
            EXPECT_EQ (osc.get_tables(), tables);

    const int sets = BandlimitedWaveLookupTables::num_cached_sets();
    test::LogCapture log;
    test::StripFixture second { make_def() }; // another instance's chain, at the same rate
    EXPECT_EQ (second.block<WaveGenBlock> ("WaveGenBlock_2")._gen.oscs[9].get_tables(), tables);
    EXPECT_EQ (BandlimitedWaveLookupTables::num_cached_sets(), sets);
    for (const auto& line : log.texts())
        EXPECT_FALSE (line.contains ("Generated synth waves:")) << line;
}

TEST_F (WaveGen, SampleRateChangesOfTwoInstancesAtOnceLeaveEachOnItsOwnRate)
{
    test::StripFixture second { make_def() };
    std::vector<BlockChain*> chains { f.chain.get(), second.chain.get() };
    const double rates[] = { 44100.0, 48000.0, 22050.0, 32000.0 };
    std::vector<std::thread> threads;
    for (size_t t = 0; t < chains.size(); ++t)
        threads.emplace_back ([&, t] {
            for (int k = 0; k < 12; ++k)
                chains[t]->set_sample_rate (rates[(k + (int) t) % 4]);
        });
    for (auto& t : threads)
        t.join();

    for (size_t t = 0; t < chains.size(); ++t)
    {
        const double last = rates[(11 + (int) t) % 4];
        for (const auto& b : chains[t]->_pool)
            if (auto* w = dynamic_cast<WaveGenBlock*> (b.get()))
                for (const auto& osc : w->_gen.oscs)
                {
                    ASSERT_NE (osc.get_tables(), nullptr);
                    EXPECT_EQ (osc.get_tables()->sample_rate, last) << t;
                    EXPECT_EQ (osc.sample_rate, last) << t;
                }
    }
}

TEST_F (WaveGen, BrokenAndExtremePitchesGiveFiniteOutputForEveryWaveform)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    set ("Unison", 4.0f);
    set ("Detune", 1.0f);
    set ("Spread", 1.0f);
    set ("Mix", 1.0f);
    set ("Oct", 0.0f);
    set ("PM", 1.0f);
    for (int wave = 0; wave < 5; ++wave)
    {
        set ("WaveForm", (float) wave);
        for (const float pitch : { -1.0f, 0.0f, 2.0f, 8.18f, 1.0e-30f, -500.0f, 20000.0f, 1.0e30f, inf, -inf, nan })
        {
            auto& b = block();
            b._on_note_on (pitch);
            const auto [left, right] = run (b, 200, 0.5f, 0.5f);
            for (size_t i = 0; i < left.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << wave << " " << pitch << " " << i;
                ASSERT_LE (std::abs (left[i]) + std::abs (right[i]), 4.0f) << wave << " " << pitch << " " << i;
            }
        }
    }
}

TEST_F (WaveGen, ProcessingAndNoteStartsAllocateNothing)
{
    set ("Unison", 4.0f);
    set ("Rand", 1.0f);
    set ("WaveForm", 1.0f);
    EXPECT_EQ (test::allocations_while_processing ({ &block (1), &block (2), &f.block<TransposeBlock> ("TransposeBlock") }), 0);
}

TEST_F (WaveGen, TheTransposeBlockLeavesTheSignalAsItIs)
{
    auto& t = f.block<TransposeBlock> ("TransposeBlock");
    EXPECT_EQ (t._iid, "TransposeBlock");
    EXPECT_EQ (t._uid, "osc1_TransposeBlock_1");
    EXPECT_EQ (t._instance, 0);
    EXPECT_EQ (t._sort_order, -10);
    EXPECT_EQ (t.get_layout_id(), "TransposeBlockWidget");
    juce::StringArray ids;
    for (const auto& p : t._params)
        ids.add (p->description.type_id);
    EXPECT_EQ (ids, test::param_ids ("osc1_TransposeBlock_", { "Trans", "Tune", "Oct", "fixed_pitch", "is_fixed", "is_trans_q" }));
    const float defaults[] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f };
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (t._params[i]->value->get_ranged_value(), defaults[i]) << ids[(int) i];

    juce::Random random (7);
    for (int k = 0; k < 8; ++k)
    {
        for (const auto& p : t._params)
            p->value->set_value_01_wo_um (random.nextFloat());
        t._on_note_on (random.nextFloat() * 1000.0f);
        t._update_pitch (random.nextFloat() * 1000.0f);
        std::vector<float> left (64), right (64);
        for (int i = 0; i < 64; ++i)
            left[(size_t) i] = random.nextFloat() - 0.5f, right[(size_t) i] = random.nextFloat() - 0.5f;
        const auto l0 = left, r0 = right;
        test::run_block_in_pieces (t, left.data(), right.data(), 64);
        EXPECT_EQ (left, l0);
        EXPECT_EQ (right, r0);
    }
}

/** The wave block with a note playing, so that the generator sounds. */
test::ProcessorUnderTest playing_wave_block()
{
    auto fixture = std::make_shared<test::StripFixture> (make_def());
    auto* b = &fixture->block<WaveGenBlock> ("WaveGenBlock_1");
    const auto ids = test::param_ids (wave, { "Mix", "Detune", "Spread", "PM", "WaveForm", "Unison", "UniOct", "Oct" });
    return { [fixture, b] (double sr) {
                fixture->chain->set_sample_rate (sr);
                b->_on_note_on (220.0f);
            },
             [fixture, ids] (juce::Random& random) {
                 for (const auto& id : ids)
                     fixture->set_01 (id, random.nextFloat());
             },
             [b] (float* left, float* right, int n) { test::run_block_in_pieces (*b, left, right, n); } };
}

//==============================================================================
// The saw pairs of many voices' generators run together in SIMD lanes and give every voice
// exactly what its generator gives alone, in each kernel build this processor runs.

/** A generator's settings: waveform, unison voices, octaves, detune, spread and pitch. */
struct GenSetting
{
    int waveform;
    int voices;
    bool octaves;
    float detune, spread, hz;
};

TEST_F (WaveGen, GeneratorsOfVoicesWithTheirOwnSettingsInOneKernelRunGiveWhatEachGivesAlone)
{
    const std::vector<GenSetting> settings {
        { WaveOsc::saw, 2, false, 0.3f, 0.5f, 220.0f },    { WaveOsc::saw, 1, false, 0.0f, 0.0f, 55.0f },
        { WaveOsc::saw, 5, true, 1.0f, 1.0f, 110.0f },     { WaveOsc::saw, 3, false, 2.5f, 0.2f, 3520.0f },
        { WaveOsc::saw, 4, true, 0.1f, 0.9f, 30.0f },      { WaveOsc::saw, 5, false, 0.7f, 0.4f, 9000.0f },
        { WaveOsc::pulse, 3, false, 0.4f, 0.5f, 440.0f },  { WaveOsc::saw, 2, true, 0.05f, 0.0f, 16000.0f },
        { WaveOsc::saw, 0, false, 0.2f, 0.5f, 440.0f },    { WaveOsc::saw, 3, true, 0.9f, 0.6f, 1250.0f },
    };
    for (const auto* kernels : { wave_lanes::baseline(), wave_lanes::avx() })
    {
        if (kernels == nullptr)
            continue; // a build this processor does not run
        SCOPED_TRACE (kernels->name);
        const auto count = settings.size();
        std::vector<std::unique_ptr<UnisonWaveGen>> alone, grouped;
        juce::Random random_alone (7), random_grouped (7);
        for (size_t g = 0; g < count; ++g)
            for (auto* set : { &alone, &grouped })
            {
                auto gen = std::make_unique<UnisonWaveGen>();
                const auto& s = settings[g];
                gen->set_sample_rate (48000.0);
                gen->set_waveform (s.waveform);
                gen->active_voices = s.voices;
                gen->octave_voices = s.octaves;
                gen->detune = s.detune;
                gen->spread = s.spread;
                gen->base_frequency = s.hz;
                gen->on_note_on (true, set == &alone ? random_alone : random_grouped);
                set->push_back (std::move (gen));
            }

        constexpr int n = 32;
        std::vector<float> alone_out (count * 2 * n), grouped_out (count * 2 * n);
        for (int call = 0; call < 40; ++call)
        {
            std::fill (alone_out.begin(), alone_out.end(), 0.0f);
            std::fill (grouped_out.begin(), grouped_out.end(), 0.0f);
            wave_lanes::SawPair pairs[10 * UnisonWaveGen::voice_limit];
            int num_pairs = 0;
            std::vector<bool> in_lanes (count);
            for (size_t g = 0; g < count; ++g)
            {
                float* al = alone_out.data() + g * 2 * n;
                alone[g]->render_with (nullptr, al, al + n, n);
                float* gl = grouped_out.data() + g * 2 * n;
                grouped[g]->AT_set_frequencies_and_gains();
                const int added = grouped[g]->AT_lane_pairs (gl, gl + n, n, pairs + num_pairs);
                EXPECT_EQ (added, settings[g].waveform == WaveOsc::saw ? grouped[g]->active_voices : 0);
                in_lanes[g] = added > 0;
                if (! in_lanes[g])
                    grouped[g]->render_with (nullptr, gl, gl + n, n);
                num_pairs += added;
            }
            kernels->run (pairs, num_pairs, n);
            for (size_t g = 0; g < count; ++g)
                if (in_lanes[g])
                    grouped[g]->AT_after_lanes();

            ASSERT_EQ (std::memcmp (alone_out.data(), grouped_out.data(), alone_out.size() * sizeof (float)), 0)
                << "call " << call;
            for (size_t g = 0; g < count; ++g)
                for (size_t i = 0; i < UnisonWaveGen::num_oscs; ++i)
                    ASSERT_EQ (alone[g]->oscs[i].phase, grouped[g]->oscs[i].phase) << g << " " << i;

            // Pitches glide through the bands; one voice starts again, another changes its unison.
            for (size_t g = 0; g < count; ++g)
                for (auto* set : { &alone, &grouped })
                    (*set)[g]->base_frequency *= g % 2 == 0 ? 1.09f : 0.93f;
            if (call == 13)
            {
                alone[2]->on_note_on (true, random_alone);
                grouped[2]->on_note_on (true, random_grouped);
            }
            if (call == 21)
                alone[0]->active_voices = grouped[0]->active_voices = 5;
        }
    }
}

TEST_F (WaveGen, DeferredBlocksOfManyVoicesGiveWhatEachBlockGivesAlone)
{
    constexpr int voices = 11;
    constexpr int n = 32;
    set ("Unison", 1.0f);
    set ("Detune", 0.4f);
    set ("Spread", 0.5f);
    set ("Mix", 1.0f);
    set ("Rand", 1.0f);
    for (const auto* kernels : { wave_lanes::baseline(), wave_lanes::avx() })
    {
        if (kernels == nullptr)
            continue; // a build this processor does not run
        SCOPED_TRACE (kernels->name);
        std::vector<std::shared_ptr<BlockChain>> chains;
        std::vector<WaveGenBlock*> alone, grouped;
        for (int v = 0; v < 2 * voices; ++v)
        {
            auto chain = f.def->create_block_chain (*f.strip, nullptr, &f.block_model);
            chain->set_sample_rate (48000.0);
            auto* b = dynamic_cast<WaveGenBlock*> (chain->find_pooled_block ("WaveGenBlock_1").get());
            ASSERT_NE (b, nullptr);
            b->_random.setSeed (v % voices);
            b->_kernels = v < voices ? nullptr : kernels;
            (v < voices ? alone : grouped).push_back (b);
            chains.push_back (chain);
        }

        std::vector<float> alone_out (2 * n), grouped_out (2 * n);
        for (int call = 0; call < 60; ++call)
        {
            // Shared settings change for every voice: unison, waveform (a square runs alone), mix.
            if (call == 15)
                set ("Unison", 4.0f);
            if (call == 25)
                set ("WaveForm", 1.0f);
            if (call == 30)
                set ("WaveForm", 0.0f);
            if (call == 40)
                set ("Mix", 0.6f);

            VoiceBlock* waiting[voices];
            int num_waiting = 0;
            std::vector<std::vector<float>> grouped_buffers (voices, std::vector<float> (2 * n));
            std::vector<StereoBuffer> views;
            views.reserve (voices);
            for (int v = 0; v < voices; ++v)
            {
                // Notes start one after the other, some again during the others'.
                const float hz = 50.0f * std::exp2 ((float) v * 0.61f) * (1.0f + 0.01f * (float) call);
                if (call == v || call == 3 * v + 17)
                {
                    alone[(size_t) v]->_on_note_on (hz);
                    grouped[(size_t) v]->_on_note_on (hz);
                }
                alone[(size_t) v]->_update_pitch (hz);
                grouped[(size_t) v]->_update_pitch (hz);
                auto& buffer = grouped_buffers[(size_t) v];
                for (int i = 0; i < 2 * n; ++i)
                    buffer[(size_t) i] = 0.01f * (float) ((i * 7 + v) % 13);
                views.emplace_back (buffer.data(), buffer.data() + n, n);
                if (grouped[(size_t) v]->AT_process_or_defer (views.back(), n))
                    waiting[num_waiting++] = grouped[(size_t) v];
            }
            EXPECT_EQ (num_waiting, call >= 25 && call < 30 ? 0 : voices) << call;
            if (num_waiting > 0)
                waiting[0]->AT_run_deferred (waiting, num_waiting);

            for (int v = 0; v < voices; ++v)
            {
                for (int i = 0; i < 2 * n; ++i)
                    alone_out[(size_t) i] = 0.01f * (float) ((i * 7 + v) % 13);
                StereoBuffer io (alone_out.data(), alone_out.data() + n, n);
                alone[(size_t) v]->_process (io, n);
                ASSERT_EQ (std::memcmp (alone_out.data(), grouped_buffers[(size_t) v].data(), 2 * n * sizeof (float)), 0)
                    << "voice " << v << ", call " << call;
            }
        }
        set ("Unison", 1.0f);
        set ("Mix", 1.0f);
    }
}

const test::RobustnessRows rows {
    { "WaveGenBlock", playing_wave_block, 2.0f, 1.0e5f + 2.0f, true, true },
    { "TransposeBlock", [] { return test::block_under_test (make_def, "TransposeBlock", test::param_ids ("osc1_TransposeBlock_", { "Trans", "Tune", "Oct", "fixed_pitch", "is_fixed", "is_trans_q" })); },
      1.0f, 1.0e5f, true, true },
};

TEST_F (WaveGen, APieceGeneratedIntoItsOwnSilentBufferGivesTheCrossfadesSamples)
{
    // Call by call, a block that may write the generated samples straight into a silent
    // buffer against one that always crossfades. Only +0 everywhere under a mix settled at 1
    // takes the short way; a -0, a denormal, a NaN or a signal anywhere, or a mix on its way
    // (20 ms, 30 calls), take the crossfade. Every waveform, every kernel build, alone and
    // deferred.
    enum Input
    {
        silence,
        negative_zero,
        denormal,
        not_a_number,
        signal
    };
    struct Call
    {
        Input input;
        float mix;
        int waveform = WaveOsc::saw;
    };
    std::vector<Call> calls {
        { silence, 1.0f },         { silence, 1.0f },          { negative_zero, 1.0f },
        { denormal, 1.0f },        { not_a_number, 1.0f },     { signal, 1.0f },
        { silence, 1.0f },         { silence, 1.0f, WaveOsc::pulse }, { silence, 1.0f, WaveOsc::noise },
        { signal, 1.0f, WaveOsc::noise }, { silence, 1.0f },   { silence, 0.6f },
        { silence, 0.6f },         { signal, 0.6f },
    };
    for (int i = 0; i < 60; ++i)
        calls.push_back ({ i % 9 == 4 ? signal : silence, 1.0f, i % 13 == 6 ? WaveOsc::sine : WaveOsc::saw });

    constexpr int n = 32;
    for (const int number : { 1, 2 })
    {
        set ("Unison", 2.0f, number);
        set ("Spread", 1.0f, number); // a side of some voices at gain 0
        set ("Detune", 0.3f, number);
    }
    // Every pair on its own, then each build this processor runs.
    std::vector<const wave_lanes::Kernels*> builds { nullptr };
    for (const auto* kernels : { wave_lanes::baseline(), wave_lanes::avx() })
        if (kernels != nullptr)
            builds.push_back (kernels);
    for (const auto* kernels : builds)
        for (const bool deferred : { false, true })
        {
            if (kernels == nullptr && deferred)
                continue; // nothing to defer to
            SCOPED_TRACE (juce::String (kernels != nullptr ? kernels->name : "pairs") + (deferred ? ", deferred" : ""));
            auto& fast = block (1);
            auto& plain = block (2);
            for (auto* b : { &fast, &plain })
            {
                b->_kernels = kernels;
                b->_generate_in_place = b == &fast;
                b->_pieces_generated_in_place = 0;
                b->_on_note_on (330.0f);
            }
            long long expected = 0;
            for (size_t c = 0; c < calls.size(); ++c)
            {
                const auto& call = calls[c];
                for (const int number : { 1, 2 })
                {
                    set ("Mix", call.mix, number);
                    set ("WaveForm", (float) call.waveform, number);
                }
                const auto& ramp = plain._mix_smoother;
                const bool settled_at_one = call.mix == 1.0f && (ramp.jump_next || (! ramp.is_ramping() && ramp.target == 1.0f));
                expected += call.input == silence && settled_at_one ? 1 : 0;

                std::vector<float> io[2];
                for (auto& v : io)
                {
                    v.assign (2 * n, 0.0f);
                    const size_t at = 5 + c % 20;
                    if (call.input == negative_zero)
                        v[at] = -0.0f;
                    else if (call.input == denormal)
                        v[n + at] = std::numeric_limits<float>::denorm_min();
                    else if (call.input == not_a_number)
                        v[at] = std::numeric_limits<float>::quiet_NaN();
                    else if (call.input == signal)
                        for (int i = 0; i < 2 * n; ++i)
                            v[(size_t) i] = 0.1f * std::sin (0.3f * (float) i);
                }
                for (int k = 0; k < 2; ++k)
                {
                    auto* b = k == 0 ? &fast : &plain;
                    StereoBuffer buffer (io[k].data(), io[k].data() + n, n);
                    if (! deferred)
                        b->_process (buffer, n);
                    else if (b->AT_process_or_defer (buffer, n))
                    {
                        VoiceBlock* one[] { b };
                        b->AT_run_deferred (one, 1);
                    }
                }
                ASSERT_EQ (std::memcmp (io[0].data(), io[1].data(), 2 * n * sizeof (float)), 0) << "call " << c;
                EXPECT_EQ (fast._pieces_generated_in_place, expected) << "call " << c;
            }
            EXPECT_EQ (plain._pieces_generated_in_place, 0);
            EXPECT_GT (expected, 30) << "the short way taken in most calls";
        }
}

} // namespace
} // namespace tlvn
