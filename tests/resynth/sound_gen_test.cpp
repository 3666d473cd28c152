#include "resynth/sound_gen.h"

#include "core/the_log.h"
#include "params/plugin_param.h"
#include "resynth/decomposer.h"
#include "resynth/playback_fixtures.h"
#include "resynth/spectral_analysis.h"
#include "support/allocation_counter.h"
#include "support/model_fixture.h"
#include "support/processor_robustness.h"
#include "support/real_notes.h"
#include "support/sanitizers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>
#include <sstream>
#include <vector>

namespace tlvn
{
namespace sound_gen_test
{

constexpr double rate = 48000.0;

/** The frequency (1 Hz steps between lo and hi) where a Hann-windowed x has the most energy. */
double dominant_frequency (const float* x, int n, double lo, double hi)
{
    double best = 0.0, best_f = 0.0;
    for (double f = lo; f <= hi; f += 1.0)
    {
        const double w = juce::MathConstants<double>::twoPi * f / rate;
        const double coeff = 2.0 * std::cos (w);
        double s1 = 0.0, s2 = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double hann = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (n - 1));
            const double s0 = x[i] * hann + coeff * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
        if (power > best)
            best = power, best_f = f;
    }
    return best_f;
}

/** An instance's parameters with one generator for oscillator 1 at 48 kHz. */
struct GenFixture
{
    test::ModelFixture model;
    SoundGen gen { "osc1_", nullptr, model.registry.get() };
    StereoBuffer buffer { 4096 };

    GenFixture() { gen.set_sample_rate (rate); }

    void set (const juce::String& id, float ranged)
    {
        auto& p = model.processor.parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (ranged));
    }

    /** n samples in blocks of 64 into `left`/`right`. */
    void run (int n, float frequency, std::vector<float>* left = nullptr, std::vector<float>* right = nullptr)
    {
        for (int done = 0; done < n; done += 64)
        {
            const int len = std::min (64, n - done);
            gen.generate (buffer, len, frequency);
            if (left != nullptr)
                left->insert (left->end(), buffer.left(), buffer.left() + len);
            if (right != nullptr)
                right->insert (right->end(), buffer.right(), buffer.right() + len);
        }
    }
};

TEST (SoundGen, FindsItsSixteenParameters)
{
    GenFixture f;
    for (const auto& p : f.gen.params)
        EXPECT_NE (p, nullptr);
    EXPECT_EQ (f.gen.params[SoundGen::grain_mode_param], f.model.registry->get_param ("z08_rozo1_i2_mode"));
    f.set ("z08_rozo1_i2_mode", 2.0f);
    EXPECT_EQ (f.gen.get_grain_mode_param(), 2);
}

