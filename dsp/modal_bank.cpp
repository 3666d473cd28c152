/*
 * Rings audio through parallel band-pass resonators, one per mode, each tuned from a ratio to a
 * common pitch. Banks are built from ratio and gain lists, a stored array or the spectral peaks of
 * a recording; stored and trained ones pass the same check or give way to the built-in bank. Pitch
 * and sample rate may arrive in either order, because each setter retunes the modes and tuning
 * waits until a rate is known. The sample loop then combines coefficients, mode weights and ramps,
 * and its filter states carry over between blocks.
 */
#include "dsp/modal_bank.h"

#include "core/float_array.h"
#include "core/the_log.h"
#include "dsp/equalisers.h"
#include "dsp/recovery.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace tlvn
{

namespace modal_bank_detail
{
namespace
{

const char* const default_name = "OVERTONES";

/** Whether v is a bank's stored form the audio thread can play. Malformed forms (wrong tag,
    count, size or name) are refused silently; well-formed ones with fewer than two modes, more
    than the trainer's maximum or a value that is not finite are refused with one log line. */
bool is_playable_form (const juce::var& v, bool log)
{
    const auto* items = v.getArray();
    if (items == nullptr || items->size() <= 2)
        return false;
    // Numbers are compared as doubles: a forged count of 1e300 must not reach an int conversion.
    const double tag = items->getReference (0);
    if (std::trunc (tag) != (double) ModalBank::stored_magic)
        return false;
    const double count = std::trunc ((double) items->getReference (1));
    // The negated range test also refuses a count that is not a number. Three header items precede
    // one ratio and one gain per mode, so two modes need exactly 7 items.
    if (! (count >= 0.0 && count < 1.0e9) || (double) items->size() != 2.0 * count + 3.0 || ! items->getReference (2).isString())
        return false;
    const int n = (int) count;

    const auto refuse = [log] (const juce::String& why) {
        if (log)
            TheLog::log_static_msg ("Modal bank refused, the default bank plays instead: " + why);
        return false;
    };
    if (n < 2 || n > ModalBank::max_modes)
        return refuse (juce::String (n) + " modes");
    // Tested after narrowing to float, the type the bank plays: 1e300 is finite as a double but
    // not as a float.
    for (int i = 3; i < items->size(); ++i)
        if (! std::isfinite ((float) (double) items->getReference (i)))
            return refuse ("a ratio or gain is not a finite number");
    return true;
}

} // namespace
} // namespace modal_bank_detail

ModalBank::ModalBank (const Floats& mode_ratios, const Floats& mode_gains, const juce::String& bank_name)
    : name (bank_name)
{
    set_modes (mode_ratios, mode_gains);
}

// The unnamed int only selects this constructor. It builds harmonics 1 to 16 with gains falling by
// 3% each, from 1 down to about 0.63.
ModalBank::ModalBank (int)
    : name (modal_bank_detail::default_name)
{
    Floats r, g;
    float gain = 1.0f;
    for (int k = 1; k <= 16; ++k)
    {
        r.add (0.01f * (float) (100 * k));
        g.add (gain);
        gain *= 0.97f;
    }
    set_modes (r, g);
}

ModalBank::~ModalBank() = default;

void ModalBank::set_modes (const Floats& mode_ratios, const Floats& mode_gains)
{
    // The ratios decide the number of modes; surplus gains are ignored.
    const int n = std::min (mode_ratios.size(), max_modes);
    ratios.clearQuick();
    gains.clearQuick();
    gain_sum = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        ratios.add (mode_ratios[i]);
        gains.add (mode_gains[i]); // 0 past the end
        gain_sum += gains.getLast();
    }
    // Rounded up to whole groups of eight for the loop in process: 16 modes stay 16, 17 become 24.
    // This needs max_modes to be a multiple of 8, or the last group would overrun the arrays.
    padded = std::max (8, (n + 7) / 8 * 8);
}

ModalBank* ModalBank::create_default()
{
    return new ModalBank (0);
}

// Never returns null: a refused form yields the default bank. The caller owns the result.
ModalBank* ModalBank::create_from_var (const juce::var& stored)
{
    if (! modal_bank_detail::is_playable_form (stored, true))
        return create_default();
    const auto& items = *stored.getArray();
    const int n = (int) items[1];
    Floats r, g;
    for (int i = 0; i < n; ++i)
    {
        r.add ((float) (double) items[3 + 2 * i]);
        g.add ((float) (double) items[4 + 2 * i]);
    }
    return new ModalBank (r, g, items[2].toString());
}

// Writes the layout is_playable_form expects, ratio before gain; 16 modes give 35 items.
juce::var ModalBank::get_as_var() const
{
    juce::Array<juce::var> items;
    items.add (stored_magic, ratios.size(), name);
    for (int i = 0; i < ratios.size(); ++i)
    {
        items.add ((double) ratios[i]);
        items.add ((double) gains[i]);
    }
    return items;
}

