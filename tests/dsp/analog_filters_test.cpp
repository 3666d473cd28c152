// The six analog-model lowpasses: their shared frame (DC blocker, oversampling, recovery), each
// coefficient law at its limits, how they sound (passband, stopband, resonance, saturation),
// no allocation while processing, the robustness table, and their behaviour on real notes.

#include "dsp/analog_filters.h"
#include "support/allocation_counter.h"
#include "support/processor_robustness.h"

#include "support/real_notes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <tuple>
#include <vector>

namespace tlvn
{
namespace analog_filters_test
{

/** One model behind a uniform face, so one table of cases covers all six. */
struct Model
{
    std::string name;
    std::function<void (double)> set_sample_rate;
    std::function<void (float, float)> set_params;
    std::function<void (float*, int)> process;
    std::function<void()> reset;
    std::function<float (float)> resonance_for_knob; // what the lowpass block hands the model
};

template <typename M>
Model wrap (const std::string& name, std::function<float (float)> resonance_for_knob)
{
    auto m = std::make_shared<M>();
    return { name,
             [m] (double sr) { m->set_sample_rate (sr); },
             [m] (float c, float r) { m->set_params (c, r); },
             [m] (float* x, int n) { m->process (x, n); },
             [m] { m->reset(); },
             std::move (resonance_for_knob) };
}

std::vector<Model> all_models()
{
    const auto same = [] (float k) { return k; };
    return { wrap<Oberheim1Filter> ("Oberheim1", [] (float k) { return 0.7f * k * k * k; }),
             wrap<ValimakiLadder> ("Valimaki", same),
             wrap<SteinerParker1Filter> ("SteinerParker1", same),
             wrap<SteinerParkerFilter24> ("SteinerParker24", same),
             wrap<DiodeFilter> ("Diode", [] (float k) { return 0.99f * k; }),
             wrap<Korg1Filter> ("Korg1", [] (float k) { return k * k * k; }) };
}

constexpr double rate = 48000.0;

/** The RMS of the output's second half for a sine of `hz` at `level` through the model, which
    is given its parameters before every 32-sample block, as the owning block does. */
float sine_rms (Model& m, float hz, float cutoff, float reso, float level = 0.1f, double sr = rate)
{
    m.set_sample_rate (sr);
    const int n = (int) (0.4 * sr);
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = level * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / sr);
    for (int start = 0; start < n; start += 32)
    {
        m.set_params (cutoff, reso);
        m.process (x.data() + start, std::min (32, n - start));
    }
    double sum = 0.0;
    for (int i = n / 2; i < n; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return (float) std::sqrt (sum / (n - n / 2));
}

float db (float ratio)
{
    return 20.0f * std::log10 (ratio);
}

TEST (AnalogFilters, ConstantInputEndsInSilenceOnceTheDcBlockerHasSettled)
{
    for (auto& m : all_models())
    {
        m.set_sample_rate (rate);
        std::vector<float> x (48000, 0.5f);
        for (int start = 0; start < 48000; start += 32)
        {
            m.set_params (800.0f, m.resonance_for_knob (0.6f));
            m.process (x.data() + start, 32);
        }
        EXPECT_LT (std::abs (x.back()), 1e-4f) << m.name;
    }
}

TEST (AnalogFilters, PassTheBassAttenuateAboveTheCutoffAndRingAtResonance)
{
    // Small signals: the models are linear enough for a frequency response.
    struct Expect
    {
        float min_pass_gain, max_pass_gain; // 100 Hz through a 2 kHz cutoff, no resonance
        float min_stop_db;                  // 8 kHz against 100 Hz through a 500 Hz cutoff
    };
    const Expect expected[] { { 0.7f, 1.3f, 45.0f }, { 0.7f, 1.3f, 45.0f }, { 0.7f, 1.3f, 25.0f },
                              { 0.7f, 1.3f, 45.0f }, { 0.2f, 1.3f, 45.0f }, { 0.2f, 1.3f, 25.0f } };
    auto models = all_models();
    for (size_t i = 0; i < models.size(); ++i)
    {
        auto& m = models[i];
        const float pass = sine_rms (m, 100.0f, 2000.0f, 0.0f) / (0.1f / std::sqrt (2.0f));
        EXPECT_GT (pass, expected[i].min_pass_gain) << m.name;
        EXPECT_LT (pass, expected[i].max_pass_gain) << m.name;

        const float low = sine_rms (m, 100.0f, 500.0f, 0.0f);
        const float high = sine_rms (m, 8000.0f, 500.0f, 0.0f);
        EXPECT_GT (db (low / high), expected[i].min_stop_db) << m.name;

        // At the cutoff, resonance lifts the response.
        const float flat = sine_rms (m, 1000.0f, 1000.0f, 0.0f, 0.02f);
        const float resonant = sine_rms (m, 1000.0f, 1000.0f, 0.9f, 0.02f);
        EXPECT_GT (db (resonant / flat), 3.0f) << m.name;
    }
}

TEST (AnalogFilters, CutoffsAreLimitedAtBothEnds)
{
    // 44.1 kHz, 2× oversampled: 0.48 × 88200 = 42336 Hz, and 43218 Hz for the two-pole
    // model with the highpass in its loop. 30 kHz lies below both and stays.
    Oberheim1Filter oberheim;
    SteinerParker1Filter steiner;
    DiodeFilter diode;
    Korg1Filter korg;
    oberheim.set_sample_rate (44100.0);
    steiner.set_sample_rate (44100.0);
    diode.set_sample_rate (44100.0);
    korg.set_sample_rate (44100.0);
    for (const auto& [hz, expected, expected_korg] :
         { std::tuple { 5.0f, 10.0f, 10.0f }, std::tuple { 30000.0f, 30000.0f, 30000.0f },
           std::tuple { 50000.0f, 42336.0f, 43218.0f },
           std::tuple { NAN, 10.0f, 10.0f }, std::tuple { INFINITY, 42336.0f, 43218.0f } })
    {
        oberheim.set_params (hz, 0.5f);
        steiner.set_params (hz, 0.5f);
        diode.set_params (hz, 0.5f);
        korg.set_params (hz, 0.5f);
        EXPECT_FLOAT_EQ (oberheim.cutoff, expected) << hz;
        EXPECT_FLOAT_EQ (steiner.cutoff, expected) << hz;
        EXPECT_FLOAT_EQ (diode.cutoff, expected) << hz;
        EXPECT_FLOAT_EQ (korg.cutoff, expected_korg) << hz;
    }

    // The transistor ladder is limited to 22 kHz by its owner's call; its law alone fades the
    // feedback out towards 30 kHz.
    ValimakiLadder ladder;
    ladder.set_sample_rate (44100.0);
    EXPECT_EQ (ladder.fs, 176400.0);
    ladder.set_params (30000.0f, 1.0f);
    EXPECT_FLOAT_EQ (ladder.cutoff, 22000.0f);
    ladder.set_params (5.0f, 1.0f);
    EXPECT_FLOAT_EQ (ladder.cutoff, 10.0f);
    ladder.set_coefficients (30000.0, 1.0f);
    EXPECT_EQ (ladder.feedback_gain, 0.0f);
    EXPECT_EQ (ladder.output_gain, 2.0f);
}

TEST (AnalogFilters, CoefficientLawsAsTheCircuitsGiveThem)
{
    // SIMPLE: feedback 4 r and the input normalisation 1 / (1 + k G⁴).
    Oberheim1Filter oberheim;
    oberheim.set_sample_rate (48000.0);
    oberheim.set_params (1000.0f, 0.7f);
    EXPECT_FLOAT_EQ (oberheim.k, 2.8f);
    const double g = std::tan (juce::MathConstants<double>::pi * 1000.0 / 96000.0);
    const double G = g / (1.0 + g);
    EXPECT_FLOAT_EQ (oberheim.stages[0].G, (float) G);
    EXPECT_FLOAT_EQ (oberheim.stages[3].feedback_factor, (float) (1.0 / (1.0 + g)));
    EXPECT_FLOAT_EQ (oberheim.alpha0, (float) (1.0 / (1.0 + 2.8 * G * G * G * G)));

    // LADDER after a new rate: tuned for 1000 Hz with the stored knob.
    ValimakiLadder ladder;
    ladder.set_params (500.0f, 0.75f);
    ladder.set_sample_rate (48000.0);
    EXPECT_FLOAT_EQ (ladder.feedback_gain, 3.8666666f * 0.75f);
    EXPECT_FLOAT_EQ (ladder.output_gain, 1.75f);
    const double c = juce::MathConstants<double>::pi * 1000.0 / 192000.0;
    EXPECT_FLOAT_EQ (ladder.gamma, (float) (2.0 * juce::MathConstants<double>::pi * 0.624 * 1000.0 * (1 - c) / (1 + c)));

    // DIRTY B: both sections detuned, the first at 0.9 of the resonance.
    SteinerParkerFilter24 dirty_b;
    dirty_b.set_sample_rate (48000.0);
    dirty_b.set_params (1000.0f, 1.0f);
    EXPECT_FLOAT_EQ (dirty_b.a.cutoff, 1002.172187f);
    EXPECT_FLOAT_EQ (dirty_b.b.cutoff, 997.67163f);
    EXPECT_FLOAT_EQ (dirty_b.a.k, 1.98f * 0.9f);
    EXPECT_FLOAT_EQ (dirty_b.b.k, 1.98f);

    // CREAM: k = 0.7 s² + 0.1.
    Korg1Filter korg;
    korg.set_sample_rate (48000.0);
    korg.set_params (1000.0f, 1.0f);
    EXPECT_FLOAT_EQ (korg.k, 0.8f);
    const float kG = (float) (g / (1.0 + g));
    EXPECT_FLOAT_EQ (korg.G, kG);
    EXPECT_FLOAT_EQ (korg.beta3, (float) (-1.0 / (1.0 + g)));
    EXPECT_NEAR (korg.alpha0, 1.0 / (kG * 0.8 * kG + 1.0 - kG * 0.8), 1e-6);
}

TEST (AnalogFilters, DiodeFeedbackGlidesPerSampleWhileItsOutputGainStepsPerBlock)
{
    DiodeFilter diode;
    diode.set_sample_rate (48000.0);
    EXPECT_EQ (diode.k_ramp.steps_to_target, 1920); // 20 ms at 96 kHz

    // r = 0 still feeds back with K = 1; the first setting after a new rate is taken at once.
    diode.set_params (1000.0f, 0.0f);
    EXPECT_EQ (diode.k_ramp.current, 1.0f);
    EXPECT_FALSE (diode.k_ramp.is_ramping());
    EXPECT_EQ (diode.gain_ramp.target, 2.0f);

    // Later settings glide: one step in set_params, then one per oversampled sample.
    diode.set_params (1000.0f, 0.5f); // K = 1 + 16 × 0.5 × 1 = 9
    EXPECT_EQ (diode.k_ramp.target, 9.0f);
    EXPECT_EQ (diode.k_ramp.countdown, 1919);
    const float kc = diode.k_ramp.current;
    EXPECT_NEAR (kc, 1.0f + 8.0f / 1920.0f, 1e-6f);
    EXPECT_FLOAT_EQ (diode.gain_ramp.target, 0.5f * kc + 1.5f);
    EXPECT_FLOAT_EQ (diode.alpha0_ramp.target, 1.0f / (1.0f + diode.big_gamma * kc));
    std::vector<float> x (32, 0.1f);
    diode.process (x.data(), 32);
    EXPECT_EQ (diode.k_ramp.countdown, 1919 - 64);
    EXPECT_EQ (diode.gain_ramp.countdown, 1920) << "the output gain is read as its target, never stepped";

    // Above 10 kHz the resonance fades: nothing at 20 kHz and beyond, from the cutoff as given.
    diode.set_params (15000.0f, 1.0f);
    EXPECT_FLOAT_EQ (diode.k_ramp.target, 1.0f + 16.0f * 0.5f);
    diode.set_params (60000.0f, 1.0f);
    EXPECT_FLOAT_EQ (diode.k_ramp.target, 1.0f);

    // A reset makes the next setting jump.
    diode.reset();
    diode.set_params (1000.0f, 0.25f);
    EXPECT_EQ (diode.k_ramp.current, 5.0f);
    EXPECT_FALSE (diode.k_ramp.is_ramping());
}

TEST (AnalogFilters, LoudInputSaturatesInsteadOfGrowing)
{
    for (auto& m : all_models())
    {
        for (const float reso : { 0.0f, 1.0f })
        {
            m.set_sample_rate (rate);
            float peak = 0.0f;
            std::vector<float> x (32);
            for (int block = 0; block < 600; ++block)
            {
                for (int i = 0; i < 32; ++i)
                    x[(size_t) i] = ((block * 32 + i) / 60) % 2 == 0 ? 1.0e5f : -1.0e5f; // 400 Hz square
                m.set_params (2000.0f, reso);
                m.process (x.data(), 32);
                for (float v : x)
                    peak = std::max (peak, std::abs (v));
            }
            EXPECT_LT (peak, 10.0f) << m.name << " at resonance " << reso;
        }
    }
}

TEST (AnalogFilters, ResetThenSilenceGivesExactZerosAndBrokenInputRecovers)
{
    for (auto& m : all_models())
    {
        m.set_sample_rate (rate);
        std::vector<float> x (4800);
        juce::Random random (7);
        for (auto& v : x)
            v = random.nextFloat() - 0.5f;
        m.set_params (1500.0f, 0.9f);
        m.process (x.data(), (int) x.size());
        m.reset();
        std::fill (x.begin(), x.end(), 0.0f);
        m.process (x.data(), (int) x.size());
        for (float v : x)
            ASSERT_EQ (v, 0.0f) << m.name;

        // A not-a-number sample silences its piece and clears the model; sound comes back.
        x[3] = NAN;
        for (size_t i = 0; i < x.size(); ++i)
            if (i != 3)
                x[i] = 0.3f * (float) std::sin (0.05 * (double) i);
        m.process (x.data(), (int) x.size());
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ (x[(size_t) i], 0.0f) << m.name;
        float tail = 0.0f;
        for (size_t i = 2400; i < x.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (x[i])) << m.name;
            tail = std::max (tail, std::abs (x[i]));
        }
        EXPECT_GT (tail, 0.01f) << m.name;
    }
}

TEST (AnalogFilters, ProcessingAllocatesNothingOnceTheRateIsSet)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";
    auto models = all_models();
    for (auto& m : models)
        m.set_sample_rate (rate);
    std::vector<float> x (100, 0.25f);
    test::AllocationCounter counter;
    for (int k = 0; k < 10; ++k)
        for (auto& m : models)
        {
            m.set_params (200.0f + 300.0f * (float) k, 0.1f * (float) k);
            m.process (x.data(), (int) x.size());
            if (k == 5)
                m.reset();
        }
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_EQ (counter.frees(), 0);
}

