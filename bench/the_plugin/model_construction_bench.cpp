// Building a whole instance (the product processor and its model) on the message thread, as a
// host does when it adds the plug-in: the first preset scan grows with the preset library, so it
// is measured with 100 and with 1,000 preset files. Tear-down is not measured.

#include "../presets/preset_files.h"
#include "presets/preset_browser.h"
#include "the_plugin/the_processor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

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

} // namespace
