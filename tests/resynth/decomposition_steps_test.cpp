#include "resynth/decomposition_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace tlvn
{
namespace decomposition_steps_test
{

using Steps = DecompositionSteps;

TEST (DecompositionSteps, FoldsPitchesIntoTheOctaveFrom182To364)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const std::pair<double, double> cases[] = {
        { 100.0, 200.0 },        // a median cycle of 441 samples at 44100 Hz
        { 689.0625, 344.53125 }, // one of 64 samples
        { 182.0, 182.0 },
        { 364.0, 364.0 },
        { 45.5, 182.0 },
        { 1456.5, 182.0625 }, // 364.125 after two halvings is still above
        { 0.0, 0.0 },
        { -5.0, -5.0 },
        { infinity, infinity },
    };

    for (const auto& [in, out] : cases)
        EXPECT_EQ (Steps::fold_into_octave (in), out) << in;
}

/** The search written plainly: every lag summed in full, then the shortest within the margin. */
FloatArray::Ints plain_marks (const FloatArray::Floats& x, int c, double& total)
{
    FloatArray::Ints marks { 0 };
    total = 0.0;
    const int n = x.size();
    if (n <= 2 * c)
        return marks;

    const auto at = [&] (int i) { return i < n ? double (x[i]) : 0.0; };
    int p = 0;
    int prev = 0;
    for (;;)
    {
        std::vector<double> costs;
        for (int lag = c; lag <= 2 * c; ++lag)
        {
            double cost = 0.0;
            for (int d = 0; d < lag; ++d)
                cost += std::abs (at (p + d) - at (p + lag + d));
            if (prev > 0)
                cost *= std::pow (double (std::max (lag, prev)) / std::min (lag, prev), 4.0);
            costs.push_back (cost);
        }
        const double lowest = *std::min_element (costs.begin(), costs.end());
        int best_lag = c;
        while (costs[size_t (best_lag - c)] > lowest * (1.0 + Steps::cycle_cost_margin))
            ++best_lag;

        p += best_lag;
        marks.add (p);
        total += costs[size_t (best_lag - c)];
        prev = best_lag;
        if (p + 2 * c >= n)
        {
            marks.add (p + best_lag);
            return marks;
        }
    }
}

TEST (DecompositionSteps, PitchMarksMatchAPlainSearchOfEveryLag)
{
    // A tone whose period drifts from 40 to 60 samples under noise: the penalty on changing
    // step and the near misses between lags both matter here.
    juce::Random random (11);
    FloatArray::Floats x;
    double phase = 0.0;
    for (int i = 0; i < 3000; ++i)
    {
        phase += 1.0 / (40.0 + 20.0 * i / 3000.0);
        x.add (float (std::sin (juce::MathConstants<double>::twoPi * phase) + 0.3 * (random.nextFloat() - 0.5)));
    }

    for (const int c : { 16, 24, 32, 1500 })
    {
        double cost = 0.0;
        double plain_cost = 0.0;
        const auto marks = Steps::marks_for_cycle (x, c, cost);
        EXPECT_EQ (marks, plain_marks (x, c, plain_cost)) << c;
        EXPECT_NEAR (cost, plain_cost, 1e-9 * plain_cost) << c;
    }
}

TEST (DecompositionSteps, PitchMarksFollowTheCycleOfTheSample)
{
    // A waveform repeating exactly every 300 samples.
    FloatArray::Floats x;
    for (int i = 0; i < 20000; ++i)
    {
        const double phase = (i % 300) / 300.0;
        x.add (float (std::sin (juce::MathConstants<double>::twoPi * phase) + 0.3 * std::sin (7.3 * phase)));
    }

    double cost = 0.0;
    const auto marks = Steps::marks_for_cycle (x, 256, cost);
    ASSERT_EQ (marks.size(), 67);
    for (int i = 0; i < marks.size(); ++i)
        EXPECT_EQ (marks[i], 300 * i) << i;
    EXPECT_EQ (cost, 0.0);

    // Every candidate that reaches a whole number of cycles fits exactly; the shortest wins, so
    // the steps are single cycles, not four at once.
    const auto best = Steps::find_pitch_marks (x);
    ASSERT_GT (best.size(), 10);
    for (int i = 1; i + 1 < best.size(); ++i)
        EXPECT_EQ (best[i] - best[i - 1], 300) << i;
}

TEST (DecompositionSteps, OnEqualCostsTheShorterLagAndTheShorterCandidateWin)
{
    FloatArray::Floats silence;
    silence.insertMultiple (0, 0.0f, 8192);

    double cost = -1.0;
    const auto marks = Steps::marks_for_cycle (silence, 1024, cost);
    EXPECT_EQ (marks, (FloatArray::Ints { 0, 1024, 2048, 3072, 4096, 5120, 6144, 7168 }));
    EXPECT_EQ (cost, 0.0);

    // Every candidate costs 0: the shortest is kept.
    EXPECT_EQ (Steps::find_pitch_marks (silence), Steps::marks_for_cycle (silence, 64, cost));

    // Too short for two cycles: only the start.
    FloatArray::Floats short_one;
    short_one.insertMultiple (0, 0.5f, 2048);
    EXPECT_EQ (Steps::marks_for_cycle (short_one, 1024, cost), FloatArray::Ints { 0 });
    EXPECT_EQ (cost, 0.0);
}

TEST (DecompositionSteps, PitchesAgreeWithinASemitoneOctavesAside)
{
    const std::tuple<double, double, bool> cases[] = {
        { 220.0, 220.0, true },  { 220.0, 440.0, true },  { 220.0, 233.0, true }, { 220.0, 234.0, false },
        { 363.0, 183.0, true },  { 196.0, 294.0, false }, { 0.0, 220.0, false }, { 220.0, std::nan (""), false },
    };
    for (const auto& [a, b, agree] : cases)
        EXPECT_EQ (Steps::agrees_within_a_semitone (a, b), agree) << a << " " << b;
}

TEST (DecompositionSteps, SilenceAndAVeryQuietLeadInAreTrimmedBeforeAnalysis)
{
    // A loud stretch (peak 1) of 2000 samples with what comes before and after it, and how much
    // of it stays (32 samples kept either side of the sound).
    struct Case
    {
        const char* what;
        int lead;
        float lead_level;
        int tail;
        float tail_level;
        int kept_before, kept_after;
    };
    const Case cases[] = {
        { "no silence", 0, 0.0f, 0, 0.0f, 0, 0 },
        { "5 ms of zeros", 220, 0.0f, 0, 0.0f, 32, 0 },
        { "50 ms of zeros either side", 2205, 0.0f, 2205, 0.0f, 32, 32 },
        { "a lead-in 60 dB down", 1000, 0.001f, 0, 0.0f, 32, 0 },
        { "a lead-in 40 dB down stays", 1000, 0.01f, 0, 0.0f, 1000, 0 },
        { "a tail 60 dB down stays", 0, 0.0f, 1000, 0.001f, 0, 1000 },
        { "a tail 80 dB down goes", 0, 0.0f, 1000, 0.0001f, 0, 32 },
        { "a sound starting on its zero crossing keeps it", 1, 0.0f, 1, 0.0f, 1, 1 },
    };

    for (const auto& c : cases)
    {
        FloatArray::Floats x;
        x.insertMultiple (0, c.lead_level, c.lead);
        for (int i = 0; i < 2000; ++i)
            x.add ((float)std::sin (0.1 * (i + 1)) * (i == 100 ? 1.0f : 0.9f));
        x.insertMultiple (-1, c.tail_level, c.tail);

        DecompositionSteps::trim_silence (x);
        EXPECT_EQ (x.size(), c.kept_before + 2000 + c.kept_after) << c.what;
        if (x.size() > c.kept_before + 100)
            EXPECT_EQ (x[c.kept_before + 100], (float)std::sin (0.1 * 101)) << c.what;
    }

    // Nothing but silence stays as it is.
    FloatArray::Floats zeros;
    zeros.insertMultiple (0, 0.0f, 500);
    DecompositionSteps::trim_silence (zeros);
    EXPECT_EQ (zeros.size(), 500);
}

TEST (DecompositionSteps, OnlyTheHarmonicRowsOfWholePeriodFramesStay)
{
    // Frames of four periods put the harmonics on every 4th row; a peak between them would
    // make the table repeat only every fourth period.
    const std::pair<int, int> cases[] = { { 4, 6 }, { 1, 0 }, { 0, 0 }, { 16, 9 } }; // spacing, entries cleared
    for (const auto& [spacing, cleared] : cases)
    {
        FloatMatrix W = FloatMatrix::Zero (16, 2);
        for (const int row : { 0, 4, 5, 8, 9, 15 })
            W (row, 0) = 1.0f;
        W (8, 1) = 2.0f;
        W (3, 1) = 0.5f;
        W (6, 1) = 0.5f;
        W (10, 1) = 0.5f;

        EXPECT_EQ (DecompositionSteps::keep_harmonic_rows (W, spacing), cleared) << spacing;
        for (Eigen::Index b = 0; b < W.rows(); ++b)
            if (spacing >= 2 && b % spacing != 0)
                EXPECT_EQ (W.row (b).sum(), 0.0f) << spacing << " row " << b;
        EXPECT_EQ (W (0, 0), 1.0f) << "the constant term stays";
        if (spacing == 4)
            EXPECT_EQ (W (8, 1), 2.0f);
    }
}

TEST (DecompositionSteps, APeakARowOffAHarmonicAddsOntoIt)
{
    // A tubular bell at an 8-row spacing: partials at 0.62, 1.22, 2, 2.93, 4 and 5.12 times the
    // strike tone land on rows 5, 10, 16, 23, 32 and 41. Without 2.93 on row 24 the table held
    // only 2, 4 and 8 and sounded an octave above the bell.
    FloatMatrix W = FloatMatrix::Zero (80, 2);
    const std::pair<int, float> bell[] = { { 5, 0.1f }, { 10, 0.1f }, { 16, 1.0f }, { 23, 0.9f },
                                           { 32, 1.5f }, { 41, 0.6f }, { 64, 0.2f } };
    for (const auto& [row, level] : bell)
        W (row, 0) = level;
    W (24, 0) = 0.05f;
    W (9, 1) = 1.0f;  // 204 cents off the first harmonic: another partial
    W (15, 1) = 1.0f; // 112 cents off the second
    W (50, 1) = 1.0f; // two rows off the sixth
    W (63, 1) = 0.5f; // 27 cents below the eighth

    EXPECT_EQ (DecompositionSteps::keep_harmonic_rows (W, 8), 5);

    struct Expected
    {
        int row, layer;
        float level;
    };
    const Expected kept[] = { { 16, 0, 1.0f }, { 24, 0, 0.95f }, { 32, 0, 1.5f }, { 40, 0, 0.6f },
                              { 64, 0, 0.2f }, { 64, 1, 0.5f } };
    float total = 0.0f;
    for (const auto& e : kept)
    {
        EXPECT_FLOAT_EQ (W (e.row, e.layer), e.level) << "row " << e.row << " layer " << e.layer;
        total += e.level;
    }
    EXPECT_FLOAT_EQ (W.sum(), total) << "every other entry is cleared";

    // Between two harmonics a row belongs to neither: at a spacing of 2 nothing moves.
    FloatMatrix narrow = FloatMatrix::Zero (8, 1);
    narrow (3, 0) = 1.0f;
    narrow (4, 0) = 1.0f;
    EXPECT_EQ (DecompositionSteps::keep_harmonic_rows (narrow, 2), 1);
    EXPECT_EQ (narrow (4, 0), 1.0f);
    EXPECT_EQ (narrow.sum(), 1.0f);
}

TEST (DecompositionSteps, PeakEnvelopeTakesTheLoudestSampleOfEachBlock)
{
    FloatArray::Floats x { 0.1f, -0.5f, 0.2f, 0.3f, 0.0f, -0.9f, 0.4f };
    EXPECT_EQ (Steps::peak_envelope (x, 3), (FloatArray::Floats { 0.5f, 0.3f, 0.9f }));
    EXPECT_EQ (Steps::peak_envelope (x, 8), FloatArray::Floats ({ 0, 0, 0, 0, 0, 0, 0, 0 }));
}

TEST (DecompositionSteps, LagrangeResamplingIsExactForPolynomialsUpToDegreeFour)
{
    // Output j lies at input position j / r − 2.
    FloatArray::Floats x;
    const auto p = [] (double t) { return 0.001 * t * t - 0.5 * t + 3.0; };
    for (int i = 0; i < 400; ++i)
        x.add (float (p (i)));

    for (const double r : { 1.0, 1.2770975056689343, 0.75 })
    {
        const auto y = Steps::lagrange_resample (x, r, 300);
        ASSERT_EQ (y.size(), 300);
        for (int j = 4 * 2; j < int (300 * std::min (1.0, r)) - 4; ++j)
            EXPECT_NEAR (y[j], p (j / r - 2.0), 2e-3) << j << " at " << r;
    }

    // The first output sits two samples before the first input: zeros in front.
    const auto shifted = Steps::lagrange_resample ({ 1.0f, 2.0f, 3.0f }, 1.0, 6);
    EXPECT_EQ (shifted, (FloatArray::Floats { 0.0f, 0.0f, 1.0f, 2.0f, 3.0f, 0.0f }));
}

TEST (DecompositionSteps, TheFadeEndsAtTheLastLoudSample)
{
    FloatArray::Floats x;
    x.insertMultiple (0, 1.0f, 300);
    x.set (299, 5e-5f); // below the threshold: not loud, and left alone
    Steps::fade_out_last_loud (x, 1e-4f, 128);

    EXPECT_EQ (x[169], 1.0f);
    EXPECT_EQ (x[170], 1.0f); // y = 0: cos 0
    EXPECT_NEAR (x[234], std::cos (64 * 1.5707597 / 128), 1e-6);
    EXPECT_NEAR (x[298], 3.66e-5, 1e-6); // cos (1.5707597): a trace, not 0
    EXPECT_EQ (x[299], 5e-5f);

    // Close to the start the fade is cut short; silence is not faded at all.
    FloatArray::Floats early { 1.0f, 1.0f, 1.0f };
    Steps::fade_out_last_loud (early, 1e-4f, 128);
    EXPECT_NEAR (early[2], 3.66e-5, 1e-6);
    EXPECT_NEAR (early[0], std::cos (126 * 1.5707597 / 128), 1e-6);

    FloatArray::Floats quiet { 1e-5f, 0.0f };
    Steps::fade_out_last_loud (quiet, 1e-4f, 128);
    EXPECT_EQ (quiet, (FloatArray::Floats { 1e-5f, 0.0f }));
}

TEST (DecompositionSteps, FramePositionsSpreadRoughlyFrameHopFrames)
{
    // Silence padded to 4096: start 0, end 2048.
    const auto silent = Steps::frame_positions (0, 2048, 512, 2, 1.0f);
    ASSERT_EQ (silent.size(), 514);
    EXPECT_EQ (silent[0], 0);
    EXPECT_EQ (silent[1], 2);
    for (int i = 2; i < 513; ++i)
        EXPECT_EQ (silent[i], 4 * (i - 1)) << i;
    EXPECT_EQ (silent[513], 2048);

    struct Case
    {
        int start, end;
        FloatArray::Ints expected;
    };
    // Spans of 0 and below leave the one frame at the start; a span of 1 reaches its end.
    const Case short_spans[] = {
        { 100, 100, { 100 } },
        { 100, 40, { 100 } },
        { 100, 101, { 100, 101 } },
    };
    for (const auto& c : short_spans)
        EXPECT_EQ (Steps::frame_positions (c.start, c.end, 512, 2, 1.0f), c.expected) << c.end - c.start;

    const auto long_span = Steps::frame_positions (7, 1000007, 512, 2, 1.0f);
    EXPECT_NEAR (long_span.size(), 512, 3);
    EXPECT_EQ (long_span.getFirst(), 7);
    EXPECT_EQ (long_span.getLast(), 1000007);
    for (int i = 1; i < long_span.size(); ++i)
        EXPECT_GT (long_span[i], long_span[i - 1]);
}

TEST (DecompositionSteps, PeakPickingKeepsEqualNeighboursAndTheEdges)
{
    FloatMatrix W (7, 1);
    W << 0.5f, 0.2f, 3.0f, 3.0f, 1.0f, 0.1f, 0.4f;
    Steps::keep_peaks (W);

    FloatMatrix expected (7, 1);
    expected << 0.5f, 0.0f, 3.0f, 3.0f, 0.0f, 0.0f, 0.4f;
    EXPECT_EQ (W, expected);

    // A value beaten only two rows away is cleared too.
    FloatMatrix far (5, 1);
    far << 0.0f, 2.0f, 1.5f, 3.0f, 0.0f;
    Steps::keep_peaks (far);
    EXPECT_EQ (far (1, 0), 0.0f);
    EXPECT_EQ (far (3, 0), 3.0f);

    FloatMatrix two (2, 1);
    two << 1.0f, 2.0f;
    Steps::keep_peaks (two);
    EXPECT_EQ (two (0, 0), 1.0f);
}

TEST (DecompositionSteps, ThresholdClearsTheQuietPartOfEachColumn)
{
    FloatMatrix W (3, 2);
    W << 1.0f, 0.1f, //
        0.4f, 0.05f, //
        0.6f, 0.0f;

    EXPECT_EQ (Steps::clear_below_threshold (W, 0.0f), 0);
    // 0.4 and the 0 lie below half their column's maximum; 0.05 is exactly half and stays.
    EXPECT_EQ (Steps::clear_below_threshold (W, 0.5f), 2);
    EXPECT_EQ (W (1, 0), 0.0f);
    EXPECT_EQ (W (1, 1), 0.05f);
    EXPECT_EQ (W (2, 0), 0.6f);
    EXPECT_EQ (W (0, 1), 0.1f);
}

TEST (DecompositionSteps, DeraspifierMovesEachPairIntoTheRowOfItsLargestValue)
{
    FloatMatrix W (4, 4);
    W << 0.0f, 0.5f, 0.0f, 0.0f, //
        0.0f, 0.7f, 0.2f, 0.0f,  //
        0.0f, 0.0f, 0.0f, 0.0f,  //
        0.0f, 0.0f, 0.0f, 0.0f;

    // Rows 0 and 1: the 0.7 wins, 0.5 moves down. Rows 1 and 2: row 1 wins, nothing to move.
    // Rows 2 and 3: all zero, nothing moves.
    EXPECT_EQ (Steps::deraspify (W), 1);

    FloatMatrix expected (4, 4);
    expected << 0.0f, 0.0f, 0.0f, 0.0f, //
        0.0f, 1.2f, 0.2f, 0.0f,         //
        0.0f, 0.0f, 0.0f, 0.0f,         //
        0.0f, 0.0f, 0.0f, 0.0f;
    EXPECT_TRUE (W.isApprox (expected));

    // Each pair sees what the previous pair left: row 1 gathers row 0's 0.5 and then outweighs
    // row 2's 0.8, which it could not have alone.
    FloatMatrix chain = FloatMatrix::Zero (3, 4);
    chain (0, 0) = 0.5f;
    chain (1, 0) = 0.6f;
    chain (2, 1) = 0.8f;
    EXPECT_EQ (Steps::deraspify (chain), 2);
    EXPECT_FLOAT_EQ (chain (1, 0), 1.1f);
    EXPECT_FLOAT_EQ (chain (1, 1), 0.8f);
    EXPECT_EQ (chain.row (0).sum() + chain.row (2).sum(), 0.0f);

    // Equal values: the first in scan order, row b, wins.
    FloatMatrix tie = FloatMatrix::Zero (2, 4);
    tie (0, 0) = 0.5f;
    tie (1, 0) = 0.5f;
    EXPECT_EQ (Steps::deraspify (tie), 1);
    EXPECT_EQ (tie (0, 0), 1.0f);
}

TEST (DecompositionSteps, EnvelopesReadTheActivationsThroughThePositionTable)
{
    const auto table = Steps::make_position_table ({ 10, 20 }, 10, 30);
    EXPECT_EQ (table.positions, (FloatArray::Ints { 0, 9, 10, 20, 30, 31, 536870912 }));
    EXPECT_EQ (table.frames, (FloatArray::Ints { -1, -1, 0, 1, 1, -1, -1 }));

    FloatMatrix H (1, 2);
    H << 0.5f, 1.0f;
    // 5 points over 40 samples: x = 0, 10, 20, 30, 40.
    const auto envelope = Steps::envelope_from_activations (table, H, 0, 40, 5);
    EXPECT_EQ (envelope, (FloatArray::Floats { 0.0f, 0.5f, 1.0f, 1.0f, 0.0f }));

    const auto halfway = Steps::envelope_from_activations (table, H, 0, 30, 3);
    EXPECT_FLOAT_EQ (halfway[1], 0.75f); // x = 15, between frames 0 and 1

    // Without a lead-in the frames start the table.
    const auto from_start = Steps::make_position_table ({ 0, 4 }, 0, 4);
    EXPECT_EQ (from_start.positions, (FloatArray::Ints { 0, 4, 536870912 }));
}

} // namespace
} // namespace tlvn