/** A model pair as a stereo processor for the robustness table; resonance up to full, cutoffs
    over the owner's whole range. */
template <typename M>
test::ProcessorUnderTest model_pair()
{
    auto pair = std::make_shared<std::array<M, 2>>();
    auto params = std::make_shared<std::pair<float, float>> (1000.0f, 0.0f);
    return { [pair] (double sr) {
                for (auto& m : *pair)
                    m.set_sample_rate (sr);
            },
             [params] (juce::Random& random) {
                 params->first = 10.0f * std::pow (2200.0f, random.nextFloat());
                 params->second = random.nextFloat();
             },
             [pair, params] (float* left, float* right, int n) {
                 // The owner sets the parameters once per block of at most 32.
                 for (int start = 0; start < n; start += 32)
                 {
                     const int length = std::min (32, n - start);
                     for (auto& m : *pair)
                         m.set_params (params->first, params->second);
                     (*pair)[0].process (left + start, length);
                     (*pair)[1].process (right + start, length);
                 }
             } };
}

const test::RobustnessRows rows {
    { "Oberheim1Filter", model_pair<Oberheim1Filter>, 4.0f, 10.0f },
    { "ValimakiLadder", model_pair<ValimakiLadder>, 4.0f, 10.0f },
    { "SteinerParker1Filter", model_pair<SteinerParker1Filter>, 4.0f, 10.0f },
    { "SteinerParkerFilter24", model_pair<SteinerParkerFilter24>, 4.0f, 10.0f },
    { "DiodeFilter", model_pair<DiodeFilter>, 4.0f, 10.0f },
    { "Korg1Filter", model_pair<Korg1Filter>, 4.0f, 10.0f },
};

