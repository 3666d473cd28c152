// Recorded instrument notes dropped on the oscillator as a user drops them: through the model's
// decomposition job (both pipelines), stored as the instance's sample in one undo step, built into
// the voices' playback sample by the model, then held at their own key with the oscillator chain
// and the filter off, so the resynthesis is heard alone. Each mode is held from two positions: the
// onset (position 0 freezes the attack) must sound at a sane level, and a steady stretch of the
// note is scored on the pitch the stored set asks for, the level against the recording and the
// third-octave band shape.

#include "resynth/spectral_analysis.h"
#include "resynth/nmf_set.h"
#include "resynth/wt4_sample.h"
#include "resynth/wav_loader.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_plugin_state.h"
#include "the_plugin/the_processor.h"
#include "blocks/block_chain.h"
#include "support/held_key.h"
#include "support/real_notes.h"
#include "support/sanitizers.h"
#include "support/test_environment.h"
#include "support/virtual_display.h"
#include "resynth/test_wav.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <sstream>

#ifdef TLVN_PITCH_NOTES_DIR

namespace tlvn
{
namespace dropped_note_playback_test
{

constexpr double output_rate = test::HeldKey::rate;

/** How a mode sounds: the wavetable of the classic analysis, or one of the grain modes. */
struct Mode
{
    const char* name;
    bool classic;
    int grain_mode; // value of the oscillator's mode choice
};

constexpr Mode modes[] = {
    { "wavetable", true, 0 }, { "WAVE", false, 0 }, { "SOFT", false, 1 }, { "GRAIN", false, 2 }, { "FLAT", false, 3 },
};

/** Third-octave band levels (dB relative to the bands' total) of a stretch of audio, with the
    band centres scaled by `scale` (so a transposed copy can be compared band by band). */
/** Magnitudes of the first 2^order samples of x (zeros past `length`) under a Hann window. */
std::vector<float> magnitudes (const float* x, int length, int order)
{
    const int size = 1 << order;
    std::vector<float> work (2 * (size_t)size, 0.0f);
    for (int i = 0; i < std::min (length, size); ++i)
        work[(size_t)i] = x[i] * (float)(0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / size));
    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (work.data());
    return work;
}

std::vector<double> band_levels (const float* x, int length, double rate, double scale)
{
    constexpr int order = 14;
    const int size = 1 << order;
    const auto work = magnitudes (x, length, order);

    std::vector<double> bands;
    double total = 0.0;
    for (int k = 0; k <= 20; ++k) // 100 Hz to 10 kHz
    {
        const double centre = 100.0 * std::exp2 (k / 3.0) * scale;
        const int lo = (int)std::floor (centre * std::exp2 (-1.0 / 6.0) * size / rate);
        const int hi = std::min ((int)std::floor (centre * std::exp2 (1.0 / 6.0) * size / rate), size / 2);
        double e = 0.0;
        for (int b = std::max (lo, 1); b < hi; ++b)
            e += (double)work[(size_t)b] * work[(size_t)b];
        bands.push_back (e);
        total += e;
    }
    for (auto& b : bands)
        b = 10.0 * std::log10 (std::max (b / std::max (total, 1e-30), 1e-6));
    return bands;
}

double band_distance (const std::vector<double>& a, const std::vector<double>& b)
{
    double d = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        d += std::abs (a[i] - b[i]);
    return d / (double)a.size();
}

using test::rms_of;

/** The frequency of the strongest partials of x and whether each lies within 50 cents of a
    multiple of `fundamental`. */
bool strongest_partials_on_series (const float* x, int length, double rate, double fundamental, int count = 4)
{
    constexpr int order = 15;
    const int size = 1 << order;
    const auto work = magnitudes (x, length, order);
    std::vector<std::pair<float, int>> peaks;
    for (int b = 2; b < size / 2 - 2; ++b)
        if (work[(size_t)b] > work[(size_t)b - 1] && work[(size_t)b] >= work[(size_t)b + 1]
            && work[(size_t)b] > work[(size_t)b - 2] && work[(size_t)b] >= work[(size_t)b + 2])
            peaks.emplace_back (work[(size_t)b], b);
    std::sort (peaks.begin(), peaks.end(), std::greater<>());
    for (int p = 0; p < std::min ((int)peaks.size(), count); ++p)
    {
        const double f = peaks[(size_t)p].second * rate / size;
        const double h = std::max (1.0, std::round (f / fundamental));
        if (std::abs (1200.0 * std::log2 (f / (h * fundamental))) > 50.0)
            return false;
    }
    return ! peaks.empty();
}

/** A whole instance at 48 kHz rendered chunk by chunk as the host's audio thread would, with the
    oscillator chain, the filter and the effects off. */
struct Instance
{
    Instance()
    {
        for (const char* id : { "osc1_chain_on", "fil_on", "fx1_on" })
            set (id, 0.0f);
        centre.setBounds (0, 0, 400, 300);
    }

