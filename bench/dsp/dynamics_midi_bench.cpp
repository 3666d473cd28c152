// Realtime factors of the output limiter and the multiband compressor (stereo, 48 kHz, 32-sample
// blocks: realtime_x is seconds of audio per second of work), and MIDI events per second through
// the note transformer, the note cleaner and the arpeggiator (events_per_s).

#include "dsp/midi/arpeggiator.h"
#include "dsp/compressors.h"
#include "dsp/midi/note_cleaner.h"
#include "dsp/midi/note_transformer.h"
#include "dsp/simple_compressor.h"

#include "realtime_counter.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace tlvn
{
namespace dynamics_midi_bench
{

using bench::block;
using bench::count_realtime;
using bench::rate;

/** A loud stereo tone with a slow swell, so the dynamics keep working. */
void fill_stereo (float* l, float* r, int& t)
{
    for (int i = 0; i < block; ++i, ++t)
    {
        const float swell = 0.5f + 0.5f * std::sin (0.0003f * (float) t);
        l[i] = 2.0f * swell * std::sin (0.0571f * (float) t);
        r[i] = 2.0f * swell * std::sin (0.0613f * (float) t);
    }
}

void limiter_stereo (benchmark::State& state)
{
    SimpleLimiter limiter;
    limiter.prepare ({ rate, (juce::uint32) block, 2 });
    float l[block];
    float r[block];
    float* channels[] { l, r };
    juce::dsp::AudioBlock<float> audio (channels, 2, block);
    int t = 0;
    for (auto _ : state)
    {
        fill_stereo (l, r, t);
        limiter.process (juce::dsp::ProcessContextReplacing<float> (audio));
        benchmark::DoNotOptimize (l);
    }
    count_realtime (state);
}
BENCHMARK (limiter_stereo);

/** Arg 0: the mid band alone; 1: all three bands. */
void multiband_compressor_stereo (benchmark::State& state)
{
    MultiBandCompressor mbc;
    mbc.use_low = mbc.use_high = state.range (0) == 1;
    mbc.low_amount = 0.6f;
    mbc.mid_amount = -0.4f;
    mbc.high_amount = 0.3f;
    mbc.set_sample_rate (rate);
    float l[block];
    float r[block];
    int t = 0;
    for (auto _ : state)
    {
        fill_stereo (l, r, t);
        mbc.process (l, r, block);
        benchmark::DoNotOptimize (l);
    }
    count_realtime (state);
}
BENCHMARK (multiband_compressor_stereo)->Arg (0)->Arg (1);

/** One chunk's worth of played notes: 8 presses and 8 releases over 16 channels. */
void fill_notes (juce::MidiBuffer& midi, int chunk)
{
    midi.clear();
    for (int i = 0; i < 8; ++i)
    {
        const int channel = (chunk + i) % 16;
        const int note = 36 + (chunk * 7 + i * 5) % 48;
        const juce::uint8 press[3] { (juce::uint8) (0x90 | channel), (juce::uint8) note, 100 };
        const juce::uint8 release[3] { (juce::uint8) (0x80 | channel), (juce::uint8) note, 0 };
        midi.addEvent (press, 3, i * 2);
        midi.addEvent (release, 3, 16 + i * 2);
    }
}

void count_events (benchmark::State& state)
{
    state.counters["events_per_s"] = benchmark::Counter (double (state.iterations()) * 16, benchmark::Counter::kIsRate);
}

/** Arg 0: chord transformer (three notes per key); 1: note cleaner; 2: arpeggiator. */
void midi_events (benchmark::State& state)
{
    MPChord chord;
    chord.on = true;
    chord.intervals[1] = 4;
    chord.intervals[2] = 7;
    NoteCleaner cleaner;
    ClassicArp arp;
    arp.set_sample_rate (rate);
    arp.set_tempo (48.0, 200.0);
    arp.enabled = true;

    juce::MidiBuffer midi;
    midi.ensureSize (8192);
    int chunk = 0;
    for (auto _ : state)
    {
        fill_notes (midi, chunk++);
        switch (state.range (0))
        {
            case 0:
                chord.process (midi);
                break;
            case 1:
                cleaner.process (midi);
                break;
            default:
                arp.process (midi, block);
                break;
        }
        benchmark::DoNotOptimize (midi.data.begin());
    }
    count_events (state);
}
BENCHMARK (midi_events)->Arg (0)->Arg (1)->Arg (2);

} // namespace
} // namespace tlvn
