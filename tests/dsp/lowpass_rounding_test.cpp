// SIMPLE's step in its plain order, kept here as the reference for every way the step runs
// (alone, in pairs, in the lanes of each kernel build this processor runs): a version that
// reorders its arithmetic for speed rounds differently, and may ship only while long renders of
// every oscillator shape at several pitches, cutoffs and resonances, up to the highest resonance
// the lowpass block hands over and beyond it, stay within rounding of it, every difference at
// least 120 dB below the reference's RMS. At the block's highest resonance the filter already
// rings on by itself, and the phase of a ringing filter keeps whatever a rounding moves it by:
// a single reordered multiply drifts to -60 dB within seconds there, so today every way agrees
// with the plain order to the bit.

#include "dsp/analog_filters.h"
#include "dsp/saturation.h"

#include "support/signal_measures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tlvn
{
namespace lowpass_rounding_test
{

/** SIMPLE as it was first written: the frame's DC blocker and oversampling around the step in
    its plain order, the coefficients taken from a real model so only the step's arithmetic
    differs. */
class PlainSimple : public AnalogFilterFrame<PlainSimple>
{
public:
    PlainSimple()
        : AnalogFilterFrame (1)
    {
    }

    void set_sample_rate (double sr)
    {
        set_frame_rate (sr);
        clear_model();
        coefficients.set_sample_rate (sr);
    }

    void set_params (float cutoff, float resonance) noexcept { coefficients.set_params (cutoff, resonance); }

    void run (float* x, int n) noexcept
    {
        const auto& c = coefficients;
        const float G = c.stages[0].G;
        const float gain = c.input_gain * c.alpha0;
        for (int i = 0; i < n; ++i)
        {
            float f[4];
            float sum = 0.0f;
            for (int s = 0; s < 4; ++s)
            {
                f[s] = std::clamp (state[s] * c.stages[s].feedback_factor, -2.0f, 2.0f);
                sum += f[s];
            }
            float y = saturate_tanh ((x[i] * (1.0f + c.k) - c.k * sum) * gain);
            for (int s = 0; s < 4; ++s)
                y = AnalogFilterMath::one_pole (y + c.stages[s].local_amount * f[s], state[s], G);
            x[i] = c.output_gain * y;
        }
    }

    void clear_model() noexcept { std::fill (std::begin (state), std::end (state), 0.0f); }

    bool model_is_sane() const noexcept
    {
        return AnalogFilterMath::sane (std::abs (state[0]) + std::abs (state[1]) + std::abs (state[2])
                                       + std::abs (state[3]));
    }

private:
    Oberheim1Filter coefficients;
    float state[4] {};
};

enum class Shape
{
    saw,
    square,
    triangle,
    sine,
    noise
};

struct Render
{
    Shape shape;
    float hz;
    float resonance;
    float cutoff_low, cutoff_high; // the cutoff sweeps between them and back, once a second
};

constexpr double rate = 48000.0;
constexpr int seconds = 4;

/** Sample i of the shape at hz, at a level an oscillator hands the lowpass. */
float oscillator (const Render& r, int i, juce::Random& random)
{
    const double cycle = (double) r.hz * i / rate;
    const double phase = cycle - std::floor (cycle);
    switch (r.shape)
    {
        case Shape::saw: return (float) (0.8 * (2.0 * phase - 1.0));
        case Shape::square: return phase < 0.5 ? 0.8f : -0.8f;
        case Shape::triangle: return (float) (0.8 * (4.0 * std::abs (phase - 0.5) - 1.0));
        case Shape::sine: return (float) (0.8 * std::sin (juce::MathConstants<double>::twoPi * phase));
        case Shape::noise: return 0.8f * (2.0f * random.nextFloat() - 1.0f);
    }
    return 0.0f;
}

float cutoff_at (const Render& r, int i)
{
    const double t = (double) i / rate;
    const double up = 1.0 - std::abs (2.0 * (t - std::floor (t)) - 1.0); // 0..1..0 each second
    return (float) (r.cutoff_low * std::pow ((double) r.cutoff_high / r.cutoff_low, up));
}

std::vector<Render> renders()
{
    std::vector<Render> all;
    // 0.7 is the most the lowpass block hands over, and rings on by itself already; 1.2 beyond it.
    for (const Shape shape : { Shape::saw, Shape::square, Shape::triangle, Shape::sine, Shape::noise })
        for (const float hz : { 41.2f, 261.6f, 1760.0f })
            for (const float resonance : { 0.0f, 0.35f, 0.7f, 1.2f })
                all.push_back ({ shape, hz, resonance, 60.0f, 12000.0f });
    // Fixed cutoffs at both ends, where the stages' coefficients are at their smallest and largest.
    for (const float resonance : { 0.0f, 0.7f, 1.2f })
    {
        all.push_back ({ Shape::saw, 110.0f, resonance, 12.0f, 12.0f });
        all.push_back ({ Shape::saw, 110.0f, resonance, 22000.0f, 22000.0f });
    }
    return all;
}

std::string name_of (const Render& r)
{
    static const char* shapes[] { "saw", "square", "triangle", "sine", "noise" };
    char text[128];
    std::snprintf (text, sizeof (text), "%s %.1f Hz, resonance %.2f, cutoff %.0f..%.0f Hz", shapes[(int) r.shape],
                   (double) r.hz, (double) r.resonance, (double) r.cutoff_low, (double) r.cutoff_high);
    return text;
}

struct Way
{
    std::string name;
    const simple_lanes::Kernels* kernels; // null: pairs and alone
    bool alone;                           // every channel in a call of its own
};

/** Every render through the plain reference and through the model one way, all renders as the
    channels of one group call per block, blocks of changing length with the parameters handed
    over before each as the owning block does. Returns each render's output, reference first. */
struct Outputs
{
    std::vector<std::vector<float>> reference, model;
};

Outputs render_all (const std::vector<Render>& all, const Way& way)
{
    const int count = (int) all.size();
    const int n = seconds * (int) rate;
    std::vector<std::unique_ptr<Oberheim1Filter>> models;
    std::vector<std::unique_ptr<PlainSimple>> plain;
    Outputs out;
    for (int c = 0; c < count; ++c)
    {
        models.push_back (std::make_unique<Oberheim1Filter>());
        plain.push_back (std::make_unique<PlainSimple>());
        models.back()->set_sample_rate (rate);
        plain.back()->set_sample_rate (rate);
        juce::Random random (7 + c);
        std::vector<float> x ((size_t) n);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = oscillator (all[(size_t) c], i, random);
        out.reference.push_back (x);
        out.model.push_back (std::move (x));
    }
    std::vector<Oberheim1Filter*> group;
    for (auto& m : models)
        group.push_back (m.get());
    std::vector<float*> samples ((size_t) count);
    for (int start = 0, b = 0; start < n; ++b)
    {
        const int length = std::min (n - start, 1 + (b * 37) % 96); // 1 to 96, over one piece and several
        for (int c = 0; c < count; ++c)
        {
            const Render& r = all[(size_t) c];
            const float cutoff = cutoff_at (r, start);
            models[(size_t) c]->set_params (cutoff, r.resonance);
            plain[(size_t) c]->set_params (cutoff, r.resonance);
            plain[(size_t) c]->process (out.reference[(size_t) c].data() + start, length);
            samples[(size_t) c] = out.model[(size_t) c].data() + start;
        }
        if (way.alone)
            for (int c = 0; c < count; ++c)
                models[(size_t) c]->process (samples[(size_t) c], length);
        else
            Oberheim1Filter::process_group_with (way.kernels, group.data(), samples.data(), count, length);
        start += length;
    }
    return out;
}

// Every way SIMPLE runs stays within rounding of its plain order over seconds of every shape,
// pitch, cutoff sweep and resonance; each way's closest render is printed with its margin.
TEST (LowpassRounding, EveryWayTheSimpleStepRunsStaysWithinRoundingOfItsPlainOrder)
{
    const double allowed = std::pow (10.0, -120.0 / 20.0);
    std::vector<Way> ways { { "alone", nullptr, true }, { "pairs", nullptr, false } };
    for (const auto* kernels : { simple_lanes::baseline(), simple_lanes::avx() })
        if (kernels != nullptr) // a build this processor runs
            ways.push_back ({ std::string ("lanes of ") + kernels->name, kernels, false });
    const auto all = renders();
    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        const auto out = render_all (all, way);
        double closest = 0.0;
        std::string closest_name;
        for (size_t c = 0; c < all.size(); ++c)
        {
            const auto& ref = out.reference[c];
            const auto& got = out.model[c];
            const double level = test::rms (ref);
            ASSERT_GT (level, 1e-3) << name_of (all[c]) << " must sound";
            double worst = 0.0;
            size_t at = 0;
            for (size_t i = 0; i < ref.size(); ++i)
                if (const double d = std::abs ((double) got[i] - ref[i]); ! (d <= worst))
                    worst = d, at = i;
            EXPECT_LE (worst, allowed * level) << name_of (all[c]) << ": the largest difference, at sample " << at
                                                << ", is " << test::db (worst / level) << " dB of the RMS";
            if (worst / level >= closest)
                closest = worst / level, closest_name = name_of (all[c]);
        }
        std::printf ("%s: the largest difference is %.1f dB of the RMS (%s)\n", way.name.c_str(),
                     test::db (closest), closest_name.c_str());
    }
}

} // namespace lowpass_rounding_test
} // namespace tlvn
