// A pack of presets moved into a large library while the browser is open: the real folder
// observer reports the files, the library takes them in and the browser refilters, all on the
// message thread. What a host's window feels is the longest message-thread slice.

#include "preset_files.h"
#include "presets/preset_browser.h"
#include "support/message_slices.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace library_copy_bench
{

void pack_moved_into_library (benchmark::State& state)
{
    const int num_listed = int (state.range (0));
    const int num_moved = int (state.range (1));
    tlvn::bench::own_data_home();

    const auto folder = tlvn::TheVST::get_user_presets_dir();
    folder.deleteRecursively();
    tlvn::TheVST::get_collections_dir().deleteRecursively();
    // Small files: the cost measured is the library's and the browser's, not the disk's.
    tlvn::bench::write_presets (folder, num_listed, true, 20, 256);

    const auto staging = tlvn::bench::own_data_home().getChildFile ("staging");
    staging.deleteRecursively();
    tlvn::bench::write_presets (staging.getChildFile ("Pack"), num_moved, true, 20, 256);

    tlvn::Atom<bool> stop { false };
    double longest_ms = 0.0, longest_cpu_ms = 0.0;
    int refilters = 0;
    {
        auto group = std::make_shared<tlvn::PresetCollectionGroup> (&stop);
        group->add_product_collections();
        tlvn::PresetBrowser browser (group->get_collection ("FAVED"), group, &stop, 4);
        browser.configure_for_product (*tlvn::TagGroups::create_product_groups());

        tlvn::Receiver receiver;
        browser.changed.connect (&receiver, [&refilters] { ++refilters; });

        for (auto _ : state)
        {
            // In as one rename, as an unpacked pack lands; then out again, untimed.
            staging.getChildFile ("Pack").moveFileTo (folder.getChildFile ("Pack"));
            auto run = tlvn::test::run_in_slices_until (
                [&] { return browser.get_shown().size() == num_listed + num_moved; }, 120000);
            longest_ms = std::max (longest_ms, run.longest_ms);
            longest_cpu_ms = std::max (longest_cpu_ms, run.longest_cpu_ms);
            if (! run.done)
                state.SkipWithError ("the moved presets were not all listed");

            state.PauseTiming();
            folder.getChildFile ("Pack").moveFileTo (staging.getChildFile ("Pack"));
            run = tlvn::test::run_in_slices_until ([&] { return browser.get_shown().size() == num_listed; }, 120000);
            longest_ms = std::max (longest_ms, run.longest_ms);
            longest_cpu_ms = std::max (longest_cpu_ms, run.longest_cpu_ms);
            state.ResumeTiming();
        }

        stop = true;
    }

    state.counters["longest_slice_ms"] = longest_ms;
    state.counters["longest_slice_cpu_ms"] = longest_cpu_ms;
    state.counters["refilters_per_move"] = double (refilters) / double (2 * state.iterations());
    folder.deleteRecursively();
    staging.deleteRecursively();
}

BENCHMARK (pack_moved_into_library)
    ->Args ({ 10000, 1000 })
    ->Iterations (3)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

} // namespace library_copy_bench
