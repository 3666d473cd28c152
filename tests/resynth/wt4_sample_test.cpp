#include "core/release_pool.h"
#include "core/var_converter.h"
#include "playback_fixtures.h"
#include "resynth/grain4_psola_player.h"
#include "resynth/wav_loader.h"
#include "resynth/wt4_sample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

namespace tlvn
{
namespace wt4_sample_test
{

void expect_placeholder_sample (const Wt4Sample& sample, const char* what)
{
    EXPECT_EQ (sample.name, "empty") << what;
    EXPECT_EQ (sample.sample_rate, 44100.0) << what;
    EXPECT_EQ (sample.pitch, 110.0) << what;
    EXPECT_EQ (sample.duration, 0.2) << what;
    ASSERT_NE (sample.wavetables, nullptr) << what;
    ASSERT_EQ (sample.wavetables->mips.size(), 8) << what;
    EXPECT_EQ (sample.wavetables->last_index, 7) << what;
    for (const auto& mip : sample.wavetables->mips)
        EXPECT_TRUE (mip->levels.isEmpty()) << what;
    ASSERT_NE (sample.envelopes, nullptr) << what;
    EXPECT_EQ (sample.envelopes->frame_count, 0) << what;
    EXPECT_EQ (sample.envelopes->allocated_frames, 1) << what;
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (sample.envelopes->frames[0].lane[k], 0.0f) << what;
    EXPECT_EQ (sample.grain_source, nullptr) << what;
}

void expect_empty_grain_source (const Wt4Sample& sample, const std::string& what)
{
    ASSERT_NE (sample.grain_source, nullptr) << what;
    const auto& src = *sample.grain_source;
    EXPECT_FALSE (src.has_tables()) << what;
    EXPECT_EQ (src.psola_index, nullptr) << what;
    EXPECT_EQ (src.pv_source, nullptr) << what;
    EXPECT_EQ (src.sample_rate, 0.0) << what;
    EXPECT_EQ (src.pitch, 0.0) << what;
}

/** Amplitude of the component of `period` samples in x[from … to). */
double amplitude_at (const FloatArray::Floats& x, double period, int from, int to)
{
    std::complex<double> sum;
    for (int i = from; i < to; ++i)
        sum += (double)x[i] * std::polar (1.0, -juce::MathConstants<double>::twoPi * i / period);
    return 2.0 * std::abs (sum) / (double)(to - from);
}

TEST (Wt4Sample, SetsThatAreNullOrNotValidGiveThePlaceholdersSample)
{
    struct Case
    {
        const char* what;
        std::function<void (NMFSet&)> spoil;
    };
    const Case cases[] = {
        { "a missing spectrum", [] (NMFSet& s) { s.spectra[2] = nullptr; } },
        { "a missing envelope", [] (NMFSet& s) { s.envelopes[1] = nullptr; } },
        { "spectra of two sizes", [] (NMFSet& s) { s.spectra[3] = test::partials_spectrum (512, 4); } },
        { "envelopes of two lengths", [] (NMFSet& s) { s.envelopes[0]->values.add (1.0f); } },
        { "no duration", [] (NMFSet& s) { s.duration = std::nan (""); } },
    };

    expect_placeholder_sample (Wt4Sample (nullptr), "null");

    for (const auto& c : cases)
    {
        auto set = test::valid_set();
        set->grain_set = test::grain_set();
        c.spoil (*set);
        ASSERT_FALSE (set->is_valid()) << c.what;
        expect_placeholder_sample (Wt4Sample (set), c.what);
    }
}

TEST (Wt4Sample, APitchThatIsNotAboveZeroBecomes220)
{
    auto set = test::valid_set();
    Wt4Sample sample (set);
    EXPECT_EQ (sample.pitch, 441.0);
    EXPECT_EQ (sample.sample_rate, 44100.0);
    EXPECT_EQ (sample.duration, 1.5);
    EXPECT_EQ (sample.name, "tone.wav");

    for (const double pitch : { 0.0, -5.0, std::nan (""), 330.0 })
    {
        set->pitch = pitch;
        sample._set_from (*set);
        EXPECT_EQ (sample.pitch, pitch == 330.0 ? 330.0 : 220.0) << pitch;
    }
}

TEST (Wt4Sample, EnvelopesAreInterleavedWithAGuardFrame)
{
    const Wt4Sample sample (test::valid_set (5));
    const auto& env = *sample.envelopes;
    ASSERT_EQ (env.frame_count, 5);
    ASSERT_EQ (env.allocated_frames, 6);
    EXPECT_EQ (env.coarse_blend, 1.0f);
    EXPECT_EQ (env.coarse_step, 1.0f / 32.0f);

    // Each frame holds the four stored values at one time, scaled by the frame's level gain.
    for (int t = 0; t < 5; ++t)
    {
        const float gain = env.frames[(size_t)t].lane[3] / (3.0f + (float)t / 100.0f);
        EXPECT_GT (gain, 0.0f) << t;
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR (env.frames[(size_t)t].lane[k], gain * ((float)k + (float)t / 100.0f), 1e-5f * gain) << t;
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (env.frames[5].lane[k], env.frames[4].lane[k]) << "guard of layer " << k;

    const Wt4Sample without (test::valid_set (0));
    EXPECT_EQ (without.envelopes->frame_count, 0);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (without.envelopes->frames[0].lane[k], 0.0f);
}

TEST (Wt4Sample, EachDetailSetKeepsItsShareOfTheStrongestPartials)
{
    // Ten partials per layer at bins 3 + k, 5 + k, … in falling strength.
    const Wt4Sample sample (test::valid_set());
    const auto& mips = sample.wavetables->mips;
    ASSERT_EQ (mips.size(), 8);

    const int kept_per_set[] = { 10, 2, 1, 1, 4, 3, 2, 1 };

    for (int d = 0; d < 8; ++d)
    {
        ASSERT_EQ (mips[d]->levels.size(), 9) << d;
        const auto& level = *mips[d]->levels[0];

        for (const int k : { 0, 2 })
        {
            std::vector<float> table;
            for (int i = 0; i < level.length; ++i)
                table.push_back (level.samples[(size_t)i].lane[k]);

            std::set<int> sounding;
            const auto bins = test::spectrum_of (table.data(), level.length);
            for (size_t b = 0; b < bins.size(); ++b)
                if (std::abs (bins[b]) > 1e-3f)
                    sounding.insert ((int)b);

            std::set<int> expected;
            for (int p = 0; p < kept_per_set[d]; ++p)
                expected.insert (3 + 2 * p + k);
            EXPECT_EQ (sounding, expected) << "detail set " << d << " layer " << k;
        }
    }
}

TEST (Wt4Sample, EveryDetailSetHasTheLevelsOfTheFullSpectrumSoNoneFoldsAtAHighNote)
{
    // A glockenspiel's table: its fundamental weak at bin 32, its strong eighth harmonic at bin
    // 256. The thinner sets keep only bin 256; ending their levels where they lose it would leave
    // the pair the player reads with two levels, and a note at four times the stored pitch would
    // fold bin 256 back into the audio band instead of playing the fundamental.
    auto set = test::valid_set();
    for (auto& spectrum : set->spectra)
    {
        spectrum = std::make_shared<WtSpec> (1024);
        spectrum->add (32, { 0.0f, 0.1f });
        spectrum->add (256, { 0.0f, 1.0f });
        spectrum->sort_by_descending_mag();
    }
    const Wt4Sample sample (set);
    const auto& mips = sample.wavetables->mips;
    ASSERT_EQ (mips.size(), 8);
    EXPECT_EQ (mips[0]->levels.size(), 5); // 1024 … 64 bins: the last that keeps bin 32
    for (int d = 1; d < 8; ++d)
        EXPECT_EQ (mips[d]->levels.size(), mips[0]->levels.size()) << "detail set " << d;

    // Read at a ratio of 4.18 (the stored pitch's table two octaves up at 48 kHz), the level the
    // player takes for the thinnest and the full set keeps no bin that would pass Nyquist.
    Wt4Player player;
    player.AT_set_ratio (4.18, std::min (mips[0]->levels.size(), mips[7]->levels.size()));
    EXPECT_LE (1024 >> player.level, 1024 / 4.18);
}

TEST (Wt4Sample, TheSoundingOctaveIsWhereThePlayedPartRepeatsOverTheStoredPitch)
{
    // The analysis folds the pitch into one octave; a table of 2048 samples read at the stored
    // pitch plays bin b at b·44100/2048 Hz, so a stored pitch of 44100·8/2048 Hz falls on bin 8.
    struct Case
    {
        int lowest_bin;
        bool grains;
        int grain_period; // samples of the grains' sine at 48 kHz, stored pitch 48000/400
        int octave;
    };
    const Case cases[] = {
        { 8, false, 0, 0 },   { 16, false, 0, 1 }, { 128, false, 0, 4 }, // a piano's top key
        { 4, false, 0, -1 },  { 11, false, 0, 0 },                       // within half an octave
        { 128, true, 400, 0 }, { 128, true, 100, 2 },                    // the grains decide
    };
    for (const auto& c : cases)
    {
        auto set = test::valid_set();
        set->pitch = 44100.0 * 8.0 / 2048.0;
        for (auto& spectrum : set->spectra)
        {
            spectrum = std::make_shared<WtSpec> (1024);
            for (int b = c.lowest_bin; b < 1024; b += c.lowest_bin)
                spectrum->add (b, { 0.0f, 1.0f / (float)b });
            spectrum->sort_by_descending_mag();
        }
        if (c.grains)
        {
            set->grain_set = test::grain_set (24000, c.grain_period);
            set->grain_set->pitch = 48000.0 / 400.0;
        }
        const Wt4Sample sample (set);
        ASSERT_EQ (sample.grain_source != nullptr && sample.grain_source->has_tables(), c.grains);
        EXPECT_EQ (sample.sounding_octave, c.octave) << c.lowest_bin << (c.grains ? " with grains" : "");
    }
    EXPECT_EQ (Wt4Sample (nullptr).sounding_octave, 0);
}

TEST (Wt4Sample, AUsableGrainSetGivesGrainTablesAnIndexAndPhaseVocoderFrames)
{
    auto set = test::valid_set();
    set->grain_set = test::grain_set (6000, 200);
    const Wt4Sample sample (set);

    ASSERT_NE (sample.grain_source, nullptr);
    const auto& src = *sample.grain_source;
    ASSERT_TRUE (src.has_tables());
    EXPECT_EQ (src.sample_rate, 48000.0);
    EXPECT_EQ (src.pitch, 240.0);
    EXPECT_EQ (src.duration, 6000.0 / 48000.0);
    EXPECT_EQ (src.name, "grains.wav");

    ASSERT_NE (src.psola_index, nullptr);
    EXPECT_EQ (src.psola_index->marks, set->grain_set->pitch_marks);
    EXPECT_EQ (src.psola_index->length, 6000);
    EXPECT_EQ (src.psola_index->median_period, 200.0f);

    ASSERT_NE (src.pv_source, nullptr);
    for (const auto& layer : src.pv_source->layers)
        EXPECT_EQ (layer->magnitudes.frames, 24);
    EXPECT_EQ (src.pv_source->bin_order.size(), 513);

    ASSERT_EQ (src.grain_tables.size(), 8);
    int analysed = 0;
    for (int d = 0; d < 8; ++d)
    {
        ASSERT_EQ (src.grain_tables[d].size(), 4);
        for (const auto& multi : src.grain_tables[d])
        {
            ASSERT_EQ (multi->tables.size(), 10);
            EXPECT_EQ (multi->pitch, 240.0);
        }

        // Each set is resynthesised from the previous one's full copy, guards and all.
        const int length = src.grain_tables[d][0]->tables[0]->samples.size() - 3;
        if (d == 0)
            EXPECT_EQ (length, 6000);
        else
        {
            EXPECT_EQ (length % 1024, 0);
            EXPECT_GE (length - analysed, 2048) << d;
            EXPECT_LE (length - analysed, 3071) << d;
        }
        analysed = length + 3;
    }
}

TEST (Wt4Sample, EachDetailSetsGrainAudioKeepsOnlyTheBinsOfItsPartials)
{
    // Two tones at bins 40 and 100 of the 2048-point analysis; the layer spectra call bin 40
    // the stronger partial, so from the second detail set on only that one survives, and it
    // cannot come back once filtered out.
    const double period_40 = 2048.0 / 40.0;
    const double period_100 = 2048.0 / 100.0;
    FloatArray::Floats audio;
    for (int i = 0; i < 16384; ++i)
        audio.add ((float)(std::sin (juce::MathConstants<double>::twoPi * i / period_40)
                           + std::sin (juce::MathConstants<double>::twoPi * i / period_100)));

    auto set = test::valid_set();
    set->grain_set = test::grain_set (16384, 200);
    for (int k = 0; k < 4; ++k)
    {
        set->grain_set->layers.set (k, audio);
        auto spec = std::make_shared<WtSpec> (1024);
        spec->add (40, { 1.0f, 0.0f });
        spec->add (100, { 0.5f, 0.0f });
        set->spectra[(size_t)k] = spec;
    }

    const Wt4Sample sample (set);
    ASSERT_TRUE (sample.grain_source->has_tables());

    // The grain audio is the layers' at the grains' own (steady) level: amplitudes are read
    // against the first set's.
    const double level = amplitude_at (sample.grain_source->grain_tables[0][0]->tables[0]->samples, period_40, 2048, 14336);
    ASSERT_GT (level, 0.0);
    for (int d = 0; d < 8; ++d)
    {
        for (const int k : { 0, 3 })
        {
            const auto& x = sample.grain_source->grain_tables[d][k]->tables[0]->samples;
            const double kept = amplitude_at (x, period_40, 2048, 14336) / level;
            const double dropped = amplitude_at (x, period_100, 2048, 14336) / level;

            if (d == 0)
            {
                EXPECT_NEAR (kept, 1.0, 0.01) << "layer " << k;
                EXPECT_NEAR (dropped, 1.0, 0.01) << "layer " << k;
            }
            else
            {
                // Only the partial's own bin passes, so a little of its window's spread goes with
                // every set; the other partial is gone for good.
                EXPECT_GT (kept, 0.2) << "set " << d << " layer " << k;
                EXPECT_LT (dropped, 0.01) << "set " << d << " layer " << k;
            }
        }
    }
}

TEST (Wt4Sample, GrainLayersAreEvenedOutInLevelWithinBounds)
{
    // Four equal layers summing to a sine whose amplitude steps through a quiet stretch, a loud
    // one, one far below the boost and digital silence; brought towards an RMS of 0.3.
    struct Stretch
    {
        int from, to;
        float amplitude;
        double expected_rms;
    };
    const double boost = std::pow (10.0, Grain4Src::max_level_boost_db / 20.0);
    const Stretch stretches[] = {
        { 0, 12000, 0.05f, 0.3 },                               // raised by about 16 dB
        { 12000, 24000, 1.0f, 0.3 },                            // lowered by about 7 dB
        { 24000, 36000, 0.0005f, 0.0005 / std::sqrt (2.0) * boost }, // raised by the bound only
        { 36000, 48000, 0.0f, 0.0 },                            // silence stays silent
    };
    juce::Array<FloatArray::Floats> layers;
    for (int k = 0; k < 4; ++k)
    {
        FloatArray::Floats x;
        for (const auto& s : stretches)
            for (int i = s.from; i < s.to; ++i)
                x.add (0.25f * s.amplitude * (float)std::sin (0.05 * i));
        layers.add (x);
    }

    Grain4Src::even_out_level (layers, 0.3f);

    for (const auto& s : stretches)
    {
        double energy = 0.0;
        const int from = s.from + 2000, to = s.to - 2000; // away from the crossfades
        for (int i = from; i < to; ++i)
        {
            double x = 0.0;
            for (const auto& layer : layers)
                x += layer[i];
            energy += x * x;
        }
        const double rms = std::sqrt (energy / (to - from));
        if (s.expected_rms == 0.0)
            EXPECT_EQ (rms, 0.0);
        else
            EXPECT_NEAR (20.0 * std::log10 (rms / s.expected_rms), 0.0, 0.5) << s.amplitude;
    }

    // Layers of unequal length are left alone.
    layers.getReference (3).removeLast();
    const float before = layers.getReference (0)[100];
    Grain4Src::even_out_level (layers, 0.3f);
    EXPECT_EQ (layers.getReference (0)[100], before);
}

/** A played set at 48 kHz whose sound, a 200 Hz sine, starts after `lead_in` samples of a
    sine `lead_in_db` below it, with the marks the search lays there: at its shortest lag of 192
    through the lead-in, which repeats at no lag of the search, then every cycle. */
std::shared_ptr<NMFSet> set_with_lead_in (int lead_in, float lead_in_db)
{
    constexpr int length = 9600;
    constexpr double period = 240.0;
    auto grains = std::make_shared<Grain4Set>();
    FloatArray::Floats layer;
    for (int i = 0; i < length; ++i)
        layer.add (i < lead_in ? 0.25f * juce::Decibels::decibelsToGain (lead_in_db)
                                     * (float)std::sin (juce::MathConstants<double>::twoPi * i / 100.0)
                               : 0.25f * (float)std::sin (juce::MathConstants<double>::twoPi * (i - lead_in) / period));
    for (int k = 0; k < 4; ++k)
        grains->layers.add (layer);
    grains->sample_rate = 48000.0;
    grains->pitch = 48000.0 / period;
    grains->duration = length / 48000.0;
    grains->name = "lead-in.wav";
    grains->pitch_marks.add (0);
    for (int m = 192; m < lead_in; m += 192)
        grains->pitch_marks.add (m);
    for (int m = grains->pitch_marks.getLast() + (lead_in > 0 ? 192 : (int)period); m < length; m += (int)period)
        grains->pitch_marks.add (m);

    auto set = test::synthetic_set (false);
    set->grain_set = grains;
    return set;
}

/** RMS of a note held at `position` in a grain mode at the set's pitch, after its first grains. */
double held_level (const std::shared_ptr<Grain4Src>& src, int mode, float position)
{
    Grain4PsolaPlayer player;
    player.prepare (48000.0);
    const std::array<float, 4> gains { 1.0f, 1.0f, 1.0f, 1.0f };
    player.AT_start_note (src, mode, 200.0f, position, 0.0f, 0.0f, gains);
    double energy = 0.0;
    int count = 0;
    float block[32];
    for (int b = 0; b < 600; ++b)
    {
        player.set_params (position, 0.0f, 0.0f);
        player.AT_render (block, 32, 200.0f, gains);
        for (const float x : block)
            energy += b >= 100 ? (double)x * x : 0.0;
        count += b >= 100 ? 32 : 0;
    }
    return std::sqrt (energy / count);
}

TEST (Wt4Sample, ANoteHeldAtTheStartPlaysTheSoundNotTheQuietLeadInBeforeIt)
{
    // Marks in a quiet lead-in hold no cycle of the sound: a FLAT grain cut between them played
    // the lead-in alone, further down than the level evening lifts (−25 dB at 40 dB down). Grains
    // start at the last mark before the sound rises; a sound without a lead-in keeps every mark.
    struct Case
    {
        int lead_in;
        float lead_in_db;
        int first_mark;
    };
    const Case cases[] = { { 330, -40.0f, 192 }, { 330, -25.0f, 192 }, { 0, 0.0f, 0 } };
    for (const auto& c : cases)
    {
        const auto set = set_with_lead_in (c.lead_in, c.lead_in_db);
        const Wt4Sample sample (set);
        ASSERT_NE (sample.grain_source, nullptr);
        const auto& src = sample.grain_source;
        ASSERT_TRUE (src->has_tables()) << c.lead_in;
        const auto& marks = src->psola_index->marks;
        EXPECT_EQ (marks.getFirst(), c.first_mark) << c.lead_in;
        EXPECT_EQ (marks.getLast(), set->grain_set->pitch_marks.getLast()) << c.lead_in;

        for (const int mode : { 0, 2, 3 })
        {
            const double onset = held_level (src, mode, 0.0f);
            const double steady = held_level (src, mode, 0.5f);
            EXPECT_NEAR (20.0 * std::log10 (onset / steady), 0.0, 6.0)
                << "mode " << mode << " after a lead-in of " << c.lead_in << " at " << c.lead_in_db << " dB";
        }
    }
}

/** RMS of the full-detail tables of the first level mixed by one envelope frame. */
double wavetable_level (const Wt4Sample& sample, const Frame4& frame)
{
    const auto& table = *sample.wavetables->mips.getFirst()->levels.getFirst();
    double energy = 0.0;
    for (int i = 0; i < table.length; ++i)
    {
        double x = 0.0;
        for (int k = 0; k < 4; ++k)
            x += (double)table.samples[(size_t)i].lane[k] * frame.lane[k];
        energy += x * x;
    }
    return std::sqrt (energy / table.length);
}

TEST (Wt4Sample, WavetablesAreEvenedOutInLevelWithinBoundsAndRaisedByTheMakeup)
{
    // Ten frames each at full level, 12 dB down, 60 dB down and silent, all layers alike: the
    // mean square is (1 + 1/16 + 1e-6) / 4 of the full frames'. The first two stretches reach
    // that mean, the third only the boost, and all are raised by the makeup; silence stays silent.
    const float values[] = { 1.0f, 0.25f, 0.001f, 0.0f };
    auto set = test::valid_set();
    for (auto& env : set->envelopes)
    {
        env->values.clearQuick();
        for (const float v : values)
            for (int t = 0; t < 10; ++t)
                env->values.add (v);
    }
    const Wt4Sample sample (set);
    const double full = wavetable_level (sample, Frame4 { { 1.0f, 1.0f, 1.0f, 1.0f } });
    ASSERT_GT (full, 0.0);
    const double mean = full * std::sqrt ((1.0 + 1.0 / 16.0 + 1e-6) / 4.0);
    const double makeup = std::pow (10.0, Grain4Src::makeup_db / 20.0);
    const double boost = std::pow (10.0, Grain4Src::max_level_boost_db / 20.0);
    const double expected[] = { mean * makeup, mean * makeup, 0.001 * full * boost * makeup, 0.0 };

    for (int s = 0; s < 4; ++s)
        for (int t = 10 * s; t < 10 * s + 10; ++t)
        {
            const double level = wavetable_level (sample, sample.envelopes->frames[(size_t)t]);
            if (expected[s] == 0.0)
                EXPECT_EQ (level, 0.0) << t;
            else
                EXPECT_NEAR (20.0 * std::log10 (level / expected[s]), 0.0, 0.01) << t;
        }

    // A lone loud frame among 4000 quiet ones lies 36 dB above the mean: cut by the bound only
    // (the makeup takes nothing off the cut).
    for (auto& env : set->envelopes)
    {
        env->values.clearQuick();
        env->values.insertMultiple (0, 1e-4f, 4000);
        env->values.set (0, 1.0f);
    }
    const Wt4Sample loud (set);
    const double cut = std::pow (10.0, -Grain4Src::max_level_cut_db / 20.0);
    EXPECT_NEAR (wavetable_level (loud, loud.envelopes->frames[0]) / (full * cut * makeup), 1.0, 1e-3);
}

TEST (Wt4Sample, AGrainSetThatIsNotUsableGivesAnEmptyGrainSource)
{
    struct Case
    {
        const char* what;
        std::function<void (Grain4Set&)> spoil;
    };
    const Case cases[] = {
        { "two marks",
          [] (Grain4Set& g) {
              g.pitch_marks = { 100, 300 };
          } },
        { "pitch 0", [] (Grain4Set& g) { g.pitch = 0.0; } },
        { "marks going back",
          [] (Grain4Set& g) {
              g.pitch_marks = { 100, 300, 200, 400 };
          } },
        { "a mark past the audio", [] (Grain4Set& g) { g.pitch_marks.add (6000); } },
        { "a short layer", [] (Grain4Set& g) { g.layers.getReference (2).removeLast(); } },
        { "three layers", [] (Grain4Set& g) { g.layers.removeLast(); } },
        { "no layers at all", [] (Grain4Set& g) { g = Grain4Set(); } },
    };

    for (const auto& c : cases)
    {
        auto set = test::valid_set();
        set->grain_set = test::grain_set (6000, 200);
        c.spoil (*set->grain_set);
        const Wt4Sample sample (set);
        expect_empty_grain_source (sample, c.what);
        EXPECT_EQ (sample.wavetables->mips[0]->levels.size(), 9) << "the wavetables still play: " << c.what;
    }

    const Wt4Sample without (test::valid_set());
    EXPECT_EQ (without.grain_source, nullptr);
}

TEST (Wt4Sample, StoredSetsWithDamagedPartsPlayAsThePlaceholderOrWithoutGrains)
{
    enum Outcome
    {
        placeholder,
        empty_grains,
        no_grain_set,
        complete
    };
    using Vars = juce::Array<juce::var>;

    auto original = test::valid_set();
    original->grain_set = test::grain_set (6000, 200);
    const auto stored = *original->get_as_var().getArray();
    const auto marks = [] (const FloatArray::Ints& m) { return VarConverter<juce::Array<int>>::to_var (m); };

    struct Case
    {
        const char* what;
        std::function<void (Vars&)> damage;
        Outcome outcome;
    };
    const Case cases[] = {
        { "as stored", [] (Vars&) {}, complete },
        { "a spectrum that does not read", [] (Vars& v) { v.set (6, juce::var()); }, placeholder },
        { "spectra of two sizes", [] (Vars& v) { v.set (8, test::partials_spectrum (512, 3)->get_as_var()); },
          placeholder },
        { "envelopes of two lengths", [] (Vars& v) { v.set (10, WtEnv().get_as_var()); }, placeholder },
        { "bins outside the spectrum",
          [] (Vars& v)
          {
              auto spectrum = *v[5].getArray();
              spectrum.set (2, (int)spectrum[2] + 2);
              spectrum.addArray (Vars { 5000, 1.0, 0.0, -3, 1.0, 0.0 });
              v.set (5, spectrum);
          },
          complete },
        { "no grain element", [] (Vars& v) { v.removeLast(); }, no_grain_set },
        { "a void grain element", [] (Vars& v) { v.set (13, juce::var()); }, empty_grains },
        { "marks past the audio",
          [&marks] (Vars& v) {
              v.getReference (13).getArray()->set (9, marks ({ 100, 300, 7000 }));
          },
          empty_grains },
        { "marks standing still",
          [&marks] (Vars& v) {
              v.getReference (13).getArray()->set (9, marks ({ 100, 300, 300, 500 }));
          },
          empty_grains },
        { "marks of ten bytes",
          [] (Vars& v) { v.getReference (13).getArray()->set (9, juce::var (juce::MemoryBlock (10, true))); },
          empty_grains },
        { "a short layer",
          [] (Vars& v)
          {
              const float few[] = { 0.1f, 0.2f };
              v.getReference (13).getArray()->set (7, WavLoader::get_as_var_from_wav (few, 2));
          },
          empty_grains },
    };

    for (const auto& c : cases)
    {
        // Deep copies, so no case sees another's damage.
        auto form = *juce::var (stored).clone().getArray();
        c.damage (form);

        const auto set = NMFSet::create_from_var (juce::var (form));
        ASSERT_NE (set, nullptr) << c.what;
        const auto sample = std::make_shared<Wt4Sample> (set);

        switch (c.outcome)
        {
            case placeholder:
                expect_placeholder_sample (*sample, c.what);
                break;
            case empty_grains:
                expect_empty_grain_source (*sample, c.what);
                break;
            case no_grain_set:
                EXPECT_EQ (sample->grain_source, nullptr) << c.what;
                break;
            case complete:
                ASSERT_NE (sample->grain_source, nullptr) << c.what;
                EXPECT_TRUE (sample->grain_source->has_tables()) << c.what;
                EXPECT_EQ (sample->wavetables->mips[0]->levels.size(), 9) << c.what;
                break;
        }

        // Whatever came out plays without trouble.
        for (const int mode : { 3, 1 })
        {
            Grain4PsolaPlayer player;
            player.prepare (48000.0);
            player.AT_start_note (sample->grain_source, mode, 300.0f, 0.5f, 0.5f, 0.0f, { 1.0f, 1.0f, 1.0f, 1.0f });
            float block[32];
            for (int b = 0; b < 64; ++b)
            {
                player.AT_render (block, 32, 300.0f, { 1.0f, 1.0f, 1.0f, 1.0f });
                for (const float x : block)
                    ASSERT_TRUE (std::isfinite (x)) << c.what;
            }
        }
    }
}

TEST (Wt4Sample, PartsThePlayersHoldOutliveTheSampleUntilThePoolDropsThem)
{
    juce::SharedResourcePointer<ReleasePool> pool;

    std::vector<std::weak_ptr<void>> held;
    {
        auto set = test::valid_set();
        set->grain_set = test::grain_set (6000, 200);
        const Wt4Sample sample (set);
        const auto& src = *sample.grain_source;

        held = { src.pv_source,
                 src.pv_source->layers[2],
                 src.psola_index,
                 src.grain_tables[0][0]->tables[0],
                 src.grain_tables[5][3]->tables[0],
                 src.grain_tables[7][1]->tables[9] };
    }

    for (const auto& w : held)
        EXPECT_FALSE (w.expired());

    // Parts held by other pooled parts go one tick after their holders.
    pool->timerCallback();
    pool->timerCallback();
    for (const auto& w : held)
        EXPECT_TRUE (w.expired());
}

} // namespace
} // namespace tlvn
