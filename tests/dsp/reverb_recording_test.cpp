// The three reverbs on real instrument notes (rendered from Debian's General MIDI sound font):
// level, decay time of the tail and the stereo spread they give, printed as a table.

#include "dsp/clouds_reverb.h"
#include "dsp/shimmer.h"
#include "dsp/simple_reverb.h"
#include "support/real_notes.h"
#include "support/reverb_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>
#include <sstream>

namespace tlvn
{
namespace reverb_recording_test
{

#ifdef TLVN_PITCH_NOTES_DIR

/** One note per family (keys near the middle), one after another (about 4 s), then 6 s of
    silence, at 44100 Hz. */
std::vector<float> real_notes()
{
    // emplace leaves an existing key alone, so the first note read of each family between 190 and
    // 530 Hz wins and later ones are ignored.
    std::map<juce::String, test::RealNote> first_of_family;
    for (const auto& note : test::read_real_notes())
        if (note.pitch_hz >= 190.0 && note.pitch_hz <= 530.0)
            first_of_family.emplace (note.family, note);

    std::vector<float> signal;
    // This list, not the map's alphabetical order, fixes the order in which the notes are played.
    for (const auto& family : { "piano", "guitar", "strings", "brass" })
    {
        const auto it = first_of_family.find (family);
        // A family without a note in the range is skipped here; only the length check in the test
        // can notice that notes are missing.
        if (it == first_of_family.end())
            continue;
        const auto samples = it->second.samples();
        signal.insert (signal.end(), samples.begin(), samples.end());
    }
    // The test subtracts the same 6 * 44100 to find where the input ends, so the two lengths must
    // change together.
    signal.resize (signal.size() + 6 * 44100, 0.0f);
    return signal;
}

struct Figures
{
    // The RMS values and the peak cover the whole run, while rt60 (in seconds), correlation and
    // tail_db describe only what follows the input. rt60 stays 0 when too few windows fall inside
    // the fitted range.
    double in_rms = 0.0, out_rms = 0.0, peak = 0.0, rt60 = 0.0, correlation = 0.0, tail_db = 0.0;
};

/** Levels over 50 ms windows after the input ends; the decay time is the fit of the level in
    dB against time while it falls from 5 to 35 dB below its start. */
Figures measure (const std::vector<float>& in, const std::vector<float>& l, const std::vector<float>& r, size_t input_end)
{
    Figures f;
    f.in_rms = test::rms (in);
    // The channels are averaged as power, not amplitude: 0.3 and 0.1 give sqrt (0.5 * (0.09 +
    // 0.01)), about 0.224.
    f.out_rms = std::sqrt (0.5 * (test::rms (l) * test::rms (l) + test::rms (r) * test::rms (r)));
    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (size_t i = 0; i < l.size(); ++i)
    {
        f.peak = std::max (f.peak, (double) std::max (std::abs (l[i]), std::abs (r[i])));
        if (i >= input_end)
        {
            lr += (double) l[i] * r[i];
            ll += (double) l[i] * l[i];
            rr += (double) r[i] * r[i];
        }
    }
    // 1 means identical channels, -1 inverted ones. The floor turns the 0 / 0 of a silent tail
    // into 0.
    f.correlation = lr / std::sqrt (std::max (ll * rr, 1e-30));

    // 50 ms at 44100 Hz, so the 6 s after the input hold exactly 120 windows.
    const size_t window = 2205;
    std::vector<std::pair<double, double>> points;
    double start_db = 0.0;
    for (size_t at = input_end; at + window <= l.size(); at += window)
    {
        const std::vector<float> piece (l.begin() + (long) at, l.begin() + (long) (at + window));
        // The floor keeps the logarithm finite; a silent window reads -240 dB.
        const double db = 20.0 * std::log10 (std::max (test::rms (piece), 1e-12));
        if (at == input_end)
            start_db = db;
        // With a start at -20 dB, windows between -55 and -25 dB count. The early drop and the
        // quiet end are left out because they would bend the fitted line.
        if (db < start_db - 5.0 && db > start_db - 35.0)
            points.emplace_back ((double) (at - input_end) / 44100.0, db);
        // Overwritten by each window, so the last one stands: the level at the end relative to the
        // first window.
        f.tail_db = db - start_db;
    }
    if (points.size() >= 2)
    {
        double st = 0, sd = 0, stt = 0, std_ = 0;
        for (const auto& [t, db] : points)
        {
            st += t;
            sd += db;
            stt += t * t;
            std_ += t * db;
        }
        const double n = (double) points.size();
        // Least-squares slope in dB per second. The window times all differ, so two points are
        // enough to keep the divisor above zero. A slope of -20 gives 3 s for 60 dB; a level that
        // does not fall gives infinity.
        const double slope = (n * std_ - st * sd) / (n * stt - st * st);
        f.rt60 = slope < 0.0 ? -60.0 / slope : INFINITY;
    }
    return f;
}

TEST (Reverbs, RealInstrumentNotes)
{
    const auto in = real_notes();
    // 6 of these seconds are the appended silence, so the notes must fill more than 2 s.
    ASSERT_GT (in.size(), (size_t) 8 * 44100) << "notes missing in " << TLVN_PITCH_NOTES_DIR;
    const size_t input_end = in.size() - 6 * 44100;

    struct Row
    {
        const char* name;
        std::function<std::shared_ptr<IFx>()> make;
        double max_peak;
    };
    const Row rows[] {
        { "CloudsReverb size .5", []
          {
              auto r = std::make_shared<CloudsReverb>();
              r->set_sample_rate (44100.0);
              return r;
          },
          2.0 },
        { "CloudsReverb size .25 lush 1", []
          {
              auto r = std::make_shared<CloudsReverb>();
              r->set_sample_rate (44100.0);
              r->size = 0.25f;
              r->lush = 1.0f;
              return r;
          },
          2.0 },
        { "Shimmer +12, size .5", []
          {
              auto s = std::make_shared<Shimmer2>();
              s->set_sample_rate (44100.0);
              s->shift = 12.0f;
              s->cutoff_hz = 14000.0f;
              test::load_response_and_wait (*s);
              return s;
          },
          3.0 },
        { "SimpleReverb room .5 gain .7", []
          {
              auto r = std::make_shared<SimpleReverb>();
              r->set_sample_rate (44100.0);
              r->gain = 0.7f;
              return r;
          },
          2.0 },
    };

    std::ostringstream table;
    table << "reverb                          in rms  out rms    peak  RT60 s  L/R corr  tail dB\n";
    for (const auto& row : rows)
    {
        auto fx = row.make();
        // Both channels start as the same mono signal, so a lower correlation afterwards is the
        // reverb's doing. They are processed in place, and in keeps the dry input for measure().
        auto l = in, r = in;
        test::run_in_pieces (*fx, l, r);
        // Checked before measuring, since std::max with these operands would drop a not-a-number
        // and the peak would still look normal.
        for (size_t i = 0; i < l.size(); ++i)
            ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << row.name << " " << i;
        const auto f = measure (in, l, r, input_end);
        table << juce::String (row.name).paddedRight (' ', 30) << juce::String (f.in_rms, 4).paddedLeft (' ', 8)
              << juce::String (f.out_rms, 4).paddedLeft (' ', 9) << juce::String (f.peak, 3).paddedLeft (' ', 8)
              << juce::String (f.rt60, 2).paddedLeft (' ', 8) << juce::String (f.correlation, 3).paddedLeft (' ', 10)
              << juce::String (f.tail_db, 1).paddedLeft (' ', 9) << "\n";
        // These checks do not stop the test, so the table is still printed when a figure is out of
        // bounds.
        EXPECT_LE (f.peak, row.max_peak) << row.name;
        EXPECT_GT (f.out_rms, 0.05 * f.in_rms) << row.name << ": the reverb is heard";
        EXPECT_LT (f.tail_db, -10.0) << row.name << ": the tail decays";
        EXPECT_LT (std::abs (f.correlation), 0.9) << row.name << ": the tail is spread in stereo";
    }
    std::cout << table.str();
}

#endif

} // namespace
} // namespace tlvn
