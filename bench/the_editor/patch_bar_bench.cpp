// What the patch bar makes a user wait for. The presets menu is read from the disk every time it
// opens: with 100 installed packs holding 10,000 presets (half of each pack in a sub-folder, so
// every pack adds three headings) menu_ms is the time from the click to a menu ready to show; the
// aim is under 50 ms. Installing a pack of 500 presets as large as saved patches (200 parameters
// and a 16 kB sample set each) reports install_ms for the whole installation, every file
// replacing its namesake; create_ms is the making of that pack from its folder, once.

#include "../presets/preset_files.h"
#include "core/the_vst.h"
#include "presets/the_presets.h"
#include "the_editor/header/save_uix.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace tlvn
{
namespace patch_bar_bench
{

using Clock = std::chrono::steady_clock;

double ms_since (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

/** The times of the runs: each one the iteration's time, their mean and the worst. */
struct Runs
{
    void add (benchmark::State& state, double ms)
    {
        state.SetIterationTime (ms / 1000.0);
        total_ms += ms;
        worst_ms = std::max (worst_ms, ms);
        ++count;
    }

    void report (benchmark::State& state, const char* mean_name) const
    {
        state.counters[mean_name] = count > 0 ? total_ms / count : 0.0;
        state.counters["worst_ms"] = worst_ms;
    }

    double total_ms = 0.0;
    double worst_ms = 0.0;
    int count = 0;
};

void presets_menu_with_10000_presets (benchmark::State& state)
{
    bench::own_data_home();
    const auto packs = TheVST::get_packs_dir();
    packs.deleteRecursively();
    for (int p = 0; p < 100; ++p)
    {
        const auto pack = packs.getChildFile ("Pack " + juce::String (p).paddedLeft ('0', 2));
        pack.getChildFile ("Sub").createDirectory();
        for (int i = 0; i < 100; ++i)
            (i < 50 ? pack : pack.getChildFile ("Sub")).getChildFile ("Preset " + juce::String (i) + ".gravok").create();
    }
    const auto current = packs.getChildFile ("Pack 42/Sub/Preset 77.gravok");

    Runs runs;
    int items = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        auto menu = SaveUix::make_presets_menu (current, [] (juce::File) {});
        runs.add (state, ms_since (start));
        items = menu.getNumItems();
    }
    runs.report (state, "menu_ms");
    state.counters["items"] = items;
    packs.deleteRecursively();
}

void install_pack_of_500_presets (benchmark::State& state)
{
    const auto home = bench::own_data_home();
    const auto source = home.getChildFile ("Big Pack");
    source.deleteRecursively();
    bench::write_presets (source, 500, true);

    const auto start_create = Clock::now();
    const auto [pack, error] = ThePresets::_create_pack_or_tut_from_folder_of_presets (source, false);
    const double create_ms = ms_since (start_create);
    if (error.isNotEmpty())
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    Runs runs;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        const auto result = ThePresets::install_pack (pack, TheVST::get_packs_dir());
        runs.add (state, ms_since (start));
        if (result.files_installed != 500)
            state.SkipWithError (result.message.toRawUTF8());
    }
    runs.report (state, "install_ms");
    state.counters["create_ms"] = create_ms;
    state.counters["pack_mb"] = (double) pack.getSize() / (1024.0 * 1024.0);
    source.deleteRecursively();
    TheVST::get_packs_dir().deleteRecursively();
}

BENCHMARK (presets_menu_with_10000_presets)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (install_pack_of_500_presets)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);

} // namespace patch_bar_bench
} // namespace tlvn
