#pragma once

namespace tlvn
{

/** The two passes over the spectrogram that make one factorisation iteration with four layers,
    in a baseline (SSE2) build and, where the processor has them, an AVX2/FMA build. Matrices are
    column-major: V is bins × frames, W bins × 4, H 4 × frames, the 4 × 4 ones are symmetric.
    The builds agree up to rounding. */
struct NmfKernels
{
    /** W ← W ∘ (V·Hᵀ) / (W·(H·Hᵀ) + 1e-5), then `WtW` = Wᵀ·W of the new W. */
    void (*update_w) (const float* V, int bins, int frames, const float* H, const double* HHt, float* W,
                      double* WtW) noexcept;

    /** H ← H ∘ (Wᵀ·V) / ((Wᵀ·W)·H + 1e-5); `HHt` = H·Hᵀ of the new H and `cross` = Σ H ∘ (Wᵀ·V),
        the term of the error that needs V. */
    void (*update_h) (const float* V, int bins, int frames, const float* W, const float* WtW, float* H,
                      double* HHt, double* cross) noexcept;

    const char* name;

    /** The fastest build this processor runs. */
    static const NmfKernels& best() noexcept;

    /** The build for every x86-64 processor. */
    static const NmfKernels& baseline() noexcept;

    /** The AVX2/FMA build, null where the processor lacks it. */
    static const NmfKernels* avx2() noexcept;
};

} // namespace tlvn
