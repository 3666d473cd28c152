// The product synthesizer and its voices at 48 kHz in 32-sample chunks. The voices play a real
// recording, decomposed as a user's sample is: the file named by TLVN_BENCH_RECORDING, else the
// first real note the test build renders from the General MIDI sound font
// (build/tests/pitch_notes, run from build/), else a synthetic sample (reported as such).
//   synth_idle_voices:      24 idle voices, no effect chain: the synthesizer's own cost.
//   voice_samples/k:        one sounding voice at CpuMode k (oversampling 2^k); items are output
//                           samples per second.
//   voice_note_start/g:     one note start (pre-roll of 128 samples included), g = 1 with the
//                           grain engines, 0 wavetables only; the time is per note start.
//   synth_24_voices/g:      24 sounding voices; realtime_x is seconds of audio per second of work.

#include "../dsp/realtime_counter.h"
#include "recording_set.h"
#include "support/the_synth_fixture.h"

#include <benchmark/benchmark.h>

namespace the_synth_bench
{

using tlvn::bench::count_realtime;
using tlvn::bench::recording_set;

/** The fixture with slot 1 playing the recording (with or without its grain data). */
struct Bench : tlvn::test::TheSynthFixture
{
    explicit Bench (bool grains, benchmark::State& state)
    {
        auto set = recording_set();
        if (set == nullptr)
        {
            state.SetLabel ("synthetic sample");
            use_synthetic_sample (grains);
            return;
        }
        auto sample = std::make_shared<tlvn::Wt4Sample> (set);
        if (! grains)
            sample->grain_source = nullptr;
        synth._samples[0].set_next (sample);
        state.SetLabel (set->name.toRawUTF8());
    }
};

void synth_idle_voices (benchmark::State& state)
{
    Bench f (false, state);
    for (auto _ : state)
    {
        f.run();
        benchmark::DoNotOptimize (f.out.left()[0]);
    }
    count_realtime (state);
}

void voice_samples (benchmark::State& state)
{
    Bench f (true, state);
    f.voice (0)._cpu_mode = (int) state.range (0);
    f.send (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100));
    for (auto _ : state)
    {
        f.run();
        benchmark::DoNotOptimize (f.out.left()[0]);
    }
    state.SetItemsProcessed (state.iterations() * 32);
}

void voice_note_start (benchmark::State& state)
{
    Bench f (state.range (0) == 1, state);
    auto& v = f.voice (0);
    f.send (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100));
    for (auto _ : state)
        v.on_note_on();
    state.SetItemsProcessed (state.iterations());
}

void synth_24_voices (benchmark::State& state)
{
    Bench f (state.range (0) == 1, state);
    juce::MidiBuffer midi;
    for (int i = 0; i < 24; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (2 + i % 15, 36 + 2 * i, (juce::uint8) 100), 0);
    // Past eight sounding voices old ones tail out; their tails are made to outlast the measure,
    // so all 24 keep rendering.
    for (auto* v : f.synth._voices)
    {
        v->_env.release_coef = 0.999999;
        v->_env.release_base = 0.0;
    }
    f.run (midi);
    for (auto _ : state)
    {
        f.run();
        benchmark::DoNotOptimize (f.out.left()[0]);
    }
    count_realtime (state);
    state.counters["sounding"] = f.synth.get_num_sounding();
}

BENCHMARK (synth_idle_voices);
BENCHMARK (voice_samples)->ArgName ("cpu_mode")->DenseRange (0, 4);
BENCHMARK (voice_note_start)->ArgName ("grains")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (synth_24_voices)->ArgName ("grains")->Arg (0)->Arg (1);

} // namespace
