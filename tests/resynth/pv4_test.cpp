#include "playback_fixtures.h"
#include "resynth/pv4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <set>

namespace tlvn
{
namespace pv4_test
{

constexpr float pi = juce::MathConstants<float>::pi;

/** Four layers of `length` samples: layer 0 the given audio, the others silent. */
juce::Array<FloatArray::Floats> one_layer (const FloatArray::Floats& audio)
{
    FloatArray::Floats silence;
    silence.insertMultiple (0, 0.0f, audio.size());
    return { audio, silence, silence, silence };
}

TEST (Pv4LayerSrc, FramesStartAtEveryHopWithoutCentring)
{
    const std::pair<int, int> counts[] = { { 0, 0 }, { 1, 1 }, { 256, 1 }, { 257, 2 }, { 1000, 4 } };
    for (const auto& [length, frames] : counts)
    {
        FloatArray::Floats audio;
        audio.insertMultiple (0, 0.5f, length);
        const Pv4LayerSrc src (audio);
        EXPECT_EQ (src.magnitudes.frames, frames) << length;
        EXPECT_EQ (src.magnitudes.bins, 513);
    }

    // An impulse at sample 900 lies at 900 − 256·f in frame f; its spectrum is flat at the
    // window's value there.
    FloatArray::Floats impulse;
    impulse.insertMultiple (0, 0.0f, 1000);
    impulse.set (900, 1.0f);
    const Pv4LayerSrc src (impulse);
    ASSERT_EQ (src.magnitudes.frames, 4);

    for (int f = 0; f < 4; ++f)
    {
        const float window = std::sin (pi * (float)(900 - 256 * f) / 1024.0f);
        for (const int k : { 0, 100, 512 })
            EXPECT_NEAR (src.magnitudes.at (f, k), window, 1e-5f) << "frame " << f << " bin " << k;
    }
}

TEST (Pv4LayerSrc, PhasesAreUnitPhasorsAndThePartialsBinsTurnWithItsStrongest)
{
    // A sine of period 37 lies near bin 27.7 in every frame: its strongest bin advances from
    // frame to frame (the last frame back to the first), and the bins beside it, which belong
    // to the same partial, take that advance too.
    const Pv4LayerSrc src (test::sine (3000, 37.0));
    const int frames = src.magnitudes.frames;
    ASSERT_EQ (frames, 12);

    for (int f = 0; f < frames; ++f)
    {
        const int following = (f + 1) % frames;
        for (int k = 0; k < 513; k += 16)
        {
            EXPECT_NEAR (std::abs (src.start_phases.at (f, k)), 1.0f, 1e-5f);
            EXPECT_NEAR (std::abs (src.phase_increments.at (f, k)), 1.0f, 1e-5f);
        }

        int peak = 1;
        for (int k = 1; k < 512; ++k)
            if (src.magnitudes.at (f, k) + src.magnitudes.at (following, k)
                > src.magnitudes.at (f, peak) + src.magnitudes.at (following, peak))
                peak = k;
        EXPECT_NEAR (peak, 28, 1) << f;
        const auto advanced = src.start_phases.at (f, peak) * src.phase_increments.at (f, peak);
        EXPECT_LT (std::abs (advanced - src.start_phases.at (following, peak)), 1e-4f) << f;
        for (const int k : { peak - 1, peak + 1 })
            EXPECT_EQ (src.phase_increments.at (f, k), src.phase_increments.at (f, peak)) << f << ", " << k;
    }
}

TEST (Pv4LayerSrc, WithTheSoundsCycleAFrameKeepsOnlyPartialsOnItsHarmonics)
{
    // A cycle of 128 samples puts the harmonics 8 bins apart. A partial at bin 16.6 (0.6 off the
    // second harmonic) turns at that harmonic's rate in every frame, so a held frame repeats at
    // the cycle; one at bin 36, 4 bins from either neighbour, would set a pitch of its own held
    // there and is left out. Without a cycle both keep their own.
    FloatArray::Floats audio = test::sine (8192, 1024.0 / 16.6);
    const auto off = test::sine (8192, 1024.0 / 36.0);
    for (int i = 0; i < audio.size(); ++i)
        audio.getReference (i) += off[i];

    const Pv4LayerSrc own (audio);
    const Pv4LayerSrc held (audio, 128.0);
    const float second = std::arg (std::polar (1.0f, 2.0f * pi * 16.0f * 256.0f / 1024.0f));
    for (int f = 0; f + 1 < held.magnitudes.frames; ++f)
    {
        EXPECT_GT (own.magnitudes.at (f, 36), 100.0f) << f;
        for (int k = 34; k <= 38; ++k)
            EXPECT_EQ (held.magnitudes.at (f, k), 0.0f) << f << ", " << k;
        for (const int k : { 16, 17 })
        {
            EXPECT_GT (held.magnitudes.at (f, k), 100.0f) << f << ", " << k;
            EXPECT_NEAR (std::arg (held.phase_increments.at (f, k)), second, 1e-4f) << f << ", " << k;
            EXPECT_GT (std::abs (std::arg (own.phase_increments.at (f, k)) - second), 0.5f) << f << ", " << k;
        }
    }
}

TEST (Pv4LayerSrc, APeakMovesOntoTheHarmonicItsBinsCanCarry)
{
    constexpr float quarter = pi / 2.0f; // a bin's own turn per hop, per bin
    struct Case
    {
        int peak;
        float measured_bins; // the partial's frequency the measured turn gives
        double fundamental_bins;
        float expected_bins; // < 0: left out
    } cases[] = {
        { 16, 16.6f, 8.0, 16.0f },  // beside the second harmonic
        { 17, 16.3f, 8.0, 16.0f },  // the partial's own frequency decides
        { 31, 32.9f, 8.0, 32.0f },  // a turn far off the bin: still the harmonic nearest the partial
        { 30, 29.0f, 8.0, -1.0f },  // the nearest harmonic lies beyond what the bins can carry
        { 36, 36.0f, 8.0, -1.0f },  // half way between harmonics
        { 1, 1.0f, 8.0, -1.0f },    // below the fundamental
        { 20, 20.4f, 0.0, 20.4f },  // no cycle: the measured turn
    };
    for (const auto& c : cases)
    {
        const auto measured = std::polar (1.0f, c.measured_bins * quarter);
        const auto moved = Pv4LayerSrc::on_harmonic (measured, c.peak, c.fundamental_bins);
        if (c.expected_bins < 0.0f)
        {
            EXPECT_FALSE (moved.has_value()) << c.peak;
            continue;
        }
        ASSERT_TRUE (moved.has_value()) << c.peak;
        EXPECT_LT (std::abs (*moved - std::polar (1.0f, c.expected_bins * quarter)), 1e-4f) << c.peak;
    }
}

TEST (Pv4Layer, ASteadyPartialsLobeIsTheAnalysisOfASinusoid)
{
    // The bins a sinusoid leaves in an analysis frame, against those the held frame's steady
    // partial is rebuilt from: the same values up to one factor, on a bin, between two and half
    // way between them (where the two bins either side take it all).
    for (const double frequency : { 40.0, 40.2, 40.5, 40.8, 97.35 })
    {
        const auto src = std::make_shared<Pv4LayerSrc> (test::sine (4096, Pv4LayerSrc::fft_size / frequency));
        const int peak = (int)std::floor (frequency + 0.5);
        const auto at = [&] (int k) { return src->magnitudes.at (1, k) * src->start_phases.at (1, k); };
        const std::complex<float> factor = at (peak) / Pv4Layer::steady_lobe ((float)(peak - frequency));
        for (int k = peak - 6; k <= peak + 6; ++k)
            EXPECT_LT (std::abs (at (k) - factor * Pv4Layer::steady_lobe ((float)(k - frequency))), 2e-3f * std::abs (at (peak)))
                << frequency << " bins, bin " << k;
    }
}

TEST (Pv4Src, BinOrderRanksBinsBySummedMaxima)
{
    // Bin 40 sounds in one layer, bin 100 as loud in two: summed, bin 100 is the strongest.
    const auto at_40 = test::sine (4096, 1024.0 / 40.0);
    const auto at_100 = test::sine (4096, 1024.0 / 100.0);
    FloatArray::Floats silence;
    silence.insertMultiple (0, 0.0f, 4096);

    const Pv4Src src ({ at_40, at_100, at_100, silence });
    ASSERT_EQ (src.bin_order.size(), 513);

    std::set<int> seen (src.bin_order.begin(), src.bin_order.end());
    EXPECT_EQ (seen.size(), 513u);
    EXPECT_EQ (src.bin_order.getLast(), 100);
    EXPECT_GT (src.bin_order.indexOf (40), src.bin_order.indexOf (300));
    EXPECT_GT (src.bin_order.indexOf (40), src.bin_order.indexOf (0));

    // Per bin, the largest magnitude over the frames.
    const auto max_mags = src.layers[0]->magnitudes.compute_max_mags();
    float expected = 0.0f;
    for (int f = 0; f < src.layers[0]->magnitudes.frames; ++f)
        expected = std::max (expected, src.layers[0]->magnitudes.at (f, 40));
    EXPECT_EQ (max_mags[40], expected);
    EXPECT_TRUE (Pv4LayerSrc (FloatArray::Floats()).magnitudes.compute_max_mags().size() == 513);
}

TEST (Pv4Layer, StartSeatsOnTheFrameAndNextAdvancesIt)
{
    auto src = std::make_shared<Pv4LayerSrc> (test::sine (3000, 37.0));
    const int last = src->magnitudes.frames - 1;

    Pv4Layer layer;
    layer.start (src, 1.0f, 513);
    EXPECT_EQ (layer.bins_in_use, 513);
    for (const int k : { 0, 81, 300, 511 })
    {
        EXPECT_EQ (layer.running_phases[k], src->start_phases.at (last, k));
        EXPECT_EQ (layer.output_bins[k], src->start_phases.at (last, k) * src->magnitudes.at (last, k));
    }
    EXPECT_EQ (layer.running_phases[512], std::complex<float> {});
    EXPECT_EQ (layer.output_bins[512], std::complex<float> {});

    // At the end the increments lead back to the first frame: the partial's strongest bin
    // lands on its phase there (the bins beside it turn with it).
    layer.next (1.0f);
    EXPECT_LT (std::abs (layer.running_phases[28] - src->start_phases.at (0, 28)), 1e-4f);
    EXPECT_EQ (layer.output_bins[512], std::complex<float> {}); // the top bin stays silent

    // A position that moves plays the new frame's bins as recorded.
    layer.next (0.0f);
    for (const int k : { 0, 28, 81, 300, 511 })
        EXPECT_LT (std::abs (layer.output_bins[k] - layer.running_phases[k] * src->magnitudes.at (0, k)), 1e-6f);
    EXPECT_EQ (layer.output_bins[512], std::complex<float> {});

    // Positions outside 0 … 1 use the first or last frame.
    layer.start (src, -0.5f, 513);
    EXPECT_EQ (layer.running_phases[81], src->start_phases.at (0, 81));
    layer.start (src, 7.0f, 513);
    EXPECT_EQ (layer.running_phases[81], src->start_phases.at (last, 81));

    // One bin is the top bin; more bins than were made cannot be used.
    layer.start (src, 0.5f, 1);
    EXPECT_EQ (layer.output_bins[0], std::complex<float> {});
    layer.start (src, 0.5f, 10000);
    EXPECT_EQ (layer.bins_in_use, 513);
    EXPECT_EQ (layer.running_phases.size(), 513);
}

TEST (Pv4Layer, ASourceWithoutFramesIsSilent)
{
    auto loud = std::make_shared<Pv4LayerSrc> (test::sine (3000, 37.0));
    auto empty = std::make_shared<Pv4LayerSrc> (FloatArray::Floats());
    ASSERT_EQ (empty->magnitudes.frames, 0);

    for (const auto& src : { empty, std::shared_ptr<Pv4LayerSrc>() })
    {
        Pv4Layer layer;
        layer.start (loud, 0.3f, 513);
        layer.start (src, 0.3f, 513);
        layer.next (0.3f);
        for (int k = 0; k < 513; ++k)
            ASSERT_EQ (layer.output_bins[k], std::complex<float> {});
    }
}

TEST (Pv4Stft, BinBudgetFallsSteeplyWithTheShape)
{
    const std::pair<float, int> cases[] = {
        { 0.0f, 512 }, { 0.25f, 24 }, { 0.4999f, 3 }, { 0.5f, 4 }, { 0.9f, 3 }, { -1.0f, 512 }, { std::nanf (""), 3 },
    };
    for (const auto& [shape, budget] : cases)
        EXPECT_EQ (Pv4Stft::bin_budget (shape), budget) << shape;
}

TEST (Pv4Stft, FrameMixesTheLayersAndKeepsTheStrongestBins)
{
    struct Case
    {
        int size_index;
        float shape;
        bool weakest_low; // bin order ascending (bin 0 weakest) or descending
        int first_kept, last_kept;
    };
    // Bins past 0.4 of the frame's rate (409 of 1024, 102 of 256) never sound.
    const Case cases[] = {
        { 0, 0.0f, true, 0, 409 },    // nothing zeroed by the budget
        { 0, 0.25f, false, 0, 24 },   // 488 of the weakest zeroed: K + 1 = 25 kept
        { 0, 0.25f, true, -1, -1 },   // the 25 kept all lie past the carried part
        { 2, 0.25f, true, -1, -1 },   // all 129 bins are among the weakest
        { 2, 0.25f, false, 0, 24 },   // order entries above 128 zero nothing
        { 2, 0.0f, false, 0, 102 },
    };

    for (const auto& c : cases)
    {
        auto src = std::make_shared<Pv4Src>();
        for (int k = 0; k < 513; ++k)
            src->bin_order.add (c.weakest_low ? k : 512 - k);

        Pv4Stft stft;
        stft.AT_configure (src, c.shape, c.size_index);
        const int frame_length = 1024 >> c.size_index;
        ASSERT_EQ (stft.frame_length, frame_length);
        ASSERT_EQ (stft.bins_in_use, frame_length / 2 + 1);

        for (int j = 0; j < 4; ++j)
        {
            auto& layer = stft.layers[(size_t)j];
            layer.bins_in_use = 513;
            for (int k = 0; k < 513; ++k)
                layer.output_bins.set (k, { (float)(j + 1), 0.0f });
        }
        stft.gains = { 1.0f, 0.5f, 0.25f, 0.0f };

        // An unwindowed frame, so its spectrum shows the mixed bins directly.
        const std::vector<float> ones ((size_t)frame_length, 1.0f);
        stft.current_window = ones.data();
        stft._update_frame();

        const auto bins = test::spectrum_of (stft.buffer.get(), frame_length);
        const float mixed = (1.0f + 1.0f + 0.75f) / (float)(1 << c.size_index);
        for (int k = 0; k <= frame_length / 2; ++k)
        {
            const bool kept = k >= c.first_kept && k <= c.last_kept;
            EXPECT_NEAR (std::abs (bins[(size_t)k]), kept ? mixed : 0.0f, 1e-4f)
                << "size " << c.size_index << " shape " << c.shape << " bin " << k;
        }
    }
}

TEST (Pv4Player, HighRatesUseSmallerFramesInsteadOfFasterReading)
{
    const std::tuple<double, int, double> cases[] = {
        { 5.0, 3, 0.625 }, { 1.2, 0, 1.2 }, { 100.0, 6, 1.5625 }, { 0.3, 0, 0.3 }, { 1.2000001, 1, 0.60000005 },
    };
    for (const auto& [rate, index, rest] : cases)
    {
        double r = rate;
        EXPECT_EQ (Pv4Player::choose_size_index (r), index) << rate;
        EXPECT_DOUBLE_EQ (r, rest) << rate;
    }
}

/** Rising zero crossings per sample over a stretch of output. */
double crossings_per_sample (const std::vector<float>& x, size_t from)
{
    int crossings = 0;
    for (size_t i = from + 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            ++crossings;
    return crossings / (double)(x.size() - from);
}

double rms (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += (double)x[i] * x[i];
    return std::sqrt (sum / (double)(x.size() - from));
}

TEST (Pv4Player, PlaysALayerAtTheNotesPitchForEveryFrameSize)
{
    // A sine of period 100 at 48 kHz is a 480 Hz layer.
    auto src = std::make_shared<Pv4Src> (one_layer (test::sine (48000, 100.0)));

    for (const float ratio : { 1.0f, 2.0f, 5.0f, 0.5f })
    {
        Pv4Player player;
        player.prepare (48000.0);
        const float frequency = 480.0f * ratio;
        player.AT_start_note (src, 48000.0, 480.0, frequency, 0.0f, 0.3f, { 1.0f, 1.0f, 1.0f, 1.0f });
        EXPECT_EQ (player.frame_length, 1024 >> player.stft->size_index);

        std::vector<float> out;
        for (int i = 0; i < 12000; ++i)
        {
            if (i % 32 == 0)
                player.AT_set_frequency (frequency);
            out.push_back (player.AT_next_sample (0.3f, 0.0f));
        }

        EXPECT_NEAR (crossings_per_sample (out, 2048), ratio / 100.0, 0.02 * ratio / 100.0) << ratio;
        EXPECT_NEAR (rms (out, 2048), std::sqrt (0.5), 0.1) << ratio;
    }
}

/** The magnitude of x[from …] at `hz` (Hann window, one bin of the Fourier sum). */
double level_at (const std::vector<float>& x, size_t from, double hz, double rate)
{
    std::complex<double> sum;
    const size_t n = x.size() - from;
    for (size_t i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (double)i / (double)n);
        sum += w * (double)x[from + i] * std::polar (1.0, -juce::MathConstants<double>::twoPi * hz * (double)i / rate);
    }
    return std::abs (sum) / (double)n;
}

TEST (Pv4Player, APartialNearTheTopOfTheFrameLeavesNoMirrorBetweenTheHarmonics)
{
    // A 1 kHz partial and one at 0.475 of the rate, read at 0.918 of it: read between samples
    // along straight lines, the top one came back about its Nyquist frequency at 0.525 of the
    // ring's rate, nearly as loud as itself, where the layer has nothing.
    constexpr double rate = 48000.0, read = 0.918;
    FloatArray::Floats audio = test::sine (24000, 48.0);
    const auto top = test::sine (24000, 1.0 / 0.475);
    for (int i = 0; i < audio.size(); ++i)
        audio.getReference (i) += top[i];
    auto src = std::make_shared<Pv4Src> (one_layer (audio));

    Pv4Player player;
    player.prepare (rate);
    player.AT_start_note (src, rate, 1000.0, (float)(1000.0 * read), 0.0f, 0.5f, { 1.0f, 1.0f, 1.0f, 1.0f });
    ASSERT_EQ (player.stft->size_index, 0);
    std::vector<float> out;
    for (int i = 0; i < 16384; ++i)
        out.push_back (player.AT_next_sample (0.5f, 0.0f));

    const double partial = level_at (out, 4096, 1000.0 * read, rate);
    const double mirror = level_at (out, 4096, 0.525 * read * rate, rate);
    EXPECT_GT (partial, 0.1);
    EXPECT_LT (mirror, 0.01 * partial);
}

TEST (Pv4Player, AHeldOnsetPlaysItsPartialSteadilyAtItsPitch)
{
    // A 480 Hz partial (off the bins' centres) that swells over its first frame, held there: the
    // bins of the swelling partial measure phase advances tens of Hz apart, and a frame played
    // from each bin's own advance beats instead of holding the partial's pitch and level.
    FloatArray::Floats onset = test::sine (48000, 100.0);
    for (int i = 0; i < 1024; ++i)
        onset.set (i, onset[i] * (float)i / 1024.0f);
    auto src = std::make_shared<Pv4Src> (one_layer (onset));

    Pv4Player player;
    player.prepare (48000.0);
    player.AT_start_note (src, 48000.0, 480.0, 480.0f, 0.0f, 0.0f, { 1.0f, 1.0f, 1.0f, 1.0f });
    std::vector<float> out;
    for (int i = 0; i < 48000; ++i)
        out.push_back (player.AT_next_sample (0.0f, 0.0f));

    EXPECT_NEAR (crossings_per_sample (out, 4096), 0.01, 0.0001);
    double lowest = 1e9, highest = 0.0;
    for (size_t from = 4096; from + 2048 <= out.size(); from += 2048)
    {
        const std::vector<float> block (out.begin() + (long)from, out.begin() + (long)from + 2048);
        lowest = std::min (lowest, rms (block, 0));
        highest = std::max (highest, rms (block, 0));
    }
    EXPECT_LT (juce::Decibels::gainToDecibels (highest / lowest), 1.0) << "the held partial beats";
}

TEST (Pv4Player, TheReadNeverOutrunsTheFrames)
{
    // At the smallest frames the hop is 4 samples; rates above 256 stay above 4 after the six
    // halvings and ask for more than one frame a sample can feed.
    auto src = std::make_shared<Pv4Src> (one_layer (test::sine (48000, 100.0)));
    for (const double c : { 300.0, 600.0, 1000.0 })
    {
        Pv4Player player;
        player.prepare (48000.0);
        const auto frequency = float (480.0 * c);
        player.AT_start_note (src, 48000.0, 480.0, frequency, 0.0f, 0.3f, { 1.0f, 1.0f, 1.0f, 1.0f });
        ASSERT_EQ (player.hop, 4);
        EXPECT_LE (player.rate, 4.0) << c;

        for (int i = 0; i < 4000; ++i)
        {
            if (i % 32 == 0)
                player.AT_set_frequency (frequency);
            player.AT_next_sample (0.3f, 0.0f);
            ASSERT_LE ((juce::int64) player.read_pos, player.next_frame_pos) << c << " at " << i;
        }
    }
}

TEST (Pv4Player, TheRingPlaysTheOverlapAddOfItsFrames)
{
    // Every frame is laid into a plain, unbounded reference at frame counter × hop as it is made;
    // each output sample must be that sum read at the read position, whatever the frame size and
    // however far the ring has wrapped.
    auto src = std::make_shared<Pv4Src> (one_layer (test::sine (48000, 100.0)));
    for (const double c : { 0.7, 1.0, 3.0, 300.0 })
    {
        Pv4Player player;
        player.prepare (48000.0);
        const auto frequency = float (480.0 * c);
        player.AT_start_note (src, 48000.0, 480.0, frequency, 0.0f, 0.2f, { 1.0f, 0.5f, 0.5f, 0.5f });

        std::vector<float> reference;
        for (int i = 0; i < 20000; ++i)
        {
            if (i % 32 == 0)
                player.AT_set_frequency (frequency);
            const auto frames_before = player.frame_counter;
            const float out = player.AT_next_sample (0.2f + 1.0e-5f * (float)i, 0.1f);

            if (player.frame_counter != frames_before)
            {
                ASSERT_EQ (player.frame_counter, frames_before + 1) << "one frame per sample at most";
                const auto start = (size_t)(frames_before * player.hop);
                reference.resize (std::max (reference.size(), start + (size_t)player.frame_length + 2), 0.0f);
                for (int k = 0; k < player.frame_length; ++k)
                    reference[start + (size_t)k] += player.stft->buffer[(size_t)k];
            }

            // The read's weights between the two rows of its phase, over the samples around it.
            const auto t = (juce::int64)player.read_pos;
            const double between = (player.read_pos - (double)t) * Pv4Player::read_phases;
            const int phase = std::min ((int)between, Pv4Player::read_phases - 1);
            const auto* weights = Pv4Player::read_weights() + (size_t)phase * Pv4Player::read_taps;
            double expected = 0.0;
            for (int k = 0; k < Pv4Player::read_taps; ++k)
            {
                const auto at = t - (Pv4Player::read_taps / 2 - 1) + k;
                const double w = weights[k] + (weights[k + Pv4Player::read_taps] - weights[k]) * (between - phase);
                expected += w * (at >= 0 && at < (juce::int64)reference.size() ? reference[(size_t)at] : 0.0f);
            }
            ASSERT_NEAR (out, expected, 1.0e-5 * (1.0 + std::abs (expected))) << c << " at " << i;
        }
        EXPECT_GT (player.read_pos, 2.0 * Pv4Player::ring_length) << "the ring wrapped";
    }
}

TEST (Pv4Player, WithoutASourceItIsSilent)
{
    Pv4Player player;
    player.prepare (48000.0);
    player.AT_start_note (nullptr, 48000.0, 480.0, 480.0f, 0.0f, 0.0f, { 1.0f, 1.0f, 1.0f, 1.0f });
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ (player.AT_next_sample (0.0f, 0.0f), 0.0f);

    // Played before it knows its output rate, it stands still instead of running wild.
    Pv4Player unprepared;
    auto src = std::make_shared<Pv4Src> (one_layer (test::sine (4800, 100.0)));
    unprepared.AT_start_note (src, 48000.0, 480.0, 480.0f, 0.0f, 0.0f, { 1.0f, 1.0f, 1.0f, 1.0f });
    EXPECT_EQ (unprepared.rate, 0.0);
}

} // namespace
} // namespace tlvn

