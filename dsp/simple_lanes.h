#pragma once

#include "dsp/lane_kernels.h"

namespace tlvn
{

/** The SIMPLE lowpass of many channels at once: their DC blockers, their 2x oversampling (one
    half-band stage up and down) and their four-pole models step together in SIMD lanes, one
    channel per lane, one host sample at a time, each lane with exactly the operations of its
    channel's scalar code in the same order, so every channel gets its own samples to the last
    bit. Kernels come in a baseline (SSE2, four lanes) build and, where the processor has AVX, an
    eight-lane build; a kernel sees plain views of the channels' memories and nothing else, so
    the wide build reaches no other code. */
namespace simple_lanes
{

inline constexpr int max_sections = 16;

/** One channel's model, DC blocker and stage delay as the kernel reads and writes them: plain
    floats at these places, so that a register of one field of every lane is a transpose of
    whole records away. */
struct Record
{
    enum Field : int
    {
        G,
        k,
        gain,
        out_gain,
        feedback_factor, // four, one per stage
        local_amount = feedback_factor + 4,
        state = local_amount + 4,
        dc_coefficient = state + 4,
        dc_in,
        dc_out,
        delay,
        size = 24 // a multiple of every build's lanes
    };
    alignas (32) float f[size];
};

/** Everything one channel's piece touches besides its record: its samples and its 2x stage, the
    allpass coefficients of its design (shared by every channel of a call) and its memories in
    the stage's own order, each array readable and writable up to max_sections. No
    initializers, so a caller's array of them costs nothing until filled. */
struct Channel
{
    float* samples; // the host-rate piece, filtered in place
    Record* record;
    const float* c_up;
    const float* c_down;
    int num_up, num_down;
    float* v_up;
    float* v_down;
    bool samples_sane; // set by the kernel: every sample of the piece within Recovery's limit
};

/** One build of the kernel: `run` takes `count` channels (a multiple of `lanes`) through one
    piece of `length` host samples (at most 32): DC blocker, up, the model at 2x, down. The
    stage's memories come back snapped as the stage's own calls snap them (JUCE's rule: within
    ±1e-8, not a number too, they become 0); the caller recovers a channel whose samples or
    memories came out broken. */
using Kernels = lane_kernels::Kernels<Channel>;

/** The four-lane build every x86-64 processor runs; null where SSE2 is not there. */
const Kernels* baseline() noexcept;

/** The eight-lane build; null unless this processor has AVX and the build has it. */
const Kernels* avx() noexcept;

/** The widest build this processor runs; null without any. */
const Kernels* best() noexcept;

} // namespace simple_lanes
} // namespace tlvn
