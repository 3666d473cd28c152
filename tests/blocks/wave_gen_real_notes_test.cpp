// The wave generator layered under real instrument notes (rendered from a General MIDI sound font
// at build time), as a voice layers it under its sample: the block plays at each note's pitch and
// crossfades with the note. The figures are printed.

#include "blocks/wave_gen_block.h"
#include "support/block_robustness.h"
#include "support/real_notes.h"
#include "support/test_blocks.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace tlvn
{
namespace wave_gen_real_notes_test
{

#ifdef TLVN_PITCH_NOTES_DIR

std::shared_ptr<BlockChainDef> make_def()
{
    auto def = std::make_shared<BlockChainDef> ("OSC1", "osc1", "Osc 1", true, true, "osc1_chain_on", "OSC1 Chain On");
    def->_current_category = "GENERATION";
    def->add<WaveGenBlock> (3, {});
    def->add_all_param_defs();
    return def;
}

constexpr int fft_order = 14;
constexpr int fft_size = 1 << fft_order;

/** The share of x's energy (Hann window, fft_size samples from `start`) that lies within 2 % of
    a harmonic of f0 (at least two bins either side, never beyond a third of the spacing). */
double harmonic_share (const std::vector<float>& x, size_t start, double f0, double rate)
{
    juce::dsp::FFT fft (fft_order);
    std::vector<float> data (2 * fft_size, 0.0f);
    for (int i = 0; i < fft_size; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / fft_size);
        data[(size_t) i] = (float) (w * x[start + (size_t) i]);
    }
    fft.performFrequencyOnlyForwardTransform (data.data());

    const double bin_hz = rate / fft_size;
    std::vector<bool> on_harmonic (fft_size / 2 + 1, false);
    for (int k = 1; k * f0 < 0.45 * rate; ++k)
    {
        const double width = std::min (std::max (2.0 * bin_hz, 0.02 * k * f0), f0 / 3.0);
        const int lo = std::max (0, (int) std::floor ((k * f0 - width) / bin_hz));
        const int hi = std::min (fft_size / 2, (int) std::ceil ((k * f0 + width) / bin_hz));
        for (int b = lo; b <= hi; ++b)
            on_harmonic[(size_t) b] = true;
    }
    double on = 0.0, all = 0.0;
    for (int b = 1; b <= fft_size / 2; ++b) // DC aside
    {
        const double e = (double) data[(size_t) b] * data[(size_t) b];
        all += e;
        on += on_harmonic[(size_t) b] ? e : 0.0;
    }
    return on / std::max (all, 1e-30);
}

struct WaveOnRealNotes : ::testing::Test
{
    test::StripFixture f { make_def() };
    WaveGenBlock& layered = f.block<WaveGenBlock> ("WaveGenBlock_1");
    WaveGenBlock& alone = f.block<WaveGenBlock> ("WaveGenBlock_2");

    void set (int number, const juce::String& name, float ranged)
    {
        const auto p = f.param ("osc1_WaveGenBlock_" + juce::String (number) + "_" + name);
        p->value->set_value_01_wo_um (p->value->convert_to_01 (ranged));
    }

    /** The note on both channels through the block, started at the note's pitch. */
    static std::pair<std::vector<float>, std::vector<float>> play (WaveGenBlock& b, const std::vector<float>& note, float hz)
    {
        b._on_note_on (hz);
        auto left = note, right = note;
        test::run_block_in_pieces (b, left.data(), right.data(), (int) left.size());
        return { left, right };
    }
};

TEST_F (WaveOnRealNotes, ASawUnderEachNoteSitsOnItsHarmonicsAndTheMixIsExact)
{
    const auto notes = test::read_real_notes();
    ASSERT_GT (notes.size(), 200u);
    set (2, "Mix", 1.0f); // the second block plays the wave alone over silence

    int measured = 0, in_tune = 0, mixed_exactly = 0, passed = 0;
    std::vector<double> shares_in, shares_wave, shares_mix;
    double rate = 0.0;
    for (const auto& note : notes)
    {
        const auto samples = note.samples (&rate);
        if (samples.size() < fft_size + 4410 || note.pitch_hz < 30.0 || note.pitch_hz > 4000.0)
            continue;
        if (measured == 0)
            f.chain->set_sample_rate (rate);
        const std::vector<float> x (samples.begin(), samples.end());
        const auto hz = (float) note.pitch_hz;

        set (1, "Mix", 0.0f);
        const auto [dry, dry_r] = play (layered, x, hz);
        passed += dry == x && dry_r == x ? 1 : 0;

        set (1, "Mix", 0.5f);
        const auto [mix, mix_r] = play (layered, x, hz);
        const auto [wave, wave_r] = play (alone, std::vector<float> (x.size(), 0.0f), hz);
        bool exact = std::all_of (mix.begin(), mix.end(), [] (float v) { return std::isfinite (v); });
        for (size_t i = 0; i < x.size() && exact; ++i)
            exact = std::abs (mix[i] - (0.5f * x[i] + 0.5f * wave[i])) <= 1e-6f && mix_r[i] == mix[i];
        mixed_exactly += exact ? 1 : 0;

        const size_t start = 4410; // past the attack
        shares_in.push_back (harmonic_share (x, start, hz, rate));
        shares_wave.push_back (harmonic_share (wave, start, hz, rate));
        shares_mix.push_back (harmonic_share (mix, start, hz, rate));
        // The saw alone lies on the harmonics, and layering it never takes the note off them
        // (some notes carry much energy elsewhere: breath, noise, inharmonic partials).
        in_tune += shares_wave.back() > 0.98 && shares_mix.back() > std::min (0.9, shares_in.back() - 0.03) ? 1 : 0;
        ++measured;
    }

    const auto median = [] (std::vector<double> v) {
        std::sort (v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    std::cout << measured << " notes: energy on the note's harmonics, median: note " << median (shares_in) << ", saw "
              << median (shares_wave) << ", layered " << median (shares_mix) << "; in tune " << in_tune << std::endl;
    ASSERT_GT (measured, 150);
    EXPECT_EQ (passed, measured) << "Mix 0 passes every note bit for bit";
    EXPECT_EQ (mixed_exactly, measured) << "Mix 0.5 is half the note and half the wave";
    EXPECT_GE (in_tune, measured * 95 / 100);
    EXPECT_GE (median (shares_mix), median (shares_in)) << "the saw adds only harmonics of the note";
}

TEST_F (WaveOnRealNotes, AWideUnisonOverRealNotesStaysFiniteAndAtASaneLevel)
{
    const auto notes = test::read_real_notes();
    set (1, "Unison", 4.0f);
    set (1, "Detune", 1.0f);
    set (1, "Spread", 1.0f);
    set (1, "Mix", 0.5f);
    double rate = 0.0;
    float worst = 0.0f;
    for (size_t n = 0; n < notes.size(); n += 7)
        for (int wave = 0; wave < 5; ++wave)
        {
            set (1, "WaveForm", (float) wave);
            const auto samples = notes[n].samples (&rate);
            if (n == 0 && wave == 0)
                f.chain->set_sample_rate (rate);
            const std::vector<float> x (samples.begin(), samples.end());
            float note_peak = 0.0f;
            for (const float v : x)
                note_peak = std::max (note_peak, std::abs (v));
            const auto [left, right] = play (layered, x, (float) notes[n].pitch_hz);
            float peak = 0.0f;
            for (size_t i = 0; i < left.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << n << " " << wave;
                peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });
            }
            worst = std::max (worst, peak - 0.5f * note_peak);
            EXPECT_LE (peak, 0.5f * note_peak + 0.6f) << n << " " << wave;
        }
    std::cout << "unison 5 over real notes: largest peak above half the note's " << worst << std::endl;
}

#endif

} // namespace
} // namespace tlvn
