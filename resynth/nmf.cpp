// The factorisation of a magnitude spectrogram into four layers and the two steps that make its
// result canonical.

#include "core/string_utils.h"
#include "resynth/decomposer.h"
#include "resynth/nmf_kernels.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace tlvn
{

bool Decomposer::simple_nmf (FloatMatrix& W, FloatMatrix& H, const FloatMatrix& V) const
{
    if (W.rows() != V.rows() || H.cols() != V.cols() || W.cols() != H.rows())
    {
        jassertfalse;
        return false;
    }

    // A constant W and a fixed-seed H: the same spectrogram always factorises the same way.
    W.setConstant (1e-5f);
    juce::Random random (22176823675892);
    float* h = H.data();
    for (Eigen::Index i = 0; i < H.size(); ++i)
        h[i] = std::abs (2.0f * random.nextFloat() - 1.0f) + 1e-5f;

    log ("Re-synthesize:  f=" + juce::String (frame_hop) + "  b=" + juce::String (W.rows())
         + "  c=" + juce::String (W.cols()));

    // Tiny activations and spectra decay towards the subnormal range, where every operation on
    // them costs many times more; flushed to zero they change no result that matters.
    const juce::ScopedNoDenormals no_denormals;

    // (W·H)·Hᵀ is computed as W·(H·Hᵀ) and the error ‖W·H − V‖² as
    // ‖V‖² − 2·Σ H∘(Wᵀ·V) + Σ (WᵀW)∘(H·Hᵀ): the same iterates without any product of the
    // spectrogram's full size, two passes over V per iteration. The small sums are kept in
    // double, since the error is a difference of large terms.
    const bool four_layers = W.cols() == 4;
    const auto& kernels = NmfKernels::best();
    const int bins = int (V.rows());
    const int frames = int (V.cols());
    const double v_norm2 = V.cast<double>().squaredNorm();

    // Every product has its own buffer, made once, so the iterations allocate nothing.
    Eigen::Matrix<double, -1, -1> HHt = (H.cast<double>() * H.cast<double>().transpose());
    Eigen::Matrix<double, -1, -1> WtW (W.cols(), W.cols());
    FloatMatrix HHt_float (H.rows(), H.rows());
    FloatMatrix WtW_float (W.cols(), W.cols());
    FloatMatrix VHt, WtV, WHHt, WtWH;
    if (! four_layers)
    {
        VHt.resize (W.rows(), W.cols());
        WHHt.resize (W.rows(), W.cols());
        WtV.resize (H.rows(), H.cols());
        WtWH.resize (H.rows(), H.cols());
    }

    float prev = -1.0f;

    for (int it = 0; it < max_iterations; ++it)
    {
        report_progress (double (it) / double (max_iterations + 15));

        if (is_aborted())
        {
            log ("Re-synthesizer has been aborted.");
            return false;
        }

        double cross = 0.0;
        if (four_layers)
        {
            kernels.update_w (V.data(), bins, frames, H.data(), HHt.data(), W.data(), WtW.data());
            WtW_float = WtW.cast<float>();
            kernels.update_h (V.data(), bins, frames, W.data(), WtW_float.data(), H.data(), HHt.data(), &cross);
        }
        else
        {
            HHt_float = HHt.cast<float>();
            VHt.noalias() = V * H.transpose();
            WHHt.noalias() = W * HHt_float;
            W.array() = W.array() * VHt.array() / (WHHt.array() + 1e-5f);

            WtW = W.cast<double>().transpose() * W.cast<double>();
            WtW_float = WtW.cast<float>();
            WtV.noalias() = W.transpose() * V;
            WtWH.noalias() = WtW_float * H;
            H.array() = H.array() * WtV.array() / (WtWH.array() + 1e-5f);

            HHt = H.cast<double>() * H.cast<double>().transpose();
            cross = (H.cast<double>().array() * WtV.cast<double>().array()).sum();
        }

        const double err2 = v_norm2 - 2.0 * cross + (WtW.array() * HHt.array()).sum();
        const float err = float (std::sqrt (std::max (0.0, err2)));
        const float rel = err > 0.0f ? std::abs (err - prev) / err : 0.0f;

        if (it % 50 == 0)
            log (StringUtils::with_trailing_zeroes (it, 3) + ": \t" + juce::String (double (err)) + "\t   "
                 + juce::String (double (rel)));

        // Written as a negation so that a NaN change stops too.
        if (it >= 11 && ! (rel >= tolerance))
            break;

        prev = err;
    }

    return true;
}

void Decomposer::normalize_WH (FloatMatrix& W, FloatMatrix& H)
{
    for (Eigen::Index j = 0; j < W.cols(); ++j)
    {
        const float s = W.col (j).sum();
        if (s > 1e-5f)
        {
            W.col (j) *= 1.0f / s;
            H.row (j) *= s;
        }
    }

    if (H.size() == 0)
        return;

    const float m = H.maxCoeff();
    if (m > 0.0f)
    {
        H *= 1.0f / m;
        W *= m;
    }
}

void Decomposer::sort_WH (FloatMatrix& W, FloatMatrix& H)
{
    const auto layers = W.cols();
    if (H.rows() != layers)
    {
        jassertfalse;
        return;
    }

    std::vector<std::pair<float, int>> order;
    order.reserve (size_t (layers));

    for (Eigen::Index i = 0; i < layers; ++i)
    {
        // The first row holding the column's maximum; −1 when nothing is above 0.
        float best = 0.0f;
        int peak = -1;
        for (Eigen::Index r = 0; r < W.rows(); ++r)
        {
            if (W (r, i) > best)
            {
                best = W (r, i);
                peak = int (r);
            }
        }
        order.emplace_back (float (peak), int (i));
    }

    std::sort (order.begin(), order.end());

    FloatMatrix sorted_W (W.rows(), W.cols());
    FloatMatrix sorted_H (H.rows(), H.cols());
    for (Eigen::Index k = 0; k < layers; ++k)
    {
        const int from = order[size_t (k)].second;
        sorted_W.col (k) = W.col (from);
        sorted_H.row (k) = H.row (from);
    }

    W = std::move (sorted_W);
    H = std::move (sorted_H);
}

} // namespace tlvn
