/*
 * Checks the kernels for non-negative matrix factorisation, and the Decomposer that uses them,
 * against the update formulas written out in double precision. Both sides start from the same
 * matrices, made with fixed seeds. Within one iteration the order matters: W is updated from the
 * old H, then H from the new W, with the small products W^T·W and H·H^T handed from one step to
 * the next. One test compares a single iteration for each build from every_build(), the other
 * forty iterations through simple_nmf().
 */
#include "resynth/decomposer.h"
#include "resynth/nmf_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tlvn
{
namespace nmf_kernels_test
{

using Doubles = Eigen::Matrix<double, -1, -1>;

// An entry of 0 stays 0 under multiplicative updates, so the starting W and H are drawn with an
// offset that keeps them above it.
FloatMatrix random_matrix (int rows, int cols, juce::Random& random, float offset = 0.0f)
{
    FloatMatrix m (rows, cols);
    for (Eigen::Index i = 0; i < m.size(); ++i)
        m.data()[i] = random.nextFloat() + offset;
    return m;
}

double relative_difference (const FloatMatrix& a, const Doubles& b)
{
    return (a.cast<double>() - b).norm() / b.norm();
}

/** One iteration of the multiplicative updates as written first, in double: (W·H)·Hᵀ and the
    full-size error. */
double reference_iteration (Doubles& W, Doubles& H, const Doubles& V)
{
    const Doubles WH = W * H;
    // The small constant keeps the divisor above zero where a row or column is all zero.
    W = (W.array() * (V * H.transpose()).array() / ((WH * H.transpose()).array() + 1e-5)).matrix();
    // W is already the new one here; with the old one the iteration would take another path.
    H = (H.array() * (W.transpose() * V).array() / ((W.transpose() * W * H).array() + 1e-5)).matrix();
    return (W * H - V).norm();
}

std::vector<const NmfKernels*> every_build()
{
    std::vector<const NmfKernels*> builds { &NmfKernels::baseline() };
    if (NmfKernels::avx2() != nullptr)
        builds.push_back (NmfKernels::avx2());
    return builds;
}

TEST (NmfKernels, EveryBuildMakesTheIterationOfTheDirectFormulas)
{
    // Sizes off every vector width and block, down to fewer rows than one vector.
    for (const auto& [bins, frames] : { std::pair { 37, 23 }, std::pair { 1025, 40 }, std::pair { 3, 5 } })
    {
        juce::Random random (11);
        const auto V = random_matrix (bins, frames, random);
        const auto W0 = random_matrix (bins, 4, random, 0.1f);
        const auto H0 = random_matrix (4, frames, random, 0.1f);

        Doubles W_ref = W0.cast<double>(), H_ref = H0.cast<double>();
        const double error = reference_iteration (W_ref, H_ref, V.cast<double>());

        for (const auto* build : every_build())
        {
            // The updates overwrite their factors, so each build gets its own copies of the start.
            FloatMatrix W = W0, H = H0;
            Doubles HHt = H.cast<double>() * H.cast<double>().transpose();
            // Needs no starting value, as update_w() fills it.
            Doubles WtW (4, 4);
            build->update_w (V.data(), bins, frames, H.data(), HHt.data(), W.data(), WtW.data());
            const FloatMatrix WtW_float = WtW.cast<float>();
            double cross = 0.0;
            build->update_h (V.data(), bins, frames, W.data(), WtW_float.data(), H.data(), HHt.data(), &cross);

            EXPECT_LT (relative_difference (W, W_ref), 1e-5) << build->name << " " << bins << "×" << frames;
            EXPECT_LT (relative_difference (H, H_ref), 1e-5) << build->name << " " << bins << "×" << frames;
            EXPECT_LT ((WtW - W_ref.transpose() * W_ref).norm(), 1e-5 * WtW.norm()) << build->name;
            EXPECT_LT ((HHt - H_ref * H_ref.transpose()).norm(), 1e-5 * HHt.norm()) << build->name;

            // The error from the small products is the full-size one.
            const double err2 = V.cast<double>().squaredNorm() - 2.0 * cross + (WtW.array() * HHt.array()).sum();
            // This is ‖V‖² − 2⟨V, WH⟩ + ⟨W^T·W, H·H^T⟩, with cross as the middle product. Rounding
            // can take it just below zero, so it is held at 0 before the root.
            EXPECT_NEAR (std::sqrt (std::max (0.0, err2)), error, 1e-4 * V.cast<double>().norm()) << build->name;
        }
    }
}

TEST (SimpleNmf, FollowsTheDirectUpdatesForAnyNumberOfLayers)
{
    // Four layers take the vector kernels, others the general path; both must walk the path the
    // direct formulas walk, up to single-precision rounding.
    juce::Random random (4);
    const auto V = random_matrix (130, 61, random);

    for (const int layers : { 4, 3 })
    {
        Decomposer engine;
        engine.max_iterations = 40;
        engine.tolerance = 0.0f;
        FloatMatrix W (130, layers), H (layers, 61);
        ASSERT_TRUE (engine.simple_nmf (W, H, V));

        // The reference must begin with the same values as the engine, the float 1e-5 included, or
        // the two paths would part from the first step.
        Doubles W_ref = Doubles::Constant (130, layers, double (1e-5f));
        Doubles H_ref (layers, 61);
        juce::Random seed (22176823675892);
        for (Eigen::Index i = 0; i < H_ref.size(); ++i)
            H_ref.data()[i] = double (std::abs (2.0f * seed.nextFloat() - 1.0f) + 1e-5f);
        for (int it = 0; it < 40; ++it)
            reference_iteration (W_ref, H_ref, V.cast<double>());

        // Scale can move between W and H without changing their product, so the product has the
        // tighter limit.
        EXPECT_LT (relative_difference (W * H, W_ref * H_ref), 1e-4) << layers;
        EXPECT_LT (relative_difference (H, H_ref), 1e-3) << layers;
    }
}

} // namespace
} // namespace tlvn