#ifdef TLVN_PITCH_NOTES_DIR
/** Real instrument notes (one second each, 44.1 kHz, every note of the set whose fundamental
    lies below 350 Hz, so that each has a passband to compare with) through every model at a
    1 kHz cutoff, with the resonance knob at 0.5 and 0.9 mapped as the lowpass block maps it,
    at the level the block feeds it (a quarter of the note). The output stays finite and within
    ±4, and the energy above 5 kHz relative to the energy below 500 Hz (both measured with
    eighth-order Butterworth filters) falls on every note (by 20 dB at knob 0.5), and by at least
    40 dB at the median for the four-pole models, 20 dB for the two-pole ones. Prints one row
    per model and knob. */
TEST (AnalogFilters, RealInstrumentNotes)
{
    std::vector<std::vector<float>> notes;
    for (const auto& note : test::read_real_notes())
    {
        if (note.pitch_hz >= 350.0)
            continue;
        const auto samples = note.samples();
        std::vector<float> x ((size_t) samples.size());
        for (int k = 0; k < samples.size(); ++k)
            x[(size_t) k] = 0.25f * samples[k];
        notes.push_back (std::move (x));
    }
    ASSERT_GT (notes.size(), 100u);

    /** Energy of x through an eighth-order Butterworth low- or highpass at hz. */
    const auto band_energy = [] (const std::vector<float>& x, float hz, bool high) {
        using Design = juce::dsp::FilterDesign<float>;
        auto coefficients = high ? Design::designIIRHighpassHighOrderButterworthMethod (hz, 44100.0, 8)
                                 : Design::designIIRLowpassHighOrderButterworthMethod (hz, 44100.0, 8);
        std::vector<juce::dsp::IIR::Filter<float>> cascade;
        for (auto& c : coefficients)
            cascade.emplace_back (c);
        double energy = 0.0;
        for (float v : x)
        {
            for (auto& f : cascade)
                v = f.processSample (v);
            energy += (double) v * v;
        }
        return energy;
    };

    // The notes' own band energies, the reference for every model and knob.
    std::vector<std::pair<double, double>> in_bands; // below 500 Hz, above 5 kHz
    for (const auto& note : notes)
        in_bands.emplace_back (band_energy (note, 500.0f, false), band_energy (note, 5000.0f, true));

    std::ostringstream table;
    table << "model            knob  notes  worst drop dB  median drop dB  peak out  passband gain dB\n";
    for (auto& m : all_models())
    {
        for (const float knob : { 0.5f, 0.9f })
        {
            std::vector<double> drops;
            float peak = 0.0f;
            double level_in = 0.0, level_out = 0.0;
            for (size_t n = 0; n < notes.size(); ++n)
            {
                const auto& note = notes[n];
                auto y = note;
                m.set_sample_rate (44100.0);
                m.reset(); // as a note start does
                for (size_t start = 0; start < y.size(); start += 32)
                {
                    m.set_params (1000.0f, m.resonance_for_knob (knob));
                    m.process (y.data() + start, (int) std::min<size_t> (32, y.size() - start));
                }
                for (float v : y)
                {
                    ASSERT_TRUE (std::isfinite (v)) << m.name;
                    peak = std::max (peak, std::abs (v));
                }
                const auto [in_low, in_high] = in_bands[n];
                const double out_low = band_energy (y, 500.0f, false);
                const double out_high = band_energy (y, 5000.0f, true);
                level_in += in_low;
                level_out += out_low;
                // Notes without content up there say nothing about the stopband.
                if (in_high > 1e-7 * in_low)
                    drops.push_back (10.0 * std::log10 ((in_high / in_low) / std::max (out_high / out_low, 1e-30)));
            }
            ASSERT_GT (drops.size(), 50u) << m.name;
            std::sort (drops.begin(), drops.end());
            const bool two_pole = m.name == "SteinerParker1" || m.name == "Korg1";
            // Near self-oscillation the saturating loops make harmonics of their own.
            EXPECT_GT (drops.front(), knob < 0.7f ? 20.0 : 6.0) << m.name << " at knob " << knob;
            EXPECT_GT (drops[drops.size() / 2], two_pole ? 20.0 : 40.0) << m.name << " at knob " << knob;
            EXPECT_LT (peak, 4.0f) << m.name;
            table << juce::String (m.name).paddedRight (' ', 16) << juce::String (knob, 1).paddedLeft (' ', 6)
                  << juce::String ((int) drops.size()).paddedLeft (' ', 7)
                  << juce::String (drops.front(), 1).paddedLeft (' ', 15)
                  << juce::String (drops[drops.size() / 2], 1).paddedLeft (' ', 16)
                  << juce::String (peak, 3).paddedLeft (' ', 10)
                  << juce::String (10.0 * std::log10 (level_out / level_in), 1).paddedLeft (' ', 18) << "\n";
        }
    }
    std::cout << table.str();
}
#endif

} // namespace
} // namespace tlvn

