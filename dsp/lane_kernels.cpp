// The baseline (SSE2) builds of the grouped kernels (ladder_lanes.h, simple_lanes.h and
// wave_lanes.h) and, for each kernel, the choice between its builds. The eight-lane builds are
// made in lane_kernels_avx.cpp, the one file of them built with AVX; the choice lives here, in
// baseline code, and calls into that file only after asking the processor.

#include "dsp/ladder_lanes.h"
#include "dsp/lane_kernels.h"
#include "dsp/simple_lanes.h"
#include "dsp/wave_lanes.h"

#if defined(__SSE2__) || defined(_M_X64)
    #define TLVN_LANE_KERNELS_SSE2 1
    #include "dsp/sse2_lanes.h"
    #include "dsp/ladder_lanes_body.h"
    #include "dsp/simple_lanes_body.h"
    #include "dsp/wave_lanes_body.h"
    #include "dsp/lane_builds_body.h"
#endif

namespace tlvn
{

namespace lane_kernels
{
// The eight-lane builds, made in lane_kernels_avx.cpp: null where that file was built without
// AVX. They live in that file, so only the choice below calls them, after asking the processor.
const ladder_lanes::Kernels* ladder_avx() noexcept;
const simple_lanes::Kernels* simple_avx() noexcept;
const wave_lanes::Kernels* wave_avx() noexcept;
} // namespace lane_kernels

#if TLVN_LANE_KERNELS_SSE2
namespace wave_lanes
{
/** This build's tag for the saw kernel's four lanes. */
struct sse2_build
{
};
using sse_lanes = quad_lanes<sse2_build>;
} // namespace wave_lanes

namespace lane_kernels
{
using Sse2 = BuildsOver<"SSE2", lane_types::sse2_lanes, wave_lanes::sse_lanes, wave_lanes::sse_lanes>;
} // namespace lane_kernels

const ladder_lanes::Kernels* ladder_lanes::baseline() noexcept { return &lane_kernels::Sse2::ladder; }
const simple_lanes::Kernels* simple_lanes::baseline() noexcept { return &lane_kernels::Sse2::simple; }
const wave_lanes::Kernels* wave_lanes::baseline() noexcept { return &lane_kernels::Sse2::wave; }
#else
const ladder_lanes::Kernels* ladder_lanes::baseline() noexcept { return nullptr; }
const simple_lanes::Kernels* simple_lanes::baseline() noexcept { return nullptr; }
const wave_lanes::Kernels* wave_lanes::baseline() noexcept { return nullptr; }
#endif

using lane_kernels::avx_where_supported;
using lane_kernels::widest;

const ladder_lanes::Kernels* ladder_lanes::avx() noexcept { return avx_where_supported (lane_kernels::ladder_avx); }
const simple_lanes::Kernels* simple_lanes::avx() noexcept { return avx_where_supported (lane_kernels::simple_avx); }
const wave_lanes::Kernels* wave_lanes::avx() noexcept { return avx_where_supported (lane_kernels::wave_avx); }

const ladder_lanes::Kernels* ladder_lanes::best() noexcept { return widest (avx(), baseline()); }
const simple_lanes::Kernels* simple_lanes::best() noexcept { return widest (avx(), baseline()); }
const wave_lanes::Kernels* wave_lanes::best() noexcept { return widest (avx(), baseline()); }

} // namespace tlvn
