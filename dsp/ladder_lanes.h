#pragma once

#include "dsp/lane_kernels.h"

namespace tlvn
{

/** The LADDER lowpass of many channels at once: their DC blockers, their 4x oversampling (two
    half-band stages up and down) and their ladders step together in SIMD lanes, one host sample
    at a time, each lane with exactly the operations of its channel's scalar code in the same
    order, so every channel gets its own samples to the last bit. Kernels come in a baseline
    (SSE2, four lanes) build and, where the processor has AVX, an eight-lane build; a kernel sees
    plain views of the channels' memories and nothing else, so the wide build reaches no other
    code. */
namespace ladder_lanes
{

inline constexpr int max_sections = 16;

/** One half-band stage of a channel: the allpass coefficients of its design (every channel of a
    call shares one design) and its memories, in the stage's own order. */
struct StageView
{
    const float* c_up = nullptr;
    const float* c_down = nullptr;
    int num_up = 0;
    int num_down = 0;
    float* v_up = nullptr;
    float* v_down = nullptr;
    float* delay = nullptr;
};

/** One ladder's constants and memories as its scalar step keeps them: the stage values over the
    thermal voltage, the saturated stage values and the last increments. */
struct LadderState
{
    float g = 0.0f, a = 0.0f, c = 0.0f, in_scale = 0.0f, fb_scale = 0.0f, out_scale = 0.0f;
    float v[4] {}, t[4] {}, w[4] {};
};

/** Everything one channel's piece touches. */
struct Channel
{
    float* samples = nullptr; // the host-rate piece, filtered in place
    float dc_coefficient = 0.0f;
    float* dc_in = nullptr;
    float* dc_out = nullptr;
    StageView stages[2]; // host rate to 2x, 2x to 4x
    LadderState* ladder = nullptr;
};

/** One build of the kernel: `run` takes `count` channels (a multiple of `lanes`) through one
    piece of `length` host samples (at most 32): DC blocker, up twice, the ladder at 4x, down
    twice. The stages' memories come back unsnapped: the caller snaps them as each stage's own
    call would, and recovers. */
using Kernels = lane_kernels::Kernels<Channel>;

/** The four-lane build every x86-64 processor runs; null where SSE2 is not there. */
const Kernels* baseline() noexcept;

/** The eight-lane build; null unless this processor has AVX and the build has it. */
const Kernels* avx() noexcept;

/** The widest build this processor runs; null without any. */
const Kernels* best() noexcept;

} // namespace ladder_lanes
} // namespace tlvn
