#pragma once

#include "dsp/biquad.h"
#include "dsp/ifx.h"
#include "dsp/linear_ramp.h"

#include <array>

namespace tlvn
{

/** Cookbook second-order sections (bilinear transform, quality-factor form), computed in double
    and stored as float. Every design holds its frequency at 0.45 of the rate at most, where it
    stays stable (an air shelf at 12 kHz is designed at 9922.5 Hz for 22050 Hz); a rate or
    frequency that is not a finite number, or a rate of 0 or less, leaves the section an identity.
    Shelves and bells take frequencies below 2 Hz as 2 Hz, and gains of -100 dB or less as silence
    (A = sqrt(1e-15)). */
namespace EqCoefficients
{
void butterworth_highpass (Biquad& b, double hz, double sr) noexcept;
void butterworth_lowpass (Biquad& b, double hz, double sr) noexcept;
void bell (Biquad& b, double hz, double db, double q, double sr) noexcept;
void low_shelf (Biquad& b, double hz, double db, double q, double sr) noexcept;
void high_shelf (Biquad& b, double hz, double db, double q, double sr) noexcept;
} // namespace EqCoefficients

/** The five-band channel equaliser: high-pass, low shelf, two bells and high shelf, each
    switchable (on above 0.5). Frequencies and gains glide over 10 ms, with coefficients updated
    once per piece of 32 samples; the first piece takes the parameters at once. A memory beyond
    1e6 counts as broken (the piece is silenced and the memories cleared), and a new rate clears
    them. In place allowed. */
class ChannelEQ : public IFx
{
public:
    float hp_on = 0.0f, hp_hz = 120.0f;
    float ls_on = 0.0f, ls_hz = 120.0f, ls_db = 0.0f;
    float bell1_on = 0.0f, bell1_hz = 500.0f, bell1_db = 0.0f;
    float bell2_on = 0.0f, bell2_hz = 500.0f, bell2_db = 0.0f;
    float hs_on = 0.0f, hs_db = 0.0f, hs_hz = 5000.0f;
    double sample_rate = -1.0;
    bool ramps_ready = false;
    std::array<Biquad, 2> hp, ls, bell1, bell2, hs; // left, right
    LinearRamp hp_hz_ramp, ls_hz_ramp, ls_db_ramp, bell1_hz_ramp, bell1_db_ramp, bell2_hz_ramp, bell2_db_ramp, hs_db_ramp;

    void process (const StereoBuffer& in, StereoBuffer& out, int n) override;
    void set_sample_rate (double sr) override;
    void reset() override;

private:
    std::array<LinearRamp*, 8> ramps() noexcept;
    void process_chunk (float* left, float* right, int m) noexcept;
};

/** The one-knob-per-purpose mono equaliser: un-rumble, un-mud, warmth, presence and air, fixed
    stages each faded in by an amount 0..1 over 20 ms. An amount of exactly 0 is bit-exact. Its
    memories are broken beyond 1e6 and cleared by a new rate, as the channel equaliser's. */
class SmartEQ
{
public:
    static constexpr int num_stages = 5;

    struct AmountRamp
    {
        LinearRamp ramp { 0.02f, false };
        bool first = true;
    };

    std::array<float, num_stages> cache {};
    double sample_rate = -1.0;
    Biquad unrumble1, unrumble2, unmud1, unmud2, warmth, presence, air;
    std::array<AmountRamp, num_stages> amounts;

    /** Once per block: the first call after construction or a reset jumps, later ones glide. */
    void set_params (float unrumble, float unmud, float warmth_amount, float presence_amount, float air_amount) noexcept;
    void set_sample_rate (double sr) noexcept;
    void reset() noexcept;
    void process (float* samples, int n) noexcept;

private:
    double coefficients_rate = -1.0;
    void compute_stage (int stage) noexcept;
    void process_chunk (float* samples, int n) noexcept;
};

} // namespace tlvn
