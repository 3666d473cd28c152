#pragma once

#include "dsp/linear_ramp.h"
#include "dsp/quadrature_network.h"

namespace tlvn
{

/** A per-sample resynthesiser: the input is split into amplitude and phase by the 90-degree
    allpass pair, and rebuilt as a cosine of the input's phase (plus an offset and a free-running
    phase), warped around a centre with separate slopes on either side and riding on a carrier
    phase; a drive blends in a saturated copy. The owner sets the smoothers' targets and the
    phase steps; `process_sample` allocates nothing. */
class Syntify3
{
public:
    /** One output sample for one input sample. */
    float process_sample (float x) noexcept;

    /** The polynomial atan2 of the analytic pair (0 for 0, 0), within about 2e-4 rad. */
    static float fast_atan2 (float im, float re) noexcept;

    /** Clears the allpass memories and both phases. */
    void reset() noexcept;

    QuadratureNetwork network; // chain A (one sample late) and chain B

    LinearRamp _phase_offset;
    LinearRamp _warp_centre;
    LinearRamp _warp_slope_low { 0.0f, false };
    LinearRamp _warp_slope_high { 0.0f, false };
    LinearRamp _drive;
    LinearRamp _drive_gain;

    float _phase = 0.0f;
    float _phase_step = 0.0f;
    float _phase_free = 1.0f; // 0: the phase wraps at _reset_length
    float _reset_length = -1.0f;

    float _carrier = 0.0f;
    float _carrier_step = 0.0f;
    float _carrier_free = 1.0f;

    Syntify3()
    {
        _warp_slope_low.set_value (1.0f);
        _warp_slope_high.set_value (1.0f);
    }
};

} // namespace tlvn