namespace tlvn
{
namespace analog_filters_test
{

/** Different signals, settings and a broken piece on one side only through a pair of models
    and through two models alone: the pair must keep the two apart, sample for sample, recovery
    included. */
template <typename M>
void expect_pair_as_alone (float reso_a, float reso_b)
{
    M pair_a, pair_b, alone_a, alone_b;
    for (auto* m : { &pair_a, &pair_b, &alone_a, &alone_b })
        m->set_sample_rate (48000.0);
    juce::Random random (5);
    std::vector<float> a (64), b (64);
    for (int block = 0; block < 300; ++block)
    {
        for (auto& v : a)
            v = random.nextFloat() - 0.5f;
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = 2.0f * (float) std::sin (0.05 * (double) (block * 64 + (int) i));
        if (block == 100)
            a[7] = std::numeric_limits<float>::quiet_NaN();
        const int n = 17 + block % 48; // over one piece and two
        const float cutoff_a = 200.0f + 30.0f * (float) block, cutoff_b = 5000.0f - 10.0f * (float) block;
        pair_a.set_params (cutoff_a, reso_a);
        alone_a.set_params (cutoff_a, reso_a);
        pair_b.set_params (cutoff_b, reso_b);
        alone_b.set_params (cutoff_b, reso_b);

        auto pa = a, pb = b;
        M::process_pair (pair_a, pa.data(), pair_b, pb.data(), n);
        alone_a.process (a.data(), n);
        alone_b.process (b.data(), n);
        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (pa[(size_t) i], a[(size_t) i]) << "block " << block << " sample " << i;
            ASSERT_EQ (pb[(size_t) i], b[(size_t) i]) << "block " << block << " sample " << i;
        }
    }
}

/** A model given the same cutoff and resonance again, after its rate changed or in between, must
    sound exactly as a fresh model given them once at that rate: the coefficients it keeps
    between calls are those of the arguments and the rate. */
template <typename M>
void expect_repeated_params_as_fresh()
{
    M repeated, fresh;
    repeated.set_sample_rate (48000.0);
    repeated.set_params (1200.0f, 0.5f);
    repeated.set_params (1200.0f, 0.5f);
    repeated.set_sample_rate (96000.0);
    repeated.set_params (1200.0f, 0.5f);
    fresh.set_sample_rate (96000.0);
    fresh.set_params (1200.0f, 0.5f);

    std::vector<float> a (256), b (256);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = b[i] = (float) std::sin (0.3 * (double) i);
    repeated.process (a.data(), (int) a.size());
    fresh.process (b.data(), (int) b.size());
    EXPECT_EQ (a, b);
}

TEST (AnalogFilters, RepeatedParametersAfterARateChangeSoundAsFreshOnes)
{
    expect_repeated_params_as_fresh<Oberheim1Filter>();
    expect_repeated_params_as_fresh<ValimakiLadder>();
}

TEST (AnalogFilters, LadderPairGivesExactlyWhatTwoSeparateLaddersGive)
{
    expect_pair_as_alone<ValimakiLadder> (0.9f, 0.3f);
}

// The lowpass block runs SIMPLE's two channels in the lanes of one SIMD register, its
// oversamplers too: to the last bit what the scalar models give, at full and no resonance.
TEST (AnalogFilters, SimplePairInSimdLanesGivesExactlyWhatTwoScalarModelsGive)
{
    expect_pair_as_alone<Oberheim1Filter> (0.7f, 0.2f);
    expect_pair_as_alone<Oberheim1Filter> (0.0f, 0.7f);
}

} // namespace
} // namespace tlvn

