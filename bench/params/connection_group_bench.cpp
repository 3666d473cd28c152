// What an effect pays per processing call to read its parameters: one binding per parameter,
// each reading the value and its global modulation and converting back to the range.

#include "params/connection_group.h"
#include "params/plugin_param.h"
#include "skewed_description.h"
#include "state/ids.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace connection_group_bench
{

using tlvn::bench::skewed_description;

void connection_group_run (benchmark::State& state)
{
    const int num_bindings = int (state.range (0));
    std::vector<float> targets (size_t (num_bindings), 0.0f);
    tlvn::ConnectionGroup group;

    for (int i = 0; i < num_bindings; ++i)
    {
        auto value = std::make_shared<tlvn::ValueTreeParameter> (juce::ValueTree (tlvn::ID::DYN_PARAM),
                                                                 skewed_description(), nullptr, "");
        value->set_value_01_wo_um (float (i) / float (num_bindings));
        auto param = std::make_shared<tlvn::PluginParam> (skewed_description(), value, 1);
        param->modulated_value._agg_sum.store (0.1f);
        group.add_connection (&targets[size_t (i)], param);
    }

    for (auto _ : state)
    {
        group.AT_run();
        benchmark::DoNotOptimize (targets.data());
        benchmark::ClobberMemory();
    }

    // Read as the time of one binding.
    state.counters["per_binding"] = benchmark::Counter (
        double (num_bindings), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK (connection_group_run)->Arg (1)->Arg (8)->Arg (32);

} // namespace
