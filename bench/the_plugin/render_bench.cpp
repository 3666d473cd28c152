// The call a host makes once per audio block: the whole cost of an instance per block.

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{

void render_block (benchmark::State& state)
{
    const int block = int (state.range (0));
    const double rate = 48000.0;

    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    processor->setRateAndBufferSizeDetails (rate, block);
    processor->prepareToPlay (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        midi.clear();
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * block);
    state.counters["realtime_x"] = benchmark::Counter (
        double (state.iterations()) * block / rate, benchmark::Counter::kIsRate);

    processor->releaseResources();
}

BENCHMARK (render_block)->Arg (32)->Arg (128)->Arg (512);

} // namespace