    void set (const char* id, float value_01)
    {
        if (auto param = model.get_param_registry()->get_param (id))
            param->value->set_value_01_wo_um (value_01);
    }

    void set_ranged (const char* id, float ranged)
    {
        if (auto param = model.get_param_registry()->get_param (id))
            param->value->set_value_01_wo_um (param->value->convert_to_01 (ranged));
    }

    /** The model's own job decomposes the file; null when it hands nothing over in time. */
    std::shared_ptr<NMFSet> decompose (const juce::File& file, bool use_v2)
    {
        std::shared_ptr<NMFSet> received;
        bool done = false;
        model.start_decomposition (file, &centre, use_v2, 1, [&] (std::shared_ptr<NMFSet> set) {
            received = std::move (set);
            done = true;
        });
        test::run_message_loop_until ([&] { return done; }, 120000);
        return received;
    }

    /** Stores the set as the oscillator page does (one undo step) and waits for the voices'
        playback sample. */
    bool store (const std::shared_ptr<NMFSet>& set)
    {
        bool changed = false;
        Receiver watcher;
        model._on_sample_changed.connect (&watcher, [&] { changed = true; });
        auto* undo = processor._undo_manager;
        undo->beginNewTransaction ("Load sample");
        model._plugin_state->get_value_tree().setProperty ("NMFSET_1", set->get_as_var(), undo);
        return test::run_message_loop_until ([&] { return changed; }, 60000);
    }

    std::vector<float> hold (int key, double seconds) { return player.hold (key, seconds); }

    TheProcessor processor;
    TheModel& model = *processor._model;
    test::HeldKey player { processor };
    juce::Component centre;
};

/** What one mode did on one note. */
struct Played
{
    double expected = 0.0, heard = 0.0, level_db = 0.0, bands = 0.0;
    bool on_series = false;

    bool silent() const { return ! (level_db > -120.0); }
    bool in_tune() const { return heard > 0.0 && std::abs (1200.0 * std::log2 (heard / expected)) <= 50.0; }
};

/** A recorded note with what it should sound like. */
struct Note
{
    juce::File file;
    juce::String family;
    double pitch_hz;
    int key;
    double rms = 0.0;
    std::vector<double> bands;
};

Note describe (const test::RealNote& real, const juce::File& file)
{
    Note note { file, real.family, real.pitch_hz, (int)std::lround (69.0 + 12.0 * std::log2 (real.pitch_hz / 440.0)) };
    double rate = 0.0;
    const auto x = real.samples (&rate);
    int first = 0;
    float top = 0.0f;
    for (auto v : x)
        top = std::max (top, std::abs (v));
    while (first < x.size() && std::abs (x[first]) < 1e-3f * top)
        ++first;
    const int steady = std::min ((int)(0.05 * rate), x.size() - first);
    const int length = std::min (16384, x.size() - first - steady);
    note.rms = rms_of (x.getRawDataPointer() + first, std::min ((int)(0.5 * rate), x.size() - first));
    note.bands = band_levels (x.getRawDataPointer() + first + steady, length, rate, 1.0);
    return note;
}

/** Where a held note plays the sample: the frozen onset (position 0, the attack transient, which
    has no steady pitch to score), and a steady stretch of the note where its pitch is scored. */
constexpr float onset_position = 0.0f;
constexpr float steady_position = 0.4f;
constexpr float positions[] = { steady_position, onset_position };

/** Plays the stored sample in one mode at the note's key from one position and measures it. */
Played play (Instance& instance, const Note& note, double stored_pitch, const Mode& mode, float position)
{
    instance.set_ranged ("z08_rozo1_i2_mode", (float)mode.grain_mode);
    instance.set_ranged ("osc1_pos", position);
    const auto out = instance.hold (note.key, 2.0);
    if (const char* dump = std::getenv ("TLVN_DUMP_RENDERS"))
        test::write_wav (juce::File (dump).getChildFile (note.file.getFileNameWithoutExtension() + "_" + mode.name + "_"
                                                        + juce::String (position) + ".wav"),
                         1, (int)out.size(), output_rate, [&] (int, int i) { return out[(size_t)i]; });
    Played p;
    const double key_hz = 440.0 * std::exp2 ((note.key - 69) / 12.0);
    p.expected = key_hz * note.pitch_hz / stored_pitch;
    const int from = (int)out.size() / 2;
    FloatArray::Floats tail;
    tail.addArray (out.data() + from, (int)out.size() - from);
    p.heard = PitchEstimation::find_pitch_in_hz (tail, output_rate);
    const double level = rms_of (out.data() + from, (int)out.size() - from);
    p.level_db = 20.0 * std::log10 (std::max (level, 1e-9) / note.rms);
    p.bands = band_distance (note.bands, band_levels (out.data() + from, (int)out.size() - from, output_rate,
                                                      p.expected / note.pitch_hz));
    p.on_series = strongest_partials_on_series (out.data() + from, (int)out.size() - from, output_rate, p.expected);
    return p;
}

/** Per mode: the notes, how many in tune, silent, on their harmonic series, and the spread of
    levels and band distances. */
struct ModeScore
{
    int notes = 0, in_tune = 0, silent = 0, on_series = 0;
    std::vector<double> levels, bands;

