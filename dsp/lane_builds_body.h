#pragma once

// The three grouped kernels' builds over one instruction set, written once for the two files that
// make them (lane_kernels.cpp and lane_kernels_avx.cpp), each after the kernels' bodies and its
// own lane types: the grouped lowpass kernels over `Lanes`, the saw kernel over `WaveLanes`, with
// `WaveQuad` for what is left of a group.

#include "core/fixed_name.h"
#include "dsp/ladder_lanes.h"
#include "dsp/simple_lanes.h"
#include "dsp/wave_lanes.h"

namespace tlvn
{
namespace lane_kernels
{

template <FixedName name, typename Lanes, typename WaveLanes, typename WaveQuad>
struct BuildsOver
{
    static constexpr ladder_lanes::Kernels ladder { ladder_lanes::run<Lanes>, Lanes::lanes, name.text };
    static constexpr simple_lanes::Kernels simple { simple_lanes::run<Lanes>, Lanes::lanes, name.text };
    static constexpr wave_lanes::Kernels wave { wave_lanes::run<WaveLanes, WaveQuad>, WaveLanes::lanes, name.text };
};

} // namespace lane_kernels
} // namespace tlvn
