// Describing preset files as the library does when it scans its folders: the quick read of the
// root header against the full read of files without root metadata. Message thread, no audio.

#include "preset_files.h"
#include "presets/the_presets.h"

#include <benchmark/benchmark.h>

namespace metadata_read_bench
{

void metadata_read (benchmark::State& state)
{
    const bool quick = state.range (0) != 0;
    tlvn::bench::own_data_home();

    const auto folder = tlvn::TheVST::get_user_presets_dir().getChildFile (quick ? "quick" : "full");
    folder.deleteRecursively();
    const auto files = tlvn::bench::write_presets (folder, 2000, quick);

    for (auto _ : state)
        for (const auto& file : files)
            benchmark::DoNotOptimize (tlvn::ThePresets::extract_preset_info (file));

    state.counters["presets/s"] =
        benchmark::Counter (double (state.iterations()) * files.size(), benchmark::Counter::kIsRate);
    state.SetLabel (quick ? "quick read" : "full read");
    folder.deleteRecursively();
}

BENCHMARK (metadata_read)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond);

} // namespace
