#include "playback_fixtures.h"
#include "resynth/grain4_psola_player.h"
#include "support/allocation_counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace tlvn
{
namespace grain4_psola_player_test
{

constexpr double rate = 48000.0;
const std::array<float, 4> layer_0_only { 1.0f, 0.0f, 0.0f, 0.0f };

/** A grain source with the same copies in every detail set and layer, and an index of the
    given marks, read as they are (repeated marks included). */
std::shared_ptr<Grain4Src> source_with_marks (const FloatArray::Ints& marks, int length, double pitch,
                                              const FloatArray::Floats& audio = {})
{
    auto src = std::make_shared<Grain4Src>();
    const auto copies = std::make_shared<MultiMonoSample> (audio.isEmpty() ? test::sine (length, 200.0) : audio, rate,
                                                           pitch, Grain4Src::num_copies, false);
    src->grain_tables.resize (Wt4Sample::num_detail_sets);
    for (auto& detail_set : src->grain_tables)
        for (int k = 0; k < 4; ++k)
            detail_set.add (copies);
    src->psola_index = std::make_shared<PsolaIndex> (marks, length);
    src->sample_rate = rate;
    src->pitch = pitch;
    return src;
}

FloatArray::Ints marks_every (int period, int first, int length)
{
    FloatArray::Ints marks;
    for (int m = first; m < length; m += period)
        marks.add (m);
    return marks;
}

Grain4PsolaPlayer prepared_player()
{
    Grain4PsolaPlayer player;
    player.prepare (rate);
    return player;
}

TEST (Grain4PsolaPlayer, SetParamsClampsWhatItStoresButNotWhatItSmoothes)
{
    auto player = prepared_player();
    player.set_params (0.0f, 0.0f, 0.2f); // first values are taken at once

    const std::tuple<float, float, float, float> cases[] = {
        // position in, stored; amount in, stored
        { 1.5f, 1.0f, 1.5f, 1.0f },
        { -2.0f, -1.0f, -1.0f, 0.0f },
        { 0.3f, 0.3f, 0.7f, 0.7f },
        { std::nanf (""), 0.0f, std::nanf (""), 0.0f },
    };

    for (const auto& [position, stored_position, amount, stored_amount] : cases)
    {
        player.set_params (position, 0.5f, amount);
        EXPECT_EQ (player.position, stored_position) << position;
        EXPECT_EQ (player.amount, stored_amount) << amount;
        if (! std::isnan (amount))
            EXPECT_EQ (player.amount_smoother.target, amount);
        EXPECT_EQ (player.detail_smoother.target, 0.5f);
    }

    EXPECT_EQ (player.amount_smoother.current, 0.2f) << "later targets ramp";
    EXPECT_EQ (player.spectral_position.smoothed.target, 1.0f / 7.0f) << "detail moves the set pair";
}

TEST (Grain4PsolaPlayer, EachModeCutsItsOwnGrainAroundTheMark)
{
    struct Case
    {
        const char* what;
        FloatArray::Ints marks;
        int mode;
        float frequency;
        float x0;
        bool centred;
        double read_pos, attack_rate, release_rate;
        float attack_increment, release_increment;
    };

    // Marks 100, 300, 400 on a 240 Hz source at 48 kHz: the stored pitch's cycle is 200
    // samples, widened ×4 to reach 768 samples. At 240 Hz the read rate is 1. Grains that would
    // start before the audio move on by whole cycles.
    const FloatArray::Ints marks { 100, 300, 400 };
    const FloatArray::Ints repeated { 100, 300, 300, 500 };
    const double r2 = 504.0 / 480.0; // 504 Hz reads copy 1 (d = 2) at 1.05

    // A FLAT half reads the span to the neighbouring mark in one cycle of the note, split into
    // the whole cycles it holds and at most half an octave off the cycle: the 100-sample span
    // reads 141 samples at 1/√2.
    const FloatArray::Ints far { 100, 300, 900 };     // three cycles on: one of them
    const FloatArray::Ints off { 100, 300, 1070 };    // 3.85 cycles on: four cycles of 192.5
    const FloatArray::Ints wide { 100, 300, 600 };    // 1.5 cycles on: two cycles of 150
    const double root_half = 1.0 / std::sqrt (2.0);

    const Case cases[] = {
        { "halves of one period each", marks, 3, 240.0f, -1.0f, true, 100.0, 1.0, root_half, 1.0f / 200, 1.0f / 200 },
        { "halves: marks three cycles apart", far, 3, 240.0f, -1.0f, true, 100.0, 1.0, 1.0, 1.0f / 200, 1.0f / 200 },
        { "halves: marks off the cycle", off, 3, 240.0f, -1.0f, true, 100.0, 1.0, 192.5 / 200, 1.0f / 200,
          1.0f / 200 },
        { "halves: a cycle and a half", wide, 3, 240.0f, -1.0f, true, 100.0, 1.0, 0.75, 1.0f / 200, 1.0f / 200 },
        { "one cycle either side of the mark", marks, 0, 240.0f, -1.0f, true, 100.0, 1.0, 1.0, 1.0f / 200,
          1.0f / 200 },
        { "fixed width, three cycles on", marks, 2, 240.0f, -1.0f, true, 100.0, 1.0, 1.0, 1.0f / 800, 1.0f / 800 },
        { "late, moved by half its rise", marks, 3, 240.0f, -0.5f, false, 200.0, 1.0, root_half, 1.0f / 200,
          1.0f / 200 },
        { "late but centred", marks, 3, 240.0f, -0.5f, true, 100.0, 1.0, root_half, 1.0f / 200, 1.0f / 200 },
        { "repeated marks: fixed width whatever the mode", repeated, 0, 240.0f, -1.0f, true, 100.0, 1.0, 1.0,
          1.0f / 800, 1.0f / 800 },
        { "copy 1: marks halved", marks, 3, 504.0f, -1.0f, true, 50.0, r2, r2 * root_half, (float)(r2 / 100),
          (float)(r2 / 100) },
    };

    for (const auto& c : cases)
    {
        auto player = prepared_player();
        player.AT_start_note (source_with_marks (c.marks, 2048, 240.0), c.mode, c.frequency, 0.0f, 0.0f, 0.0f,
                              layer_0_only);
        ASSERT_EQ (player.active_grains, 1) << c.what;

        player.add_grain (c.x0, c.frequency, c.centred);
        ASSERT_EQ (player.active_grains, 2) << c.what;

        const auto& g = player.grains.getReference (1);
        EXPECT_EQ (g.state, c.x0) << c.what;
        EXPECT_NEAR (g.read_pos, c.read_pos, 1e-4) << c.what;
        EXPECT_NEAR (g.attack_rate, c.attack_rate, 1e-9) << c.what;
        EXPECT_NEAR (g.release_rate, c.release_rate, 1e-9) << c.what;
        EXPECT_NEAR (g.attack_increment, c.attack_increment, 1e-7f) << c.what;
        EXPECT_NEAR (g.release_increment, c.release_increment, 1e-7f) << c.what;
    }
}

TEST (Grain4PsolaPlayer, ThePositionFindsItsMarkThroughTheLookup)
{
    // Marks every 100 samples over 2000 on a 480 Hz source (a cycle of 100 samples): the grain,
    // one cycle either side of the mark after the governing one, starts at the governing mark.
    const auto src = source_with_marks (marks_every (100, 0, 2000), 2000, 480.0);

    const std::pair<float, double> cases[] = {
        { 0.0f, 0.0 },      { 0.5f, 900.0 },   // sample 1000: block 31 starts at 992
        { -0.25f, 1400.0 }, { 0.75f, 1400.0 }, // a negative position counts from the end
        { 1.0f, 1700.0 },                      // the last block's mark 1900, moved back to leave two marks after it
    };

    for (const auto& [position, start] : cases)
    {
        auto player = prepared_player();
        player.AT_start_note (src, 0, 240.0f, position, 0.0f, 0.0f, layer_0_only);
        ASSERT_EQ (player.active_grains, 1);
        EXPECT_EQ (player.grains.getReference (0).read_pos, start) << position;
    }
}

TEST (Grain4PsolaPlayer, NoteStartPicksTheCopyAndWidensShortPeriods)
{
    struct Case
    {
        int period;
        float frequency;
        int table;
        float width;
    };
    const Case cases[] = {
        { 200, 240.0f, 0, 4.0f }, { 200, 1000.0f, 2, 4.0f }, { 767, 240.0f, 0, 2.0f },
        { 768, 240.0f, 0, 1.0f }, { 100, 240.0f, 0, 8.0f },  { 200, 1e6f, 9, 4.0f },
        // Fixed-width grains start every cycle: a short cycle's grains are widened no further
        // than half as many cycles either side as may sound at once.
        { 40, 240.0f, 0, 8.0f },
    };

    for (const auto& c : cases)
    {
        // The width follows the cycle the sound repeats at.
        const auto src = source_with_marks (marks_every (c.period, 10, 8000), 8000, 240.0);
        src->cycle = c.period;
        auto player = prepared_player();
        player.AT_start_note (src, 3, c.frequency, 0.0f, 0.0f, 0.0f, layer_0_only);

        EXPECT_EQ (player.table_index, c.table) << c.frequency;
        EXPECT_EQ (player.width_multiplier, c.width) << c.period;
        EXPECT_EQ (player.psola_index, src->psola_index);
        for (int d = 0; d < 8; ++d)
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ (player.layer_tables[(size_t)k][(size_t)d], src->grain_tables[d][k]->tables[c.table]);
        EXPECT_EQ (player.wrap_length, src->grain_tables[0][0]->tables[c.table]->end + 1);

        // The first grain starts at its centre, centred on its mark.
        ASSERT_EQ (player.active_grains, 1);
        EXPECT_EQ (player.grains.getReference (0).state, Grain4PsolaPlayer::first_grain_state);
    }
}

TEST (Grain4PsolaPlayer, WithoutTablesGrainsAreOnlyCountedAndNothingSounds)
{
    auto player = prepared_player();
    ASSERT_EQ (player.active_grains, -1);
    ASSERT_EQ (player.grains.size(), 100);

    player.add_grain (-1.0f, 440.0f, true);
    EXPECT_EQ (player.active_grains, 0);
    EXPECT_EQ (player.grains.getReference (0).read_pos, -666.0);

    // Neither a missing nor an empty grain source leaves anything to read.
    for (const auto& src : { std::shared_ptr<Grain4Src>(), std::make_shared<Grain4Src>() })
    {
        player.AT_start_note (source_with_marks (marks_every (100, 0, 2000), 2000, 240.0), 3, 240.0f, 0.0f, 0.0f, 0.0f,
                              layer_0_only);
        player.AT_start_note (src, 3, 240.0f, 0.0f, 0.0f, 0.0f, layer_0_only);
        EXPECT_EQ (player.active_grains, -1);
        EXPECT_EQ (player.wrap_length, -1);
        EXPECT_EQ (player.table_index, -1);
        EXPECT_EQ (player.width_multiplier, 1.0f);
        EXPECT_EQ (player.psola_index, nullptr);
        EXPECT_EQ (player.layer_tables[2][5], nullptr);

        float out[64];
        std::fill (out, out + 64, 1.0f);
        player.AT_render (out, 64, 240.0f, layer_0_only);
        for (const float x : out)
            ASSERT_EQ (x, 0.0f);

        player.add_grain (-1.0f, 240.0f, true); // counted to 0
        player.add_grain (-1.0f, 240.0f, true); // still nothing to cut a grain from
        EXPECT_EQ (player.active_grains, 0);
    }
}

TEST (Grain4PsolaPlayer, GrainsBeyondThePreparedRecordsAreDropped)
{
    auto player = prepared_player();
    player.AT_start_note (source_with_marks (marks_every (100, 0, 2000), 2000, 240.0), 3, 240.0f, 0.0f, 0.0f, 0.0f,
                          layer_0_only);
    while (player.active_grains < 100)
        player.add_grain (-1.0f, 240.0f, false);

    player.add_grain (-1.0f, 240.0f, false);
    EXPECT_EQ (player.active_grains, 100);
    EXPECT_EQ (player.grains.size(), 100);
}

TEST (Grain4PsolaPlayer, MarksCrowdedAtTheStartNeverPileUpGrains)
{
    // Marks 4 samples apart beside a median period of about 40000: every grain is tens of
    // thousands of samples long, and a successor starts every few samples.
    auto player = prepared_player();
    player.AT_start_note (source_with_marks ({ 0, 4, 39999 }, 40000, 240.0), 0, 240.0f, 0.0f, 0.0f, 1.0f,
                          layer_0_only);

    std::vector<float> out (480);
    const test::AllocationCounter counter;
    int most = 0;
    for (int block = 0; block < 100; ++block)
    {
        player.AT_render (out.data(), (int) out.size(), 240.0f, layer_0_only);
        most = std::max (most, player.active_grains);
    }
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_LE (most, Grain4PsolaPlayer::preallocated_grains);
    EXPECT_EQ (player.grains.size(), Grain4PsolaPlayer::preallocated_grains);
}

TEST (Grain4PsolaPlayer, NoGrainsWithoutAnOutputRateOrANoteFrequency)
{
    const auto src = source_with_marks (marks_every (100, 0, 4000), 4000, 240.0);

    struct Case
    {
        double output_rate; // 0: never prepared
        float frequency;
    };
    for (const auto& c : { Case { 0.0, 240.0f }, Case { 48000.0, 0.0f }, Case { 48000.0, -240.0f },
                           Case { 48000.0, std::nanf ("") } })
    {
        Grain4PsolaPlayer player;
        if (c.output_rate > 0.0)
            player.prepare (c.output_rate);
        player.AT_start_note (src, 3, c.frequency, 0.0f, 0.0f, 1.0f, layer_0_only);

        std::vector<float> out (4800, 1.0f);
        player.AT_render (out.data(), (int) out.size(), c.frequency, layer_0_only);
        EXPECT_EQ (player.active_grains, 0) << c.output_rate << " " << c.frequency;
        for (const float x : out)
            ASSERT_EQ (x, 0.0f) << c.output_rate << " " << c.frequency;
    }
}

TEST (Grain4PsolaPlayer, OverlappingGrainsPlayTheLayerAtTheNotesPitch)
{
    // A 240 Hz sine with marks every period; grains overlap by half, so at most two sound
    // (three for the sample in which one ends and the next begins). Fixed-width grains, which
    // span `width_multiplier` cycles either side of their mark, start every cycle: twice the
    // width of them sound (and one more in the sample where one ends).
    const auto src = source_with_marks (marks_every (200, 100, 9600), 9600, 240.0, test::sine (9600, 200.0));

    for (const int mode : { 0, 2, 3 })
    {
        for (const float frequency : { 240.0f, 480.0f })
        {
            auto player = prepared_player();
            player.AT_start_note (src, mode, frequency, 0.4f, 0.0f, 0.0f, layer_0_only);

            std::vector<float> out;
            int most = 0;
            float block[32];
            for (int b = 0; b < 300; ++b)
            {
                player.set_params (0.4f, 0.0f, 0.0f);
                player.AT_render (block, 32, frequency, layer_0_only);
                out.insert (out.end(), block, block + 32);
                most = std::max (most, player.active_grains);
            }

            int crossings = 0;
            double energy = 0.0;
            for (size_t i = 2001; i < out.size(); ++i)
            {
                crossings += out[i - 1] < 0.0f && out[i] >= 0.0f ? 1 : 0;
                energy += (double)out[i] * out[i];
            }
            const double span = (double)out.size() - 2001.0;

            const int overlap = mode == Grain4PsolaPlayer::fixed_width ? 2 * (int)player.width_multiplier + 1 : 3;
            EXPECT_LE (most, overlap) << "mode " << mode;
            EXPECT_NEAR (crossings / span, frequency / rate, 0.03 * frequency / rate)
                << "mode " << mode << " at " << frequency;
            EXPECT_GT (std::sqrt (energy / span), 0.3) << "mode " << mode << " at " << frequency;
        }
    }
}

TEST (Grain4PsolaPlayer, OverlappingWindowsAddUpToASteadyLevelInEverySample)
{
    // A constant sound read by grains comes out as the sum of their windows: once the first
    // grain has risen, every sample must carry the same level. A grain started as its
    // predecessor passes its centre was left out of that sample, which lost the new grain's
    // share: a dip once a cycle, as deep as one sample's step of the window (6 % on a 3.1 kHz
    // note), at a fraction of a sample that moves from cycle to cycle. A fixed-width grain was
    // stepped before it first sounded, so it started a sample late and the same sample lost
    // its share (0.4 % there, the step shared by the overlapping grains).
    FloatArray::Floats audio;
    audio.insertMultiple (0, 0.5f, 9600);
    const auto src = source_with_marks (marks_every (200, 100, 9600), 9600, 240.0, audio);
    src->cycle = 200.0;

    for (const int mode : { 0, (int)Grain4PsolaPlayer::fixed_width, (int)Grain4PsolaPlayer::period_halves })
    {
        for (const float frequency : { 240.0f, 1000.0f, 3100.0f })
        {
            auto player = prepared_player();
            player.AT_start_note (src, mode, frequency, 0.4f, 0.0f, 0.0f, layer_0_only);
            const int settled = (int)std::ceil (2.0 * player.width_multiplier * player.output_cycle (frequency)) + 64;

            std::vector<float> out;
            float block[32];
            for (int b = 0; b < 200; ++b)
            {
                player.set_params (0.4f, 0.0f, 0.0f);
                player.AT_render (block, 32, frequency, layer_0_only);
                out.insert (out.end(), block, block + 32);
            }
            ASSERT_LT ((size_t)settled, out.size());

            double sum = 0.0;
            for (size_t i = (size_t)settled; i < out.size(); ++i)
                sum += out[i];
            const double level = sum / (double)(out.size() - (size_t)settled);
            double ripple = 0.0;
            for (size_t i = (size_t)settled; i < out.size(); ++i)
                ripple = std::max (ripple, std::abs ((double)out[i] - level) / level);

            EXPECT_NEAR (level, 0.5, 0.015) << "mode " << mode << " at " << frequency;
            EXPECT_LT (ripple, 1e-3) << "mode " << mode << " at " << frequency;
        }
    }
}

/** Amplitude of the component of frequency `f` in x (an integer number of its cycles long). */
double amplitude_at (const std::vector<float>& x, double f)
{
    std::complex<double> sum;
    for (size_t i = 0; i < x.size(); ++i)
        sum += (double)x[i] * std::polar (1.0, -juce::MathConstants<double>::twoPi * f * (double)i / rate);
    return 2.0 * std::abs (sum) / (double)x.size();
}

/** RMS of x[i + lag] − x[i] relative to the RMS of x. */
double change_over (const std::vector<float>& x, int lag)
{
    double difference = 0.0, energy = 0.0;
    for (size_t i = 0; i + (size_t)lag < x.size(); ++i)
    {
        const double d = (double)x[i + (size_t)lag] - x[i];
        difference += d * d;
        energy += (double)x[i] * x[i];
    }
    return std::sqrt (difference / energy);
}

TEST (Grain4PsolaPlayer, FixedWidthGrainsStartEveryCycleSoTheNoteRepeatsEveryCycle)
{
    // Held at one position, every fixed-width grain is cut around the same mark and read at the
    // same rate, and one starts every cycle of the note (200 samples here), though each spans 4
    // cycles either side of its mark: the note repeats every cycle and comes out on its harmonics
    // alone, whether the sound repeats every cycle inside the grain or changes inside it (here:
    // it decays by 17 dB over a grain). Grains started only every width made the changing sound
    // repeat every 4 cycles, with components at a quarter of the note's frequency: heard two
    // octaves low.
    struct Case
    {
        const char* what;
        double decay_per_sample;
    };
    const Case cases[] = { { "periodic", 0.0 }, { "decaying", 1.0 / 800.0 } };

    for (const auto& c : cases)
    {
        FloatArray::Floats audio;
        for (int i = 0; i < 9600; ++i)
        {
            const double t = juce::MathConstants<double>::twoPi * i / 200.0;
            audio.add ((float)(std::exp (-c.decay_per_sample * (i - 4000)) * (std::sin (t) + 0.5 * std::sin (2.0 * t + 1.0)
                                                                        + 0.3 * std::sin (3.0 * t + 2.0))));
        }
        const auto src = source_with_marks (marks_every (200, 100, 9600), 9600, 240.0, audio);
        auto player = prepared_player();
        player.AT_start_note (src, Grain4PsolaPlayer::fixed_width, 240.0f, 0.4f, 0.0f, 0.0f, layer_0_only);
        ASSERT_EQ (player.width_multiplier, 4.0f);

        std::vector<float> out;
        float block[32];
        for (int b = 0; b < 1500; ++b)
        {
            player.set_params (0.4f, 0.0f, 0.0f);
            player.AT_render (block, 32, 240.0f, layer_0_only);
            out.insert (out.end(), block, block + 32);
        }
        out.erase (out.begin(), out.begin() + 8000);
        out.resize (36000); // 45 repeats of 800 samples

        EXPECT_LT (change_over (out, 200), 1e-3) << c.what << ": repeats every cycle";

        const double fundamental = amplitude_at (out, 240.0);
        double between = 0.0;
        for (int k = 1; k < 16; ++k)
            if (k % 4 != 0)
                between = std::max (between, amplitude_at (out, 60.0 * k));
        EXPECT_GT (fundamental, 0.5) << c.what;
        EXPECT_LT (between, 0.01 * fundamental)
            << c.what << ": strongest component between the harmonics " << between / fundamental;
    }
}

TEST (Grain4PsolaPlayer, TheNotesCycleIsTheSameWhicheverCopyAHighNoteReads)
{
    // A 240 Hz set (200 samples a cycle): higher notes read copies decimated by 2, 4, 8, whose
    // pitch is raised to match. One cycle of the note stays 200 samples over the transposition;
    // counted at the copy's read speed it came out that many cycles long, and fixed-width
    // grains, started once a cycle, sat 4 or 8 cycles apart on high notes: heard octaves low.
    const auto src = source_with_marks (marks_every (200, 100, 9600), 9600, 240.0, test::sine (9600, 200.0));
    src->cycle = 200.0;
    for (const float frequency : { 240.0f, 600.0f, 960.0f, 1920.0f, 3840.0f })
    {
        auto player = prepared_player();
        player.AT_start_note (src, Grain4PsolaPlayer::fixed_width, frequency, 0.4f, 0.0f, 0.0f, layer_0_only);
        EXPECT_NEAR (player.output_cycle (frequency), 200.0 * 240.0 / frequency, 1e-6 * 200.0)
            << frequency << " Hz reads copy " << player.table_index;
    }
}

TEST (Grain4PsolaPlayer, TheDetailGainStepsOncePerSoundingGrain)
{
    // Grains overlap by half, so two sound at once nearly all the time (one fewer in the sample
    // where one finishes): the detail smoother takes two steps per sample and arrives in about
    // half its ramp time.
    const auto src = source_with_marks (marks_every (200, 100, 9600), 9600, 240.0);
    auto player = prepared_player();
    player.AT_start_note (src, 0, 240.0f, 0.4f, 0.0f, 0.0f, layer_0_only);
    ASSERT_FLOAT_EQ (player.detail_smoother.current, 0.0f);

    const int ramp = (int)(rate * Grain4PsolaPlayer::smoother_ramp_seconds);
    float block[32];
    int rendered = 0;
    while (rendered + 32 <= ramp / 4)
    {
        player.set_params (0.4f, 1.0f, 0.0f);
        player.AT_render (block, 32, 240.0f, layer_0_only);
        rendered += 32;
    }

    EXPECT_NEAR (player.detail_smoother.current, 2.0f * (float)rendered / (float)ramp, 4.0f / (float)ramp);
}

TEST (Grain4PsolaPlayer, PerSampleLayerGainsWeightEachSample)
{
    // Gains that switch the layers off at every odd sample: those samples are silent, the others
    // are what constant gains give.
    const auto src = source_with_marks (marks_every (200, 100, 9600), 9600, 240.0);
    auto held = prepared_player();
    auto varying = prepared_player();
    held.AT_start_note (src, 0, 240.0f, 0.4f, 0.0f, 0.0f, layer_0_only);
    varying.AT_start_note (src, 0, 240.0f, 0.4f, 0.0f, 0.0f, layer_0_only);

    std::array<Frame4, 32> gains;
    for (size_t i = 0; i < gains.size(); ++i)
        gains[i] = Frame4::of (i % 2 == 0 ? layer_0_only : std::array<float, 4> {});

    float a[32], b[32];
    for (int block = 0; block < 20; ++block)
    {
        held.AT_render (a, 32, 240.0f, layer_0_only);
        varying.AT_render (b, 32, 240.0f, gains.data());
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ (b[i], i % 2 == 0 ? a[i] : 0.0f) << block << " " << i;
    }
}

} // namespace
} // namespace tlvn
