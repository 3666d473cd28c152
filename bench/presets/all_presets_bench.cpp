// The first scan of the preset library, which runs synchronously on the message thread while an
// instance is built. No audio path.

#include "preset_files.h"
#include "presets/all_presets.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace all_presets_bench
{

void first_scan (benchmark::State& state)
{
    const int count = int (state.range (0));
    tlvn::bench::own_data_home();

    const auto folder = tlvn::TheVST::get_user_presets_dir();
    folder.deleteRecursively();
    // Small files: the cost measured is the scan's, not the disk's.
    tlvn::bench::write_presets (folder, count, true, 20, 256);

    tlvn::Atom<bool> stop { false };
    for (auto _ : state)
    {
        auto library = std::make_unique<tlvn::AllPresets> (&stop);

        // Ending the observer's wait is tear-down, not the scan.
        state.PauseTiming();
        if (library->get_presets().size() != count)
            state.SkipWithError ("not every preset was listed");
        library.reset();
        state.ResumeTiming();
    }
    stop = true;

    state.counters["presets/s"] = benchmark::Counter (double (state.iterations()) * count, benchmark::Counter::kIsRate);
    folder.deleteRecursively();
}

BENCHMARK (first_scan)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond)->UseRealTime();

} // namespace
