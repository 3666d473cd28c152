#include "dsp/fx_holder.h"

#include "dsp/recovery.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace tlvn
{
namespace fx_holder_detail
{
namespace
{

bool all_zero (const float* samples, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        if (samples[i] != 0.0f)
            return false;
    return true;
}

void flush_below (float* samples, int n, float threshold) noexcept
{
    for (int i = 0; i < n; ++i)
        if (std::abs (samples[i]) < threshold)
            samples[i] = 0.0f;
}

} // namespace
} // namespace fx_holder_detail

FxHolder::FxHolder (std::shared_ptr<IFx> held_fx)
    : fx (std::move (held_fx))
    , connections (std::make_shared<ConnectionGroup>())
    , wet (std::make_shared<StereoBuffer> (dsp_chunk))
    , params (std::make_shared<HolderParams>())
{
}

void FxHolder::count_silence (int& counter, bool silent, int n) noexcept
{
    if (! silent)
        counter = 0;
    else if (counter <= std::numeric_limits<int>::max() - n)
        counter += n;
    else
        counter = std::numeric_limits<int>::max();
}

void FxHolder::set_sample_rate (double sr)
{
    if (sr == sample_rate)
        return;

    sample_rate = sr;
    fx->set_sample_rate (sr);

    auto& p = *params;
    p.on_ramp.steps_to_target = LinearRamp::length_for (1.0f, sr);
    p.on_ramp.set_value (p.on);

    for (auto* ramp : { &p.gain_ramp, &p.mix_ramp })
    {
        ramp->steps_to_target = LinearRamp::length_for (0.01f, sr);
        ramp->set_value (ramp->target);
    }

    p.tail_samples = (int) (p.tail_s * sample_rate);
}

void FxHolder::process (StereoBuffer& io, int n)
{
    auto& p = *params;

    // A request from the message thread is consumed here, before the connections copy the
    // block's parameters, so the effect always starts clean with this block's settings.
    if (reset_requested.exchange (false))
    {
        fx->reset();
        is_reset = true;
        p.on_ramp.set_value (p.on >= 0.5f ? 1.0f : 0.0f);
        // A reset effect holds no sound: running it on silence for a whole tail time would put
        // out nothing and cost as much as playing it (a block's insertion and every host
        // preparation end in a reset).
        p.silent_in = std::numeric_limits<int>::max();
        p.silent_out = std::numeric_limits<int>::max();
    }

    connections->AT_run();

    for_each_chunk (n, [this, &io] (int start, int length) {
        auto piece = StereoBuffer::view_of (io, start, length);
        process_chunk (piece, length);
    });
}

void FxHolder::process_chunk (StereoBuffer& io, int n)
{
    auto& p = *params;
    const bool on = p.on >= 0.5f;
    p.on_ramp.set_target (on ? 1.0f : 0.0f);

    auto& w = *wet;
    bool run_effect = on || p.on_ramp.is_ramping();

    if (run_effect)
    {
        bool tail_ended = false;
        if (p.detect_tail)
        {
            count_silence (p.silent_in, fx_holder_detail::all_zero (io.left(), n) && fx_holder_detail::all_zero (io.right(), n), n);
            tail_ended = p.silent_in >= p.tail_samples && p.silent_out >= p.tail_samples;
        }

        if (! tail_ended)
        {
            fx->process (io, w, n);
            is_reset = false;
            if (Recovery::silence_if_broken (w.left(), w.right(), n))
                fx->reset();
        }
        else
        {
            // A silent tail means silent wet. Only the first n samples of the last blocks were
            // checked, so after a change of block length the rest may still hold old output,
            // which would otherwise sound as a click once the tail has ended.
            std::fill (w.left(), w.left() + n, 0.0f);
            std::fill (w.right(), w.right() + n, 0.0f);
        }

        if (p.clean_wet)
        {
            fx_holder_detail::flush_below (w.left(), n, p.clean_threshold);
            fx_holder_detail::flush_below (w.right(), n, p.clean_threshold);
        }

        if (p.detect_tail)
            count_silence (p.silent_out, fx_holder_detail::all_zero (w.left(), n) && fx_holder_detail::all_zero (w.right(), n), n);

        run_effect = ! tail_ended;
    }

    // Off or silent: reset once per such period, so the next start begins from silence; then
    // the effect is told it stands idle.
    if (! run_effect)
    {
        if (! is_reset)
        {
            fx->reset();
            is_reset = true;
        }
        fx->idle();
    }

    p.mix_ramp.set_target (p.mix);

    // The fade moves once per block: one level for all samples, n + 1 steps of its length used.
    const float fade = p.on_ramp.next();
    p.on_ramp.skip (n);

    p.gain_ramp.set_target (p.gain_db <= -100.0f ? 0.0f : std::pow (10.0f, p.gain_db * 0.05f));

    float* left = io.left();
    float* right = io.right();
    const float* wet_left = w.left();
    const float* wet_right = w.right();
    for (int i = 0; i < n; ++i)
    {
        const float wet_amount = p.mix_ramp.next() * fade;
        const float gain = p.gain_ramp.next();
        left[i] = (left[i] * (1.0f - wet_amount) + wet_left[i] * wet_amount) * gain;
        right[i] = (right[i] * (1.0f - wet_amount) + wet_right[i] * wet_amount) * gain;
    }
    Recovery::silence_if_broken (left, right, n);
}

} // namespace tlvn