// Uses the same test as create_from_var, without logging, so the name shown belongs to the bank
// that would play.
juce::String ModalBank::get_name_from_var (const juce::var& stored)
{
    return modal_bank_detail::is_playable_form (stored, false) ? (*stored.getArray())[2].toString() : juce::String (modal_bank_detail::default_name);
}

ModalBank ModalBank::create_from_wav (const Floats& samples, double sr, int, int, const juce::String& bank_name, float fallback_pitch)
{
    juce::dsp::FFT fft (17);
    TheLog::log_static_msg ("compute modal filter with fame_size=" + juce::String (training_frame));
    // Also catches a rate that is not a number, before it is used as a divisor below.
    if (! (sr > 0.0 && sr < 1.0e7))
    {
        TheLog::log_static_msg ("Modal bank refused, the default bank plays instead: sample rate " + juce::String (sr));
        return ModalBank (0);
    }

    const int k = samples.size();
    const int start = k / 5 + training_frame >= k ? k / 5 : 0;
    const auto hann = FloatArray::create_hann (training_frame);
    Floats frame;
    // Zero-filled first, so a recording that ends early leaves silence in the rest of the frame.
    frame.insertMultiple (0, 0.0f, training_frame);
    for (int j = 0; j < training_frame && start + j < k; ++j)
        frame.set (j, hann[j] * samples[start + j]);
    FloatArray::normalize (frame);

    // The in-place real transform needs room for twice as many floats as it has points.
    std::vector<float> spectrum ((size_t) (2 * training_frame), 0.0f);
    std::copy (frame.begin(), frame.end(), spectrum.begin());
    fft.performRealOnlyForwardTransform (spectrum.data(), true);
    const int bins = training_frame / 2 + 1;
    Floats magnitudes;
    magnitudes.insertMultiple (0, 0.0f, bins);
    for (int b = 0; b < bins; ++b)
        magnitudes.set (b, std::hypot (spectrum[(size_t) (2 * b)], spectrum[(size_t) (2 * b + 1)]));
    FloatArray::normalize (magnitudes);

    auto candidates = FloatArray::find_idxs_of_local_maxima (magnitudes);
    // Strongest first, so the spacing rule below keeps the louder of two close peaks and the mode
    // limit drops the weakest.
    std::stable_sort (candidates.begin(), candidates.end(), [&] (int a, int b) { return magnitudes[a] > magnitudes[b]; });

    // In bins, rounded to nearest: 6 at 44100 Hz, so a peak 6 bins from a chosen one is dropped
    // and one 7 away is kept.
    const int min_distance = (int) (262148.0 / sr + 0.5);
    juce::Array<int> chosen;
    Floats frequencies, chosen_gains;
    float reference = 0.0f, strongest = -1.0f;
    for (const int c : candidates)
    {
        bool near = false;
        for (const int other : chosen)
            near |= std::abs (c - other) <= min_distance;
        if (near)
            continue;
        chosen.add (c);
        const float m = magnitudes[c];
        const float f = (float) c * (float) (sr * 0.5) * (1.0f / (float) bins);
        chosen_gains.add (m);
        frequencies.add (f);
        if (m > strongest)
        {
            strongest = m;
            reference = f;
        }
        if (chosen.size() == max_modes)
            break;
    }

    // Happens when the strongest peak lies at bin 0. A fallback of 0 would make the ratios
    // non-finite, which the check at the end refuses.
    if (! (reference > 0.0f))
        reference = fallback_pitch;
    TheLog::log_static_msg (juce::String ("Modal bank trainer - second pitch adjustment:") + " " + juce::String ((double) reference));

    if (chosen.isEmpty())
        return ModalBank (0);

    Floats r;
    for (const float f : frequencies)
        r.add (f / reference);
    ModalBank trained (r, chosen_gains, bank_name);

    // The same rule as for stored banks: the audio thread never gets a bank it cannot play.
    juce::Array<juce::var> form;
    form.add (stored_magic, r.size(), bank_name);
    for (int i = 0; i < r.size(); ++i)
        form.add ((double) r[i], (double) chosen_gains[i]);
    if (! modal_bank_detail::is_playable_form (form, true))
        return ModalBank (0);
    return trained;
}

void ModalBank::set_sample_rate (double sr) noexcept
{
    if (sr == sample_rate)
        return;
    sample_rate = sr;
    frequency_limit = 0.499f * (float) sr;
    EqCoefficients::butterworth_highpass (output_filter, output_cutoff_hz, sr);
    output_filter.clear();
    // Must follow the new sample_rate and frequency_limit, since both enter the coefficients.
    tune_modes();
    for (auto* ramp : { &gain_ramp, &mode_ramp })
    {
        ramp->ramp_seconds = 0.02f;
        ramp->set_sample_rate (sr);
        ramp->jump_next = true;
    }
}