    // Among the notes whose expected pitch lies where a pitch can be heard and measured: how many,
    // how many in tune, and how many a whole number of octaves off.
    static constexpr double lowest_scored_hz = 50.0, highest_scored_hz = 5000.0;
    int scored = 0, scored_in_tune = 0, octave_slips = 0;

    // Notes whose expected pitch the output's rate can carry, that played silent.
    int silent_below_nyquist = 0;

    void add (const Played& p)
    {
        ++notes;
        in_tune += p.in_tune() ? 1 : 0;
        silent += p.silent() ? 1 : 0;
        on_series += p.on_series ? 1 : 0;
        levels.push_back (p.level_db);
        bands.push_back (p.bands);
        silent_below_nyquist += p.silent() && p.expected < 0.5 * output_rate ? 1 : 0;
        if (p.expected >= lowest_scored_hz && p.expected <= highest_scored_hz)
        {
            ++scored;
            scored_in_tune += p.in_tune() ? 1 : 0;
            octave_slips += octave_slip (p) ? 1 : 0;
        }
    }

    /** Heard within 50 cents of a whole number of octaves off the expected pitch, but not on it. */
    static bool octave_slip (const Played& p)
    {
        if (! (p.heard > 0.0) || p.in_tune())
            return false;
        const double octaves = std::log2 (p.heard / p.expected);
        return std::abs (1200.0 * (octaves - std::round (octaves))) <= 50.0;
    }

