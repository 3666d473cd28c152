// The LADDER and ACID circuits against reference figures taken from their plain per-sample form
// before it was reworked for speed: a table of signals (sweeps at every resonance, noise, loud
// input, real instrument notes, two rates) whose output, segment by segment, must keep its level
// and its correlation with the input. Any change of what the circuits sound like (a coefficient,
// a stage's order, the saturation curve) moves these figures far beyond the tolerance; rounding
// differences of a reordered computation do not.
//
// After an intended change of sound, TLVN_PRINT_REFERENCE=1 prints the new table.

#include "dsp/analog_filters.h"

#include "support/real_notes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tlvn
{
namespace analog_filters_reference_test
{

constexpr int segments = 8;

struct Figures
{
    std::array<double, segments> rms;         // output level per segment
    std::array<double, segments> correlation; // mean of output × input per segment
};

enum class Signal
{
    saw_sweep,   // a 110 Hz sawtooth, cutoff sweeping 100 Hz..8 kHz and back
    noise_sweep, // white noise, the same sweep
    loud_saw,    // a 55 Hz sawtooth at 16 times the level, cutoff sweeping
    real_note,   // a recorded note, cutoff 1 kHz tracking nothing
};

struct Case
{
    const char* model; // "ladder" or "acid"
    Signal signal;
    float resonance; // the model's own resonance
    double rate;
    int note; // index among the first notes of each family (real_note only)
    Figures expected;
};

std::vector<float> make_input (Signal signal, double rate, int note)
{
    if (signal == Signal::real_note)
    {
#ifdef TLVN_PITCH_NOTES_DIR
        const auto notes = test::first_note_of_each_family();
        if (note >= (int) notes.size())
            return {};
        const auto samples = notes[(size_t) note].samples();
        std::vector<float> x ((size_t) samples.size());
        for (int i = 0; i < samples.size(); ++i)
            x[(size_t) i] = 0.25f * samples[i];
        return x;
#else
        return {};
#endif
    }
    const int n = (int) (0.5 * rate);
    std::vector<float> x ((size_t) n);
    juce::Random random (17);
    double phase = 0.0;
    const double hz = signal == Signal::loud_saw ? 55.0 : 110.0;
    const float level = signal == Signal::loud_saw ? 4.0f : 0.25f;
    for (auto& v : x)
    {
        phase += hz / rate;
        phase -= std::floor (phase);
        v = signal == Signal::noise_sweep ? 0.25f * (2.0f * random.nextFloat() - 1.0f)
                                          : level * (float) (2.0 * phase - 1.0);
    }
    return x;
}

/** The circuit fed in blocks of 32 with its parameters set before each, as the lowpass block
    does; the cutoff sweeps up and down (exponentially) except for real notes. */
template <typename M>
std::vector<float> render (const std::vector<float>& input, Signal signal, float resonance, double rate)
{
    M model;
    model.set_sample_rate (rate);
    std::vector<float> y = input;
    const int n = (int) y.size();
    for (int start = 0; start < n; start += 32)
    {
        const double position = (double) start / n; // 0..1
        const double sweep = 1.0 - std::abs (2.0 * position - 1.0);
        const float cutoff = signal == Signal::real_note ? 1000.0f : (float) (100.0 * std::pow (80.0, sweep));
        model.set_params (cutoff, resonance);
        model.process (y.data() + start, std::min (32, n - start));
    }
    return y;
}

Figures figures_of (const std::vector<float>& input, const std::vector<float>& output)
{
    Figures f {};
    const size_t length = output.size() / segments;
    for (size_t s = 0; s < (size_t) segments; ++s)
    {
        double energy = 0.0, product = 0.0;
        for (size_t i = s * length; i < (s + 1) * length; ++i)
        {
            energy += (double) output[i] * output[i];
            product += (double) output[i] * input[i];
        }
        f.rms[s] = std::sqrt (energy / (double) length);
        f.correlation[s] = product / (double) length;
    }
    return f;
}

std::vector<float> render_case (const Case& c, const std::vector<float>& input)
{
    return std::string (c.model) == "ladder" ? render<ValimakiLadder> (input, c.signal, c.resonance, c.rate)
                                             : render<DiodeFilter> (input, c.signal, c.resonance, c.rate);
}

// clang-format off
const Case cases[] {
#include "analog_filters_reference_table.inc"
};
// clang-format on

TEST (AnalogFilterReference, LadderAndAcidSoundAsTheirReferenceFigures)
{
    const bool print = std::getenv ("TLVN_PRINT_REFERENCE") != nullptr;
    const char* signal_names[] { "Signal::saw_sweep", "Signal::noise_sweep", "Signal::loud_saw", "Signal::real_note" };
    for (const auto& c : cases)
    {
        const auto input = make_input (c.signal, c.rate, c.note);
        if (input.empty())
            continue; // no recorded notes in this build
        const auto got = figures_of (input, render_case (c, input));
        if (print)
        {
            std::printf ("    { \"%s\", %s, %.2ff, %.0f, %d, { {", c.model, signal_names[(int) c.signal],
                         (double) c.resonance, c.rate, c.note);
            for (double v : got.rms)
                std::printf (" %.9g,", v);
            std::printf (" }, {");
            for (double v : got.correlation)
                std::printf (" %.9g,", v);
            std::printf (" } } },\n");
            continue;
        }
        for (int s = 0; s < segments; ++s)
        {
            SCOPED_TRACE (testing::Message() << c.model << " signal " << (int) c.signal << " resonance " << c.resonance
                                             << " rate " << c.rate << " note " << c.note << " segment " << s);
            // 1e-4 of the level: rounding of a reordered computation stays orders of magnitude
            // below it; a changed coefficient or stage does not.
            const double level = std::max (c.expected.rms[(size_t) s], 1e-6);
            EXPECT_NEAR (got.rms[(size_t) s], c.expected.rms[(size_t) s], 1e-4 * level);
            EXPECT_NEAR (got.correlation[(size_t) s], c.expected.correlation[(size_t) s], 1e-4 * level);
        }
    }
}

} // namespace
} // namespace tlvn
