// The per-voice refresh of modulated parameters as a full instance runs it: 24 voices, and
// (parameters x modulations each) of 20 x 3, 64 x 2 and 100 x 4. Reported: the time of one
// voice's refresh, its share of one 32-sample chunk at 48 kHz, and the share the refresh of all
// 24 voices takes (each voice refreshes once per 32 samples).

#include "core/release_pool.h"
#include "params/mod_sys.h"
#include "params/param_registry.h"
#include "params/voice.h"
#include "state/ids.h"
#include "state/vt_helpers.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace mod_update_bench
{

// Times the refresh of modulated parameters along two paths through the same prepared Instance.
// Its constructor wires every parameter to a shared set of sources and places the finished list in
// the registry, so none of that setup falls inside a timed loop. One benchmark asks the registry
// to refresh one voice per iteration, while the other takes the list out and updates the
// parameters directly. The voice count also sizes the sources' tables, so voice indices must stay
// below it.
constexpr int num_voices = 24;
constexpr int num_sources = 8;
// 32 / 48000 s is about 666,667 ns, the time budget the percentages are taken from.
constexpr double chunk_ns = 32.0 / 48000.0 * 1e9;

// A source with one value per voice, read as the real sources read theirs: an atomic per voice.
struct VoiceTableSource : tlvn::IModSrc
{
    explicit VoiceTableSource (float seed)
    {
        // Gives each voice its own value: with seed 0.1, voice 0 gets about 0.0042 and voice 23
        // gets 0.1.
        for (size_t v = 0; v < values.size(); ++v)
            values[v] = seed * float (v + 1) / float (num_voices);
    }

    float get_value (tlvn::Voice* voice) const override
    {
        // The index is not checked, so the voice must be non-null with _index from 0 to 23.
        return values[size_t (voice->_index)].load (std::memory_order_relaxed);
    }
    float get_agg_value() const override { return values[0].load (std::memory_order_relaxed); }
    float get_anticipated_value() const override { return values[1].load (std::memory_order_relaxed); }
    juce::String get_type() const override { return "CFO"; }

    std::array<std::atomic<float>, num_voices> values;
};

struct Instance
{
    Instance (int num_params, int mods_per_param)
        : registry (std::make_shared<tlvn::IModSys>(), nullptr, num_voices)
    {
        for (int s = 0; s < num_sources; ++s)
            sources.push_back (std::make_shared<VoiceTableSource> (0.1f * float (s + 1)));

        // The sources look their value up by _index, so it must match the voice's slot here.
        for (int v = 0; v < num_voices; ++v)
            (voices[size_t (v)] = std::make_unique<tlvn::Voice>())->_index = v;

        auto list = std::make_shared<tlvn::ParamRegistry::ParamList>();
        for (int p = 0; p < num_params; ++p)
        {
            auto node = tlvn::VTHelpers::make_unique_value_tree (tlvn::ID::DYN_PARAM);
            auto value = std::make_shared<tlvn::ValueTreeParameter> (node, tlvn::ParamDescription(), nullptr, "");
            auto param = std::make_shared<tlvn::PluginParam> (tlvn::ParamDescription(), value, num_voices);

            juce::Array<std::shared_ptr<tlvn::IModSrc>> srcs;
            juce::Array<std::shared_ptr<tlvn::ModulationDepthParam>> depths;
            for (int m = 0; m < mods_per_param; ++m)
            {
                juce::ValueTree mod (tlvn::ID::MODULATION_TYPE_ID);
                mod.setProperty (tlvn::ID::VALUE, m % 2 == 0 ? 0.5 : -0.25, nullptr);
                // Steps of 3 modulo 8 give a parameter distinct sources for up to eight
                // modulations: parameter 6 with three modulations reads sources 6, 1 and 4.
                srcs.add (sources[size_t ((p + m * 3) % num_sources)]);
                depths.add (std::make_shared<tlvn::ModulationDepthParam> (mod, "mod_depth", nullptr));
            }
            param->modulated_value._offset_computer.set_next (
                std::make_shared<tlvn::ModValueOffsetComputer> (srcs, depths));
            list->add (param);
        }
        // Set last, once the list holds every parameter with its modulations attached.
        registry._modulated_params.set_next (list);
    }

    // Declared first so that the shared pool is constructed before the other members and destroyed
    // after them.
    juce::SharedResourcePointer<tlvn::ReleasePool> pool;
    tlvn::ParamRegistry registry;
    std::vector<std::shared_ptr<VoiceTableSource>> sources;
    std::array<std::unique_ptr<tlvn::Voice>, num_voices> voices;
};

void mod_update_per_voice (benchmark::State& state)
{
    Instance instance (int (state.range (0)), int (state.range (1)));
    int v = 0;

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        instance.registry.AT_force_update_all_modulated_params (instance.voices[size_t (v)].get());
        v = (v + 1) % num_voices;
    }
    const double elapsed_ns = double (
        std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - start).count());

    // One iteration refreshes one voice, so this is already the time per voice.
    const double per_voice_ns = elapsed_ns / double (state.iterations());
    state.counters["us_per_voice_update"] = per_voice_ns / 1000.0;
    state.counters["pct_of_32_samples_at_48k_one_voice"] = 100.0 * per_voice_ns / chunk_ns;
    // At 1000 ns per voice, one voice takes 0.15 % of the chunk and all 24 take 3.6 %.
    state.counters["pct_of_32_samples_at_48k_all_voices"] = 100.0 * num_voices * per_voice_ns / chunk_ns;
}

void mod_update_global_sums (benchmark::State& state)
{
    const int num_params = int (state.range (0));
    Instance instance (num_params, int (state.range (1)));
    // Fetched once before the loop, so the timing covers only the parameter updates.
    const auto list = instance.registry._modulated_params.get_next();

    for (auto _ : state)
        for (const auto& param : *list)
            param->_AT_enforce_update();

    // Counts parameters, not passes over the list, so the reported rate is comparable between list
    // sizes.
    state.SetItemsProcessed (state.iterations() * num_params);
}

BENCHMARK (mod_update_per_voice)->Args ({ 20, 3 })->Args ({ 64, 2 })->Args ({ 100, 4 });
BENCHMARK (mod_update_global_sums)->Args ({ 20, 3 })->Args ({ 64, 2 })->Args ({ 100, 4 });

} // namespace mod_update_bench