namespace tlvn
{
namespace pv4_test
{

/** The strongest sideband of a steady harmonic tone (fundamental f0) against its harmonic, in dB:
    per harmonic below `top_hz`, the loudest spectral peak between it and half a harmonic spacing
    either side, outside the window's main lobe, against the harmonic's own peak; the worst over
    the harmonics whose level lies within 40 dB of the strongest. Also where it lies (in Hz from
    its harmonic). */
std::pair<double, double> strongest_sideband_db (const std::vector<float>& x, size_t from, double rate, double f0,
                                                 double top_hz)
{
    constexpr int order = 16;
    constexpr int size = 1 << order;
    std::vector<float> work (2 * (size_t)size, 0.0f);
    const size_t n = std::min ((size_t)size, x.size() - from);
    for (size_t i = 0; i < n; ++i)
        work[i] = x[from + i] * (float)(0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (double)i / (double)n));
    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (work.data());
    const double bin_hz = rate / size;

    std::vector<std::pair<double, int>> harmonics; // (level, bin)
    double loudest = 0.0;
    for (int h = 1; h * f0 < top_hz; ++h)
    {
        const int centre = (int)std::lround (h * f0 / bin_hz);
        int best = centre;
        for (int b = centre - 3; b <= centre + 3; ++b)
            if (work[(size_t)b] > work[(size_t)best])
                best = b;
        harmonics.emplace_back (work[(size_t)best], best);
        loudest = std::max (loudest, (double)work[(size_t)best]);
    }

