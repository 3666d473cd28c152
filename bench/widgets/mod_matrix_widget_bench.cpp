// What the user waits for in the modulation matrix:
//  - add_sorted/N: one modulation added to a matrix of N rows (200 or 1,000) sorted by MODULE,
//    the sort and the refresh of the table's rows included (microseconds per addition);
//  - update_content/N: one refresh of a 600 x 480 table of N rows (microseconds).
// The rows name real parameters of an instance; the matrix has no editor, so no dial is bound.

#include "../presets/preset_files.h"
#include "params/param_registry.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_processor.h"
#include "widgets/modulation_editors/mod_matrix_widget.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace tlvn
{
namespace mod_matrix_widget_bench
{

/** A processor's parameters as matrix rows. */
struct Rows
{
    Rows()
    {
        bench::own_data_home();
        setenv ("TLVN_NO_CRASH_HANDLER", "1", 1);
        processor = std::make_unique<TheProcessor>();
        const auto& registry = *processor->_model->_param_registry;
        for (const auto& id : registry.get_all_host_param_ids())
            params.add (registry.get_param (id));
    }

    ModulationRegistry::ModMatEntry entry (int i) const
    {
        const auto& param = params.getReference (i % params.size());
        return { "SRC_" + juce::String (i), param->description.type_id, "LFO " + juce::String (i % 3 + 1), param };
    }

    std::unique_ptr<TheProcessor> processor;
    juce::Array<std::shared_ptr<PluginParam>> params;
};

void add_sorted (benchmark::State& state)
{
    const int rows = (int) state.range (0);
    Rows source;
    ModMatrixWidget matrix (nullptr);
    matrix.setSize (600, 480);
    matrix.sortOrderChanged (ModMatrixWidget::module_column, true);
    for (int i = 0; i < rows; ++i)
        matrix._rows.push_back (source.entry (i));

    int next = rows;
    for (auto _ : state)
    {
        matrix.add_modulation (source.entry (next));
        state.PauseTiming();
        matrix._rows.pop_back(); // back to N rows, still sorted
        ++next;
        state.ResumeTiming();
    }
    state.SetItemsProcessed (state.iterations());
}

void update_content (benchmark::State& state)
{
    const int rows = (int) state.range (0);
    Rows source;
    ModMatrixWidget matrix (nullptr);
    matrix.setSize (600, 480);
    for (int i = 0; i < rows; ++i)
        matrix._rows.push_back (source.entry (i));

    for (auto _ : state)
        matrix._table.updateContent();
    state.SetItemsProcessed (state.iterations());
}

BENCHMARK (add_sorted)->Arg (200)->Arg (1000)->Unit (benchmark::kMicrosecond);
BENCHMARK (update_content)->Arg (200)->Arg (1000)->Unit (benchmark::kMicrosecond);

} // namespace mod_matrix_widget_bench
} // namespace tlvn
