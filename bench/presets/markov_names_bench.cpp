// A request for invented names as the save dialog makes it: a fresh chain learns the product's
// phrases, then spells one name (a plain click) or fifteen (the suggestion menu).

#include "presets/markov_names.h"

#include <benchmark/benchmark.h>

namespace tlvn
{
namespace markov_names_bench
{

void name_request (benchmark::State& state)
{
    const int count = int (state.range (0));
    const auto& phrases = MarkovNames::training_phrases();
    if (phrases.isEmpty())
    {
        state.SkipWithError ("no phrases embedded");
        return;
    }

    juce::Random random (42);
    for (auto _ : state)
    {
        MarkovNames names ([&random] { return (juce::uint32) random.nextInt(); });
        names.train_raw (phrases);
        for (int i = 0; i < count; ++i)
            benchmark::DoNotOptimize (names.generate_one_double_word());
    }
    state.counters["phrases"] = phrases.size();
}

BENCHMARK (name_request)->Arg (1)->Arg (15)->Unit (benchmark::kMillisecond);

} // namespace markov_names_bench
} // namespace tlvn
