/*
 * Designs second-order filter sections and runs them as two equalisers. The design functions
 * compute in double precision and write only coefficients, so a section can be redesigned while it
 * sounds. ChannelEQ filters a stereo pair through up to five bands in series, redesigning the
 * active ones from ramped settings at the start of each piece. SmartEQ filters one channel through
 * five fixed curves and ramps how much of each is mixed in. Both need their sample rate before
 * processing, and both test all section memories after a piece, silencing it and clearing them
 * when something has run away.
 */
#include "dsp/equalisers.h"

#include "dsp/chunking.h"
#include "dsp/recovery.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace tlvn
{

namespace EqCoefficients
{
namespace equalisers_detail
{
namespace
{
// Leaves s1 and s2 alone, so a redesign between pieces does not cut off the sound in the section.
void store (Biquad& b, double b0, double b1, double b2, double a1, double a2) noexcept
{
    b.b0 = (float) b0;
    b.b1 = (float) b1;
    b.b2 = (float) b2;
    b.a1 = (float) a1;
    b.a2 = (float) a2;
}

// The square root of the linear gain, because bells and shelves apply it twice: 6 dB is a gain of
// 1.995, the root is 1.4125, and the peak comes out as its square. The floor keeps the result
// above zero, since the bell divides by it.
double amplitude (double db) noexcept
{
    const double g = db <= -100.0 ? 0.0 : std::pow (10.0, db / 20.0);
    return std::sqrt (std::max (g, 1e-15));
}

/** Designs at or above half the rate turn their poles outward and the section runs away, however
    finite its output looks at first: every design is held at 0.45 of the rate. */
constexpr double highest_fraction = 0.45;

/** The frequency a design may use at this rate, at least `lowest`; false when no design can be
    made (a rate or frequency that is not a positive finite number), and the section is left as an
    identity then. */
bool usable (Biquad& b, double& hz, double sr, double lowest) noexcept
{
    if (! (std::isfinite (sr) && sr > 0.0 && std::isfinite (hz)))
    {
        store (b, 1.0, 0.0, 0.0, 0.0, 0.0);
        return false;
    }
    // std::clamp needs its low bound no higher than its high one, so `lowest` is capped as well.
    // At 48000 Hz the ceiling is 21600, and a request for 24000 becomes 21600. A zero or negative
    // frequency is raised to the low bound.
    hz = std::clamp (hz, std::min (lowest, highest_fraction * sr), highest_fraction * sr);
    return true;
}

double omega (double hz, double sr) noexcept
{
    return 2.0 * juce::MathConstants<double>::pi * hz / sr;
}

/** The lowest corner of the Butterworth sections: at 0 Hz the high-pass is a double pole on the
    unit circle and the low-pass divides by zero. */
constexpr double lowest_corner_hz = 0.01;
} // namespace
} // namespace equalisers_detail

void butterworth_highpass (Biquad& b, double hz, double sr) noexcept
{
    if (! EqCoefficients::equalisers_detail::usable (b, hz, sr, EqCoefficients::equalisers_detail::lowest_corner_hz))
        return;
    // The ceiling on hz keeps the tangent below about 6.4. At a quarter of the rate k = 1 and c =
    // 0.2929, so b0, b1, b2 are 0.2929, -0.5858, 0.2929, with a1 = 0 and a2 = 0.1716: zero gain at
    // 0 Hz, unity at half the rate.
    const double k = std::tan (juce::MathConstants<double>::pi * hz / sr);
    const double r2 = std::sqrt (2.0);
    const double c = 1.0 / (1.0 + k * k + r2 * k);
    equalisers_detail::store (b, c, -2.0 * c, c, 2.0 * c * (k * k - 1.0), c * (k * k - r2 * k + 1.0));
}

void butterworth_lowpass (Biquad& b, double hz, double sr) noexcept
{
    if (! EqCoefficients::equalisers_detail::usable (b, hz, sr, EqCoefficients::equalisers_detail::lowest_corner_hz))
        return;
    // The inverse of the high-pass's k. At a quarter of the rate it is 1 again, the numerator sums
    // to 4 × 0.2929 = 1.1716 and the denominator to 1 + 0.1716, so the gain at 0 Hz is 1.
    const double k = 1.0 / std::tan (juce::MathConstants<double>::pi * hz / sr);
    const double r2 = std::sqrt (2.0);
    const double c = 1.0 / (1.0 + k * k + r2 * k);
    equalisers_detail::store (b, c, 2.0 * c, c, 2.0 * c * (1.0 - k * k), c * (1.0 - r2 * k + k * k));
}

// The gain at hz is A squared, the full db, falling back to unity on both sides. At 0 dB A is 1,
// numerator and denominator agree, and the bell is flat. q must be positive, as only rate and
// frequency are checked; the callers here pass 0.2 to 2.11.
void bell (Biquad& b, double hz, double db, double q, double sr) noexcept
{
    if (! EqCoefficients::equalisers_detail::usable (b, hz, sr, 2.0))
        return;
    const double A = EqCoefficients::equalisers_detail::amplitude (db), w = EqCoefficients::equalisers_detail::omega (hz, sr), cs = std::cos (w), sn = std::sin (w);
    const double alpha = sn / (2.0 * q);
    const double a0 = 1.0 + alpha / A;
    equalisers_detail::store (b, (1.0 + alpha * A) / a0, -2.0 * cs / a0, (1.0 - alpha * A) / a0, -2.0 * cs / a0, (1.0 - alpha / A) / a0);
}

// Gain is A squared at 0 Hz, unity at half the rate and A at hz itself, so hz marks the point
// where half the decibels are reached, not where the shelf begins.
void low_shelf (Biquad& b, double hz, double db, double q, double sr) noexcept
{
    if (! EqCoefficients::equalisers_detail::usable (b, hz, sr, 2.0))
        return;
    const double A = EqCoefficients::equalisers_detail::amplitude (db), w = EqCoefficients::equalisers_detail::omega (hz, sr), cs = std::cos (w), sn = std::sin (w);
    const double beta = sn * std::sqrt (A) / q;
    const double a0 = (A + 1.0) + (A - 1.0) * cs + beta;
    equalisers_detail::store (b, A * ((A + 1.0) - (A - 1.0) * cs + beta) / a0, 2.0 * A * ((A - 1.0) - (A + 1.0) * cs) / a0,
           A * ((A + 1.0) - (A - 1.0) * cs - beta) / a0, -2.0 * ((A - 1.0) + (A + 1.0) * cs) / a0,
           ((A + 1.0) + (A - 1.0) * cs - beta) / a0);
}

// The low shelf mirrored: unity at 0 Hz and the full gain at half the rate. An 8 dB shelf lifts hz
// itself by 4 dB.
void high_shelf (Biquad& b, double hz, double db, double q, double sr) noexcept
{
    if (! EqCoefficients::equalisers_detail::usable (b, hz, sr, 2.0))
        return;
    const double A = EqCoefficients::equalisers_detail::amplitude (db), w = EqCoefficients::equalisers_detail::omega (hz, sr), cs = std::cos (w), sn = std::sin (w);
    const double beta = sn * std::sqrt (A) / q;
    const double a0 = (A + 1.0) - (A - 1.0) * cs + beta;
    equalisers_detail::store (b, A * ((A + 1.0) + (A - 1.0) * cs + beta) / a0, -2.0 * A * ((A - 1.0) + (A + 1.0) * cs) / a0,
           A * ((A + 1.0) + (A - 1.0) * cs - beta) / a0, 2.0 * ((A - 1.0) - (A + 1.0) * cs) / a0,
           ((A + 1.0) - (A - 1.0) * cs - beta) / a0);
}
} // namespace EqCoefficients

namespace equalisers_detail
{
namespace
{
/** A memory beyond this is broken, even while finite: an equaliser's boosts lift a full-scale
    signal by tens of decibels at most, and a state this large only comes from a runaway design
    or a wild input, which would take seconds to ring down into sound. */
constexpr float max_eq_state = 1.0e6f;

bool within_bound (const Biquad& b) noexcept
{
    // Comparisons with not-a-number are false, so such a memory fails the test too.
    return std::abs (b.s1) <= max_eq_state && std::abs (b.s2) <= max_eq_state;
}
} // namespace
} // namespace equalisers_detail

//==============================================================================
std::array<LinearRamp*, 8> ChannelEQ::ramps() noexcept
{
    // The order must match values[] in process_chunk, which pairs settings and ramps by index.
    // hs_hz has no ramp, so a new value applies whole at the next piece.
    return { &hp_hz_ramp, &ls_hz_ramp, &ls_db_ramp, &bell1_hz_ramp, &bell1_db_ramp, &bell2_hz_ramp, &bell2_db_ramp, &hs_db_ramp };
}

void ChannelEQ::set_sample_rate (double sr)
{
    // Memories built at another rate mean nothing at this one.
    if (sr != sample_rate)
        reset();
    sample_rate = sr;
    for (auto* r : ramps())
    {
        r->steps_to_target = LinearRamp::length_for (0.01f, sr);
        // Ends a glide begun at the old rate on its target.
        r->set_value (r->target);
    }
}

void ChannelEQ::reset()
{
    for (auto* band : { &hp, &ls, &bell1, &bell2, &hs })
        for (auto& b : *band)
            b.clear();
}

void ChannelEQ::process (const StereoBuffer& in, StereoBuffer& out, int n)
{
    if (in.left() != out.left())
        std::copy (in.left(), in.left() + n, out.left());
    if (in.right() != out.right())
        std::copy (in.right(), in.right() + n, out.right());
    for_each_chunk (n, [this, &out] (int start, int m) {
        float* l = out.left() + start;
        float* r = out.right() + start;
        process_chunk (l, r, m);
        bool sane = true;
        // A runaway can show in the memories while the samples are still finite, so every section
        // is asked, not just the output.
        for (auto* band : { &hp, &ls, &bell1, &bell2, &hs })
            for (auto& b : *band)
                sane &= equalisers_detail::within_bound (b);
        if (Recovery::silence_if_broken (l, r, m, sane))
            reset();
    });
}

void ChannelEQ::process_chunk (float* left, float* right, int m) noexcept
{
    const float values[] { hp_hz, ls_hz, ls_db, bell1_hz, bell1_db, bell2_hz, bell2_db, hs_db };
    const auto all = ramps();
    for (size_t k = 0; k < all.size(); ++k)
    {
        // The very first piece takes the settings at once; later ones glide, so the equaliser does
        // not sweep in from the ramps' initial values.
        if (ramps_ready)
            all[k]->set_target (values[k]);
        else
            all[k]->set_value (values[k]);
    }
    ramps_ready = true;

    constexpr double q = 0.2;
    const double sr = sample_rate;
    auto run = [left, right, m] (std::array<Biquad, 2>& band) {
        float* channels[] { left, right };
        for (int ch = 0; ch < 2; ++ch)
        {
            auto& b = band[(size_t) ch];
            for (int i = 0; i < m; ++i)
                channels[ch][i] = b.process (channels[ch][i]);
            // Memories that have died away are ended, so silence never turns denormal.
            if (std::abs (b.s1) <= 1e-8f)
                b.s1 = 0.0f;
            if (std::abs (b.s2) <= 1e-8f)
                b.s2 = 0.0f;
        }
    };
    // Designs once for both channels: the right section takes the left's coefficients but keeps
    // its own memories. The list relies on Biquad's field order, b0 to a2, then s1 and s2.
    auto both = [] (std::array<Biquad, 2>& band) { band[1] = { band[0].b0, band[0].b1, band[0].b2, band[0].a1, band[0].a2, band[1].s1, band[1].s2 }; };

    // The bands run in series on the same samples, each in the order design, copy, run.
    // Coefficients stay constant within a piece, so a gliding setting moves in steps of one piece.
    if (hp_on > 0.5f)
    {
        EqCoefficients::butterworth_highpass (hp[0], hp_hz_ramp.current, sr);
        both (hp);
        run (hp);
    }
    if (ls_on > 0.5f)
    {
        EqCoefficients::low_shelf (ls[0], ls_hz_ramp.current, ls_db_ramp.current, q, sr);
        both (ls);
        run (ls);
    }
    if (bell1_on > 0.5f)
    {
        EqCoefficients::bell (bell1[0], bell1_hz_ramp.current, bell1_db_ramp.current, q, sr);
        both (bell1);
        run (bell1);
    }
    if (bell2_on > 0.5f)
    {
        EqCoefficients::bell (bell2[0], bell2_hz_ramp.current, bell2_db_ramp.current, q, sr);
        both (bell2);
        run (bell2);
    }
    if (hs_on > 0.5f)
    {
        EqCoefficients::high_shelf (hs[0], hs_hz, hs_db_ramp.current, q, sr);
        both (hs);
        run (hs);
    }
    // Ramps of switched-off bands move too, so a band switched on later does not replay an old
    // glide.
    for (auto* r : all)
        r->skip (m);
}

//==============================================================================
void SmartEQ::set_params (float unrumble, float unmud, float warmth_amount, float presence_amount, float air_amount) noexcept
{
    // The order fixes the stage numbers used by compute_stage and by the filter tables in
    // process_chunk. The first amounts after a reset are taken at once, later ones glide.
    const float values[] { unrumble, unmud, warmth_amount, presence_amount, air_amount };
    for (int s = 0; s < num_stages; ++s)
    {
        auto& a = amounts[(size_t) s];
        if (a.first)
        {
            a.first = false;
            a.ramp.set_value (values[s]);
        }
        else
            a.ramp.set_target (values[s]);
    }
}

void SmartEQ::set_sample_rate (double sr) noexcept
{
    // Memories built at another rate mean nothing at this one.
    if (sr != sample_rate)
        for (auto* b : { &unrumble1, &unrumble2, &unmud1, &unmud2, &warmth, &presence, &air })
            b->clear();
    sample_rate = sr;
    for (auto& a : amounts)
        a.ramp.set_sample_rate (sr); // 20 ms, ending at the target
}

void SmartEQ::reset() noexcept
{
    for (auto& a : amounts)
        a.first = true;
    for (auto* b : { &unrumble1, &unrumble2, &unmud1, &unmud2, &warmth, &presence, &air })
        b->clear();
    // Marks the cached amounts as stale, so the next piece designs the stages again.
    cache.fill (-1.0f);
}

// The curves depend on the sample rate alone; the amounts act only in the mix. Stages 0 and 1 use
// two sections in series: the paired high-passes are 6 dB down at 40 Hz, and the second stage cuts
// at 250 Hz while lifting 80 Hz.
void SmartEQ::compute_stage (int stage) noexcept
{
    const double sr = sample_rate;
    switch (stage)
    {
        case 0:
            EqCoefficients::butterworth_highpass (unrumble1, 40.0, sr);
            EqCoefficients::butterworth_highpass (unrumble2, 40.0, sr);
            break;
        case 1:
            EqCoefficients::bell (unmud1, 250.0, -6.0, 1.65, sr);
            EqCoefficients::bell (unmud2, 80.0, 4.0, 0.89, sr);
            break;
        case 2: EqCoefficients::bell (warmth, 150.0, 6.0, 0.52, sr); break;
        case 3: EqCoefficients::bell (presence, 4000.0, 6.0, 2.11, sr); break;
        default: EqCoefficients::high_shelf (air, 12000.0, 8.0, 0.71, sr); break;
    }
}

// The memories belong to one signal, so each channel needs its own object.
void SmartEQ::process (float* samples, int n) noexcept
{
    for_each_chunk (n, [this, samples] (int start, int m) { process_chunk (samples + start, m); });
}

void SmartEQ::process_chunk (float* samples, int n) noexcept
{
    // Compared before the stored rate is updated, otherwise a change of rate would go unnoticed
    // and the old curves would stay.
    const bool rate_changed = coefficients_rate != sample_rate;
    coefficients_rate = sample_rate;
    Biquad* first[] { &unrumble1, &unmud1, &warmth, &presence, &air };
    Biquad* second[] { &unrumble2, &unmud2, nullptr, nullptr, nullptr };
    for (int s = 0; s < num_stages; ++s)
    {
        auto& ramp = amounts[(size_t) s].ramp;
        const float value = ramp.next();
        if (value != cache[(size_t) s] || rate_changed)
        {
            cache[(size_t) s] = value;
            compute_stage (s);
        }
        Biquad& f1 = *first[s];
        Biquad* f2 = second[s];
        // The filters run even at amount 0, so their memories follow the signal and raising the
        // amount fades in a settled filter.
        for (int i = 0; i < n; ++i)
        {
            const float x = samples[i];
            float f = f1.process_flushed (x);
            if (f2 != nullptr)
                f = f2->process_flushed (f);
            // Amount 0 leaves x as it is and 1 gives the filtered sample. Half of a 6 dB bell
            // gives 1 + 0.995 × 0.5 = 1.4975 at its centre, about 3.5 dB.
            samples[i] = x + (f - x) * ramp.next();
        }
    }
    bool sane = true;
    for (auto* b : { &unrumble1, &unrumble2, &unmud1, &unmud2, &warmth, &presence, &air })
        sane &= equalisers_detail::within_bound (*b);
    // Clears the memories only. A full reset would also make the next set_params jump instead of
    // glide.
    if (Recovery::silence_if_broken (samples, n, sane))
        for (auto* b : { &unrumble1, &unrumble2, &unmud1, &unmud2, &warmth, &presence, &air })
            b->clear();
}

} // namespace tlvn
