// The two pipelines end to end, on generated sample files, without a window.

#include "resynth/decomposer.h"
#include "resynth/decomposition_steps.h"
#include "resynth/nmf_set.h"
#include "resynth/spectral_analysis.h"
#include "resynth/test_wav.h"
#include "resynth/wav_loader.h"
#include "state/checked_tree_reader.h"
#include "support/log_capture.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tlvn
{
namespace decomposition_pipeline_test
{

// Runs both decomposition pipelines on generated wave files and checks the sets they return, their
// log lines, their progress reports and their abort checks. A test writes a file into the
// temporary folder, takes a Decomposer from the fixture's engine(), adds should_abort or
// on_progress if it needs them, and calls create_decomposition_v2 for the current pipeline or
// create_decomposition_v1 for the classic one. The current pipeline also fills a grain set, which
// the classic one leaves null. Whole sets are compared through their stored bytes, which works
// because the same samples must give the same result.
constexpr double two_pi = juce::MathConstants<double>::twoPi;

/** Eight harmonics of f falling off as 1/h. */
float harmonic (double f, double rate, int i)
{
    double s = 0.0;
    for (int h = 1; h <= 8; ++h)
        s += std::sin (two_pi * f * h * i / rate) / h;
    // The amplitudes 1 + 1/2 + ... + 1/8 add up to about 2.718, so the factor 0.3 keeps the sum
    // below 0.82 and a single tone never clips.
    return float (0.3 * s);
}

/** One cycle of 2048 samples, repeated: a single-cycle wavetable. */
float wavetable (int, int i)
{
    // The remainder is taken on integers, so each cycle repeats the very same values. The small
    // ramp jumps from about 0.05 to -0.05 where the cycle wraps.
    const double phase = (i % 2048) / 2048.0;
    return float (0.5 * std::sin (two_pi * phase) + 0.25 * std::sin (two_pi * 3.0 * phase) + 0.1 * (phase - 0.5));
}

/** The texts of the log lines, without time, host tag and number or "(-)". */
juce::StringArray texts_of (const juce::StringArray& lines)
{
    // Two cuts per line: "...] (7) Median-tau: x" becomes "7) Median-tau: x" and then "Median-tau:
    // x". A line without these separators turns into an empty string.
    juce::StringArray texts;
    for (const auto& line : lines)
        texts.add (line.fromFirstOccurrenceOf ("] (", false, false).fromFirstOccurrenceOf (") ", false, false));
    return texts;
}

::testing::AssertionResult has_text_starting (const juce::StringArray& texts, const juce::String& start)
{
    for (const auto& text : texts)
        if (text.startsWith (start))
            return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no line starts with \"" << start << "\" in:\n"
                                         << texts.joinIntoString ("\n");
}

/** Whether two sets hold the same analysis, their stored forms compared byte by byte but for
    the file name. */
bool same_stored_form (NMFSet& a, NMFSet& b)
{
    // This changes b for good, so callers must not rely on its own names afterwards. The grain
    // set's name is copied only if both sets have one, as classic sets have none.
    b.name = a.name;
    if (a.grain_set != nullptr && b.grain_set != nullptr)
        b.grain_set->name = a.grain_set->name;

    juce::MemoryOutputStream first, second;
    a.get_as_var().writeToStream (first);
    b.get_as_var().writeToStream (second);
    return first.getMemoryBlock() == second.getMemoryBlock();
}

/** The set is complete: four spectra and envelopes of the expected sizes, coloured. */
void expect_complete (const NMFSet& set, int env_points)
{
    EXPECT_TRUE (set.is_valid());
    for (int k = 0; k < 4; ++k)
    {
        // A failed ASSERT leaves only this helper; the calling test runs on after it.
        ASSERT_NE (set.spectra[size_t (k)], nullptr);
        ASSERT_NE (set.envelopes[size_t (k)], nullptr);
        EXPECT_EQ (set.spectra[size_t (k)]->size, 1024);
        EXPECT_EQ (set.spectra[size_t (k)]->colour.getAlpha(), 255);
        EXPECT_EQ (set.envelopes[size_t (k)]->values.size(), env_points);
    }
}

class DecompositionPipelines : public ::testing::Test
{
protected:
    test::TempFolder folder;
    // The 7 shows up as "(7)" in front of the log texts; texts_of cuts it off and the test of
    // unreadable audio matches it.
    Logging log_part { 7 };

    // The engine keeps the address of log_part, so it must not outlive the fixture. Tests that
    // don't need a well converged factorisation pass a lower iteration limit to stay quick.
    Decomposer engine (int max_iterations = 2000)
    {
        Decomposer d;
        d.log_target = &log_part;
        d.max_iterations = max_iterations;
        return d;
    }
};

TEST_F (DecompositionPipelines, CurrentPipelineResamplesAndFindsThePitchFromTheCycles)
{
    const auto file = test::write_wav (folder.file ("harmonic 48k.wav"), 1, 48000, 48000.0,
                                       [] (int, int i) { return harmonic (220.0, 48000.0, i); });
    test::LogCapture capture;
    const auto set = engine().create_decomposition_v2 (file, 1);

    ASSERT_NE (set, nullptr);
    expect_complete (*set, 512);
    EXPECT_EQ (set->sample_rate, 44100.0);
    EXPECT_EQ (set->duration, 1.0); // 48000 samples become 44100
    EXPECT_EQ (set->name, "harmonic 48k.wav");
    // Twelve times the log2 of the ratio is the distance in semitones, so the pitch may be off by
    // one at most. 220 Hz already lies in the octave from 182 to 364 and needs no folding.
    EXPECT_NEAR (12.0 * std::log2 (set->pitch / 220.0), 0.0, 1.0);

    const auto& grains = set->grain_set;
    ASSERT_NE (grains, nullptr);
    EXPECT_TRUE (grains->is_usable());
    ASSERT_EQ (grains->layers.size(), 4);
    for (const auto& layer : grains->layers)
        EXPECT_EQ (layer.size(), 44100);
    EXPECT_EQ (grains->pitch, set->pitch);
    EXPECT_EQ (grains->sample_rate, 44100.0);
    // Marks begin at the first sample and rise strictly; a repeated mark would stand for a cycle
    // of no length.
    EXPECT_EQ (grains->pitch_marks[0], 0);
    for (int i = 1; i < grains->pitch_marks.size(); ++i)
        EXPECT_GT (grains->pitch_marks[i], grains->pitch_marks[i - 1]);

    // The layers are ordered by the bin of their spectral peak.
    for (int k = 1; k < 4; ++k)
    {
        // Sorting reorders the partials inside the set itself, the loudest first. An empty
        // spectrum counts as -1, so it has to come before the layers that hold something.
        const auto peak_bin = [&set] (int layer)
        {
            auto& spectrum = *set->spectra[size_t (layer)];
            spectrum.sort_by_descending_mag();
            return spectrum.partials.isEmpty() ? -1 : spectrum.partials[0].bin;
        };
        // Equal bins are allowed, since two layers may peak at the same place.
        EXPECT_LE (peak_bin (k - 1), peak_bin (k));
    }

    // Stored and read back, the set keeps its grain set.
    const auto stored = NMFSet::create_from_var (set->get_as_var());
    // The set must survive the round trip before its grain set is looked at, so this check ends
    // the test on null.
    ASSERT_NE (stored, nullptr);
    ASSERT_NE (stored->grain_set, nullptr);
    EXPECT_TRUE (stored->grain_set->is_usable());

    const auto lines = texts_of (capture.new_lines());
    EXPECT_TRUE (
        lines.contains ("Resampling to target sampling rate: target_sr=44100.0000000000 _org_sr=48000.0000000000"));
    EXPECT_TRUE (has_text_starting (lines, "Median-tau:"));
    EXPECT_TRUE (has_text_starting (lines, "Estimated pitch based on detected median cycle length and with octave adjustment:"));
    EXPECT_TRUE (lines.contains ("Estimated pitch from the period of the sample with octave adjustment:"
                                 + juce::String (set->pitch)));
}

TEST_F (DecompositionPipelines, BothPipelinesStoreThePitchOfTheFundamental)
{
    // 1500 Hz spans 29.4 samples: the marks step over three cycles (88 samples), a third of the
    // pitch. 196 Hz with its third partial strongest: the classic layer peak lies a fifth off.
    struct Case
    {
        const char* name;
        double f0;
        std::vector<std::pair<int, double>> partials;
        bool classic;
    };
    const Case cases[] = {
        { "high.wav", 1500.0, { { 1, 1.0 }, { 2, 0.4 } }, false },
        { "third.wav", 196.0, { { 1, 0.25 }, { 2, 0.25 }, { 3, 1.0 } }, true },
    };

    for (const auto& c : cases)
    {
        const auto file = test::write_wav (folder.file (c.name), 1, 44100, 44100.0,
                                           [&c] (int, int i)
                                           {
                                               double s = 0.0;
                                               for (const auto& [h, a] : c.partials)
                                                   s += a * std::sin (two_pi * c.f0 * h * i / 44100.0);
                                               return float (0.3 * s);
                                           });
        const auto set = c.classic ? engine (100).create_decomposition_v1 (file, 1)
                                   : engine (100).create_decomposition_v2 (file, 1);
        ASSERT_TRUE (set->is_valid()) << c.name;
        // The distance is in cents. 1500 Hz folds through 750 and 375 to 187.5, while 196 stays. A
        // pitch taken from the 88-sample step would be 501 Hz, folded to 250.6 and about 500 cents
        // off; the third partial of 196 Hz folds to 294 and lies 702 cents off.
        EXPECT_NEAR (1200.0 * std::log2 (set->pitch / DecompositionSteps::fold_into_octave (c.f0)), 0.0, 10.0)
            << c.name << ": " << set->pitch;
    }
}

TEST_F (DecompositionPipelines, CurrentPipelineLayersAddUpToTheSample)
{
    // At 44100 Hz the sample is used as it is: the soft masks split every bin's magnitude
    // between the layers, so the four layer signals sum back to the sample.
    FloatArray::Floats sample;
    // The fixed seed gives the same noise on each run.
    juce::Random random (3);
    for (int i = 0; i < 30000; ++i)
        sample.add (harmonic (330.0, 44100.0, i) * (1.0f - float (i) / 30000.0f) + 0.02f * (random.nextFloat() - 0.5f));
    // The layers are compared with this array without any scaling, so it is brought to the
    // normalised level before it is written to the file.
    FloatArray::normalize (sample);

    const auto file = test::write_wav (folder.file ("sum.wav"), 1, sample.size(), 44100.0,
                                       [&sample] (int, int i) { return sample[i]; });
    test::LogCapture capture;
    const auto set = engine (300).create_decomposition_v2 (file, 1);
    ASSERT_TRUE (set->is_valid());
    ASSERT_NE (set->grain_set, nullptr);

    double error = 0.0;
    double energy = 0.0;
    for (int i = 0; i < sample.size(); ++i)
    {
        float sum = 0.0f;
        for (const auto& layer : set->grain_set->layers)
            sum += layer[i];
        error += juce::square (double (sum - sample[i]));
        energy += juce::square (double (sample[i]));
    }
    // The error is relative to the energy of the sample: 0.01 means that the remainder lies at
    // least 40 dB below it.
    EXPECT_LT (std::sqrt (error / energy), 0.01);

    // The file is already at the target rate. A conversion would shift and filter the samples, and
    // the sum above could no longer be compared sample by sample.
    for (const auto& line : capture.new_lines())
        EXPECT_FALSE (line.contains ("Resampling"));
}

TEST_F (DecompositionPipelines, CurrentPipelineKeepsTheCycleOfAWavetable)
{
    const auto file = test::write_wav (folder.file ("table.wav"), 1, 8 * 2048, 44100.0, wavetable);
    test::LogCapture capture;
    const auto set = engine (200).create_decomposition_v2 (file, 1);

    expect_complete (*set, 512);
    // 44100 / 2048 is exactly 21.533203125 and has an exact binary form, so plain equality holds.
    // The value stays far below 182 because a wavetable's pitch isn't folded into the octave.
    EXPECT_EQ (set->pitch, 21.533203125);
    const auto& marks = set->grain_set->pitch_marks;
    // Ensures that the loop below has steps to look at; with a single mark it would pass without
    // checking anything.
    ASSERT_GE (marks.size(), 4);
    for (int i = 1; i < marks.size(); ++i)
        EXPECT_EQ (marks[i] - marks[i - 1], 2048);
    EXPECT_TRUE (has_text_starting (texts_of (capture.new_lines()),
                                    "Detected wavetable - skipped octave adjustment, pitch estimate:"
                                        + juce::String (21.533203125)));
}

TEST_F (DecompositionPipelines, CurrentPipelineBringsTheLengthIntoItsLimits)
{
    struct Case
    {
        int length;
        int analysed;
    };
    // Shorter samples are analysed with silence after them, longer ones are cut to 20 s.
    const Case cases[] = { { 1000, 8192 }, { 30 * 44100, 882000 } };

    for (const auto& c : cases)
    {
        const auto file = test::write_wav (folder.file (juce::String (c.length) + ".wav"), 1, c.length, 44100.0,
                                           [] (int, int i) { return harmonic (200.0, 44100.0, i); });
        const auto set = engine (12).create_decomposition_v2 (file, 1);

        EXPECT_TRUE (set->is_valid()) << c.length;
        // The duration counts the analysed samples, not those in the file: the 1000-sample file
        // reports 8192 / 44100, about 0.186 s.
        EXPECT_EQ (set->duration, c.analysed / 44100.0) << c.length;
        ASSERT_NE (set->grain_set, nullptr);
        EXPECT_EQ (set->grain_set->layers[0].size(), c.analysed) << c.length;
        // The mark search ends by adding one more step after its last position, which can pass the
        // end of the sample. The marks kept in the grain set must all lie inside its layers.
        EXPECT_LT (set->grain_set->pitch_marks.getLast(), c.analysed) << c.length;
    }
}

TEST_F (DecompositionPipelines, TheOscillatorNumberPicksTheChannel)
{
    // The returned function ignores its channel argument, so the same tone can fill a mono file or
    // either side of the stereo one.
    const auto tone = [] (double f)
    { return [f] (int, int i) { return float (0.5 * std::sin (two_pi * f * i / 44100.0)); }; };
    const auto stereo =
        test::write_wav (folder.file ("stereo.wav"), 2, 22050, 44100.0,
                         [&tone] (int channel, int i) { return tone (channel == 0 ? 110.0 : 294.0) (0, i); });
    const auto left = test::write_wav (folder.file ("left.wav"), 1, 22050, 44100.0, tone (110.0));
    const auto right = test::write_wav (folder.file ("right.wav"), 1, 22050, 44100.0, tone (294.0));

    for (const bool v2 : { true, false })
    {
        const auto d = engine (30);
        const auto decompose = [&d, v2] (const juce::File& file, int osc)
        { return v2 ? d.create_decomposition_v2 (file, osc) : d.create_decomposition_v1 (file, osc); };

        // The names differ but are evened out by the comparison, so only the chosen channel can
        // make the bytes differ. The two sets are temporaries that live until the whole expression
        // is done.
        EXPECT_TRUE (same_stored_form (*decompose (stereo, 1), *decompose (left, 1)));
        EXPECT_TRUE (same_stored_form (*decompose (stereo, 2), *decompose (right, 2)));
        // A mono file gives its only channel to either oscillator.
        EXPECT_TRUE (same_stored_form (*decompose (left, 2), *decompose (left, 1)));
    }
}

TEST_F (DecompositionPipelines, ClassicPipelineResamplesToAPowerOfTwoPerPeriod)
{
    const auto file =
        test::write_wav (folder.file ("a440.wav"), 1, 44100, 44100.0,
                         [] (int, int i) { return float (0.5 * std::sin (two_pi * 440.0 * i / 44100.0)); });

    PrepareMonoSample loaded;
    loaded.load_wav (file, PrepareMonoSample::LEFT);
    // Repeats the estimate on the same loaded samples, so that the new rate can be compared
    // exactly below instead of within a tolerance.
    const double estimate = PitchEstimation::estimate_pitch_in_hz (loaded.samples, 44100.0);

    test::LogCapture capture;
    const auto set = engine (100).create_decomposition_v1 (file, 1);

    expect_complete (*set, 512);
    EXPECT_EQ (set->grain_set, nullptr);
    // 128 periods of the estimate (the bin frequency near 440 Hz) make the new rate: about 56320.
    EXPECT_EQ (set->sample_rate, 128.0 * estimate);
    EXPECT_NEAR (set->sample_rate, 56320.0, 56320.0 * 0.005);
    // A fraction of a sample rounds the length up, so the duration can come out slightly above one
    // second.
    const int new_length = int (std::ceil (44100.0 * set->sample_rate / 44100.0));
    EXPECT_DOUBLE_EQ (set->duration, new_length / set->sample_rate);
    // 440 Hz is above 364 and is halved once, hence the comparison with 220.
    EXPECT_NEAR (12.0 * std::log2 (set->pitch / 220.0), 0.0, 0.5);

    const auto lines = texts_of (capture.new_lines());
    // Ten decimals match the way the log prints its numbers; fewer would make the exact line
    // search fail.
    EXPECT_TRUE (lines.contains ("Resampling to adjust to framesize: freq_mul=128 pitch=" + juce::String (estimate, 10)
                                 + " old_sr=44100.0000000000 new_sr=" + juce::String (128.0 * estimate, 10)
                                 + " old_size=44100 new_size=" + juce::String (new_length)));
    // With a threshold of 0 no magnitude can lie below it, so the count has to be 0.
    EXPECT_TRUE (lines.contains ("Nullified 0 freq slots (thresh= 0 )")) << lines.joinIntoString ("\n");
    EXPECT_TRUE (has_text_starting (lines, "Re-synthesizer: estimated pitch: "));
    EXPECT_TRUE (has_text_starting (lines, "freq estimation: f0="));
    EXPECT_TRUE (has_text_starting (lines, "De-raspyfier adjusted "));
    EXPECT_TRUE (has_text_starting (lines, "Decomposer: frames= "));
}

TEST_F (DecompositionPipelines, ClassicPipelineOnSilenceStillMakesFrames)
{
    // Nothing loud: frames from 0 to 2048 of the 4096 samples the silence is padded to.
    const auto file = test::write_wav (folder.file ("silence.wav"), 1, 1000, 44100.0, [] (int, int) { return 0.0f; });
    test::LogCapture capture;
    const auto set = engine (20).create_decomposition_v1 (file, 1);

    // The frames stand at 0, at 2, at 4 to 2044 in steps of four, and at 2048: 1 + 1 + 511 + 1 =
    // 514.
    EXPECT_TRUE (capture.new_lines().joinIntoString ("\n").contains ("Decomposer: frames= 514"));
    // The pitch estimate's fallback, folded: 261.63 Hz times 256 samples per period.
    EXPECT_DOUBLE_EQ (set->sample_rate, 256.0 * 261.63);
    // The padded length decides, not the 1000 samples in the file: 4096 / 66977.28 is about 0.061
    // s.
    EXPECT_EQ (set->duration, 4096 / set->sample_rate);
}

TEST_F (DecompositionPipelines, UnreadableAudioGivesAnInvalidSetAndALogLine)
{
    const auto garbage = folder.file ("garbage.wav");
    // The text opens with the letters of a real wave header, so a look at the first four bytes
    // alone would not reject it.
    garbage.replaceWithText ("RIFF but not a wave file at all");
    const auto missing = folder.file ("missing.wav");

    // A float file may carry numbers that are no samples.
    const auto not_finite =
        test::write_wav (folder.file ("nan.wav"), 1, 5000, 44100.0,
                         [] (int, int i) { return i == 100 ? std::numeric_limits<float>::quiet_NaN() : 0.5f; });
    const auto infinite =
        test::write_wav (folder.file ("inf.wav"), 1, 5000, 44100.0,
                         [] (int, int i) { return i == 100 ? std::numeric_limits<float>::infinity() : 0.5f; });

    // In the last two files one bad value among 5000 samples must be enough to refuse the whole
    // file, with the same line as for a missing one.
    for (const auto& file : { garbage, missing, not_finite, infinite })
    {
        for (const bool v2 : { true, false })
        {
            test::LogCapture capture;
            const auto d = engine (20);
            const auto set = v2 ? d.create_decomposition_v2 (file, 1) : d.create_decomposition_v1 (file, 1);

            // Failure is told by an invalid set, never by a null pointer, so callers may ask
            // is_valid() without a check of their own.
            ASSERT_NE (set, nullptr);
            EXPECT_FALSE (set->is_valid()) << file.getFileName();
            const auto expected = juce::String (v2 ? "Grain4Nmf: " : "Re-synthesizer: ") + file.getFullPathName()
                                  + " cant be read as audio file.";
            EXPECT_TRUE (capture.new_lines().joinIntoString ("\n").contains ("(7) " + expected)) << expected;
        }
    }
}

TEST_F (DecompositionPipelines, AbortingAnywhereLeavesAnInvalidSetAndAsksNoMore)
{
    const auto file = test::write_wav (folder.file ("tone.wav"), 1, 20000, 48000.0,
                                       [] (int, int i) { return harmonic (200.0, 48000.0, i); });

    for (const bool v2 : { true, false })
    {
        const auto run = [&] (int abort_at_call, int& calls)
        {
            auto d = engine (20);
            calls = 0;
            // Answers yes from the chosen call on and keeps doing so, so a pipeline that asks
            // again after a stage has handed back gets the same answer.
            d.should_abort = [&calls, abort_at_call] { return ++calls >= abort_at_call; };
            return v2 ? d.create_decomposition_v2 (file, 1) : d.create_decomposition_v1 (file, 1);
        };

        int all_calls = 0;
        // This run never aborts; it counts how many checks a full run makes, which is the upper
        // end of the loop below.
        ASSERT_TRUE (run (std::numeric_limits<int>::max(), all_calls)->is_valid());

        // Whichever check says yes first, the run ends there (the stage that was asked hands
        // back, and the pipeline confirms once), without finishing the set.
        for (int k = 1; k <= all_calls; ++k)
        {
            int calls = 0;
            const auto set = run (k, calls);
            EXPECT_FALSE (set->is_valid()) << (v2 ? "v2" : "v1") << " at call " << k;
            // A null first spectrum shows that the set was not left partly filled.
            EXPECT_EQ (set->spectra[0], nullptr) << (v2 ? "v2" : "v1") << " at call " << k;
            // If the fifth call says yes, for example, at most a sixth may follow; more would mean
            // that work went on after the abort.
            EXPECT_LE (calls, k + 1) << (v2 ? "v2" : "v1") << " at call " << k;
        }
    }
}

TEST_F (DecompositionPipelines, CancelIsAskedWithinLoadingResamplingTheTransformAndTheMarks)
{
    // Seven seconds at 48 kHz: two blocks to read, a conversion, hundreds of frames and a long
    // mark search around the factorisation.
    const auto file = test::write_wav (folder.file ("long.wav"), 1, 7 * 48000, 48000.0,
                                       [] (int, int i) { return harmonic (110.0, 48000.0, i); });
    auto d = engine (5);
    juce::String events; // 'a': asked to abort, 'p': progress reported
    // Both callbacks write into one string, which keeps their order: "aap" means two checks and
    // then a report.
    d.should_abort = [&events] { events << "a"; return false; };
    d.on_progress = [&events] (double) { events << "p"; };
    ASSERT_TRUE (d.create_decomposition_v2 (file, 1)->is_valid());

    // Before the factorisation reports anything: loading, resampling and the transform.
    EXPECT_GE (events.indexOfChar ('p'), 20) << events;

    // From then on the factorisation and the layers ask once per report; the one long stretch
    // of asking without a report is the mark search.
    auto stretches = juce::StringArray::fromTokens (events.fromFirstOccurrenceOf ("p", false, false), "p", "");
    // Splitting at each report leaves the runs of checks between them: "apaaaa" gives "a" and
    // "aaaa", so the longest is 4.
    int longest = 0;
    for (const auto& stretch : stretches)
        longest = std::max (longest, stretch.length());
    EXPECT_GE (longest, 10) << events;
}

TEST_F (DecompositionPipelines, TheSameFileGivesTheSameSet)
{
    // The added noise is computed from the index, so the file itself holds the same samples on
    // each run.
    const auto file = test::write_wav (
        folder.file ("noisy.wav"), 1, 20000, 48000.0,
        [] (int, int i) { return harmonic (150.0, 48000.0, i) + 0.05f * std::sin (float (i) * float (i)); });

    for (const bool v2 : { true, false })
    {
        // One engine serves both runs, so state left behind by the first would show up as a
        // difference in the second, just as an unseeded random start would.
        const auto d = engine (60);
        const auto first = v2 ? d.create_decomposition_v2 (file, 1) : d.create_decomposition_v1 (file, 1);
        const auto second = v2 ? d.create_decomposition_v2 (file, 1) : d.create_decomposition_v1 (file, 1);
        ASSERT_TRUE (first->is_valid());
        EXPECT_TRUE (same_stored_form (*first, *second)) << (v2 ? "v2" : "v1");
    }
}

TEST_F (DecompositionPipelines, ProgressRunsFromTheFactorisationToTheEnvelopes)
{
    const auto file = test::write_wav (folder.file ("short.wav"), 1, 10000, 44100.0,
                                       [] (int, int i) { return harmonic (250.0, 44100.0, i); });

    for (const bool v2 : { true, false })
    {
        auto d = engine (20);
        std::vector<double> progress;
        d.on_progress = [&progress] (double p) { progress.push_back (p); };
        // The returned set is dropped; only the reports matter here.
        v2 ? d.create_decomposition_v2 (file, 1) : d.create_decomposition_v1 (file, 1);

        // 20 iterations, then 4 layers (current pipeline only) and 4 envelopes.
        ASSERT_EQ (progress.size(), v2 ? 28u : 24u);
        // Reports count from 0, so the twentieth iteration gives 19/35, about 0.54. The layers
        // then end at 26/35, about 0.74, and the last envelope at 26/28, about 0.93: the reports
        // stop short of 1.
        EXPECT_DOUBLE_EQ (progress[19], 19.0 / 35.0);
        if (v2)
            EXPECT_DOUBLE_EQ (progress[23], 26.0 / 35.0);
        EXPECT_DOUBLE_EQ (progress.back(), 26.0 / 28.0);
    }
}

// Trees, property values and array items: what the tree reader counts as nodes.
int count_nodes (const juce::var& v)
{
    // A value counts as one node and an array adds its items, nested ones included: an array of
    // three numbers makes 4.
    int n = 1;
    if (const auto* items = v.getArray())
        for (const auto& item : *items)
            n += count_nodes (item);
    return n;
}

int count_nodes (const juce::ValueTree& tree)
{
    // A tree counts itself, its property values and its children, but not the property names. A
    // tree whose only property is an array of three numbers makes 1 + 4 = 5.
    int n = 1;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        n += count_nodes (tree.getProperty (tree.getPropertyName (i)));
    for (const auto& child : tree)
        n += count_nodes (child);
    return n;
}

TEST_F (DecompositionPipelines, TwoStoredTwentySecondDecompositionsFitTheTreeReaderWithAmpleRoom)
{
    // The largest real file: both oscillators hold a decomposition of the longest sample the
    // analysis keeps (20 s), of a dense sound, so every spectrum is full.
    const auto file = test::write_wav (folder.file ("dense.wav"), 1, 20 * 44100, 44100.0, [] (int, int i) {
        return harmonic (55.0, 44100.0, i) + harmonic (277.0, 44100.0, i)
               + 0.05f * float (std::sin (double (i) * double (i) * 1e-7));
    });
    // One analysis stands in for both oscillators, as it is stored twice in the preset below.
    const auto set = engine (12).create_decomposition_v2 (file, 1);
    ASSERT_TRUE (set->is_valid());

    juce::ValueTree preset ("PRESET");
    for (int osc = 0; osc < 2; ++osc)
        preset.appendChild (juce::ValueTree ("OSC").setProperty ("decomposition", set->get_as_var(), nullptr), nullptr);

    juce::MemoryOutputStream bytes;
    preset.writeToStream (bytes);
    const int nodes = count_nodes (preset);
    // Prints the actual sizes, so that the remaining room can be read from the test output even
    // when the checks pass.
    std::printf ("two 20 s decompositions: %d bytes, %d nodes\n", int (bytes.getDataSize()), nodes);

    const CheckedTreeReader::Limits limits;
    // Room is demanded as a factor: the bytes must fit the limit four times over and the nodes 64
    // times.
    EXPECT_LE (bytes.getDataSize() * 4, limits.max_bytes);
    EXPECT_LE (nodes * 64, limits.max_nodes);

    juce::String why;
    // The reader itself must accept the same bytes too; if it refuses them, its reason is printed
    // with the failure.
    EXPECT_TRUE (CheckedTreeReader::is_well_formed (bytes.getData(), bytes.getDataSize(), why)) << why;
}

} // namespace
} // namespace tlvn
