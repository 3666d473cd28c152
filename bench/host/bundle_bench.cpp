// The built bundle as a host plays it: loaded through JUCE's VST3 host from a fresh home with the
// factory default patch installed, prepared at 48 kHz in 32-sample blocks, 1 or 8 notes held (one
// per block, on keys 36, 38, ...), half a second let sound, then rounds of the host tests' player
// and of the engine benchmark's reference voices in turn, each timed in the thread's CPU time
// (the bundle renders on the calling thread). ns_note_sample is the bundle's cost per held note
// and sample through the host, x_reference its ratio to the scalar reference voice and x_lanes to
// the same voices eight to a register; the engine benchmark (engine_notes_held) gives the same
// figures without the host, so the two ratios read side by side.

#include "host/host_fixture.h"
#include "the_plugin/side_by_side.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace tlvn::bundle_bench
{

constexpr double rate = 48000.0;
constexpr int block = 32;

/** HOME and the XDG folders of this run point at a fresh folder, removed at the end. */
struct OwnHome
{
    OwnHome()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tlvn_host_bench_home", "");
        folder.createDirectory();
        for (const auto* name : { "HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME" })
        {
            const auto path = folder.getChildFile (name);
            path.createDirectory();
            setenv (name, path.getFullPathName().toRawUTF8(), 1);
        }
        setenv ("TLVN_NO_CRASH_HANDLER", "1", 1);
    }
    ~OwnHome() { folder.deleteRecursively(); }

    juce::File folder;
};

void bundle_notes_held (benchmark::State& state)
{
    const int notes = int (state.range (0));
    if (! tlvn::host::install_factory_default_patch().existsAsFile())
    {
        state.SkipWithError ("the factory default patch could not be installed");
        return;
    }

    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    juce::OwnedArray<juce::PluginDescription> types;
    formats.getFormat (0)->findAllTypesForFile (types, tlvn::host::built_bundle().getFullPathName());
    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    if (types.size() == 1)
        instance = formats.createPluginInstance (*types[0], rate, block, error);
    if (instance == nullptr)
    {
        state.SkipWithError (("no instance of the bundle: " + error).toRawUTF8());
        return;
    }
    instance->setRateAndBufferSizeDetails (rate, block);
    instance->prepareToPlay (rate, block);

    // The load of the default patch may finish on the plug-in's message thread after the
    // instance is made; a quarter second of silence lets it, as the host tests do.
    tlvn::host::Player player (*instance, block);
    for (int i = 0; i < 25; ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        player.play_blocks (int64_t (0.01 * rate), block);
    }

    std::vector<tlvn::host::TimedMidi> events;
    std::vector<float> hz;
    for (int i = 0; i < notes; ++i)
    {
        events.push_back ({ player.position + (int64_t) i * block + 3, juce::MidiMessage::noteOn (1, 36 + 2 * i, 0.8f) });
        hz.push_back ((float) juce::MidiMessage::getMidiNoteInHertz (36 + 2 * i));
    }
    player.play_blocks ((int64_t) notes * block + int64_t (0.5 * rate), block, events);

    for (auto _ : state)
        player.play_blocks (block, block);

    const auto measured = tlvn::bench::side_by_side (
        [&] (int blocks) { player.play_blocks ((int64_t) blocks * block, block); }, notes, hz, rate, block);
    state.SetItemsProcessed (state.iterations() * block);
    state.counters["realtime_x"] = benchmark::Counter (double (state.iterations()) * block / rate, benchmark::Counter::kIsRate);
    measured.report (state);
    state.counters["peak"] = player.scan.peak;
    // What a host walks every block: the parameters it keeps for the instance.
    state.counters["parameters"] = (double) instance->getParameters().size();
    instance->releaseResources();
}

BENCHMARK (bundle_notes_held)->Arg (1)->Arg (8)->ArgName ("notes")->Unit (benchmark::kMicrosecond);

} // namespace tlvn::bundle_bench

int main (int argc, char** argv)
{
    ::benchmark::Initialize (&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    const tlvn::bundle_bench::OwnHome home;
    {
        // A host's message thread: the bundle's message manager runs on it.
        juce::ScopedJuceInitialiser_GUI juce_runtime;
        ::benchmark::RunSpecifiedBenchmarks();
    }
    ::benchmark::Shutdown();
    return 0;
}