namespace tlvn
{
namespace analog_filters_test
{

/** `count` channels through one group call and through models alone, each channel with its own
    signal, cutoff sweep and resonance (and whatever `vary (model, channel)` gives both copies of
    it), a stretch of silence on every third channel that lets the memories decay to where they
    are snapped to zero, one channel broken for a piece: every channel must come out as alone,
    recovery included, whichever lanes, pair or single call it lands in. The calls run over one
    piece and two, so the state carried over from piece to piece and call to call counts too. */
template <typename M, typename Group, typename Vary>
void expect_group_as_alone (int count, Group&& group, Vary&& vary)
{
    std::vector<std::unique_ptr<M>> grouped, alone;
    for (int c = 0; c < count; ++c)
    {
        grouped.push_back (std::make_unique<M>());
        alone.push_back (std::make_unique<M>());
        grouped.back()->set_sample_rate (48000.0);
        alone.back()->set_sample_rate (48000.0);
        vary (*grouped.back(), c);
        vary (*alone.back(), c);
    }
    std::vector<M*> models;
    for (auto& m : grouped)
        models.push_back (m.get());

    juce::Random random (11);
    std::vector<std::vector<float>> in ((size_t) count, std::vector<float> (64));
    for (int block = 0; block < 160; ++block)
    {
        const int n = 17 + block % 48; // over one piece and two
        std::vector<float*> pointers;
        auto out = in;
        for (int c = 0; c < count; ++c)
        {
            auto& x = in[(size_t) c];
            const bool silent = c % 3 == 1 && block >= 60 && block < 130;
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = silent ? 0.0f
                       : c % 2 == 0
                           ? random.nextFloat() - 0.5f
                           : (1.0f + (float) c) * (float) std::sin (0.01 * (c + 1) * (double) (block * 64 + (int) i));
            if (block == 40 && c == count - 1)
                x[5] = std::numeric_limits<float>::quiet_NaN();
            const float cutoff = 150.0f * (float) (c + 1) + 25.0f * (float) block;
            const float reso = 0.1f * (float) (c % 10);
            grouped[(size_t) c]->set_params (cutoff, reso);
            alone[(size_t) c]->set_params (cutoff, reso);
        }
        out = in;
        for (auto& x : out)
            pointers.push_back (x.data());
        group (models.data(), pointers.data(), count, n);
        for (int c = 0; c < count; ++c)
        {
            alone[(size_t) c]->process (in[(size_t) c].data(), n);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (out[(size_t) c][(size_t) i], in[(size_t) c][(size_t) i])
                    << count << " channels, channel " << c << ", block " << block << ", sample " << i;
        }
    }
}

template <typename M, typename Group>
void expect_group_as_alone (int count, Group&& group)
{
    expect_group_as_alone<M> (count, group, [] (M&, int) {});
}

/** SIMPLE channels that differ beyond their parameters: DC blockers of their own, every seventh
    one without oversampling and every eleventh with a 2x stage of another design (neither fits
    the lanes of the others, and both must come out as alone all the same). */
void vary_simple (Oberheim1Filter& m, int c)
{
    m.dc.coefficient = 0.99f + 0.0005f * (float) (c % 9);
    if (c % 7 == 3)
        m.oversampler.set_factor (0);
    else if (c % 11 == 5)
        m.oversampler.cascade->stages[0].design (0.1f, -70.0f, 0.12f, -60.0f);
}

// The synthesizer runs the lowpasses of several voices in one call: SIMPLE and LADDER give
// every channel exactly what its model gives alone, for every way a group splits up (SIMPLE's
// lanes in batches of up to four registers, the last one filled with spare lanes, with what
// does not fit them in pairs and alone; LADDER's lanes in batches of up to six sets, calls of
// up to 64 channels), in each kernel build this processor runs.
TEST (AnalogFilters, GroupsOfChannelsGiveExactlyWhatEachModelGivesAlone)
{
    std::vector<int> simple_counts;
    for (int count = 1; count <= 26; ++count)
        simple_counts.push_back (count);
    for (const int count : { 32, 40, 48, 58, 70 })
        simple_counts.push_back (count);
    std::vector<const simple_lanes::Kernels*> simple_builds { nullptr }; // null: pairs and alone
    for (const auto* kernels : { simple_lanes::baseline(), simple_lanes::avx() })
        if (kernels != nullptr) // a build this processor runs
            simple_builds.push_back (kernels);
    for (const auto* kernels : simple_builds)
    {
        SCOPED_TRACE (kernels != nullptr ? kernels->name : "pairs");
        for (const int count : simple_counts)
        {
            const auto group = [kernels] (Oberheim1Filter* const* m, float* const* x, int c, int n) {
                Oberheim1Filter::process_group_with (kernels, m, x, c, n);
            };
            expect_group_as_alone<Oberheim1Filter> (count, group);
            expect_group_as_alone<Oberheim1Filter> (count, group, vary_simple);
        }
    }
    for (const int count : { 1, 2, 3, 4, 5, 6, 8, 10, 12, 13, 16, 20, 28, 48, 58, 70 })
    {
        expect_group_as_alone<Oberheim1Filter> (count, Oberheim1Filter::process_group);
        for (const auto* kernels : { ladder_lanes::baseline(), ladder_lanes::avx() })
        {
            if (kernels == nullptr)
                continue; // a build this processor does not run
            SCOPED_TRACE (kernels->name);
            expect_group_as_alone<ValimakiLadder> (count, [kernels] (ValimakiLadder* const* m, float* const* x, int c, int n) {
                ValimakiLadder::process_group_with (kernels, m, x, c, n);
            });
        }
    }
}

} // namespace
} // namespace tlvn
