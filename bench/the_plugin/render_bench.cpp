// The call a host makes once per audio block: the whole cost of an instance per block, and the
// audio callback's own share of it (transport, MPE feed, chunking and re-timing of MIDI) with a
// model that only records.

#include "support/test_plugin.h"
#include "the_plugin/the_processor.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace render_bench
{

constexpr double rate = 48000.0;

void report_realtime (benchmark::State& state, int block)
{
    state.SetItemsProcessed (state.iterations() * block);
    state.counters["realtime_x"] = benchmark::Counter (double (state.iterations()) * block / rate,
                                                       benchmark::Counter::kIsRate);
}

void render_block (benchmark::State& state)
{
    const int block = int (state.range (0));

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

    report_realtime (state, block);
    processor->releaseResources();
}

BENCHMARK (render_block)->Arg (32)->Arg (128)->Arg (512);

/** Dense MIDI: every 8 samples an event, cycling through note-on, pressure, pitch bend, a
    controller and note-off over the 16 channels. */
juce::MidiBuffer dense_midi (int block, int spacing = 8)
{
    juce::MidiBuffer midi;
    for (int pos = 0, i = 0; pos < block; pos += spacing, ++i)
    {
        const int channel = 1 + i % 16;
        const int note = 36 + (i / 5) % 48;
        switch (i % 5)
        {
            case 0: midi.addEvent (juce::MidiMessage::noteOn (channel, note, 0.8f), pos); break;
            case 1: midi.addEvent (juce::MidiMessage::channelPressureChange (channel, 64), pos); break;
            case 2: midi.addEvent (juce::MidiMessage::pitchWheel (channel, 9000), pos); break;
            case 3: midi.addEvent (juce::MidiMessage::controllerEvent (channel, 74, 50), pos); break;
            default: midi.addEvent (juce::MidiMessage::noteOff (channel, note), pos); break;
        }
    }
    return midi;
}

void callback_overhead_dense_midi (benchmark::State& state)
{
    const int block = int (state.range (0));
    // Events every `spacing` samples; below 1, -spacing events on every sample.
    const int spacing = state.range (2);

    tlvn::test::TestProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);
    processor._mpe_instrument = std::make_shared<tlvn::MpeInstrument>();
    tlvn::TheProcessor::configure_mpe_instrument (*processor._mpe_instrument);
    // With a display watching, the MIDI also goes through the MPE instrument, whose notes are
    // published for it.
    if (state.range (1) != 0)
        processor.watch_mpe_display (true);

    juce::AudioBuffer<float> buffer (2, block);
    auto dense = dense_midi (block, std::max (spacing, 1));
    for (int copy = 1; copy < -spacing; ++copy)
        dense.addEvents (dense_midi (block, 1), 0, -1, 0);
    juce::MidiBuffer midi;
    midi.ensureSize (size_t (dense.data.size()));

    for (auto _ : state)
    {
        // A byte copy: refilling event by event would cost the framework a search per event
        // and measure that instead of the callback.
        midi.data.clearQuick();
        midi.data.addArray (dense.data);
        processor.model().clear_record();
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["events"] = double (dense.getNumEvents());
    report_realtime (state, block);
}

BENCHMARK (callback_overhead_dense_midi)
    ->ArgsProduct ({ { 64, 512, 2048 }, { 0, 1 }, { 8 } })
    ->ArgsProduct ({ { 2048 }, { 0 }, { 1, -4 } })
    ->ArgNames ({ "block", "mpe_display", "spacing" });

} // namespace
