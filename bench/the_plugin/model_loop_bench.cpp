// The model's audio loop per 32-sample chunk at 48 kHz with 24 held notes on a decomposed
// sample: the chunk work an instance does for the host, from the MIDI chain to the recorder.

#include "resynth/decomposer.h"
#include "resynth/nmf_set.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_plugin_state.h"
#include "the_plugin/the_processor.h"
#include "the_plugin/the_synth.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace model_loop_bench
{

// Times single calls of AT_render_next_block on a prepared processor. A synthesised tone goes
// through a temporary WAV file into the decomposer, and the result reaches the model through its
// state tree. The message loop has to run until the model signals the new sample; only then are
// the notes sent and some untimed chunks rendered, which keeps loading and note starts out of the
// figure.
constexpr double rate = 48000.0;
constexpr int chunk = 32;

/** A one-second tone rich in partials, decomposed as a dropped sample is. */
std::shared_ptr<tlvn::NMFSet> decomposed_tone()
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("bench_tone", ".wav");
    {
        // The inner scope destroys the writer before the decomposer opens the file: its destructor
        // completes the WAV header and closes the stream.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> tone (1, 44100);
        for (int i = 0; i < tone.getNumSamples(); ++i)
        {
            float v = 0.0f;
            // Partials at 196 to 1568 Hz; their amplitudes 0.3/h add up to at most about 0.82,
            // below 16-bit clipping.
            for (int h = 1; h <= 8; ++h)
                v += 0.3f / float (h) * std::sin (juce::MathConstants<float>::twoPi * 196.0f * float (h * i) / 44100.0f);
            tone.setSample (0, i, v * std::exp (-float (i) / 30000.0f));
        }
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }
    tlvn::Decomposer decomposer;
    auto set = decomposer.create_decomposition_v2 (file, 1);
    file.deleteFile();
    return set;
}

void model_loop_24_notes (benchmark::State& state)
{
    // Static, because the library may call this function several times while it settles the
    // iteration count.
    static const auto set = decomposed_tone();

    tlvn::TheProcessor processor;
    auto& model = *processor._model;
    processor.setRateAndBufferSizeDetails (rate, chunk);
    processor.prepareToPlay (rate, chunk);

    bool changed = false;
    tlvn::Receiver watcher;
    // Connected before the property is set, so the signal cannot be missed; the wait ends after
    // about 20 s at the latest.
    model._on_sample_changed.connect (&watcher, [&] { changed = true; });
    model._plugin_state->get_value_tree().setProperty ("NMFSET_1", set->get_as_var(), nullptr);
    for (int i = 0; i < 2000 && ! changed; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    // The default patch's load ends with 16 chunks of all-notes-off.
    for (int i = 0; i < 16; ++i)
        model.AT_render_next_block (midi, chunk);

    // Channels run from 2 to 16, then start again at 2 with n = 15; keys go from 40 to 86.
    for (int n = 0; n < 24; ++n)
        midi.addEvent (juce::MidiMessage::noteOn (2 + n % 15, 40 + n * 2, 0.8f), n % chunk);
    for (int i = 0; i < 200; ++i)
        model.AT_render_next_block (midi, chunk);

    for (auto _ : state)
    {
        model.AT_render_next_block (midi, chunk);
        benchmark::DoNotOptimize (model._out_buffer.left());
    }

    state.SetItemsProcessed (state.iterations() * chunk);
    // Seconds of audio per second of measured time: 1500 chunks make one second, so finishing them
    // in 0.1 s reads 10.
    state.counters["realtime_x"] = benchmark::Counter (double (state.iterations()) * chunk / rate, benchmark::Counter::kIsRate);
    state.counters["sounding"] = double (model._synth->get_num_sounding());
    processor.releaseResources();
}

BENCHMARK (model_loop_24_notes)->Unit (benchmark::kMicrosecond);

} // namespace
