#include "the_plugin/the_out.h"

#include "params/param_description.h"
#include "dsp/recovery.h"
#include "the_plugin/model.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tlvn
{

void PeakMeter::set_sample_rate (double sr) noexcept
{
    _sample_rate = sr;
    _hold_samples = int ((0.5 - 0.4 * double (_hold_factor)) * sr);
}

bool PeakMeter::rests_on (const float* samples, int n) const noexcept
{
    // A meter at rest on silence stays at rest, and no step would change it.
    if (_level.load (std::memory_order_relaxed) != 0.0f || _clipped.load (std::memory_order_relaxed))
        return false;
    // A sample's bits without its sign are 0 exactly for +0 and -0. (A denormal, which a
    // comparison reads as 0 while denormals count as 0, now takes the steps, which leave a
    // resting meter at rest there.) Or-ed in integers the loop runs on whole registers, and
    // costs little even unvectorised, as the link-time optimised build left the comparisons.
    std::uint32_t bits = 0;
    for (int i = 0; i < n; ++i)
        bits |= std::bit_cast<std::uint32_t> (samples[i]) << 1;
    return bits == 0;
}

PeakMeter::Follower PeakMeter::follower() const noexcept
{
    return { _level.load (std::memory_order_relaxed), _peak_max, _decay };
}

void PeakMeter::Follower::step (float sample) noexcept
{
    // Selects, not branches: on a sounding note a rise and a decay alternate at random, and
    // each wrong guess cost more than computing both. std::max's own comparison keeps its
    // choice for equal values and numbers missing.
    const float a = std::abs (sample);
    const bool rises = a > level;
    const float decayed = level > silence_level ? level * decay : 0.0f;
    peak_max = rises && peak_max < a ? a : peak_max;
    level = rises ? a : decayed;
    clipped = clipped | (a > 1.0f);
}

void PeakMeter::finish (const Follower& f, int n) noexcept
{
    _peak_max = f.peak_max;
    if (f.clipped)
    {
        _clipped.store (true, std::memory_order_relaxed);
        _hold_countdown = _hold_samples;
    }

    // The hold counts from the chunk's end, as the last clipping sample reset it.
    if (_clipped.load (std::memory_order_relaxed))
    {
        _hold_countdown -= n;
        if (_hold_countdown < 0)
            _clipped.store (false, std::memory_order_relaxed);
    }

    _level.store (f.level, std::memory_order_relaxed);
}

void PeakMeter::follow (const float* samples, int n) noexcept
{
    Follower f = follower();
    for (int i = 0; i < n; ++i)
        f.step (samples[i]);
    finish (f, n);
}

void PeakMeter::AT_process (const float* samples, int n) noexcept
{
    if (! rests_on (samples, n))
        follow (samples, n);
}

void PeakMeter::AT_process_pair (PeakMeter& a, const float* xa, PeakMeter& b, const float* xb, int n) noexcept
{
    // Each meter's rest is looked at once: a resting one stays as it is.
    const bool a_rests = a.rests_on (xa, n);
    const bool b_rests = b.rests_on (xb, n);
    if (a_rests || b_rests)
    {
        if (! a_rests)
            a.follow (xa, n);
        if (! b_rests)
            b.follow (xb, n);
        return;
    }
    // Each level waits on its own previous step; side by side the two chains overlap.
    Follower fa = a.follower(), fb = b.follower();
    for (int i = 0; i < n; ++i)
    {
        fa.step (xa[i]);
        fb.step (xb[i]);
    }
    a.finish (fa, n);
    b.finish (fb, n);
}

std::shared_ptr<PluginParam> TheOut::find_param (const Model& model, const char* id, float& fallback)
{
    // The catalogue's default stands in for a parameter the instance lacks, so the stage still
    // behaves as it would untouched.
    const auto& catalogue = ParamDescription::get_all_param_descriptions();
    if (catalogue.contains (id))
        fallback = catalogue[id].get_ranged_default();

    auto param = model._param_registry != nullptr ? model._param_registry->get_param (id) : nullptr;
    if (param == nullptr)
        model.log_error ("Output stage misses its parameter, the default holds: id=" + juce::String (id)
                         + " default=" + juce::String (fallback));
    return param;
}

float TheOut::value_01_or (const std::shared_ptr<PluginParam>& param, float fallback) noexcept
{
    return param != nullptr ? param->value->get_value_01() : fallback;
}

float TheOut::AT_value_01_or (const std::shared_ptr<PluginParam>& param, float fallback) noexcept
{
    // Limited to 0..1, which the switches' comparison with one half does not notice.
    return param != nullptr ? param->AT_get_value_01() : fallback;
}

bool TheOut::is_limiter_on() const noexcept
{
    return value_01_or (_limiter_on, _limiter_on_default) > 0.5f;
}

TheOut::TheOut (const Model& model)
    : _meter_l (std::make_shared<PeakMeter>())
    , _meter_r (std::make_shared<PeakMeter>())
    , _master_gain (find_param (model, "master_gain", _master_gain_default))
    , _minus_6db (find_param (model, "minus_6db", _minus_6db_default))
    , _limiter_on (find_param (model, "limiter_on", _limiter_on_default))
    , _pre_halver (std::make_shared<Gainer> (0.5f))
    , _post_halver (std::make_shared<Gainer> (0.5f))
    , _limiter (std::make_shared<SimpleLimiter>())
{

    _pre_stage.set_processor ([halver = _pre_halver.get()] (float* l, float* r, int n) { halver->process (l, r, n); });
    _post_stage.set_processor ([halver = _post_halver.get()] (float* l, float* r, int n) { halver->process (l, r, n); });
    _limiter_stage.set_processor ([this] (float* l, float* r, int n) { AT_run_limiter (l, r, n); });
}

void TheOut::set_sample_rate (double sr)
{
    _meter_l->set_sample_rate (sr);
    _meter_r->set_sample_rate (sr);

    _gain_ramp.set_sample_rate (sr);
    _sample_rate = sr;

    _limiter->prepare ({ sr, juce::uint32 (dsp_chunk), 2 });

    for (auto* stage : { &_pre_stage, &_post_stage, &_limiter_stage })
        stage->set_sample_rate (sr);
}

void TheOut::AT_run_limiter (float* left, float* right, int n) noexcept
{
    float* channels[] { left, right };
    juce::dsp::AudioBlock<float> block (channels, 2, size_t (n));
    _limiter->process (juce::dsp::ProcessContextReplacing<float> (block));
}

float TheOut::gain_factor_for_db (float db) noexcept
{
    return db > silence_db ? std::pow (10.0f, db / 20.0f) : 0.0f;
}

float TheOut::soft_clip (float x) noexcept
{
    constexpr float third = 1.0f / 3.0f;
    constexpr float ceiling = 5.0f / 3.0f;

    if (x >= 2.0f)
        return ceiling;
    if (x <= -2.0f)
        return -ceiling;
    if (x > 1.0f)
        return x * x * (1.0f - x * third) + third;
    if (x < -1.0f)
        return x * x * (-x * third - 1.0f) - third;
    // Within ±1, or not a number, which must not reach the limiter's state.
    return x == x ? x : 0.0f;
}

void TheOut::sanitise (float* samples, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        samples[i] = sanitised_sample (samples[i]);
}

void TheOut::count_on (std::atomic<juce::int64>& counter, bool restart, int n) noexcept
{
    // The audio thread is the counters' only writer: a plain load and store give readers the
    // same values as a read-modify-write, without its locked bus cycle.
    counter.store (restart ? 0 : counter.load (std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

void TheOut::AT_process (float* left, float* right, int n) noexcept
{
    // A look first: the exchange's locked cycle only when a reset is waiting.
    if (_limiter_reset_requested.load (std::memory_order_acquire) && _limiter_reset_requested.exchange (false, std::memory_order_acq_rel))
        _limiter->reset();

    // The switches and the gain as the audio thread keeps them: unchanged, they cost a look at
    // their change count.
    const bool limiter_on = AT_value_01_or (_limiter_on, _limiter_on_default) > 0.5f;
    const bool minus_6db = AT_value_01_or (_minus_6db, _minus_6db_default) > 0.5f;

    const auto settled_off = [] (const SmoothOnOffStereo& stage) { return stage.fade.current == 0.0f && stage.fade.target == 0.0f; };

    // A settled-off halver would only look for broken samples. Within one piece that look can
    // wait: a settled gain whose products all lie within ±1 proves there are none (see below).
    _pre_stage.fade.set_target (minus_6db && ! limiter_on ? 1.0f : 0.0f);
    bool unchecked = n <= dsp_chunk && settled_off (_pre_stage);
    if (! unchecked)
        _pre_stage.process (left, right, n);
    const auto check_now = [&] {
        if (unchecked)
            Recovery::silence_if_broken (left, right, n);
        unchecked = false;
    };

    // The reduction is the limiter's from its last run, the chunk before.
    count_on (_samples_since_limiting, limiter_on && _limiter->get_max_gain_reduction() < limiting_threshold_db, n);

    // The power only when the gain moved: the same input gives the same factor.
    const float gain_db = _master_gain != nullptr ? _master_gain->AT_get_stored_ranged_value() : _master_gain_default;
    if (! (gain_db == _gain_db_seen))
    {
        _gain_db_seen = gain_db;
        _gain_factor = gain_factor_for_db (gain_db);
    }
    _gain_ramp.set_target (_gain_factor);

    // Behind the soft clip every sample lies within 5/3: a stage that is off and settled would
    // give it back as it is, and its check for broken samples would find none.
    _limiter_stage.fade.set_target (limiter_on ? 1.0f : 0.0f);
    _post_stage.fade.set_target (limiter_on && minus_6db ? 1.0f : 0.0f);
    const bool stages_off = settled_off (_limiter_stage) && settled_off (_post_stage);

    bool clipped = false;
    const auto gain_and_soft_clip = [&] (auto&& next_gain) {
        for (int i = 0; i < n; ++i)
        {
            const float g = next_gain();
            const float a = left[i] * g;
            const float b = right[i] * g;
            clipped = clipped || std::abs (a) > 1.0f || std::abs (b) > 1.0f;
            left[i] = soft_clip (a);
            right[i] = soft_clip (b);
        }
    };
    bool sanitised = false;
    if (_gain_ramp.is_ramping())
    {
        check_now();
        gain_and_soft_clip ([this] { return _gain_ramp.next(); });
    }
    else
    {
        // A settled gain is its target for every sample. A chunk whose products all lie within
        // ±1 (no clipping, nothing the soft clip would change, no number missing) takes them
        // on whole registers. With a gain of at least min_proving_gain such a chunk also holds
        // no sample beyond the recovery's limit, so the halver's look would have found nothing.
        const float g = _gain_ramp.target;
        const auto all_within = [&] {
            // Flags in integers, without a branch: the loop runs on whole registers.
            int within = 1;
            for (int i = 0; i < n; ++i)
                within &= int (std::abs (left[i] * g) <= 1.0f) & int (std::abs (right[i] * g) <= 1.0f);
            return within != 0;
        };
        bool within = all_within();
        if (! within || g < min_proving_gain)
        {
            const bool was_unchecked = unchecked;
            check_now();
            if (was_unchecked)
                within = all_within();
        }
        if (within && stages_off)
        {
            // Nothing runs between the gain and the clean-up: one pass does both.
            for (int i = 0; i < n; ++i)
            {
                left[i] = sanitised_sample (left[i] * g);
                right[i] = sanitised_sample (right[i] * g);
            }
            sanitised = true;
        }
        else if (within)
            for (int i = 0; i < n; ++i)
            {
                left[i] *= g;
                right[i] *= g;
            }
        else
            gain_and_soft_clip ([g] { return g; });
    }

    count_on (_samples_since_clip, clipped, n);

    if (! settled_off (_limiter_stage))
        _limiter_stage.process (left, right, n);
    if (! settled_off (_post_stage))
        _post_stage.process (left, right, n);

    if (! sanitised)
    {
        sanitise (left, n);
        sanitise (right, n);
    }

    PeakMeter::AT_process_pair (*_meter_l, left, *_meter_r, right, n);
}

int TheOut::get_did_clip() const noexcept
{
    if (_samples_since_clip.load (std::memory_order_relaxed) < clip_light_samples)
        return 2;
    if (_samples_since_limiting.load (std::memory_order_relaxed) < clip_light_samples)
        return 1;
    return 0;
}

int TheOut::limiter_latency_for (double sr) noexcept
{
    return int (sr * double (0.005f));
}

int TheOut::get_latency_samples() const noexcept
{
    if (_sample_rate <= 0.0 || ! is_limiter_on())
        return 0;
    return limiter_latency_for (_sample_rate);
}

} // namespace tlvn