TEST (SoundGen, FmIndexFollowsItsInputsAndVanishesAtHighNotes)
{
    struct Case
    {
        float brass, inharm, fm, dirt, ratio, frequency, index;
    };
    const Case cases[] = {
        { 0, 0, 0, 0, 0, 440, 0 },             // every input at 0
        { 0.5f, 0.4f, 0.2f, 1, 3, 6000, 0 },   // above 5 kHz whatever the inputs
        { 0.2f, -0.2f, 0.1f, 0.4f, 0, 440, 0.2f + 0.7f + 0.1f },
        { 0, 0, 0, 0, -4, 440, 0.1f },         // a ratio alone gives at most 0.1
        { 0, 0, 0, 0, 0.4f, 440, 0.05f },
        { 0, 0, 0.1f, 0, 0, 500, 0.7f },       // 1 at 500 Hz ...
        { 0, 0, 0.1f, 0, 0, 2750, 0.35f },     // ... half way at 2750 Hz
        { 0, 0, 0.1f, 0, 0, 5000, 0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (SoundGen::fm_index_target (c.brass, c.inharm, c.fm, c.dirt, c.ratio, c.frequency), c.index, 1e-5)
            << c.frequency << " " << c.fm << " " << c.ratio;
}

TEST (SoundGen, LayerWeightsFadeInUpToHalfAndOutAbove)
{
    struct Case
    {
        float morph;
        std::array<float, 4> weights;
    };
    const Case cases[] = {
        { 0.0f, { 0, 0, 0, 0 } },       { 0.0625f, { 0.5f, 0, 0, 0 } }, { 0.25f, { 1, 1, 0, 0 } },
        { 0.375f, { 1, 1, 1, 0 } },     { 0.5f, { 1, 1, 1, 1 } },       { 0.625f, { 0, 1, 1, 1 } },
        { 0.75f, { 0, 0, 1, 1 } },      { 1.0f, { 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ (SoundGen::layer_weights (c.morph)[(size_t)k], c.weights[(size_t)k]) << c.morph << " " << k;
}

TEST (SoundGen, StereoPairIsCosineAndSpreadSineWithoutSquare)
{
    for (const float p : { 0.0f, 0.1f, 0.3f, 0.77f })
    {
        float c = 0.0f, s = 0.0f;
        SoundGen::make_stereo (p, 0.8f, 1.0f, 1.0f, 0.0f, 0.6f, c, s);
        EXPECT_NEAR (c, 0.2f * std::cos (juce::MathConstants<float>::twoPi * p), 1e-3f) << p;
        EXPECT_NEAR (s, 0.6f * 0.2f * std::sin (juce::MathConstants<float>::twoPi * p), 1e-3f) << p;

        SoundGen::make_stereo (p, 0.8f, 21.0f, 0.6f, 1.0f, 0.0f, c, s);
        EXPECT_EQ (s, 0.0f); // spread 0: left and right equal before their filters
        EXPECT_NEAR (std::abs (c), 0.2f * 0.6f, 0.02f) << "square 1 saturates"; // except near zero crossings
    }
}

/** Plays the engine a sample and mode choose at 440 Hz; the output's strongest frequency. */
double engine_frequency (bool grains, int mode, float frequency)
{
    GenFixture f;
    f.set ("z08_rozo1_i2_mode", (float)mode);
    const Wt4Sample sample (test::synthetic_set (grains));
    f.gen.AT_start_note (&sample, frequency);
    EXPECT_EQ (f.gen.grain_mode, grains);
    std::vector<float> left;
    f.run (4800 + 16384, frequency, &left); // past the warm-up and most of the fade
    for (const float x : left)
        EXPECT_TRUE (std::isfinite (x));
    return dominant_frequency (left.data() + 4800, 16384, 0.5 * frequency, 3.0 * frequency);
}

TEST (SoundGen, EachEnginePlaysAtTheNoteFrequency)
{
    EXPECT_NEAR (engine_frequency (false, 0, 440.0f), 440.0, 6.0) << "wavetable";
    EXPECT_NEAR (engine_frequency (true, 0, 300.0f), 300.0, 6.0) << "grains";
    EXPECT_NEAR (engine_frequency (true, 1, 300.0f), 300.0, 6.0) << "phase vocoder";
}

TEST (SoundGen, LayerMorphStepsPerSampleForGrainsAndPerSliceForTheVocoder)
{
    struct Case
    {
        bool grains;
        int mode;
        int steps_per_64; // morph smoothing steps in a block of 64 samples
    };
    for (const auto c : { Case { false, 0, 64 }, Case { true, 0, 64 }, Case { true, 3, 64 }, Case { true, 1, 2 } })
    {
        GenFixture f;
        f.set ("z08_rozo1_i2_mode", (float)c.mode);
        f.set ("osc1_wtf", 0.125f); // the lowest it goes
        const Wt4Sample sample (test::synthetic_set (c.grains));
        f.gen.AT_start_note (&sample, 300.0f);
        f.run (64, 300.0f);
        ASSERT_EQ (f.gen.morph_ramp.current, 0.125f);

        f.set ("osc1_wtf", 0.5f);
        f.run (64, 300.0f);
        const float ramp = (float)LinearRamp::length_for (SoundGen::ramp_seconds, rate);
        EXPECT_NEAR (f.gen.morph_ramp.current, 0.125f + 0.375f * (float)c.steps_per_64 / ramp, 1e-5f) << c.mode;
    }
}

TEST (SoundGen, PositionTakesTheShortWayRoundTheCircle)
{
    GenFixture f;
    const Wt4Sample sample (test::synthetic_set (false));
    f.set ("osc1_pos", 0.95f);
    f.gen.AT_start_note (&sample, 440.0f);
    f.run (2048, 440.0f);
    EXPECT_NEAR (f.gen.position_ramp.current, 0.95f, 1e-6);

    f.set ("osc1_pos", 0.05f);
    float lowest = 1.0f, highest = -1.0f;
    for (int block = 0; block < 30; ++block)
    {
        f.gen.generate (f.buffer, 64, 440.0f);
        lowest = std::min (lowest, f.gen.position_ramp.current);
        highest = std::max (highest, f.gen.position_ramp.current);
    }
    EXPECT_NEAR (lowest, -0.05f + 0.1f * 64.0f / 960.0f, 1e-3) << "moved a turn down, then up through 0";
    EXPECT_NEAR (highest, 0.05f, 1e-6);
}

TEST (SoundGen, NoteStartRestartsTheGrainTail)
{
    GenFixture f;
    const Wt4Sample sample (test::synthetic_set (true));
    auto& gp = *f.gen.grain_player;
    f.gen.AT_start_note (&sample, 300.0f);
    EXPECT_EQ (gp.warmup_length, 2400);
    f.run (48000, 300.0f);
    EXPECT_EQ (gp.warmup_left <= 0, true);
    EXPECT_EQ (gp.diffusion_fade.current, 1.0f);
    EXPECT_NE (gp.dc_blocker.last_out, 0.0f);

    f.gen.AT_start_note (&sample, 300.0f);
    EXPECT_EQ (gp.warmup_left, 2400);
    EXPECT_EQ (gp.diffusion_fade.current, 0.0f);
    EXPECT_EQ (gp.diffusion_fade.target, 1.0f);
    EXPECT_EQ (gp.dc_blocker.last_in, 0.0f);
    EXPECT_EQ (gp.dc_blocker.last_out, 0.0f);
    ASSERT_EQ (gp.active_grains, 1);
    EXPECT_EQ (gp.grains[0].state, Grain4PsolaPlayer::first_grain_state);

    // The fade waits for the warm-up, then climbs over half a second.
    f.run (2400, 300.0f);
    EXPECT_EQ (gp.diffusion_fade.current, 0.0f);
    f.run (12000, 300.0f);
    EXPECT_NEAR (gp.diffusion_fade.current, 0.5f, 0.01f);
}

TEST (SoundGen, WithoutAGrainSourceTheGrainEngineIsSilent)
{
    GenFixture f;
    const Wt4Sample sample (test::synthetic_set (true));
    f.gen.AT_start_note (&sample, 300.0f);
    f.gen.grain_player->AT_start_note (nullptr, 0, 300.0f, 0.0f, 0.0f, 0.0f, {}); // the source went away
    std::fill (f.buffer.left(), f.buffer.left() + 64, 0.9f);
    f.gen.generate (f.buffer, 64, 300.0f);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (f.buffer.left()[i], 0.0f);
}

TEST (SoundGen, GenerateAllocatesNothingInAnyEngine)
{
    struct Case
    {
        bool grains;
        int mode;
    };
    for (const auto c : { Case { false, 0 }, Case { true, 0 }, Case { true, 1 }, Case { true, 3 } })
    {
        GenFixture f;
        f.set ("z08_rozo1_i2_mode", (float)c.mode);
        f.set ("osc1_p4", 0.3f);
        f.set ("osc1_p8", 0.5f);
        f.set ("osc1_p1", 0.5f);
        const Wt4Sample sample (test::synthetic_set (c.grains));
        f.gen.AT_start_note (&sample, 300.0f);
        f.run (4096, 300.0f); // warm the players first
        if (c.grains && c.mode != 1)
            while (f.gen.grain_player->active_grains < Grain4PsolaPlayer::preallocated_grains)
                f.gen.grain_player->add_grain (-0.5f, 300.0f, false); // a full grain list
        test::AllocationCounter counter;
        f.run (4096, 300.0f);
        EXPECT_EQ (counter.allocations(), 0) << c.mode;
        EXPECT_EQ (counter.frees(), 0) << c.mode;
        EXPECT_LE (f.gen.grain_player->active_grains, Grain4PsolaPlayer::preallocated_grains);
        EXPECT_TRUE (f.gen.is_sane());
    }
}

#ifdef TLVN_PITCH_NOTES_DIR
/** How one engine did on the real notes: cents from the played pitch, octaves apart counted as
    such. */
struct EngineScore
{
    int notes = 0, within_50_cents = 0, octave_off = 0, silent = 0;

    void add (double played, double heard)
    {
        ++notes;
        if (heard <= 0.0)
        {
            ++silent;
            return;
        }
        const double cents = 1200.0 * std::log2 (heard / played);
        const double octaves = std::round (cents / 1200.0);
        if (std::abs (cents) <= 50.0)
            ++within_50_cents;
        else if (octaves != 0.0 && std::abs (cents - 1200.0 * octaves) <= 50.0)
            ++octave_off;
    }

    juce::String row (const juce::String& name) const
    {
        const auto percent = [this] (int n) { return juce::String (100.0 * n / std::max (notes, 1), 1); };
        return name.paddedRight (' ', 22) + juce::String (notes).paddedLeft (' ', 6) + percent (within_50_cents).paddedLeft (' ', 12)
               + percent (octave_off).paddedLeft (' ', 10) + percent (silent).paddedLeft (' ', 9);
    }
};

/** One engine with the analysis whose set it plays. */
struct Engine
{
    const char* name;
    bool grains; // plays a set with grains (the wavetable engine plays the classic analysis)
    float mode;  // the oscillator's mode choice
};

const Engine engines[] = { { "wavetable", false, 0.0f }, { "grains", true, 0.0f }, { "phase vocoder", true, 1.0f } };

void PrintTo (const Engine& engine, std::ostream* out)
{
    *out << engine.name;
}

struct SoundGenRealNotes : ::testing::TestWithParam<Engine>
{
};

TEST_P (SoundGenRealNotes, PlaysDecomposedRealNotesAtTheirPitch)
{
    // Recorded instrument notes (one key per melodic program of a General MIDI sound font; see
    // scripts/make_pitch_notes.py), each decomposed as a user's sample is (with grains for the
    // grain engines, by the classic analysis for the wavetable engine), then played by the engine
    // at the sample's stored pitch (where it replays the recording as it was) and a fifth above.
    // The pitch heard in the generator's output (after its polar rebuild) is estimated over the
    // last half second and compared with the recording's true pitch, so the score covers the
    // stored pitch and the engine together. Each engine is a case of its own, so the three run
    // side by side.
#ifdef TLVN_ADDRESS_SANITIZER
    GTEST_SKIP() << "a measurement of minutes under the sanitizer; the other tests run the same paths there";
#endif
    const auto& engine = GetParam();
    const auto notes = test::read_real_notes();

    const int intervals[] = { 0, 7 };
    std::array<EngineScore, 2> scores;
    std::map<juce::String, EngineScore> by_family; // at the stored pitch
    juce::StringArray misses;
    Logging log_part { 7 };
    Decomposer decomposer;
    decomposer.log_target = &log_part;

    for (size_t n = 1; n < notes.size(); n += 3) // the middle one of each program's three keys
    {
        const auto& note = notes[n];
        const auto name = note.file.getFileName();
        const double truth = note.pitch_hz;

        // The wavetable engine plays what has no grain set: the classic analysis, whose tables
        // hold one period each.
        auto set = engine.grains ? decomposer.create_decomposition_v2 (note.file, 1)
                                 : decomposer.create_decomposition_v1 (note.file, 1);
        ASSERT_TRUE (set != nullptr && set->is_valid()) << name;
        const Wt4Sample sample (set);
        ASSERT_EQ (sample.grain_source != nullptr, engine.grains) << name;

        for (size_t t = 0; t < std::size (intervals); ++t)
        {
            const double shift = std::exp2 (intervals[t] / 12.0);
            const auto played = float (sample.pitch * shift);
            GenFixture f;
            f.set ("osc1_pos", 0.3f);
            f.set ("z08_rozo1_i2_mode", engine.mode);
            f.gen.AT_start_note (&sample, played);
            std::vector<float> left;
            f.run ((int)rate, played, &left);

            FloatArray::Floats tail;
            tail.addArray (left.data() + left.size() / 2, (int)left.size() / 2);
            const double heard = PitchEstimation::find_pitch_in_hz (tail, rate);
            const double expected = truth * shift;
            scores[t].add (expected, heard);
            if (t == 0)
                by_family[note.family].add (expected, heard);
            if (heard <= 0.0 || std::abs (1200.0 * std::log2 (heard / expected)) > 50.0)
                misses.add (juce::String (engine.name) + " +" + juce::String (intervals[t]) + ": " + name + " (" + note.family
                            + ") true " + juce::String (truth, 1) + " Hz, stored " + juce::String (sample.pitch, 1)
                            + " Hz, heard " + juce::String (heard, 1) + " Hz, expected " + juce::String (expected, 1)
                            + " Hz, strongest partial near it "
                            + juce::String (dominant_frequency (left.data() + left.size() - 16384, 16384,
                                                                0.75 * expected, 1.33 * expected), 0)
                            + " Hz");
        }
    }

    std::ostringstream table;
    table << engine.name << " at the stored pitch\nfamily                 notes  <=50 ct %  octave %  silent %\n";
    for (const auto& [family, family_score] : by_family)
        table << family_score.row (family) << "\n";
    table << scores[0].row ("all") << "\n" << scores[1].row ("all, a fifth up") << "\n\n";
    for (const auto& miss : misses)
        table << "  miss: " << miss << "\n";
    std::cout << table.str();

    for (size_t t = 0; t < std::size (intervals); ++t)
    {
        const auto& score = scores[t];
        EXPECT_EQ (score.silent, 0) << engine.name;
        EXPECT_GE (score.within_50_cents, 0.95 * score.notes) << engine.name << " +" << intervals[t];
    }
}

INSTANTIATE_TEST_SUITE_P (Engines, SoundGenRealNotes, ::testing::ValuesIn (engines),
                          [] (const ::testing::TestParamInfo<Engine>& info) {
                              return juce::String (info.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyz").toStdString();
                          });
#endif

/** The generator in the robustness table: it overwrites its buffer with its own sound. */
test::ProcessorUnderTest make_generator()
{
    struct State
    {
        test::ModelFixture model;
        SoundGen gen { "osc1_", nullptr, model.registry.get() };
        Wt4Sample sample { test::synthetic_set (false) };
    };
    auto state = std::make_shared<State>();
    test::ProcessorUnderTest p;
    p.prepare = [state] (double sr) {
        state->gen.set_sample_rate (sr);
        state->gen.AT_start_note (&state->sample, 220.0f);
    };
    p.randomise = [state] (juce::Random& random) {
        for (const char* id : { "osc1_p0", "osc1_p1", "osc1_p2", "osc1_p3", "osc1_p4", "osc1_p7", "osc1_p8",
                                "osc1_pA", "osc1_pB", "osc1_smooth" })
            state->model.processor.parameter (id).setValueNotifyingHost (random.nextFloat());
    };
    // The voice's oscillator calls it once per sub-block of at most 32 samples; parameters are
    // read once per call, so the pieces are the voice's.
    p.process = [state] (float* left, float* right, int n) {
        for (int start = 0; start < n; start += 32)
        {
            const int len = std::min (32, n - start);
            StereoBuffer view (left + start, right + start, len);
            state->gen.generate (view, len, 220.0f);
        }
    };
    return p;
}

const test::RobustnessRows rows { { "SoundGen", make_generator, 4.0f, 1.0e7f, true, false } };

} // namespace
} // namespace tlvn
