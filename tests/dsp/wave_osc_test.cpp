/*
 * Tests the band-limited wave tables and their shared cache, the oscillator that reads them, the
 * SIMD lanes that play many saw pairs at once, and the octave-crossfading sine. The table tests
 * compare partials with half the sample rate and count the cached sets as users come and go. The
 * oscillator tests set public fields, call on_note_on, then let process add blocks of at most 32
 * samples to a buffer. The lane tests demand the same bits from the kernels as from process_pair.
 * The cache is shared by the whole process, so a test that acquires a set by hand also has to give
 * it back, or later counts are wrong.
 */
#include "core/the_log.h"
#include "dsp/octaved_sine_gen.h"
#include "dsp/wave_lanes.h"
#include "dsp/wave_osc.h"

#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <thread>
#include <vector>

namespace tlvn
{
namespace wave_osc_test
{

// The tables are reachable only through the cache, which counts and releases every reference.
template <typename T>
concept exposes_tables = requires (T& osc) { osc.tables; };
static_assert (! exposes_tables<WaveOsc>);

constexpr double two_pi = 6.283185307179586;

/** |DFT| of harmonic k over one cycle of a table (points 0..1022; point 1023 repeats point 0). */
double harmonic (const BandlimitedWaveLookupTables::Table& table, int k)
{
    // The last point repeats the first, so one cycle has 1023 distinct points. Dividing by 1023
    // makes each i land on a table point, which keeps interpolation between points out of the
    // result.
    const int n = BandlimitedWaveLookupTables::num_points - 1;
    double re = 0.0;
    double im = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double v = table.processSampleUnchecked ((float) i / (float) n);
        re += v * std::cos (two_pi * k * i / n);
        im += v * std::sin (two_pi * k * i / n);
    }
    // The factor 2 / n turns the sum into an amplitude: a sine of height 1 at harmonic k gives 1.
    return std::hypot (re, im) * 2.0 / n;
}

TEST (BandlimitedWaveLookupTables, HoldOnlyThePartialsBelowHalfTheSampleRate)
{
    const double sr = 8000.0;
    Logging::the_log();
    auto shared = BandlimitedWaveLookupTables::acquire (sr);
    const auto& set = *shared;

    // The build time goes to the process-wide log.
    const auto last_line = juce::StringArray::fromLines (TheLog::get_log_file().loadFileAsString().trimEnd()).strings.getLast();
    // The message is expected on the last line of the log, so nothing between acquire and this
    // read may write to the log.
    EXPECT_TRUE (last_line.contains (" [ STATIC ] (-) Generated synth waves: ")) << last_line;
    EXPECT_TRUE (last_line.endsWith (" ms")) << last_line;
    // Bands lie 3 notes apart from 3.5 on, so the last of the 42 is 3.5 + 41 × 3 = 126.5.
    ASSERT_EQ (set.num_bands(), 42);
    EXPECT_EQ (set.step, 3);
    EXPECT_FLOAT_EQ (set.band_note (0), 3.5f);
    EXPECT_FLOAT_EQ (set.band_note (41), 126.5f);

    int silent_bands = 0;
    for (int b = 0; b < set.num_bands(); ++b)
    {
        // The design note becomes a frequency with note 69 at 440 Hz, since 69 / 12 = 5.75.
        const float f = 440.0f * std::exp2 (set.band_note (b) / 12.0f - 5.75f);
        const auto& tri = *set.tri_tables[b];
        const auto& up = *set.saw_up_tables[b];
        const auto& down = *set.saw_down_tables[b];

        if (f >= sr / 2.0)
        {
            ++silent_bands;
            for (int i = 0; i <= 100; ++i)
            {
                const float x = (float) i / 100.0f;
                ASSERT_EQ (tri.processSampleUnchecked (x), 0.0f) << b;
                ASSERT_EQ (up.processSampleUnchecked (x), 0.0f) << b;
                ASSERT_EQ (down.processSampleUnchecked (x), 0.0f) << b;
            }
            continue;
        }

        // The highest partial below Nyquist is there, the next one is not.
        const int top = (int) std::ceil (sr / 2.0 / f) - 1;
        // The limit keeps the harmonics measured well under 511, the highest that 1023 points can
        // tell apart. At 8 kHz it leaves out band 0 alone: its note 3.5 is about 10.0 Hz, so top
        // is 399 and top + 1 is 400. Band 1, at about 11.9 Hz with top 336, is already checked.
        if (top + 1 < 400)
        {
            EXPECT_NEAR (harmonic (up, top), 2.0 / juce::MathConstants<double>::pi / top, 1e-4) << b;
            EXPECT_LT (harmonic (up, top + 1), 1e-5) << b;
            EXPECT_NEAR (harmonic (down, top), 2.0 / juce::MathConstants<double>::pi / top, 1e-4) << b;
            // A triangle has odd harmonics only, falling as 8 / π² / k², where 8 / π² is
            // 0.8105694. With top = 4 the last one present is 3 and the next odd one, 5, must be
            // missing; with top = 5 the pair is 5 and 7.
            const int top_odd = top % 2 == 1 ? top : top - 1;
            EXPECT_NEAR (harmonic (tri, top_odd), 0.8105694 / (top_odd * top_odd), 1e-5) << b;
            EXPECT_LT (harmonic (tri, top_odd + 2), 1e-6) << b;
        }
        for (int i = 0; i < 1024; i += 17)
        {
            const float x = (float) i / 1023.0f;
            // The comparison is exact, so the falling saw has to be the rising one negated point
            // by point. A separately summed table could differ in the last bit and fail here.
            ASSERT_EQ (down.processSampleUnchecked (x), -up.processSampleUnchecked (x));
        }
    }
    EXPECT_EQ (silent_bands, 7); // design notes 108.5 to 126.5 lie above 4 kHz

    // The shapes: a saw rising from 0 through 0.5 at a quarter cycle; a unit triangle.
    const auto& saw = *set.saw_up_tables[0];
    EXPECT_NEAR (saw.processSampleUnchecked (0.0f), 0.0f, 1e-6);
    EXPECT_NEAR (saw.processSampleUnchecked (0.25f), 0.5f, 0.01f);
    EXPECT_NEAR (set.tri_tables[0]->processSampleUnchecked (0.25f), 1.0f, 0.01f);
    EXPECT_NEAR (set.sine_table.processSampleUnchecked (0.25f), 1.0f, 1e-4f);

    // This may drop the last reference, so set and the tables reached through it must not be read
    // afterwards. The next test begins by expecting an empty cache.
    BandlimitedWaveLookupTables::release (shared);
}

TEST (BandlimitedWaveLookupTables, OneSetPerRateIsSharedAndLeavesTheCacheWithItsLastUser)
{
    // The counts below are absolute, so this test depends on each earlier user in the process
    // having released its set.
    ASSERT_EQ (BandlimitedWaveLookupTables::num_cached_sets(), 0);
    {
        WaveOsc a, b;
        a.set_sample_rate (44100.0);
        b.set_sample_rate (44100.0);
        EXPECT_EQ (a.get_tables(), b.get_tables());
        {
            WaveOsc c;
            c.set_sample_rate (48000.0);
            EXPECT_EQ (BandlimitedWaveLookupTables::num_cached_sets(), 2);
            EXPECT_EQ (c.get_tables()->sample_rate, 48000.0);
        }
        // The inner oscillator has gone out of scope, and its destructor must have given back the
        // 48 kHz set. The one left belongs to a and b.
        EXPECT_EQ (BandlimitedWaveLookupTables::num_cached_sets(), 1);

        // Moving one oscillator to another rate keeps the old set while the other uses it.
        b.set_sample_rate (48000.0);
        EXPECT_EQ (BandlimitedWaveLookupTables::num_cached_sets(), 2);
        // Going back drops the 48 kHz set with its only user and joins the 44.1 kHz set that a has
        // kept alive, so the count falls from 2 to 1 and no second 44.1 kHz set appears.
        b.set_sample_rate (44100.0);
        EXPECT_EQ (BandlimitedWaveLookupTables::num_cached_sets(), 1);
        EXPECT_EQ (a.get_tables(), b.get_tables());
    }
    EXPECT_EQ (BandlimitedWaveLookupTables::num_cached_sets(), 0);
}

TEST (BandlimitedWaveLookupTables, InstancesComingAndGoingOnManyThreadsNeverShareADyingSet)
{
    // A rate this low builds in a moment, so sets are destroyed and rebuilt many times over.
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&wrong] {
            for (int i = 0; i < 200; ++i)
            {
                auto set = BandlimitedWaveLookupTables::acquire (100.0);
                // Reads the rate, the band count and a sine value near 1 at a quarter cycle. A set
                // still being built or already being destroyed could show a different value in one
                // of them. Failures are counted in an atomic and asserted after the joins, on the
                // main thread.
                if (set->sample_rate != 100.0 || set->num_bands() != 42
                    || set->sine_table.processSampleUnchecked (0.25f) < 0.99f)
                    ++wrong;
                BandlimitedWaveLookupTables::release (set);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (wrong.load(), 0);
    EXPECT_EQ (BandlimitedWaveLookupTables::num_cached_sets(), 0);
}

TEST (BandlimitedWaveLookupTables, ASetLosingItsLastReferenceElsewhereIsNeverHandedOutAgain)
{
    // A set whose last reference goes without `release` reaches its destructor while another
    // instance may hold the cache's lock; the lookup made under that lock must not revive it.
    auto dying = BandlimitedWaveLookupTables::acquire (100.0);
    // The plain pointer holds no reference. It serves to watch the count fall to 0 and to compare
    // addresses later.
    const auto* dying_set = dying.get();

    // Holding the lock stops the dying set in its destructor, as described above. That is also
    // what keeps its memory valid while the loop below reads the reference count through the plain
    // pointer.
    the_table_cache_lock.enter();
    std::thread dropper ([&dying] { dying = nullptr; });
    // Waits for the other thread to drop the reference, giving up after 5000 sleeps of at least 1
    // ms each, so a failure ends in the assertion and not in an endless loop.
    for (int waited = 0; dying_set->getReferenceCount() != 0 && waited < 5000; ++waited)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    ASSERT_EQ (dying_set->getReferenceCount(), 0);

    auto fresh = BandlimitedWaveLookupTables::acquire (100.0);
    // Comparing addresses means something only because the old set still occupies its memory: once
    // it was freed, a new set could be given the same address.
    EXPECT_NE (fresh.get(), dying_set);
    // The lock has to be left before the join. The dropper needs it to finish the destructor, so
    // joining first would wait for ever.
    the_table_cache_lock.exit();
    dropper.join();

    EXPECT_EQ (BandlimitedWaveLookupTables::num_cached_sets(), 1);
    EXPECT_EQ (fresh->sample_rate, 100.0);
    BandlimitedWaveLookupTables::release (fresh);
    EXPECT_EQ (BandlimitedWaveLookupTables::num_cached_sets(), 0);
}

//==============================================================================
struct WaveOscTest : ::testing::Test
{
    WaveOsc osc;

    // Tests using this fixture start with 48 kHz tables and otherwise default fields. The
    // oscillator is new for each test, so no phase or smoother state passes from one to the next.
    void SetUp() override { osc.set_sample_rate (48000.0); }

    // Plays n samples in blocks of 32, the last one shorter when n is no multiple of 32. The
    // buffer is filled with start first because process adds to what it finds. Phase, smoothers
    // and held noise continue from the previous call unless on_note_on comes between.
    std::vector<float> render (int n, float start = 0.0f)
    {
        std::vector<float> out ((size_t) n, start);
        for (int i = 0; i < n; i += 32)
            osc.process (out.data() + i, std::min (32, n - i));
        return out;
    }
};

TEST_F (WaveOscTest, BandChoiceKeepsThePlayedNoteAtOrBelowItsTable)
{
    for (int note = 1; note <= 126; ++note)
    {
        for (const double fraction : { 0.0, 0.3, 0.7, 0.999 })
        {
            const double played = note + fraction;
            const float f = (float) (440.0 * std::exp2 ((played - 69.0) / 12.0));
            const double design = osc.get_tables()->band_note (osc.band_for (f));
            // A table designed for a higher note holds fewer partials, so taking the next design
            // note at or above the played one keeps its partials below half the rate. Note 60.3
            // gets design note 60.5, and 57.7 gets it too, 2.8 notes away. The top band is left
            // out because notes above 126.5 also end there.
            if (design < 126.0)
            {
                EXPECT_GE (design, played - 1e-4) << played;
                EXPECT_LT (design - played, 3.0) << played;
            }
        }
    }
    // 440 × 64 Hz is note 141, far above the last design note, so the choice is clamped to band
    // 41. A huge finite frequency is treated alike, while the next test expects an infinite one in
    // band 0.
    EXPECT_EQ (osc.band_for (440.0f * 64.0f), 41);
    EXPECT_EQ (osc.band_for (1.0e30f), 41);
    EXPECT_EQ (osc.band_for (0.000001f), 0);
}

TEST_F (WaveOscTest, BandChoiceTakesTheMagnitudeAndSendsBrokenFrequenciesToTheLowestBand)
{
    for (const float f : { 27.5f, 440.0f, 3000.0f, 15000.0f })
        EXPECT_EQ (osc.band_for (-f), osc.band_for (f)) << f;

    const float inf = std::numeric_limits<float>::infinity();
    for (const float f : { 0.0f, -0.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN() })
        EXPECT_EQ (osc.band_for (f), 0) << f;
}

/** The strongest component of x that is no harmonic of f (nor DC), in dB relative to the
    strongest harmonic: a Blackman-Harris window keeps leakage below -92 dB. */
double strongest_alias_db (const std::vector<float>& x, double f, double sr)
{
    constexpr int order = 14;
    constexpr int size = 1 << order;
    juce::dsp::FFT fft (order);
    // The JUCE transform works in place and needs twice the FFT size, though the samples fill just
    // the first half. The caller must supply at least 16384 samples in x.
    std::vector<float> data (2 * size, 0.0f);
    for (int i = 0; i < size; ++i)
    {
        const double t = two_pi * i / size;
        const double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
        data[(size_t) i] = (float) (w * x[(size_t) i]);
    }
    fft.performFrequencyOnlyForwardTransform (data.data());

    const double bin_hz = sr / size;
    std::vector<bool> harmonic_bin (size / 2 + 1, false);
    // Marks the bins within 6 of a frequency as belonging to it. The main lobe of this window
    // reaches 4 bins to each side, so 6 leaves room for rounding to the nearest bin. At 48 kHz a
    // bin is about 2.93 Hz wide, so a mark covers about 18 Hz each way.
    const auto mark = [&] (double hz) {
        const int centre = (int) std::lround (hz / bin_hz);
        for (int b = std::max (0, centre - 6); b <= std::min (size / 2, centre + 6); ++b)
            harmonic_bin[(size_t) b] = true;
    };
    mark (0.0);
    // At 48 kHz and 2200 Hz this marks harmonics 1 to 10, the last at 22000 Hz. An eleventh
    // partial, at 24200 Hz, would fold back to 23800 Hz, which lies outside each mark and so
    // counts as an alias.
    for (int k = 1; k * f < sr / 2.0; ++k)
        mark (k * f);

    double strongest_harmonic = 0.0;
    // Starts above zero so that the logarithm below stays finite when the unmarked bins are all
    // zero.
    double strongest_other = 1e-30;
    for (int b = 0; b <= size / 2; ++b)
    {
        const double m = data[(size_t) b];
        if (harmonic_bin[(size_t) b])
            strongest_harmonic = std::max (strongest_harmonic, m);
        else
            strongest_other = std::max (strongest_other, m);
    }
    return 20.0 * std::log10 (strongest_other / strongest_harmonic);
}

TEST (WaveOscAliasing, NoPartialOfTheChosenTableFoldsBackBelowHalfTheRate)
{
    struct Shape
    {
        const char* name;
        int type;
        float shape;
    };
    const Shape shapes[] { { "saw", WaveOsc::saw, 0.5f },
                           { "square", WaveOsc::pulse, 0.0f },
                           { "triangle", WaveOsc::triangle, 0.0f },
                           { "triangle at shape 0.5", WaveOsc::triangle, 0.5f },
                           { "triangle at shape 1", WaveOsc::triangle, 1.0f } };

    for (const double sr : { 44100.0, 48000.0, 96000.0 })
    {
        // Keeps the rate's tables alive, so each oscillator below shares them.
        WaveOsc holder;
        holder.set_sample_rate (sr);

        for (const auto& shape : shapes)
        {
            double worst = -400.0;
            double worst_hz = 0.0;
            std::vector<double> notes;
            // Covers about 1065 Hz to 8372 Hz. Steps of 0.7 notes against bands 3 notes wide put
            // several notes into each band at different distances from its design note, including
            // ones close to the lower edge, where the table's partials reach lowest.
            for (double note = 84.3; note <= 120.0; note += 0.7)
                notes.push_back (note);
            const double note_2200 = 69.0 + 12.0 * std::log2 (2200.0 / 440.0);
            notes.push_back (note_2200);

            for (const double note : notes)
            {
                const double f = 440.0 * std::exp2 ((note - 69.0) / 12.0);
                WaveOsc osc;
                osc.set_sample_rate (sr);
                osc.type = shape.type;
                osc.shape = shape.shape;
                osc.frequency = (float) f;
                osc.on_note_on (0.0f);
                // 16384 samples, as many as the FFT in strongest_alias_db reads.
                std::vector<float> x (1 << 14, 0.0f);
                for (size_t i = 0; i < x.size(); i += 32)
                    osc.process (x.data() + i, 32);

                // The frequency the oscillator really plays: its increment is a float.
                const double played = (double) (float) (f / sr) * sr;
                const double alias = strongest_alias_db (x, played, sr);
                // Comparing doubles for equality works here because the loop variable is a copy of
                // this very value, about 96.86.
                if (note == note_2200)
                    std::cout << shape.name << " at " << sr << " Hz, 2200 Hz: " << alias << " dB\n";
                if (alias > worst)
                {
                    worst = alias;
                    worst_hz = f;
                }
            }
            std::cout << shape.name << " at " << sr << " Hz: strongest alias " << worst << " dB (at " << worst_hz
                      << " Hz)\n";
            EXPECT_LT (worst, -80.0) << shape.name << " at " << sr << " Hz, worst at " << worst_hz << " Hz";
        }
    }
}

TEST_F (WaveOscTest, AddsNothingWithoutTablesForUnknownTypesOrForASineAboveTheLimit)
{
    // One situation in which process must leave the buffer alone. The last two frequencies sit at
    // and above the sine's limit: 0.49 × 48000 is 23520 Hz, so 23521 Hz is just past it.
    struct Case
    {
        const char* what;
        int type;
        float frequency;
        bool prepared;
    };
    for (const auto& c : { Case { "type 7", 7, 440.0f, true }, Case { "type -1", -1, 440.0f, true },
                           Case { "no tables", 0, 440.0f, false }, Case { "sine at 0.5 sr", WaveOsc::sine, 24000.0f, true },
                           Case { "sine just above 0.49 sr", WaveOsc::sine, 23521.0f, true } })
    {
        WaveOsc fresh;
        if (c.prepared)
            fresh.set_sample_rate (48000.0);
        fresh.type = c.type;
        fresh.frequency = c.frequency;
        // A buffer of 0.25 shows both faults: overwriting with silence would give 0, and adding a
        // signal would move the samples away from 0.25. The second block covers the state that the
        // first call leaves behind.
        std::vector<float> out (64, 0.25f);
        fresh.process (out.data(), 32);
        fresh.process (out.data() + 32, 32);
        for (const float s : out)
            ASSERT_EQ (s, 0.25f) << c.what;
    }
}

TEST_F (WaveOscTest, EveryTypeAddsIntoTheBufferWithoutOverwritingIt)
{
    for (int type = 0; type <= 4; ++type)
    {
        WaveOsc a, b;
        for (auto* o : { &a, &b })
        {
            o->set_sample_rate (48000.0);
            o->type = type;
            o->frequency = 220.0f;
            o->shape = 0.3f;
            o->gain = 0.8f;
            // The equal start phase matters for noise as well: by default the seed comes from the
            // phase, so both oscillators draw the same values.
            o->on_note_on (0.1f);
        }
        std::vector<float> from_zero (256, 0.0f);
        std::vector<float> from_one (256, 1.0f);
        for (int i = 0; i < 256; i += 32)
        {
            a.process (from_zero.data() + i, 32);
            b.process (from_one.data() + i, 32);
        }
        double energy = 0.0;
        for (size_t i = 0; i < 256; ++i)
        {
            // Adding to 1 rounds more coarsely than adding to 0, so the two results agree to about
            // a float step near 1 and not bit for bit.
            ASSERT_NEAR (from_one[i], 1.0f + from_zero[i], 1e-6) << type;
            energy += (double) from_zero[i] * from_zero[i];
        }
        // Without this an oscillator that adds nothing would pass the comparison above.
        EXPECT_GT (energy, 0.01) << type;
    }
}

TEST_F (WaveOscTest, SawPulseSineAndTriangleHaveTheirShapes)
{
    osc.frequency = 100.0f; // 480 samples per cycle
    osc.gain = 2.0f;

    osc.type = WaveOsc::saw;
    osc.on_note_on (0.0f);
    auto saw = render (480);
    // Sample 120 of 480 is phase 0.25. Gain 2, a fixed level of 0.5 and the table value 0.5
    // multiply to 0.5.
    EXPECT_NEAR (saw[120], 2.0f * 0.5f * 0.5f, 0.02f); // a quarter cycle: table value 0.5

    osc.type = WaveOsc::pulse;
    osc.shape = 0.0f; // square
    osc.on_note_on (0.0f);
    auto square = render (4800);
    int positive = 0;
    for (const float s : square)
        positive += s > 0.0f ? 1 : 0;
    EXPECT_NEAR (positive / 4800.0, 0.5, 0.01);
    // Samples 60 and 300 are phases 0.125 and 0.625, the middle of the first half cycle and a
    // point well inside the second, away from the ripple at the edges.
    EXPECT_NEAR (square[60], 1.0f, 0.05f); // ±gain × 0.5 × 2 between the edges
    EXPECT_NEAR (square[300], -1.0f, 0.05f);

    osc.frequency = 0.0f; // the pulse replaces and stores a frequency of 0 or less
    render (32);
    EXPECT_EQ (osc.frequency, 0.000001f);

    // Sine: no warp at shape 0; at 10 kHz any shape is ignored.
    for (const float f : { 100.0f, 10000.0f })
    {
        osc.type = WaveOsc::sine;
        osc.frequency = f;
        osc.shape = f > 5000.0f ? 1.0f : 0.0f;
        osc.gain = 1.0f;
        osc.on_note_on (0.0f);
        auto sine = render (960);
        // Rebuilds the expected phase with the same float increment the oscillator uses. It is
        // compared before it advances: the first sample after on_note_on belongs to the start
        // phase itself. Gain 1 gives a sine of height 1, without the 0.5 level of the saw.
        double phase = 0.0;
        const float inc = f / 48000.0f;
        for (size_t i = 0; i < sine.size(); ++i)
        {
            ASSERT_NEAR (sine[i], std::sin (two_pi * phase), 2e-3) << f << " Hz, sample " << i;
            phase += inc;
            phase -= std::floor (phase);
        }
    }

    // Triangle: the warp exponent 2^(-2.5 × shape) bends the phase before the lookup.
    osc.type = WaveOsc::triangle;
    osc.frequency = 100.0f;
    osc.shape = 0.4f;
    osc.on_note_on (0.0f);
    auto tri = render (480);
    // Shape 0.4 gives the exponent 2^-1 = 0.5. Sample 48 of 480 is phase 0.1, which bends to √0.1
    // ≈ 0.316, so the table is read past its peak at 0.25, where it is about 0.74.
    const float exponent = std::exp2 (-2.5f * 0.4f);
    const auto& table = *osc.get_tables()->tri_tables[osc.band_for (100.0f)];
    EXPECT_NEAR (tri[48], table.processSampleUnchecked (std::pow (0.1f, exponent)), 1e-3f);
}

TEST_F (WaveOscTest, WarpSmoothersJumpAfterNoteOnAndGlideAfterwards)
{
    osc.type = WaveOsc::sine;
    osc.frequency = 440.0f;
    osc.shape = 1.0f;
    osc.on_note_on (0.0f);
    render (32);
    // For a sine the exponent is 2^(2.5 × shape), the opposite sign to the triangle's. The first
    // block after a note on must start at that value, since gliding there would smear the attack
    // with the previous setting.
    EXPECT_EQ (osc.warp.current, std::exp2 (2.5f));

    osc.shape = 0.0f;
    render (32);
    EXPECT_EQ (osc.warp.target, 1.0f);
    EXPECT_TRUE (osc.warp.is_ramping()); // 20 ms at 48 kHz: 959 steps (0.02f is below 0.02)
    // The countdown falls by one per sample, so one block of 32 leaves 927 steps.
    EXPECT_EQ (osc.warp.countdown, 959 - 32);
}

TEST_F (WaveOscTest, NoiseHoldsItsValuesForTheHoldTimeAcrossCalls)
{
    osc.type = WaveOsc::noise;
    osc.frequency = 440.0f;
    osc.gain = 1.0f;

    osc.shape = 0.0f;
    osc.on_note_on (0.5f);
    auto white = render (3200);
    int changes = 0;
    for (size_t i = 1; i < white.size(); ++i)
        changes += white[i] != white[i - 1] ? 1 : 0;
    // With shape 0 a new value is due at each sample, so the 3200 samples show 3199 changes. Two
    // equal neighbours would already fail.
    EXPECT_EQ (changes, 3199);

    double sum = 0.0;
    double squares = 0.0;
    for (const float s : white)
    {
        sum += s;
        squares += (double) s * s;
    }
    // With an RMS of 0.1, the mean of 3200 independent values strays by about 0.1 / √3200 ≈ 0.002,
    // so 0.01 is a wide margin.
    EXPECT_NEAR (sum / 3200.0, 0.0, 0.01);
    EXPECT_NEAR (std::sqrt (squares / 3200.0), 0.1, 0.01);

    // 0.5 × 48000 / 440 = 54.5 samples per value, from the first value after the white run on.
    osc.shape = 1.0f;
    auto held = render (48000 * 2);
    changes = 0;
    for (size_t i = 1; i < held.size(); ++i)
        changes += held[i] != held[i - 1] ? 1 : 0;
    // 96000 samples at 54.5 each make about 1760 changes. A hold is longer than the 32-sample
    // calls, so both the value and the time left must survive from one call to the next;
    // restarting at each call would shorten the average to 32 or less.
    EXPECT_NEAR ((double) held.size() / changes, 54.545, 0.5);
}

TEST_F (WaveOscTest, NoiseFollowsTheStartPhaseOrTheProcessGenerator)
{
    const auto noise_after = [] (float start, bool from_phase) {
        WaveOsc o;
        o.set_sample_rate (48000.0);
        o.type = WaveOsc::noise;
        o.frequency = 440.0f;
        o.shape = 0.0f;
        // Has to be chosen before on_note_on, which sets the noise state. With it off, equal start
        // phases still give different noise, because the seed then comes from a generator shared
        // by the process.
        o.seed_from_phase = from_phase;
        o.on_note_on (start);
        std::vector<float> out (64, 0.0f);
        o.process (out.data(), 32);
        o.process (out.data() + 32, 32);
        return out;
    };

    EXPECT_EQ (noise_after (0.25f, true), noise_after (0.25f, true));
    EXPECT_NE (noise_after (0.25f, true), noise_after (0.26f, true));
    EXPECT_NE (noise_after (0.25f, false), noise_after (0.25f, false));

    // Phase 0 gives seed 0, which the generator cannot use: it becomes 1.
    WaveOsc zero;
    zero.on_note_on (0.0f);
    EXPECT_EQ (zero.noise_state, 1u);
    WaveOsc quarter;
    quarter.on_note_on (0.25f);
    // The dividend is smaller than 2147483647, so the remainder is the dividend itself. No sample
    // rate was set here: seeding works without tables.
    EXPECT_EQ (quarter.noise_state, 931205952u % 2147483647u);
}

//==============================================================================
struct OctaveGen
{
    OctavedSineGen gen;

    OctaveGen (float position, int ramp_steps)
    {
        gen.sample_rate = 48000.0;
        gen.ref_inc = 100.0 / 48000.0; // octave 0 at 100 Hz
        gen.position.steps_to_target = ramp_steps;
        gen.position.set_target (position);
        // Comes last so that the increments fit the position set above. A test below compares
        // double_inc and inc straight after construction, before any sample is drawn.
        gen.update();
    }
};

//==============================================================================
// The saw pairs of many unison voices in SIMD lanes: every lane gives exactly what
// WaveOsc::process_pair gives, in each kernel build this processor runs.

/** Both sides of one unison voice, set up alike twice: one copy plays alone, one in the lanes. */
struct LanePair
{
    WaveOsc a, b;

    // Gives both sides the same type, frequency and phase, which saw_pair_lane requires, and lets
    // just the gains differ. It writes the phase directly and leaves the sample rate alone, so
    // tables must have been set beforehand.
    void set (float frequency, float gain_a, float gain_b, float start_phase)
    {
        for (auto* osc : { &a, &b })
        {
            osc->type = WaveOsc::saw;
            osc->frequency = frequency;
            osc->phase = start_phase;
        }
        a.gain = gain_a;
        b.gain = gain_b;
    }
};

/** `count` pairs, three to a voice (a voice's pairs add into its two buffers one after the
    other), at two rates, over calls of the lengths given; between calls every third pair moves
    to another band. Frequencies cover every band, steps of a cycle and more per sample, 0, a
    negative and an infinite one. */
void expect_lanes_as_pairs (const wave_lanes::Kernels& kernels, int count, const std::vector<int>& lengths)
{
    constexpr int pairs_per_voice = 3;
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> frequencies { 20.0f,    55.0f,   110.3f, 261.6f, 440.0f,   1000.0f, 2637.0f, 5000.0f,
                                           11025.0f, 19000.0f, 23999.0f, 48000.0f, 130000.0f, 0.0f,   -300.0f, inf };
    std::vector<LanePair> alone ((size_t) count), lanes ((size_t) count);
    // Seeding with the count makes each case repeat exactly from run to run.
    juce::Random random (count);
    // Every other pair on a table set of another rate: each lane reads its own tables.
    for (auto* set : { &alone, &lanes })
        for (size_t k = 0; k < set->size(); ++k)
            for (auto* osc : { &(*set)[k].a, &(*set)[k].b })
                osc->set_sample_rate (k % 2 == 0 ? 48000.0 : 44100.0);
    for (int k = 0; k < count; ++k)
    {
        const float f = frequencies[(size_t) k % frequencies.size()];
        const float ga = 0.1f + 0.05f * (float) k;
        const float gb = 0.7f - 0.03f * (float) k;
        // A phase must stay below 1: saw_pair_lane refuses a pair at 1.0.
        const float phase = std::min (random.nextFloat(), 0.9999999f);
        alone[(size_t) k].set (f, ga, gb, phase);
        lanes[(size_t) k].set (f, ga, gb, phase);
    }

    // Rounds up so that an incomplete voice still gets buffers: 40 pairs make 14 voices and 28
    // buffers.
    const int voices = (count + pairs_per_voice - 1) / pairs_per_voice;
    constexpr int most = 80;
    std::vector<std::vector<float>> alone_out ((size_t) (2 * voices)), lanes_out ((size_t) (2 * voices));
    for (size_t c = 0; c < alone_out.size(); ++c)
    {
        alone_out[c].resize (most);
        // Kernels add to what is there, so both sides start from the same random contents. Float
        // sums depend on their order, so pairs sharing a buffer must also be added in the same
        // order to give equal bits.
        for (auto& x : alone_out[c])
            x = random.nextFloat() - 0.5f;
        lanes_out[c] = alone_out[c];
    }

    int call = 0;
    for (const int n : lengths)
    {
        ASSERT_LE (n, most);
        std::vector<wave_lanes::SawPair> described ((size_t) count);
        for (int k = 0; k < count; ++k)
        {
            // Pair 7 belongs to voice 2 and adds into buffers 4 and 5, as do pairs 6 and 8.
            const auto v = (size_t) (2 * (k / pairs_per_voice));
            auto& p = alone[(size_t) k];
            WaveOsc::process_pair (p.a, alone_out[v].data(), p.b, alone_out[v + 1].data(), n);
            auto& q = lanes[(size_t) k];
            // This only describes the pair; the samples are added when the kernel runs over the
            // whole list.
            ASSERT_TRUE (WaveOsc::saw_pair_lane (q.a, lanes_out[v].data(), q.b, lanes_out[v + 1].data(), n,
                                                 described[(size_t) k]));
        }
        kernels.run (described.data(), count, n);
        // A lane points at the phase of side a alone, so the kernel advances just that one.
        // Without this copy the two phases would differ and saw_pair_lane would refuse the pair at
        // the next call.
        for (auto& q : lanes)
            q.b.phase = q.a.phase;

        for (int k = 0; k < count; ++k)
        {
            const auto& p = alone[(size_t) k];
            const auto& q = lanes[(size_t) k];
            ASSERT_EQ (std::memcmp (&p.a.phase, &q.a.phase, sizeof (float)), 0) << "pair " << k << ", call " << call;
            ASSERT_EQ (q.a.phase, q.b.phase);
        }
        // Compares all 80 samples, not just the n played, so a kernel that writes past the end of
        // a short call is caught.
        for (size_t c = 0; c < alone_out.size(); ++c)
            ASSERT_EQ (std::memcmp (alone_out[c].data(), lanes_out[c].data(), most * sizeof (float)), 0)
                << "buffer " << c << ", call " << call;

        // Band changes between calls, as a pitch glide gives them.
        for (int k = call % 3; k < count; k += 3)
        {
            // Runs from 30 Hz to about 14.3 kHz; pair 7 after call 1 gets 30 × 2^5.4 ≈ 1267 Hz.
            // Pair k keeps its starting frequency for k % 3 + 1 calls, so the zero, negative and
            // infinite ones are heard in the first three calls at most.
            const float f = 30.0f * std::exp2 ((float) ((k * 7 + call * 5) % 90) / 10.0f);
            alone[(size_t) k].a.frequency = alone[(size_t) k].b.frequency = f;
            lanes[(size_t) k].a.frequency = lanes[(size_t) k].b.frequency = f;
        }
        ++call;
    }
}

TEST (WaveOscLanes, EveryLaneGivesExactlyWhatItsPairGivesAlone)
{
    const std::vector<int> lengths { 32, 32, 7, 1, 32, 31, 80, 32, 3, 32, 32, 64, 32 };
    // Held for the whole test, the two rates' sets are built once, not once per case.
    auto held_48 = BandlimitedWaveLookupTables::acquire (48000.0);
    auto held_44 = BandlimitedWaveLookupTables::acquire (44100.0);
    int builds = 0;
    for (const auto* kernels : { wave_lanes::baseline(), wave_lanes::avx() })
    {
        if (kernels == nullptr)
            continue; // a build this processor does not run
        ++builds;
        SCOPED_TRACE (kernels->name);
        // The counts lie on both sides of 4, 8 and 16, so a kernel working in groups of such a
        // size also meets incomplete groups.
        for (const int count : { 1, 2, 3, 4, 5, 7, 8, 9, 13, 16, 17, 40 })
        {
            SCOPED_TRACE (count);
            expect_lanes_as_pairs (*kernels, count, lengths);
        }
    }
    // Guards against a pass in which each kernel was skipped.
    EXPECT_GE (builds, 1);
    EXPECT_EQ (wave_lanes::best(), wave_lanes::avx() != nullptr ? wave_lanes::avx() : wave_lanes::baseline());
    BandlimitedWaveLookupTables::release (held_48);
    BandlimitedWaveLookupTables::release (held_44);
}

TEST (WaveOscLanes, OnlySawPairsSharingTablesFrequencyAndPhaseAreDescribed)
{
    LanePair p;
    p.a.set_sample_rate (48000.0);
    p.b.set_sample_rate (48000.0);
    float a[32] {}, b[32] {};
    wave_lanes::SawPair lane {};
    // Reads p afresh at each call, so every case below sets up a valid pair, spoils one condition
    // and asks again.
    const auto described = [&] { return WaveOsc::saw_pair_lane (p.a, a, p.b, b, 32, lane); };

    p.set (440.0f, 0.5f, 0.25f, 0.3f);
    ASSERT_TRUE (described());
    EXPECT_EQ (lane.phase, &p.a.phase);
    // The lane's level is the gain times 0.5, the same fixed level the saw has when it plays
    // alone.
    EXPECT_EQ (lane.level_a, 0.25f);
    EXPECT_EQ (lane.level_b, 0.125f);
    EXPECT_EQ (lane.inc, (float) (440.0 / 48000.0));
    const auto* set = p.a.get_tables();
    ASSERT_NE (set, nullptr);
    const int band = p.a.band_for (440.0f);
    EXPECT_EQ (lane.table, set->saw_up_points_of (band));
    // The lanes' points are the table's: at every point and between.
    for (int band_index = 0; band_index < set->num_bands(); ++band_index)
    {
        const float* points = set->saw_up_points_of (band_index);
        const auto& table = *set->saw_up_tables[band_index];
        // At x = 1 the index is table_points - 2 and the interpolation also reads the point after
        // it. The repeated last point keeps that read inside the array and makes the difference 0.
        EXPECT_EQ (points[wave_lanes::table_points - 1], points[wave_lanes::table_points - 2]);
        // Four steps per interval test the fractions 0, ¼, ½ and ¾. Equality is exact, so the
        // interpolation formula has to round as the table's own does.
        for (int i = 0; i <= 4 * (wave_lanes::table_points - 2); ++i)
        {
            const float x = (float) i / (float) (4 * (wave_lanes::table_points - 2));
            const float index = x * (float) (wave_lanes::table_points - 2);
            const auto whole = (unsigned) index;
            const float f = index - (float) whole;
            const float lanes_read = points[whole] + f * (points[whole + 1] - points[whole]);
            ASSERT_EQ (lanes_read, table.processSampleUnchecked (x)) << band_index << " " << i;
        }
    }

    p.b.phase = 0.31f;
    EXPECT_FALSE (described()) << "phases differ";
    p.set (440.0f, 0.5f, 0.25f, 0.3f);
    p.b.frequency = 441.0f;
    EXPECT_FALSE (described()) << "frequencies differ";
    p.set (440.0f, 0.5f, 0.25f, 0.3f);
    p.b.type = WaveOsc::pulse;
    EXPECT_FALSE (described()) << "not two saws";
    p.set (std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.25f, 0.3f);
    EXPECT_FALSE (described()) << "a frequency that is not a number equals nothing";
    p.set (440.0f, 0.5f, 0.25f, 1.0f);
    EXPECT_FALSE (described()) << "a phase beyond the cycle";
    p.set (440.0f, 0.5f, 0.25f, 0.3f);
    EXPECT_FALSE (WaveOsc::saw_pair_lane (p.a, a, p.b, b, 0, lane)) << "no samples";
    WaveOsc other_rate;
    other_rate.set_sample_rate (44100.0);
    other_rate.type = WaveOsc::saw;
    other_rate.frequency = 440.0f;
    other_rate.phase = 0.3f;
    EXPECT_FALSE (WaveOsc::saw_pair_lane (p.a, a, other_rate, b, 32, lane)) << "tables of another rate";
}

TEST (OctavedSineGen, CrossesAnOctaveWithoutAJump)
{
    // Glide from 2.9 to 3.1 over 2000 samples: the crossfade hands the audible sine over at 3.0.
    OctaveGen g (2.9f, 2000);
    g.gen.position.set_target (3.1f);

    float previous = g.gen.get_next();
    float largest_step = 0.0f;
    bool crossed = false;
    // 200 samples more than the glide, so its end and the steady tone after it are checked for
    // jumps too.
    for (int i = 0; i < 2200; ++i)
    {
        const float s = g.gen.get_next();
        largest_step = std::max (largest_step, std::abs (s - previous));
        previous = s;
        crossed = crossed || g.gen.octave == 3;
    }
    EXPECT_TRUE (crossed);
    EXPECT_TRUE (g.gen.odd);
    // The fastest sine here is the upper one of octave 3, 1600 Hz: its largest step is
    // 2π × 1600 / 48000; a hand-over to a sine of another phase would jump far more.
    EXPECT_LT (largest_step, (float) (two_pi * 1600.0 / 48000.0) * 1.05f);

    // At 2.999 almost only the upper sine of octave 2 sounds; at 3.0 the lower one of octave 3,
    // at the same frequency and phase.
    OctaveGen below (2.999f, 0);
    OctaveGen above (3.0f, 0);
    // Both are 800 Hz: twice the 400 Hz of octave 2, and the lower sine of octave 3.
    EXPECT_DOUBLE_EQ (below.gen.double_inc, above.gen.inc);
    for (int i = 0; i < 500; ++i)
        EXPECT_NEAR (below.gen.get_next(), above.gen.get_next(), 0.01f) << i;
}

TEST (OctavedSineGen, PlaysASteadySineForMinutesWithoutLosingItsShape)
{
    OctaveGen g (4.0f, 0); // 1600 Hz
    g.gen.phase1 = 0.0;
    g.gen.phase2 = 0.0;

    const int hop = 48000 * 60; // one minute of samples at a time
    for (int minute = 0; minute < 10; ++minute)
        for (int i = 0; i < hop; ++i)
            g.gen.get_next();

    // 1600 / 48000 is 1/30 cycle per sample, so 28.8 million samples make 960000 whole cycles and
    // the expected phase is back at the start, apart from rounding.
    double phase = std::fmod (1600.0 / 48000.0 * 10.0 * hop, 1.0);
    for (int i = 0; i < 100; ++i)
    {
        // Advances before comparing, unlike the oscillator's reference above: the first get_next
        // from phase 0 already returns the sine one increment on.
        phase += 1600.0 / 48000.0;
        ASSERT_NEAR (g.gen.get_next(), std::sin (two_pi * phase), 3e-3) << i;
    }
}

} // namespace
} // namespace tlvn