void ModalBank::set_params (float pitch, float resonance, float offset, float) noexcept
{
    amount = 1.0f;
    const int n = num_modes();
    // With amount at 1 the target is simply n.
    mode_ramp.set_target (2.0f + (float) (n - 2) * amount);

    const float r = resonance + 0.1f;
    if (pitch == pitch_hz && r == resonance_value && offset == offset_hz)
        return;
    // Stored before tune_modes, which reads pitch and offset from the members.
    pitch_hz = pitch;
    resonance_value = r;
    offset_hz = offset;
    tune_modes();

    const float decibels = 17.0f * r - 6.0f;
    const float factor = decibels <= -100.0f ? 0.0f : std::pow (10.0f, decibels / 20.0f);
    // Banks with a small gain sum are lifted more: the default bank's 16 gains add up to about
    // 12.86, giving 3.14. A resonance of 0 means -4.3 dB, a factor of about 0.61.
    gain_ramp.set_target (std::max ((float) n - gain_sum, 1.0f) * factor);
}

void ModalBank::tune_modes() noexcept
{
    if (! (sample_rate > 0.0))
        return;
    const float rate = (float) sample_rate;
    const float q = quality();
    for (int i = 0; i < num_modes(); ++i)
    {
        // The offset fades in over the first ten modes and stretches the spacing, while a ratio of
        // 1 stays at the pitch. Pitch 100, offset 50, mode index 5 and ratio 6 give s = 25 and 125
        // × 6 − 25 = 725 Hz instead of 600.
        const float s = std::min (0.1f * (float) i, 1.0f) * offset_hz;
        const float f = (pitch_hz + s) * ratios[i] - s;
        // Below 20 Hz, or not a number (a pitch or offset that is not finite): 20 Hz.
        const float w = ! (f >= 20.0f) ? 20.0f * juce::MathConstants<float>::pi
                                       : juce::MathConstants<float>::pi * std::min (f, frequency_limit);
        // The limit of 0.499 times the rate keeps the angle below π/2, where the tangent has its
        // pole.
        const float g = std::tan (w / rate);
        const float k = g / q;
        const float a = 1.0f / (1.0f + k + g * g);
        modes.c0[(size_t) i] = k * a;
        modes.c1[(size_t) i] = (2.0f * g * g - 2.0f) * a;
        modes.c2[(size_t) i] = (1.0f - k + g * g) * a;
    }
}

// Fades modes in by a fractional count. For m = 4.5, modes 0 to 2 have full gain, mode 3 a quarter
// of its gain and the rest none. The squared fraction reaches 1 just as the next whole number
// takes over, so no weight jumps.
void ModalBank::make_weights (float m) noexcept
{
    const int t = (int) m;
    const float phi = m - (float) t;
    for (int i = 0; i < max_modes; ++i)
        modes.weight[(size_t) i] = i < t - 1 && i < num_modes() ? gains[i] : 0.0f;
    if (t - 1 >= 0 && t - 1 < num_modes())
        modes.weight[(size_t) (t - 1)] = phi * phi * gains[t - 1];
    weights_for = m;
}

void ModalBank::process (float* x, int n) noexcept
{
    const int count = num_modes();
    auto& md = modes;
    for (int j = 0; j < n; ++j)
    {
        float m = mode_ramp.next();
        m = m < 2.0f ? 2.0f : std::min (m, (float) count);
        if (m != weights_for)
            make_weights (m);

        // A broken input sample rings as silence.
        const float u = Recovery::is_sane (x[j]) ? x[j] : 0.0f;
        // Mode by mode, independent of each other: the compiler runs them in vector groups.
        float ys[max_modes];
        float* const c0 = md.c0.data();
        float* const c1 = md.c1.data();
        float* const c2 = md.c2.data();
        float* const s1 = md.s1.data();
        float* const s2 = md.s2.data();
        // Runs over the padding too, whose weights are 0. The middle input coefficient of this
        // band-pass is zero, so s1 takes no input term. Both states are fed the limited y, so a
        // bad state value is flushed within two samples.
        for (int i = 0; i < padded; ++i)
        {
            float y = c0[i] * u + s1[i];
            y = y > -1.0f ? y : -1.0f; // a value that is not a number becomes -1 instead of sticking
            y = y < 1.0f ? y : 1.0f;
            ys[i] = y;
            s1[i] = s2[i] - c1[i] * y;
            s2[i] = -c0[i] * u - c2[i] * y;
        }
        float lanes[8] {};
        for (int base = 0; base < padded; base += 8)
            for (int i = 0; i < 8; ++i)
                lanes[i] += md.weight[(size_t) (base + i)] * ys[base + i];
        // Floating-point sums depend on their order; regrouping the lanes would alter the output
        // slightly.
        const float sum = ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) + ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]));

        const float v = sum * gain_ramp.next();
        const float y = output_filter.process_flushed (v);
        float out;
        if (y >= 2.0f / 3.0f)
            out = 1.0f;
        else if (y <= -2.0f / 3.0f)
            out = -1.0f;
        else
        {
            // A parabola that meets the limits smoothly: y = 1/3 gives d = -0.5 and 0.75, y = 2/3
            // would give exactly 1. Near zero the slope is 3, so quiet signals come out about
            // three times louder.
            const float sigma = y > 0.0f ? 1.0f : -1.0f;
            const float d = 1.5f * y - sigma;
            out = sigma * (1.0f - d * d);
        }
        x[j] = out;
    }
}

} // namespace tlvn
