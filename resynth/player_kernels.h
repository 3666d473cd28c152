#pragma once

namespace tlvn
{

/** One read of a grain: output sample `index` gets the four layers of both detail sets at table
    position t + frac, weighted by that sample's layer gains and the set weights, times `weight`
    (the grain's window and detail gain). */
struct GrainTap
{
    float weight;
    float frac;
    int t;
    int index;
};

/** The voices' per-sample table reads, block by block: the wavetable engine's four interleaved
    layers of two detail sets, and the grain player's taps into its eight layer tables. A plain
    scalar build and a four-lane vector build (SSE2, so every x86-64 processor runs it); they
    agree up to rounding. An AVX2/FMA build measured no faster: the reads wait on loads and the
    phase, not on arithmetic. Chosen off the audio thread and called through the pointers. */
struct PlayerKernels
{
    /** n samples of two detail sets of one mip level (tables of `length` frames of four floats,
        plus the guard frame) read at `*phase`, with per-sample gains `gains_a`, `gains_b` (four
        floats per sample); the phase moves on by `ratio` per sample and wraps at `length`. */
    void (*wavetable) (const float* a, const float* b, int length, double* phase, double ratio, const float* gains_a,
                       const float* gains_b, float* out, int n) noexcept;

    /** Adds `count` taps into `out`: `tables` holds the lower set's four layers, then the upper
        set's, each readable at t + 1; `set_weights` the two sets' weights; `gains` four floats
        per output sample, `gains_stride` floats apart (4, or 0 for one set of gains for all).
        Taps of one sample add in their order. */
    void (*grain_taps) (const float* const* tables, const float* set_weights, const float* gains,
                        int gains_stride, const GrainTap* taps, int count, float* out) noexcept;

    /** The same taps read through a windowed sinc instead of a straight line: `weights` holds
        `sinc_phases` + 1 rows of `sinc_taps` weights, row j for a read j / `sinc_phases` of the
        way from one sample to the next, tap k on the sample k − `sinc_taps` / 2 + 1 from t.
        The reads wrap at `wrap_length` samples, so t lies in 0 … `wrap_length` − 1. */
    void (*grain_taps_sinc) (const float* const* tables, const float* set_weights, const float* gains,
                             int gains_stride, const GrainTap* taps, int count, const float* weights,
                             int wrap_length, float* out) noexcept;

    static constexpr int sinc_taps = 16;
    static constexpr int sinc_phases = 256;

    const char* name;

    /** The build the voices use: the four-lane one. */
    static const PlayerKernels& best() noexcept { return sse2(); }

    /** Scalar code as the compiler makes it. */
    static const PlayerKernels& plain() noexcept;

    /** The explicit four-lane build. */
    static const PlayerKernels& sse2() noexcept;
};

} // namespace tlvn
