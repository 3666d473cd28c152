/*
 * Delays each channel in its own line, sweeps both lines with one triangle oscillator and mixes
 * the filtered result with the dry input. _process refreshes the mode settings when the mode or
 * sample rate has changed, then works in pieces of up to 32 samples. Within a piece each line is
 * read before the current input is stored. Output is never written back to the lines, so there is
 * no feedback.
 */
#include "blocks/ens60_chorus_block.h"

#include "dsp/equalisers.h"

#include <algorithm>
#include <cmath>

namespace tlvn
{

BlockTypeInfo Ens60ChorusBlock::get_block_type_info()
{
    return { "E-60 CHORUS", "E-60", "E60Chorus", "Emulation of an iconic ensemble effect.", { "Mode" }, {} };
}

juce::Array<ParamDef> Ens60ChorusBlock::get_float_param_defs()
{
    return {
        ParamDef ("Wet", "WET", "Wet")
            .with_centre (0.44f)
            .with_default_01 (0.5f)
            .with_tooltip ("Set the amount of the effect. The center position corresponds to the original vintage "
                           "ensemble chorus."),
        ParamDef ("Mode", "MODE", "Mode").as_choice ({ "MODE I", "MODE II", "MODE I+II" }, 0),
    };
}

float Ens60ChorusBlock::Line::read (float d) noexcept
{
    // The split into whole and fractional parts is reused while the delay stays the same. The
    // initial -1 forces the first split, since callers pass absolute values.
    if (d != delay)
    {
        delay = d;
        whole = (int)d;
        frac = d - (float)whole;
    }
    // write is the slot about to be filled, so write - 1 holds the newest sample. For d = 2.25
    // this reads write - 3 and write - 4, weighted 0.75 and 0.25. The mask wraps negative indices
    // to the end of the buffer.
    const float a = buffer[(size_t)((write - whole - 1) & mask)];
    const float b = buffer[(size_t)((write - whole - 2) & mask)];
    return a + (b - a) * frac;
}

void Ens60ChorusBlock::_on_new_sample_rate (double sr)
{
    // Written as a negation so that NaN is turned away along with zero and negative rates.
    if (! (sr > 0.0))
        return;
    _sample_rate = sr;
    _wet.set_sample_rate (sr);

    // Room for the longest delay (under 6 ms) plus the interpolation's two samples.
    const int needed = (int)(sr * 0.006) + 9;
    // The length must be a power of two for the mask to wrap. At 48 kHz about 297 samples are
    // needed, which gives 512 and a mask of 511.
    int length = 1;
    while (length <= needed)
        length <<= 1;
    for (auto& line : _lines)
    {
        line.buffer.assign ((size_t)length, 0.0f);
        line.mask = length - 1;
        line.write = 0;
        line.delay = -1.0f;
    }
    for (int c = 0; c < 2; ++c)
    {
        EqCoefficients::butterworth_lowpass (_input_lp[(size_t)c], 7000.0, sr);
        EqCoefficients::butterworth_lowpass (_output_lp[(size_t)c], 10000.0, sr);
        EqCoefficients::bell (_peak[(size_t)c], 150.0, 6.0, 0.52, sr);
    }
    // Centres, depths and the oscillator step are held in samples, so the next call must derive
    // them again even if the mode is unchanged.
    _mode_stale = true;
}

void Ens60ChorusBlock::_reset_audio()
{
    for (auto& line : _lines)
        std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
    _lfo_value = 0.0f; // the direction stays
    _wet.jump_next = true;
    for (auto* filters : { &_input_lp, &_peak, &_output_lp })
        for (auto& f : *filters)
            f.clear();
}

void Ens60ChorusBlock::apply_mode (int m) noexcept
{
    // The mode is recorded before the checks, so an out-of-range value is not retried on each call
    // and the previous delays stay in force.
    _mode = m;
    _mode_stale = false;
    if (! juce::isPositiveAndBelow (m, (int)modes.size()) || ! (_sample_rate > 0.0))
        return;
    const auto& s = modes[(size_t)m];
    const auto samples = [this] (float ms) { return (float)((double)ms * 0.001 * _sample_rate); };
    _centre1 = samples (s.centre1_ms);
    _centre2 = samples (s.centre2_ms);
    _depth1 = samples (s.depth1_ms);
    _depth2 = samples (s.depth2_ms);
    // The oscillator travels 4 units per cycle, so a rate of 2.052 takes about 1.95 s and a rate
    // of 35 about 0.11 s. The sign of the old step is kept so that a mode change doesn't reverse
    // the sweep.
    const float step = (float)((double)s.rate / _sample_rate);
    _lfo_step = _lfo_step < 0.0f ? -step : step;
}

void Ens60ChorusBlock::_process (StereoBuffer& buffer, int n)
{
    const int m = get_int_value (mode);
    if (m != _mode || _mode_stale)
        apply_mode (m);
    _wet.set_target (get_modulated_value (wet));

    for (int start = 0; start < n; start += 32)
    {
        const int length = std::min (32, n - start);
        process_piece (buffer.left() + start, buffer.right() + start, length);

        // A broken sample (from the input or a runaway state) silences its piece and clears the
        // lines and filters instead of sounding on in the loop.
        bool memories_sane = true;
        for (const auto* filters : { &_input_lp, &_peak, &_output_lp })
            for (const auto& f : *filters)
                memories_sane &= f.is_sane();
        if (Recovery::silence_if_broken (buffer.left() + start, buffer.right() + start, length, memories_sane))
            _reset_audio();
    }
}

void Ens60ChorusBlock::process_piece (float* left, float* right, int n) noexcept
{
    const float sign2 = _mode == 2 ? 1.0f : -1.0f;
    auto& l1 = _lines[0];
    auto& l2 = _lines[1];
    for (int i = 0; i < n; ++i)
    {
        const float v = _lfo_value + _lfo_step;
        // A step that would leave the range only flips the direction and repeats the old value for
        // one sample, so the oscillator stays within -1 to 1.
        if (v > 1.0f || v < -1.0f)
            _lfo_step = -_lfo_step;
        else
            _lfo_value = v;
        const float lfo = _lfo_value;
        const float level = _wet.next();

        const float x1 = l1.read (std::abs (_depth1 * lfo + _centre1));
        const float x2 = l2.read (std::abs (_depth2 * sign2 * lfo + _centre2));
        const float o1 = _output_lp[0].process_flushed (_peak[0].process_flushed (x1) * 0.72f * level);
        const float o2 = _output_lp[1].process_flushed (_peak[1].process_flushed (x2) * 0.72f * level);

        // The inputs are saved before the outputs overwrite them, because the lines below must
        // store the dry signal.
        const float in_l = left[i];
        const float in_r = right[i];
        left[i] = o1 + in_l * (1.0f - level);
        right[i] = (1.0f - level) * in_r + o2;

        l1.buffer[(size_t)l1.write] = _input_lp[0].process_flushed (input_stage (in_l));
        l2.buffer[(size_t)l2.write] = _input_lp[1].process_flushed (input_stage (in_r));
        l1.write = (l1.write + 1) & l1.mask;
        l2.write = (l2.write + 1) & l2.mask;
    }
}

} // namespace tlvn