    static double median (std::vector<double> v)
    {
        if (v.empty())
            return 0.0;
        std::nth_element (v.begin(), v.begin() + (long)v.size() / 2, v.end());
        return v[v.size() / 2];
    }
    double worst_level() const
    {
        double w = 0.0;
        for (auto l : levels)
            w = std::abs (l) > std::abs (w) ? l : w;
        return w;
    }
};

/** Per mode and position (steady first, then onset) what the notes did. */
struct Scores
{
    std::array<std::array<ModeScore, std::size (positions)>, std::size (modes)> of {};
};

/** Decomposes every note through both pipelines and plays it in every mode from both positions;
    prints the table. */
Scores score_notes (const std::vector<Note>& notes, std::ostream& log)
{
    Scores scores;
    Instance instance;
    for (const auto& note : notes)
    {
        for (const bool classic : { true, false })
        {
            const auto set = instance.decompose (note.file, ! classic);
            EXPECT_TRUE (set != nullptr && set->is_valid()) << note.file.getFileName();
            if (set == nullptr || ! set->is_valid())
                continue;
            EXPECT_TRUE (instance.store (set));
            for (size_t m = 0; m < std::size (modes); ++m)
            {
                if (modes[m].classic != classic)
                    continue;
                for (size_t at = 0; at < std::size (positions); ++at)
                {
                    const auto p = play (instance, note, set->pitch, modes[m], positions[at]);
                    scores.of[m][at].add (p);
                    log << std::fixed << std::setprecision (1) << std::setw (28) << note.file.getFileName()
                        << std::setw (11) << modes[m].name << "  pos " << positions[at] << "  f0 " << std::setw (7)
                        << note.pitch_hz << "  set " << std::setw (6) << set->pitch << "  expected " << std::setw (7)
                        << p.expected << "  heard " << std::setw (7) << p.heard << "  cents " << std::setw (7)
                        << (p.heard > 0.0 ? 1200.0 * std::log2 (p.heard / p.expected) : 0.0) << "  level "
                        << std::setw (6) << p.level_db << " dB  bands " << std::setw (5) << p.bands << " dB"
                        << (p.on_series ? "  series" : "") << (p.silent() ? "  SILENT" : "")
                        << (ModeScore::octave_slip (p) ? "  OCTAVE" : "") << "\n";
                }
            }
        }
    }
    log << "\nmode        pos  notes  in tune %  silent  on series %  median bands dB  median level dB  worst level dB\n";
    for (size_t m = 0; m < std::size (modes); ++m)
        for (size_t at = 0; at < std::size (positions); ++at)
        {
            const auto& s = scores.of[m][at];
            log << std::setw (10) << modes[m].name << std::setw (5) << positions[at] << std::setw (7) << s.notes
                << std::setw (11) << 100.0 * s.in_tune / std::max (s.notes, 1) << std::setw (8) << s.silent
                << std::setw (13) << 100.0 * s.on_series / std::max (s.notes, 1) << std::setw (17)
                << ModeScore::median (s.bands) << std::setw (17) << ModeScore::median (s.levels) << std::setw (16)
                << s.worst_level() << "\n";
        }
    return scores;
}

/** `count` notes spread evenly over the rendered set (every family among them when count allows). */
std::vector<Note> pick_notes (int count)
{
    // Notes whose played pitch (the key times its ratio to the set's folded pitch, up to four
    // times the key) stays where a pitch can be heard and measured.
    std::vector<test::RealNote> all;
    for (const auto& note : test::read_real_notes())
        if (note.pitch_hz >= 88.0 && note.pitch_hz <= 1000.0)
            all.push_back (note);
    std::vector<Note> notes;
    for (int i = 0; i < count && ! all.empty(); ++i)
    {
        const auto& real = all[(size_t)((i * (int)all.size()) / count + 1) % all.size()];
        notes.push_back (describe (real, real.file));
    }
    return notes;
}

TEST (DroppedNotePlayback, RecordedNotesPlayAtTheirSetsPitchInEveryModeAtASaneLevel)
{
    if (! test::has_display())
        GTEST_SKIP() << "no display for the decomposition's progress window";

    // The whole table (40 notes of every family) when asked for; a handful otherwise.
    const char* asked = std::getenv ("TLVN_DROPPED_NOTES");
    int count = asked != nullptr ? std::atoi (asked) : 6;
#ifdef TLVN_ADDRESS_SANITIZER
    count = std::min (count, 2);
#endif
    std::ostringstream log;
    const auto scores = score_notes (pick_notes (count), log);
    std::cout << log.str();

    // Held at a steady stretch, every mode plays the set's pitch within 12 dB of the recording at
    // the same velocity (the fixed-width grains' strongest partials on its harmonic series are
    // printed beside, not held to: their width modulates the note). The frozen onset sounds in
    // every mode, no louder than that and no quieter than the level evening can raise a stretch.
    for (size_t m = 0; m < std::size (modes); ++m)
        for (size_t at = 0; at < std::size (positions); ++at)
        {
            const auto& s = scores.of[m][at];
            const std::string name = std::string (modes[m].name) + " at position " + std::to_string (positions[at]);
            EXPECT_EQ (s.silent, 0) << name;
            const bool steady = positions[at] == steady_position;
            const double quietest = steady ? -12.0 : -(double)Grain4Src::max_level_boost_db;
            for (const double level : s.levels)
            {
                EXPECT_LE (level, 12.0) << name;
                EXPECT_GE (level, quietest) << name;
            }
            if (steady)
                EXPECT_GE (s.in_tune, 0.95 * s.notes) << name;
        }
}

/** What a group of notes must keep in one mode from one position: the fewest notes in tune and
    the most octave slips and silent notes. */
struct Floor
{
    int in_tune, octave_slips, silent;
};

/** A group of the chosen hard notes (wide_notes.csv) by the programs they come from, and per mode
    (in the order of `modes`) and position (in the order of `positions`) what they keep. */
struct HardGroup
{
    const char* name;
    std::vector<int> programs;
    std::array<std::array<Floor, std::size (positions)>, std::size (modes)> floors;
};

std::ostream& operator<< (std::ostream& out, const HardGroup& group) { return out << group.name; }

class HardNotes : public ::testing::TestWithParam<HardGroup>
{
};

/** Per mode and position what a group of notes must keep. */
using Floors = std::array<std::array<Floor, std::size (positions)>, std::size (modes)>;

/** Scores the notes of a table whose programs are listed (TLVN_HARD_NOTES, when set, keeps only
    the notes whose file names contain it, to look into one note; the floors then do not apply;
    TLVN_DUMP_RENDERS, set to a folder, receives every render as a WAV file to listen to or draw),
    prints the tallies and holds them to the floors. */
void play_group_and_check (const juce::File& folder, const char* table, int least, const char* name,
                           const std::vector<int>& programs, const Floors& floors)
{
    const char* only = std::getenv ("TLVN_HARD_NOTES");
    std::vector<Note> notes;
    for (const auto& real : test::read_real_notes_in (folder, table, least))
        if (std::find (programs.begin(), programs.end(), real.program) != programs.end()
            && (only == nullptr || real.file.getFileName().contains (only)))
            notes.push_back (describe (real, real.file));
    if (only != nullptr && notes.empty())
        GTEST_SKIP() << "no note of this group is asked for";
    ASSERT_FALSE (notes.empty());
#ifdef TLVN_ADDRESS_SANITIZER
    notes.resize (1);
#endif

    // Scored from the steady stretch and from the onset, where a new patch plays (the position's
    // default).
    {
        TheProcessor processor;
        const auto position = processor._model->get_param_registry()->get_param ("osc1_pos");
        ASSERT_TRUE (position != nullptr);
        EXPECT_FLOAT_EQ (position->value->convert_from_01 (position->value->get_default_value_01()), onset_position);
    }

    std::ostringstream log;
    const auto scores = score_notes (notes, log);
    log << "\n" << name << ": mode, position, notes, scored, in tune, in tune %, octave slips, silent\n";
    for (size_t m = 0; m < std::size (modes); ++m)
        for (size_t at = 0; at < std::size (positions); ++at)
        {
            const auto& t = scores.of[m][at];
            log << "TALLY " << std::setw (10) << modes[m].name << std::setw (5) << positions[at] << std::setw (5)
                << t.notes << std::setw (5) << t.scored << std::setw (5) << t.scored_in_tune << std::setw (8)
                << 100.0 * t.scored_in_tune / std::max (t.scored, 1) << std::setw (5) << t.octave_slips
                << std::setw (5) << t.silent << "\n";
        }
    std::cout << log.str();

#ifndef TLVN_ADDRESS_SANITIZER
    for (size_t m = 0; only == nullptr && m < std::size (modes); ++m)
        for (size_t at = 0; at < std::size (positions); ++at)
        {
            const auto& t = scores.of[m][at];
            const auto& floor = floors[m][at];
            const std::string where = std::string (modes[m].name) + " at position " + std::to_string (positions[at]);
            EXPECT_GE (t.scored_in_tune, floor.in_tune) << where;
            EXPECT_LE (t.octave_slips, floor.octave_slips) << where;
            EXPECT_LE (t.silent, floor.silent) << where;
            EXPECT_EQ (t.silent_below_nyquist, 0) << where;
        }
#endif
}

TEST_P (HardNotes, PlayAtTheirSetsPitchInEveryModeWithoutOctaveSlipsAndNeverSilent)
{
    if (! test::has_display())
        GTEST_SKIP() << "no display for the decomposition's progress window";
    const auto& group = GetParam();
    play_group_and_check (juce::File (TLVN_PITCH_NOTES_DIR), "wide_notes.csv", 60, group.name, group.programs,
                          group.floors);
}

// Per group, per mode (wavetable, WAVE, SOFT, GRAIN, FLAT): { at 0.4, at the default position },
// each { fewest notes in tune, most octave slips, most silent notes }.
INSTANTIATE_TEST_SUITE_P (
    DroppedNotePlayback, HardNotes,
    ::testing::Values (
        HardGroup { "MalletsAndBells", { 8, 9, 10, 11, 12, 13, 14 },
                    { { { { { 16, 0, 0 }, { 16, 0, 0 } } }, { { { 16, 0, 0 }, { 16, 0, 0 } } },
                        { { { 16, 0, 0 }, { 16, 0, 0 } } }, { { { 16, 0, 0 }, { 14, 2, 0 } } },
                        { { { 16, 0, 0 }, { 15, 0, 0 } } } } } },
        HardGroup { "OrgansAndReeds", { 19, 20, 21, 22, 23 },
                    { { { { { 16, 0, 0 }, { 16, 0, 0 } } }, { { { 16, 0, 0 }, { 16, 0, 0 } } },
                        { { { 16, 0, 0 }, { 16, 0, 0 } } }, { { { 16, 0, 0 }, { 15, 1, 0 } } },
                        { { { 16, 0, 0 }, { 16, 0, 0 } } } } } },
        HardGroup { "VoicesAndLeads", { 52, 53, 54, 62, 81, 87 },
                    { { { { { 19, 0, 0 }, { 19, 0, 0 } } }, { { { 19, 0, 0 }, { 19, 0, 0 } } },
                        { { { 19, 0, 0 }, { 18, 1, 0 } } }, { { { 19, 0, 0 }, { 19, 0, 0 } } },
                        { { { 19, 0, 0 }, { 19, 0, 0 } } } } } },
        HardGroup { "HighPianoAndLowBasses", { 0, 32, 33, 38, 39 },
                    { { { { { 3, 0, 0 }, { 3, 0, 0 } } }, { { { 3, 0, 0 }, { 3, 0, 0 } } },
                        { { { 3, 0, 0 }, { 3, 0, 0 } } }, { { { 3, 0, 0 }, { 3, 0, 0 } } },
                        { { { 3, 0, 0 }, { 3, 0, 0 } } } } } }),
    [] (const ::testing::TestParamInfo<HardGroup>& info) { return std::string (info.param.name); });

/** A family of the chosen notes of family_notes.csv, from the main sound font or the second
    one (recordings the playback was never tuned on), and what it keeps per mode and position. */
struct FamilyGroup
{
    const char* name;
    test::NoteSource source;
    std::vector<int> programs;
    Floors floors;
};

std::ostream& operator<< (std::ostream& out, const FamilyGroup& group) { return out << group.name; }

class FamilyNotes : public ::testing::TestWithParam<FamilyGroup>
{
};

TEST_P (FamilyNotes, PlayAtTheirSetsPitchInEveryModeWithoutOctaveSlipsAndNeverSilent)
{
    if (! test::has_display())
        GTEST_SKIP() << "no display for the decomposition's progress window";
    const auto& group = GetParam();
    const auto folder = test::real_notes_folder (group.source);
    if (folder == juce::File())
        GTEST_SKIP() << "no such sound font in this build";
    play_group_and_check (folder, "family_notes.csv", 40, group.name, group.programs, group.floors);
}

// Per family and source, per mode (wavetable, WAVE, SOFT, GRAIN, FLAT): { at 0.4, at the default
// position }, each { fewest notes in tune, most octave slips, most silent notes }. Only the notes
// whose expected pitch lies between 50 Hz and 5 kHz are scored: of the piano above C6, whose set
// folds its pitch three octaves and more below the key, only C6 itself; the others must not be
// silent where the output's rate can carry their pitch (SOFT drops the third font's A7, whose
// expected pitch lies past the output's Nyquist frequency). The second font's church organ is
// left out: its recordings hold a stop an octave below the key, which every mode plays as
// recorded.
INSTANTIATE_TEST_SUITE_P (
    DroppedNotePlayback, FamilyNotes,
    ::testing::Values (
        FamilyGroup { "SungVowels", test::NoteSource::main, { 52, 53 },
                      { { { { { 12, 0, 0 }, { 12, 0, 0 } } }, { { { 12, 0, 0 }, { 12, 0, 0 } } },
                          { { { 12, 0, 0 }, { 12, 0, 0 } } }, { { { 12, 0, 0 }, { 12, 0, 0 } } },
                          { { { 12, 0, 0 }, { 12, 0, 0 } } } } } },
        FamilyGroup { "SteelDrumsAndKalimba", test::NoteSource::main, { 114, 108 },
                      { { { { { 14, 0, 0 }, { 14, 0, 0 } } }, { { { 14, 0, 0 }, { 14, 0, 0 } } },
                          { { { 14, 0, 0 }, { 14, 0, 0 } } }, { { { 14, 0, 0 }, { 14, 0, 0 } } },
                          { { { 14, 0, 0 }, { 14, 0, 0 } } } } } },
        FamilyGroup { "MusicBoxAndCelesta", test::NoteSource::main, { 10, 8 },
                      { { { { { 6, 0, 0 }, { 6, 0, 0 } } }, { { { 6, 0, 0 }, { 6, 0, 0 } } },
                          { { { 6, 0, 0 }, { 6, 0, 0 } } }, { { { 6, 0, 0 }, { 6, 0, 0 } } },
                          { { { 6, 0, 0 }, { 6, 0, 0 } } } } } },
        FamilyGroup { "PianoAboveC6", test::NoteSource::main, { 0 },
                      { { { { { 1, 0, 0 }, { 1, 0, 0 } } }, { { { 1, 0, 0 }, { 1, 0, 0 } } },
                          { { { 1, 0, 0 }, { 1, 0, 0 } } }, { { { 1, 0, 0 }, { 1, 0, 0 } } },
                          { { { 1, 0, 0 }, { 1, 0, 0 } } } } } },
        FamilyGroup { "ChurchOrgan", test::NoteSource::main, { 19 },
                      { { { { { 4, 0, 0 }, { 4, 0, 0 } } }, { { { 4, 0, 0 }, { 3, 1, 0 } } },
                          { { { 4, 0, 0 }, { 3, 1, 0 } } }, { { { 4, 0, 0 }, { 2, 2, 0 } } },
                          { { { 4, 0, 0 }, { 4, 0, 0 } } } } } },
        FamilyGroup { "OtherSungVowels", test::NoteSource::second, { 52, 53 },
                      { { { { { 12, 0, 0 }, { 12, 0, 0 } } }, { { { 12, 0, 0 }, { 12, 0, 0 } } },
                          { { { 12, 0, 0 }, { 12, 0, 0 } } }, { { { 12, 0, 0 }, { 12, 0, 0 } } },
                          { { { 12, 0, 0 }, { 12, 0, 0 } } } } } },
        FamilyGroup { "OtherSteelDrumsAndKalimba", test::NoteSource::second, { 114, 108 },
                      { { { { { 14, 0, 0 }, { 14, 0, 0 } } }, { { { 14, 0, 0 }, { 14, 0, 0 } } },
                          { { { 14, 0, 0 }, { 14, 0, 0 } } }, { { { 14, 0, 0 }, { 14, 0, 0 } } },
                          { { { 14, 0, 0 }, { 14, 0, 0 } } } } } },
        FamilyGroup { "OtherMusicBoxAndCelesta", test::NoteSource::second, { 10, 8 },
                      { { { { { 5, 0, 0 }, { 5, 0, 0 } } }, { { { 5, 0, 0 }, { 5, 0, 0 } } },
                          { { { 5, 0, 0 }, { 5, 0, 0 } } }, { { { 5, 0, 0 }, { 5, 0, 0 } } },
                          { { { 5, 0, 0 }, { 5, 0, 0 } } } } } },
        FamilyGroup { "OtherPianoAboveC6", test::NoteSource::second, { 0 },
                      { { { { { 1, 0, 0 }, { 1, 0, 0 } } }, { { { 1, 0, 0 }, { 1, 0, 0 } } },
                          { { { 1, 0, 0 }, { 1, 0, 0 } } }, { { { 1, 0, 0 }, { 1, 0, 0 } } },
                          { { { 1, 0, 0 }, { 1, 0, 0 } } } } } },
        FamilyGroup { "ThirdSungVowels", test::NoteSource::third, { 52, 53 },
                      { { { { { 12, 0, 0 }, { 12, 0, 0 } } }, { { { 12, 0, 0 }, { 12, 0, 0 } } },
                          { { { 12, 0, 0 }, { 12, 0, 0 } } }, { { { 12, 0, 0 }, { 12, 0, 0 } } },
                          { { { 12, 0, 0 }, { 12, 0, 0 } } } } } },
        FamilyGroup { "ThirdSteelDrumsAndKalimba", test::NoteSource::third, { 114, 108 },
                      { { { { { 14, 0, 0 }, { 14, 0, 0 } } }, { { { 14, 0, 0 }, { 14, 0, 0 } } },
                          { { { 14, 0, 0 }, { 14, 0, 0 } } }, { { { 14, 0, 0 }, { 14, 0, 0 } } },
                          { { { 14, 0, 0 }, { 14, 0, 0 } } } } } },
        FamilyGroup { "ThirdMusicBoxAndCelesta", test::NoteSource::third, { 10, 8 },
                      { { { { { 6, 0, 0 }, { 6, 0, 0 } } }, { { { 6, 0, 0 }, { 6, 0, 0 } } },
                          { { { 6, 0, 0 }, { 6, 0, 0 } } }, { { { 6, 0, 0 }, { 6, 0, 0 } } },
                          { { { 6, 0, 0 }, { 6, 0, 0 } } } } } },
        FamilyGroup { "ThirdPianoAboveC6", test::NoteSource::third, { 0 },
                      { { { { { 1, 0, 0 }, { 1, 0, 0 } } }, { { { 1, 0, 0 }, { 1, 0, 0 } } },
                          { { { 1, 0, 1 }, { 1, 0, 1 } } }, { { { 1, 0, 0 }, { 1, 0, 0 } } },
                          { { { 1, 0, 0 }, { 1, 0, 0 } } } } } },
        FamilyGroup { "ThirdChurchOrgan", test::NoteSource::third, { 19 },
                      { { { { { 4, 0, 0 }, { 4, 0, 0 } } }, { { { 4, 0, 0 }, { 3, 1, 0 } } },
                          { { { 4, 0, 0 }, { 3, 1, 0 } } }, { { { 4, 0, 0 }, { 2, 2, 0 } } },
                          { { { 4, 0, 0 }, { 4, 0, 0 } } } } } }),
    [] (const ::testing::TestParamInfo<FamilyGroup>& info) { return std::string (info.param.name); });

TEST (DroppedNotePlayback, ARecordingThatStartsWithSilenceSoundsInEveryMode)
{
    if (! test::has_display())
        GTEST_SKIP() << "no display for the decomposition's progress window";

    // A steel-string guitar note with digital silence written before it, as several notes of
    // any sound font start.
    test::RealNote guitar;
    for (const auto& note : test::read_real_notes())
        if (note.family == "guitar" && note.pitch_hz >= 88.0 && note.pitch_hz <= 1000.0)
        {
            guitar = note;
            break;
        }
    ASSERT_TRUE (guitar.file.existsAsFile());
    double rate = 0.0;
    const auto samples = guitar.samples (&rate);

    test::TempFolder folder;
#ifdef TLVN_ADDRESS_SANITIZER
    const int silences_ms[] = { 50 };
#else
    const int silences_ms[] = { 5, 10, 25, 50 };
#endif
    Instance instance;
    for (const int ms : silences_ms)
    {
        const int lead = (int)std::lround (ms * 0.001 * rate);
        const auto file = test::write_wav (folder.file ("guitar after " + juce::String (ms) + " ms.wav"), 1,
                                           lead + samples.size(), rate,
                                           [&] (int, int i) { return i < lead ? 0.0f : samples[i - lead]; });
        const auto note = describe (guitar, file);
        for (const bool classic : { true, false })
        {
            const auto set = instance.decompose (file, ! classic);
            ASSERT_TRUE (set != nullptr && set->is_valid()) << ms;
            ASSERT_TRUE (instance.store (set));
            for (const auto& mode : modes)
            {
                if (mode.classic != classic)
                    continue;
                const auto p = play (instance, note, set->pitch, mode, onset_position);
                EXPECT_GT (p.level_db, -40.0) << mode.name << " after " << ms << " ms of silence";
            }
        }
    }
}

} // namespace dropped_note_playback_test
} // namespace tlvn

#endif
