// Building a whole instance (the product processor and its model) on the message thread, as a
// host does when it adds the plug-in: the first preset scan grows with the preset library, so it
// is measured with 100 and with 1,000 preset files. Tear-down is not measured.

#include "../presets/preset_files.h"
#include "presets/preset_browser.h"
#include "the_plugin/the_processor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace model_construction_bench
{

void build_instance (benchmark::State& state)
{
    const int count = int (state.range (0));
    tlvn::bench::own_data_home();
    setenv ("TLVN_NO_CRASH_HANDLER", "1", 1);

    const auto folder = tlvn::TheVST::get_user_presets_dir();
    folder.deleteRecursively();
    tlvn::bench::write_presets (folder, count, true, 20, 256);

    for (auto _ : state)
    {
        auto processor = std::make_unique<tlvn::TheProcessor>();

        state.PauseTiming();
        if (processor->_model->_preset_browser->get_all_presets().get_presets().size() != count)
            state.SkipWithError ("not every preset was listed");
        processor.reset();
        state.ResumeTiming();
    }

    folder.deleteRecursively();
}

BENCHMARK (build_instance)->Arg (100)->Arg (1000)->Unit (benchmark::kMillisecond)->UseRealTime();

double thread_cpu_ms()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1e3 + (double) t.tv_nsec * 1e-6;
}

/** A project of ten instances opening: each is built while the ones before it stay alive, as a
    host loads the tracks of one project. Reports each construction's wall and thread CPU time
    ("wall_3", "cpu_3", ...) and the worst of the later ones against the first ("worst_ratio"):
    a construction whose cost grows with the instances already there makes a large project open
    slowly. */
void ten_instances_alive_at_once (benchmark::State& state)
{
    tlvn::bench::own_data_home();
    setenv ("TLVN_NO_CRASH_HANDLER", "1", 1);
    const auto folder = tlvn::TheVST::get_user_presets_dir();
    folder.deleteRecursively();
    tlvn::bench::write_presets (folder, 100, true, 20, 256);

    std::vector<double> wall (10, 0.0), cpu (10, 0.0);
    int rounds = 0;
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<tlvn::TheProcessor>> project;
        double total = 0.0;
        for (size_t i = 0; i < 10; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            const auto cpu_start = thread_cpu_ms();
            project.push_back (std::make_unique<tlvn::TheProcessor>());
            const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
            wall[i] += ms;
            cpu[i] += thread_cpu_ms() - cpu_start;
            total += ms;
        }
        state.SetIterationTime (total * 1e-3);
        state.PauseTiming();
        project.clear();
        state.ResumeTiming();
        ++rounds;
    }

    double worst = 0.0;
    for (size_t i = 0; i < 10; ++i)
    {
        state.counters["wall_" + std::to_string (i + 1)] = wall[i] / rounds;
        state.counters["cpu_" + std::to_string (i + 1)] = cpu[i] / rounds;
        if (i > 0)
            worst = std::max (worst, wall[i] / wall[0]);
    }
    state.counters["worst_ratio"] = worst;
    folder.deleteRecursively();
}

BENCHMARK (ten_instances_alive_at_once)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);

} // namespace
