#pragma once

#include "dsp/compressors.h"
#include "dsp/linear_ramp.h"
#include "dsp/simple_compressor.h"
#include "dsp/smooth_switching.h"
#include "params/plugin_param.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

namespace tlvn
{

class Model;

/** The peak level of one output channel as the editor's level display shows it: written by the
    output stage on the audio thread, read by the display on the message thread. */
class PeakMeter
{
public:
    /** The hold time in samples for the rate: (0.5 − 0.4 × `_hold_factor`) seconds, 0.488 s.
        Level, flag and countdown stay as they are. */
    void set_sample_rate (double sr) noexcept;

    /** Follows the peaks of n samples: a new peak is taken at once, a falling level decays by
        `_decay` per sample and snaps to 0 at or below 0.001; a sample above 1 sets the clip flag
        for the hold time. Audio thread. */
    void AT_process (const float* samples, int n) noexcept;

    /** Two meters over their own n samples each, as `a.AT_process (xa, n)` and
        `b.AT_process (xb, n)`. Audio thread. */
    static void AT_process_pair (PeakMeter& a, const float* xa, PeakMeter& b, const float* xb, int n) noexcept;

    std::atomic<float> _level { 0.0f };
    std::atomic<bool> _clipped { false };
    float _decay = 0.9996824f;
    float _hold_factor = 0.03f;
    int _hold_countdown = -1;
    int _hold_samples = 21520;
    double _sample_rate = 44100.0;
    float _range_db = 60.0f;
    float _peak_max = 0.0f;

    static constexpr float silence_level = 0.001f;

private:
    /** One chunk's level following, in locals: the level waits on its previous step. */
    struct Follower
    {
        float level;
        float peak_max;
        float decay;
        bool clipped = false;

        void step (float sample) noexcept;
    };

    bool rests_on (const float* samples, int n) const noexcept;
    /** The steps of n samples and their publication, with no look at rest first. */
    void follow (const float* samples, int n) noexcept;
    Follower follower() const noexcept;
    void finish (const Follower& f, int n) noexcept;
};

/** The last stage of the audio loop, run on the model's two output buffers for each chunk: an
    optional halving, the master gain with a 20 ms ramp, a cubic soft clip with clip detection,
    an optional look-ahead limiter, a second optional halving, the silencing of unusable
    samples, and the two peak meters. With the limiter off the minus-6-dB switch halves before
    the gain and the soft clip; with it on, after the limiter. Every switch crossfades over 50 ms.

    Controlled by the host parameters "master_gain" (dB), "minus_6db" and "limiter_on" (on above
    0.5). The counters and meters that the editor reads are relaxed atomics. */
class TheOut
{
public:
    /** Looks the three parameters up in the model's registry; one it lacks is logged once and
        its catalogue default (else 0 dB, off) holds from then on. All stages start off and no rate is set: until `set_sample_rate` every change takes effect at once. */
    explicit TheOut (const Model& model);

    TheOut (const TheOut&) = delete;
    TheOut& operator= (const TheOut&) = delete;

    /** Meter hold times, a 20 ms gain ramp, the limiter with floor(0.005 × sr) samples of
        look-ahead, and 50 ms stage crossfades. While audio is stopped. */
    void set_sample_rate (double sr);

    /** One chunk of at most 32 samples, in place. Audio thread: allocates nothing and takes no
        lock. */
    void AT_process (float* left, float* right, int n) noexcept;

    /** What the clip light shows: 2 within 10000 samples after a chunk that clipped, else 1
        within 10000 samples after the limiter reduced the gain, else 0. Any thread. */
    int get_did_clip() const noexcept;

    /** Asks the audio thread to clear the limiter (its gain reduction and delayed audio) at the
        start of its next chunk: the message thread's panic must not touch its buffers. */
    void request_limiter_reset() noexcept { _limiter_reset_requested.store (true, std::memory_order_release); }

    /** The samples the host must be told the output is late by: the limiter's look-ahead while
        it is switched on (at the rate set last), else 0. Message thread. */
    int get_latency_samples() const noexcept;

    /** The limiter's look-ahead at a rate: sr × 0.005 in single precision, truncated (220 at
        44.1 kHz, 239 at 48 kHz, 479 at 96 kHz). */
    static int limiter_latency_for (double sr) noexcept;

    /** The linear factor of a gain in dB; -100 dB or lower is silence. */
    static float gain_factor_for_db (float db) noexcept;

    /** Unchanged within ±1, a cubic from 1 to 2 that meets ±5/3 with slope 0, ±5/3 beyond;
        not a number gives 0. */
    static float soft_clip (float x) noexcept;

    /** Sets every sample to 0 that is zero, subnormal, infinite, not a number or above 1024 in
        magnitude. */
    static void sanitise (float* samples, int n) noexcept;

    /** One sample as `sanitise` leaves it. A select rather than a branch: loops of it run on
        whole registers. */
    static float sanitised_sample (float x) noexcept
    {
        const float a = std::abs (x);
        // False for not a number too.
        return a >= std::numeric_limits<float>::min() && a <= max_sample ? x : 0.0f;
    }

    double _sample_rate = -1.0;
    float _master_gain_default = 0.0f;
    float _minus_6db_default = 0.0f;
    float _limiter_on_default = 0.0f;
    std::shared_ptr<PeakMeter> _meter_l;
    std::shared_ptr<PeakMeter> _meter_r;
    std::shared_ptr<PluginParam> _master_gain;
    std::shared_ptr<PluginParam> _minus_6db;
    std::shared_ptr<PluginParam> _limiter_on;
    LinearRamp _gain_ramp { 0.02f, false };
    std::shared_ptr<Gainer> _pre_halver;
    std::shared_ptr<Gainer> _post_halver;
    std::shared_ptr<SimpleLimiter> _limiter;
    SmoothOnOffStereo _pre_stage;
    SmoothOnOffStereo _post_stage;
    SmoothOnOffStereo _limiter_stage;
    std::atomic<juce::int64> _samples_since_clip { initial_count };
    std::atomic<juce::int64> _samples_since_limiting { initial_count };

    static constexpr juce::int64 initial_count = 100000;
    static constexpr juce::int64 clip_light_samples = 10000;
    static constexpr float limiting_threshold_db = -0.01f;
    static constexpr float silence_db = -100.0f;
    static constexpr float max_sample = 1024.0f;
    /** The least settled gain whose products within ±1 prove their samples within the
        recovery's limit (1e9): every factor above silence (-100 dB, 1e-5) is at least this. */
    static constexpr float min_proving_gain = 1.0e-6f;

private:
    /** The registry's parameter, or null with an error line; `fallback` becomes the catalogue's
        default when the catalogue has the id. */
    static std::shared_ptr<PluginParam> find_param (const Model& model, const char* id, float& fallback);
    static float value_01_or (const std::shared_ptr<PluginParam>& param, float fallback) noexcept;
    static float AT_value_01_or (const std::shared_ptr<PluginParam>& param, float fallback) noexcept;
    bool is_limiter_on() const noexcept;

    void AT_run_limiter (float* left, float* right, int n) noexcept;
    static void count_on (std::atomic<juce::int64>& counter, bool restart, int n) noexcept;

    std::atomic<bool> _limiter_reset_requested { false };
    /** The master gain the factor was computed for last; not a number until the first. */
    float _gain_db_seen = std::numeric_limits<float>::quiet_NaN();
    float _gain_factor = 1.0f;
};

} // namespace tlvn
