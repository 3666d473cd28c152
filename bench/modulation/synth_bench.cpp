// The generic synthesizer's own cost per 32-sample chunk at 48 kHz: 24 trivial voices (each adds
// its envelope to the output), the sources' callbacks, the modulation countdowns and the MIDI
// splitting. realtime_x is seconds of audio per second of work.
//   idle:   no note sounds.
//   held:   24 notes held.
//   dense:  24 notes held, and every chunk brings a note-off, a note-on, a per-note bend and a
//           pressure change (four events, so sub-blocks split).

#include "../dsp/realtime_counter.h"
#include "support/synth_fixture.h"

#include <benchmark/benchmark.h>

namespace synth_bench
{

using tlvn::bench::count_realtime;

void synth_chunk (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    tlvn::test::SynthFixture f;

    juce::MidiBuffer start;
    if (mode > 0)
        for (int i = 0; i < 24; ++i)
            start.addEvent (juce::MidiMessage::noteOn (2 + i % 15, 36 + i, (juce::uint8) 100), 0);
    f.run (start);

    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    int k = 0;
    for (auto _ : state)
    {
        midi.clear();
        if (mode == 2)
        {
            const int channel = 2 + k % 15, note = 36 + k % 24;
            midi.addEvent (juce::MidiMessage::noteOff (channel, note), 0);
            midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 90), 1);
            midi.addEvent (juce::MidiMessage::pitchWheel (channel, (k * 331) % 16384), 8);
            midi.addEvent (juce::MidiMessage::channelPressureChange (channel, k % 128), 20);
            ++k;
        }
        f.run (midi);
        benchmark::DoNotOptimize (f.out.left()[0]);
    }
    count_realtime (state);
    state.counters["sounding"] = f.synth.get_num_sounding();
}

BENCHMARK (synth_chunk)->ArgName ("idle_held_dense")->Arg (0)->Arg (1)->Arg (2);

} // namespace
