// Per recorded note: how long the decomposition takes (the classic and the current pipeline) and
// how long the playback sample of the result takes to build. The notes are those the test build
// renders from a General MIDI sound font (build/tests/pitch_notes, scripts/make_pitch_notes.py);
// TLVN_BENCH_NOTES names that folder, and the benchmark is skipped without it. Up to 40 notes
// spread over the whole set.

#include "resynth/decomposer.h"
#include "resynth/nmf_set.h"
#include "resynth/wt4_sample.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

namespace tlvn
{
namespace recorded_notes_bench
{

/** Up to 40 note files spread over the folder's table; none without the folder. */
juce::Array<juce::File> notes()
{
    const juce::File folder (juce::SystemStats::getEnvironmentVariable ("TLVN_BENCH_NOTES", {}));
    juce::StringArray lines;
    lines.addLines (folder.getChildFile ("notes.csv").loadFileAsString());
    lines.removeEmptyStrings();
    juce::Array<juce::File> files;
    const int count = std::min (40, lines.size() - 1);
    for (int i = 0; i < count; ++i)
    {
        const auto& line = lines[1 + (i * (lines.size() - 1)) / count];
        files.add (folder.getChildFile (line.upToFirstOccurrenceOf (",", false, false)));
    }
    return files;
}

/** Argument 0: the classic pipeline, 1: the current one. Times are per note (`per_note` counter
    for the decomposition, `build_per_note` for the playback sample). */
void decomposition_and_build_per_note (benchmark::State& state)
{
    const auto files = notes();
    if (files.isEmpty())
    {
        state.SkipWithError ("set TLVN_BENCH_NOTES to the folder of rendered notes (build/tests/pitch_notes)");
        return;
    }
    const bool current = state.range (0) == 1;
    Decomposer engine;
    double decomposing = 0.0, building = 0.0;
    for (auto _ : state)
    {
        for (const auto& file : files)
        {
            const auto t0 = juce::Time::getMillisecondCounterHiRes();
            auto set = current ? engine.create_decomposition_v2 (file, 1) : engine.create_decomposition_v1 (file, 1);
            const auto t1 = juce::Time::getMillisecondCounterHiRes();
            const Wt4Sample sample (set);
            benchmark::DoNotOptimize (sample.wavetables.get());
            const auto t2 = juce::Time::getMillisecondCounterHiRes();
            if (! set->is_valid())
                state.SkipWithError ("a decomposition failed");
            decomposing += t1 - t0;
            building += t2 - t1;
        }
    }
    const double notes_played = (double)state.iterations() * files.size();
    state.counters["per_note_ms"] = decomposing / notes_played;
    state.counters["build_per_note_ms"] = building / notes_played;
}

BENCHMARK (decomposition_and_build_per_note)->Arg (0)->Arg (1)->ArgName ("current")->Unit (benchmark::kMillisecond)->Iterations (1);

} // namespace recorded_notes_bench
} // namespace tlvn
