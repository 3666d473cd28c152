/*
 * Checks the factorisation of a bins × frames matrix V into W (a column per layer) and H (a row
 * per layer), then the steps that normalise and sort the layers, and the copies out of a matrix.
 * The SimpleNmf tests go through run_nmf, which records each progress call, so the number of
 * fractions stands for the number of iterations begun. Inputs come from fixed seeds or are written
 * out by hand, which allows many results to be compared exactly.
 */
#include "resynth/decomposer.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <vector>

namespace tlvn
{
namespace nmf_test
{

/** A non-negative bins × frames spectrogram of exactly four layers, each a spectral peak with a
    random activation. */
FloatMatrix four_layer_spectrogram (int bins, int frames)
{
    juce::Random random (7);
    FloatMatrix W = FloatMatrix::Zero (bins, 4);
    // Peaks sit at bins 5, 14, 23 and 32 with a standard deviation of 2 bins, so neighbours 9 bins
    // apart hardly overlap. The caller needs clearly more than 32 bins for the last peak to fit.
    for (int k = 0; k < 4; ++k)
        for (int b = 0; b < bins; ++b)
            W (b, k) = std::exp (-0.5f * juce::square (float (b - (5 + 9 * k)) / 2.0f));

    FloatMatrix H (4, frames);
    for (int i = 0; i < H.size(); ++i)
        H.data()[i] = random.nextFloat();

    // The return type evaluates Eigen's lazy product here, while W and H still exist.
    return W * H;
}

struct Run
{
    bool finished = false;
    std::vector<double> progress;
};

Run run_nmf (Decomposer& engine, FloatMatrix& W, FloatMatrix& H, const FloatMatrix& V)
{
    Run run;
    // The callback refers to this call's local, so it must not fire after the return; a later call
    // replaces it before it starts the engine again.
    engine.on_progress = [&run] (double fraction) { run.progress.push_back (fraction); };
    run.finished = engine.simple_nmf (W, H, V);
    return run;
}

TEST (SimpleNmf, FactorisesAFourLayerSpectrogramAndRepeatsItself)
{
    const auto V = four_layer_spectrogram (48, 30);
    Decomposer engine;
    engine.max_iterations = 3000;

    FloatMatrix W1 (48, 4), H1 (4, 30), W2 (48, 4), H2 (4, 30);
    const auto run = run_nmf (engine, W1, H1, V);
    // The second run reuses the engine but gets fresh matrices, so equal results show that neither
    // state left in the engine nor the previous contents of W and H matter.
    run_nmf (engine, W2, H2, V);

    EXPECT_TRUE (run.finished);
    EXPECT_EQ (W1, W2);
    EXPECT_EQ (H1, H2);

    EXPECT_GE (W1.minCoeff(), 0.0f);
    EXPECT_GE (H1.minCoeff(), 0.0f);
    // Relative error over the whole matrix: the residual's norm must stay below 2 % of V's.
    EXPECT_LT ((W1 * H1 - V).norm() / V.norm(), 0.02f);

    // The fraction leaves room for the pipelines' later steps: it / (max + 15).
    ASSERT_GE (run.progress.size(), 12u);
    EXPECT_EQ (run.progress[0], 0.0);
    EXPECT_DOUBLE_EQ (run.progress[1], 1.0 / 3015.0);
    // With n calls the last fraction is (n − 1) / 3015, so the expected value follows from
    // wherever the run stopped.
    EXPECT_DOUBLE_EQ (run.progress.back(), double (run.progress.size() - 1) / 3015.0);
}

TEST (SimpleNmf, StartsFromAConstantWAndTheFixedSeedH)
{
    FloatMatrix V = FloatMatrix::Constant (6, 5, 1.0f);
    FloatMatrix W (6, 4), H (4, 5);
    Decomposer engine;
    // No iteration runs, so W and H come back holding their start values.
    engine.max_iterations = 0;

    const auto run = run_nmf (engine, W, H, V);

    EXPECT_TRUE (run.finished);
    EXPECT_TRUE (run.progress.empty());
    EXPECT_EQ (W, FloatMatrix::Constant (6, 4, 1e-5f));

    // Column by column, rows within a column.
    juce::Random random (22176823675892);
    // The loops must draw in the same order as the engine, or the values land in other cells. A
    // draw of 0.25 becomes |0.5 − 1| + 1e-5 = 0.50001, so no start value is zero.
    for (int c = 0; c < 5; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ (H (r, c), std::abs (2.0f * random.nextFloat() - 1.0f) + 1e-5f) << r << ", " << c;
}

TEST (SimpleNmf, StopsOnlyFromIterationElevenOn)
{
    struct Case
    {
        const char* name;
        FloatMatrix V;
        int max_iterations;
        // Expected number of progress calls, one per iteration begun.
        size_t iterations;
    };

    // All zeros converge at once (error 0, change 0) but still run iterations 0 … 11; a limit
    // below that ends the run first.
    const Case cases[] = {
        { "zeros", FloatMatrix::Zero (10, 7), 2000, 12 },
        { "zeros, short limit", FloatMatrix::Zero (10, 7), 5, 5 },
        { "four layers, limit", four_layer_spectrogram (48, 30), 40, 40 },
    };

    for (const auto& c : cases)
    {
        FloatMatrix W (c.V.rows(), 4), H (4, c.V.cols());
        Decomposer engine;
        engine.max_iterations = c.max_iterations;
        const auto run = run_nmf (engine, W, H, c.V);

        EXPECT_TRUE (run.finished) << c.name;
        EXPECT_EQ (run.progress.size(), c.iterations) << c.name;
    }

    FloatMatrix W (10, 4), H (4, 7);
    Decomposer engine;
    run_nmf (engine, W, H, FloatMatrix::Zero (10, 7));
    // The start values are above zero, so a maximum of exactly 0 means the updates cleared both
    // factors.
    EXPECT_EQ (W.maxCoeff(), 0.0f);
    EXPECT_EQ (H.maxCoeff(), 0.0f);
}

TEST (SimpleNmf, LogsEveryFiftyIterationsAndStopsWhenAborted)
{
    const auto V = four_layer_spectrogram (48, 30);
    Logging log_part (3);
    test::LogCapture capture;

    FloatMatrix W (48, 4), H (4, 30);
    Decomposer engine;
    engine.log_target = &log_part;
    // Iterations run from 0 to 100; a limit of 100 would end at 99 and lose the third progress
    // line.
    engine.max_iterations = 101;
    run_nmf (engine, W, H, V);

    const auto lines = capture.new_lines();
    ASSERT_EQ (lines.size(), 4);
    EXPECT_TRUE (lines[0].endsWith (" (3) Re-synthesize:  f=512  b=48  c=4"));
    EXPECT_TRUE (lines[1].contains (" (3) 000: \t"));
    EXPECT_TRUE (lines[2].contains (" (3) 050: \t"));
    EXPECT_TRUE (lines[3].contains (" (3) 100: \t"));
    EXPECT_TRUE (lines[3].fromFirstOccurrenceOf (": \t", false, false).contains ("\t   "));

    // Asked once per iteration, before its updates.
    int asked = 0;
    // The fourth question, in iteration 3, is answered with yes. Four fractions are still
    // expected, because progress is reported before the question is asked.
    engine.should_abort = [&asked] { return ++asked == 4; };
    test::LogCapture abort_capture;
    const auto run = run_nmf (engine, W, H, V);

    EXPECT_FALSE (run.finished);
    EXPECT_EQ (run.progress.size(), 4u);
    const auto abort_lines = abort_capture.new_lines();
    EXPECT_TRUE (abort_lines[abort_lines.size() - 1].endsWith (" (3) Re-synthesizer has been aborted."));
}

TEST (NormalizeWH, KeepsTheProductAndScalesHToAPeakOfOne)
{
    FloatMatrix W (3, 3);
    W << 1, 0, 4,    //
        2, 0, 0,     //
        3, 1e-6f, 4; // the middle column sums to no more than 1e-5 and keeps its scale
    FloatMatrix H (3, 2);
    H << 0.5f, 2, //
        3, 1,     //
        0.25f, 1;
    const FloatMatrix product = W * H;

    Decomposer::normalize_WH (W, H);

    EXPECT_TRUE ((W * H).isApprox (product, 1e-6f));
    EXPECT_FLOAT_EQ (H.maxCoeff(), 1.0f);
    EXPECT_FLOAT_EQ (W.col (0).sum(), W.col (2).sum());
    // Every other column now sums to the common scale m; the tiny one only took part in that.
    const float m = W.col (0).sum();
    // Columns 0 and 2 sum to 6 and 8. Moving those sums into H gives rows of 3, 12 and 2, 8, while
    // the middle row stays at 3, 1. The largest value, 12, is m: H is divided by it and W
    // multiplied by it.
    EXPECT_FLOAT_EQ (m, 12.0f);
    EXPECT_FLOAT_EQ (W (2, 1), 1e-6f * m);
}

TEST (SortWH, OrdersLayersByPeakBinKeepingTiesAndEmptyLayersFirst)
{
    struct Case
    {
        std::vector<int> peaks; // −1: a layer with nothing above 0
        std::vector<int> order; // old layer index of each new layer
    };
    // In the first case layers 1 and 2 tie at bin 7 and keep their order, ahead of bins 40 and
    // 300. In the second the empty layers 1 and 3 come before the tied pair 0 and 2.
    const Case cases[] = {
        { { 40, 7, 7, 300 }, { 1, 2, 0, 3 } },
        { { 5, -1, 5, -1 }, { 1, 3, 0, 2 } },
        { { 3, 2, 1, 0 }, { 3, 2, 1, 0 } },
    };

    for (const auto& c : cases)
    {
        FloatMatrix W = FloatMatrix::Zero (400, 4);
        FloatMatrix H (4, 3);
        for (int k = 0; k < 4; ++k)
        {
            if (c.peaks[size_t (k)] >= 0)
            {
                // A lower second value after the peak: the first maximum counts.
                W (c.peaks[size_t (k)], k) = 2.0f;
                W (399, k) = 1.0f;
            }
            // Each row of H carries its old layer index, which tells tied layers apart even where
            // their columns in W are identical.
            H.row (k).setConstant (float (k));
        }

        auto sorted_W = W;
        auto sorted_H = H;
        Decomposer::sort_WH (sorted_W, sorted_H);

        for (int k = 0; k < 4; ++k)
        {
            const int from = c.order[size_t (k)];
            EXPECT_EQ (sorted_H (k, 0), float (from)) << "layer " << k << " of " << c.peaks[0];
            EXPECT_EQ (sorted_W.col (k), W.col (from));
        }
    }
}

TEST (EigenHelper, CopiesRowByRowAndColumnsTopToBottom)
{
    FloatMatrix m (2, 3);
    m << 1, 2, 3, //
        4, 5, 6;

    const auto array = EigenHelper::to_array_2d (m);
    EXPECT_EQ (array.rows, 2);
    EXPECT_EQ (array.cols, 3);
    // A copy column by column would give 1, 4, 2, 5, 3, 6 instead.
    EXPECT_EQ (array.data, (juce::Array<float> { 1, 2, 3, 4, 5, 6 }));
    EXPECT_EQ (EigenHelper::get_col (m, 1), (juce::Array<float> { 2, 5 }));
}

} // namespace
} // namespace tlvn