    double worst = -300.0, offset = 0.0;
    const int lobe = 4; // the Hann window's main lobe and a little more
    const int half = (int)(0.5 * f0 / bin_hz);
    for (const auto& [level, bin] : harmonics)
    {
        if (level < 0.01 * loudest)
            continue;
        for (int b = bin - half; b <= bin + half; ++b)
        {
            if (std::abs (b - bin) <= lobe || b < 2 || b >= size / 2 - 1)
                continue;
            if (! (work[(size_t)b] >= work[(size_t)b - 1] && work[(size_t)b] >= work[(size_t)b + 1]))
                continue;
            const double db = 20.0 * std::log10 (std::max ((double)work[(size_t)b], 1e-12) / level);
            if (db > worst)
            {
                worst = db;
                offset = (b - bin) * bin_hz;
            }
        }
    }
    return { worst, offset };
}

/** `length` samples of a tone of `harmonics` harmonics of `period` samples, harmonic h at 0.5 / h. */
FloatArray::Floats harmonic_tone (int length, double period, int harmonics)
{
    FloatArray::Floats audio;
    audio.insertMultiple (0, 0.0f, length);
    for (int h = 1; h <= harmonics; ++h)
    {
        const auto partial = test::sine (length, period / h, 0.5f / (float)h);
        for (int i = 0; i < length; ++i)
            audio.getReference (i) += partial[i];
    }
    return audio;
}

/** 80000 samples of a note held at a position, its rate set every 32 samples as a voice does. */
std::vector<float> held_note (const std::shared_ptr<Pv4Src>& src, double rate, double src_pitch, float frequency,
                              float position)
{
    Pv4Player player;
    player.prepare (rate);
    player.AT_start_note (src, rate, src_pitch, frequency, 0.0f, position, { 1.0f, 1.0f, 1.0f, 1.0f });
    std::vector<float> out;
    for (int i = 0; i < 80000; ++i)
    {
        if (i % 32 == 0)
            player.AT_set_frequency (frequency);
        out.push_back (player.AT_next_sample (position, 0.0f));
    }
    return out;
}

TEST (Pv4Player, TheReadBetweenSamplesPassesTheRingsBandAndStopsItsMirrors)
{
    // Every row of weights sums to 1, and a read on a whole sample takes that sample alone. The
    // rows together sample the read's kernel between the samples; its spectrum is flat (within
    // 0.15 dB) up to the 0.4 of the ring's rate the frames carry, 38 dB down at the 0.6 where
    // the nearest mirrors lie and 60 dB beyond 0.65. (A straight line is 13 dB down at 0.68.)
    const float* weights = Pv4Player::read_weights();
    constexpr int taps = Pv4Player::read_taps, phases = Pv4Player::read_phases;
    for (int j = 0; j <= phases; ++j)
        EXPECT_NEAR (std::accumulate (weights + (size_t)j * taps, weights + (size_t)(j + 1) * taps, 0.0), 1.0, 1e-5) << j;
    for (int k = 0; k < taps; ++k)
        EXPECT_EQ (weights[k], k == taps / 2 - 1 ? 1.0f : 0.0f) << k;

    for (const double f : { 0.05, 0.2, 0.4, 0.6, 0.68, 0.8, 0.95, 1.3 })
    {
        std::complex<double> response;
        for (int j = 0; j < phases; ++j)
            for (int k = 0; k < taps; ++k)
            {
                const double x = (double)(k - taps / 2 + 1) - (double)j / phases;
                response += (double)weights[(size_t)j * taps + (size_t)k] * std::polar (1.0, -juce::MathConstants<double>::twoPi * f * x);
            }
        const double db = 20.0 * std::log10 (std::abs (response) / phases);
        if (f <= 0.4)
            EXPECT_NEAR (db, 0.0, 0.15) << f;
        else
            EXPECT_LT (db, f < 0.65 ? -38.0 : -60.0) << f;
    }
}

TEST (Pv4Player, ASteadyHarmonicToneCarriesNoSidebandsBesideItsHarmonics)
{
    // A tone of 480 Hz (a period of 100 samples at 48 kHz), held at its own pitch and at notes
    // up to three octaves and a half above it, where the frames are smallest. Read between the
    // ring's samples along straight lines, a partial at a fraction f of the ring's rate came back
    // at 1 − f, folded about the output's Nyquist frequency beside the harmonics: 12.6 dB under
    // its harmonic at 8.8 times the tone. Of eight harmonics held as steady partials, what each
    // partial's reach leaves out of its bins ripples every frame 40 to 53 dB down (one partial
    // alone: 70 dB and more).
    constexpr double rate = 48000.0, f0 = 480.0;
    const std::pair<int, double> tones[] = { { 1, -70.0 }, { 8, -38.0 } }; // harmonics, most sideband dB
    for (const auto& [harmonics, most_db] : tones)
    {
        auto src = std::make_shared<Pv4Src> (one_layer (harmonic_tone (96000, 100.0, harmonics)), 100.0);

        for (const double ratio : { 1.0, 1.5, 2.2, 3.0, 4.4, 6.0, 8.8 })
        {
            const auto out = held_note (src, rate, f0, float (f0 * ratio), 0.5f);
            const auto [db, at] = strongest_sideband_db (out, 8192, rate, f0 * ratio, 0.4 * rate);
            EXPECT_LT (db, most_db) << harmonics << " harmonics at " << ratio << " times the tone: " << at
                                    << " Hz from its harmonic";
        }
    }
}

TEST (Pv4Player, AHeldStruckOnsetCarriesNoFrameRateSidebands)
{
    // A 220 Hz tone of eight harmonics whose level climbs within the first frame (a strike) and
    // then holds, played from the frame at its start as a note held at the default position,
    // beside the same tone without the climb. Laid into the ring again and again, the held
    // frame repeated with every copy the level its partials had inside it, and the side lobes
    // each partial leaves in its neighbours' bins turned with those neighbours: the frames
    // swelled once a hop, a line the frame rate (172 Hz at 44.1 kHz) off the harmonics only
    // 30 dB under them, with the climb or without.
    constexpr double rate = 44100.0, f0 = 220.0;
    const double period = rate / f0;
    struct Case
    {
        double climb_db; // over the first 1024 samples
        double ratio;    // note over the tone
        double most_db;  // the strongest line off the series against its harmonic
    };
    const Case cases[] = { { 0.0, 1.0, -45.0 }, { 10.0, 1.0, -45.0 }, { 20.0, 1.0, -45.0 }, { 20.0, 2.2, -45.0 },
                           { 20.0, 4.4, -45.0 } };
    for (const auto& c : cases)
    {
        auto audio = harmonic_tone (88200, period, 8);
        for (int i = 0; i < 1024; ++i)
            audio.getReference (i) *= (float)juce::Decibels::decibelsToGain (c.climb_db * ((double)i / 1024.0 - 1.0));
        auto src = std::make_shared<Pv4Src> (one_layer (audio), period);

        const auto out = held_note (src, rate, f0, float (f0 * c.ratio), 0.0f);
        const auto [db, at] = strongest_sideband_db (out, 8192, rate, f0 * c.ratio, 0.4 * rate);
        EXPECT_LT (db, c.most_db) << "a climb of " << c.climb_db << " dB at " << c.ratio << " times the tone: " << db
                                  << " dB, " << at << " Hz from its harmonic";
    }
}

} // namespace pv4_test
} // namespace tlvn
