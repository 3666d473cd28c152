#pragma once

namespace tlvn
{

/** The table saws of many unison voices (of one note or of many) at once: their phases, table
    reads and interpolations step together in SIMD lanes, one sample at a time, each lane with
    exactly the operations of `WaveOsc::process_pair` in the same order, so every pair adds its
    own samples to the last bit. Kernels come in a baseline (SSE2, four lanes) build and, where
    the processor has AVX, an eight-lane build; a kernel sees plain views of the pairs and
    nothing else, so the wide build reaches no other code. */
namespace wave_lanes
{

/** Points a lane table holds: those of the table set's tables and the guard point after them,
    which repeats the last. */
inline constexpr int table_points = 1024 + 1;

/** One pair of saw oscillators sharing a table, a frequency and a phase (the two sides of a
    unison voice), as `WaveOsc::process_pair` plays them. A plain record without initial values,
    so that an array of them on the audio thread costs nothing until it is filled. */
struct SawPair
{
    const float* table; // table_points values of the pair's band
    float* phase;       // 0 <= phase < 1; the phase after the run is written back
    float inc;          // the phase step per sample
    float level_a;      // the level of each side
    float level_b;
    float* out_a;       // where each side adds its samples
    float* out_b;
};

/** One build of the kernel. */
struct Kernels
{
    /** Adds n samples of each of `count` pairs (any count) into their buffers, in the pairs'
        order: pairs that share a buffer add into it one after the other, as their calls would. */
    void (*run) (const SawPair* pairs, int count, int n) noexcept;
    int lanes;
    const char* name;
};

/** The four-lane build every x86-64 processor runs; null where SSE2 is not there. */
const Kernels* baseline() noexcept;

/** The eight-lane build; null unless this processor has AVX and the build has it. */
const Kernels* avx() noexcept;

/** The widest build this processor runs; null without any. */
const Kernels* best() noexcept;

} // namespace wave_lanes
} // namespace tlvn
