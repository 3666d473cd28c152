// The whole engine as a host runs it: the product processor with the factory default patch
// (installed into a data folder of the run's own, see FactoryPatch) at 48 kHz in
// 32-sample blocks, with 1, 8 and 24 notes held, once on the default sample and once with a
// decomposed recording on the oscillator (see recording_set.h). realtime_x is seconds of audio
// per second of work on one core (the engine renders on the calling thread only).
//
// Each case then sets the engine beside the reference voices in the same run (side_by_side.h):
// ns_note_sample (the engine's cost per sounding note and sample), ref_ns_note_sample (the scalar
// reference voice's) and x_reference, their ratio; lanes_ns_note_sample (the same voices eight to
// a vector register: what a voice written for lanes costs) and x_lanes. The third
// argument is the synthesizer's cap on sounding voices; the fourth whether the voices render in
// phases, as the product does (1), or one after the other (0: how it rendered before, for a
// comparison in one run).

#include "../dsp/realtime_counter.h"
#include "../presets/preset_files.h"
#include "recording_set.h"
#include "side_by_side.h"
#include "core/the_vst.h"
#include "modulation/mod_src_provider.h"
#include "the_plugin/factory_patch.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_processor.h"
#include "the_plugin/the_synth.h"
#include "the_plugin/the_voice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace engine_bench
{

using tlvn::bench::block;
using tlvn::bench::rate;

/** Runs the message loop until the oscillator's newest sample is no longer `before`'s length. */
bool wait_for_sample (tlvn::TheSynth& synth, double before)
{
    const auto end = juce::Time::getMillisecondCounter() + 60000;
    while (juce::Time::getMillisecondCounter() < end)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        if (synth.get_length_in_s (1) != before)
            return true;
    }
    return false;
}

/** The factory default patch in the run's own data folder, written once per process. */
bool install_default_patch()
{
    static const bool installed = [] {
        tlvn::bench::own_data_home();
        return tlvn::FactoryPatch::write_default_patch (tlvn::TheVST::get_plugin_factory_dir());
    }();
    return installed;
}

/** The product processor on the factory default patch and its model; null, with the reason
    given to `state`, when either is missing. */
std::shared_ptr<tlvn::TheModel> open_engine (benchmark::State& state, std::unique_ptr<juce::AudioProcessor>& processor)
{
    if (! install_default_patch())
    {
        state.SkipWithError ("the factory default patch could not be written");
        return {};
    }

    processor.reset (createPluginFilter());
    auto* product = dynamic_cast<tlvn::TheProcessor*> (processor.get());
    auto model = product != nullptr ? std::dynamic_pointer_cast<tlvn::TheModel> (product->get_model()) : nullptr;
    if (model == nullptr || model->_synth == nullptr || model->_mod_src_provider == nullptr)
    {
        state.SkipWithError ("no product model");
        return {};
    }
    return model;
}

void engine_notes_held (benchmark::State& state)
{
    const int notes = int (state.range (0));
    const bool recording = state.range (1) != 0;
    const int cap = int (state.range (2));
    std::unique_ptr<juce::AudioProcessor> processor;
    const auto model = open_engine (state, processor);
    if (model == nullptr)
        return;

    if (recording)
    {
        const auto set = tlvn::bench::recording_set();
        if (set == nullptr)
        {
            state.SkipWithError ("no recording: set TLVN_BENCH_RECORDING or run from build/ after the tests");
            return;
        }
        const double before = model->_synth->get_length_in_s (1);
        model->_synth->load_sample (1, set);
        if (! wait_for_sample (*model->_synth, before))
        {
            state.SkipWithError ("the recording was not built within 60 s");
            return;
        }
        state.SetLabel (set->name.toRawUTF8());
    }

    model->_synth->_sounding_cap.store (cap);
    model->_synth->_render_in_phases = state.range (3) != 0;
    processor->setRateAndBufferSizeDetails (rate, block);
    processor->prepareToPlay (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<float> hz;

    // The load of the patch ends with 16 chunks of all-notes-off; the measure starts after them.
    for (int i = 0; i < 16; ++i)
    {
        midi.clear();
        processor->processBlock (buffer, midi);
    }

    // The notes start one per block, each on a key of its own (a key struck again while it
    // sounds would take over its voice), then sound for half a second before measuring.
    for (int i = 0; i < notes; ++i)
    {
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 2 * i, 0.8f), 3);
        hz.push_back ((float) juce::MidiMessage::getMidiNoteInHertz (36 + 2 * i));
        processor->processBlock (buffer, midi);
    }
    for (int i = 0; i < int (0.5 * rate) / block; ++i)
    {
        midi.clear();
        processor->processBlock (buffer, midi);
    }

    float peak = 0.0f;
    for (auto _ : state)
    {
        midi.clear();
        processor->processBlock (buffer, midi);
        peak = std::max (peak, buffer.getMagnitude (0, block));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    int playing = 0;
    for (auto* voice : model->_synth->_the_voices)
        playing += voice->_note_state.load() == tlvn::Voice::note_playing ? 1 : 0;

    tlvn::bench::count_realtime (state);

    tlvn::bench::side_by_side (
        [&] (int blocks) {
            for (int b = 0; b < blocks; ++b)
            {
                midi.clear();
                processor->processBlock (buffer, midi);
                benchmark::DoNotOptimize (buffer.getReadPointer (0));
            }
        },
        playing, hz, rate, block)
        .report (state);
    state.counters["peak"] = peak;
    // The voices still sounding at the end: fewer than the notes held means the synthesizer let
    // some go, and the figure is that of fewer voices.
    state.counters["voices"] = playing;
    processor->releaseResources();
}

BENCHMARK (engine_notes_held)
    ->Args ({ 0, 0, 8, 1 })
    ->Args ({ 1, 0, 8, 1 })
    ->Args ({ 8, 0, 8, 1 })
    ->Args ({ 24, 0, 8, 1 })
    ->Args ({ 24, 0, 24, 1 })
    ->Args ({ 1, 1, 8, 1 })
    ->Args ({ 8, 1, 8, 1 })
    ->Args ({ 24, 1, 8, 1 })
    ->Args ({ 1, 0, 8, 0 })
    ->Args ({ 8, 0, 8, 0 })
    ->Args ({ 24, 0, 8, 0 })
    ->Args ({ 24, 0, 24, 0 })
    ->ArgNames ({ "notes", "recording", "cap", "phases" })
    ->Unit (benchmark::kMicrosecond);

// The engine in the block sizes hosts use, tiny ones included (hosts that split their blocks at
// every automation point or event hand the plug-in blocks of 1 to 16 samples): the factory
// default patch with 0, 1, 8 or 24 notes held (the cap raised to 24), in blocks of 1, 4, 16, 32
// and 512 samples at 48 or 96 kHz, prepared for at least 32. Besides the figures against the
// reference voices (which always render in their own 32-sample chunks), rounds of 32-sample
// blocks of the same engine run between the others: x_other_block is this block size's cost
// per sample over that of 32-sample blocks, measured in the same run. The fourth argument is
// whether the engine renders on its grid of 32-sample chunks, as the product does (1), or in
// chunks of each block's own, cut at its end (0: how it rendered before, for a comparison in one
// run).
void engine_block_sizes (benchmark::State& state)
{
    const int notes = int (state.range (0));
    const int size = int (state.range (1));
    const double sample_rate = 1000.0 * (double) state.range (2);
    constexpr int other = 32;
    std::unique_ptr<juce::AudioProcessor> processor;
    const auto model = open_engine (state, processor);
    if (model == nullptr)
        return;
    if (auto* plugin = dynamic_cast<tlvn::PluginProcessor*> (processor.get()))
        plugin->_render_on_grid = state.range (3) != 0;

    model->_synth->_sounding_cap.store (24);
    const int prepared = std::max (size, other);
    processor->setRateAndBufferSizeDetails (sample_rate, prepared);
    processor->prepareToPlay (sample_rate, prepared);

    juce::AudioBuffer<float> buffer (2, prepared);
    juce::MidiBuffer midi;
    std::vector<float> hz;
    const auto play = [&] (int blocks, int n) {
        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
            processor->processBlock (view, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    };

    play (16, other);
    for (int i = 0; i < notes; ++i)
    {
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 2 * i, 0.8f), 3);
        hz.push_back ((float) juce::MidiMessage::getMidiNoteInHertz (36 + 2 * i));
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, other);
        processor->processBlock (view, midi);
    }
    play (int (0.5 * sample_rate) / other, other);

    for (auto _ : state)
        play (1, size);

    int playing = 0;
    for (auto* voice : model->_synth->_the_voices)
        playing += voice->_note_state.load() == tlvn::Voice::note_playing ? 1 : 0;

    state.SetItemsProcessed (state.iterations() * size);
    state.counters["realtime_x"] =
        benchmark::Counter (double (state.iterations()) * size / sample_rate, benchmark::Counter::kIsRate);
    tlvn::bench::side_by_side ([&] (int blocks) { play (blocks, size); }, playing, hz, sample_rate, size,
                               [&] (int blocks) { play (blocks, other); }, size == other ? 0 : other)
        .report (state);
    state.counters["voices"] = playing;
    processor->releaseResources();
}

BENCHMARK (engine_block_sizes)
    ->ArgsProduct ({ { 0, 1, 8, 24 }, { 1, 4, 16, 32, 512 }, { 48, 96 }, { 1, 0 } })
    ->ArgNames ({ "notes", "block", "khz", "grid" })
    ->Unit (benchmark::kMicrosecond);

// The live sources' per-voice sub-block hooks alone, as the factory default patch carries them
// (main envelope, two envelopes, three LFOs, key tracking, three expression sources), for held
// notes in their sustain: one iteration is one 32-sample chunk's start and end hooks of every
// sounding voice, as the synthesizer calls them around its voices' renders. ns_voice_chunk is
// the cost per voice and chunk.
void mod_src_voice_hooks (benchmark::State& state)
{
    const int notes = int (state.range (0));
    std::unique_ptr<juce::AudioProcessor> processor;
    const auto model = open_engine (state, processor);
    if (model == nullptr)
        return;
    auto& synth = *model->_synth;
    synth._sounding_cap.store (24);
    processor->setRateAndBufferSizeDetails (rate, block);
    processor->prepareToPlay (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int i = 0; i < 16; ++i)
        processor->processBlock (buffer, midi);
    for (int i = 0; i < notes; ++i)
    {
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 2 * i, 0.8f), 3);
        processor->processBlock (buffer, midi);
    }
    // Long enough for every envelope to reach its sustain.
    midi.clear();
    for (int i = 0; i < int (6.0 * rate) / block; ++i)
        processor->processBlock (buffer, midi);

    std::vector<tlvn::TheVoice*> voices;
    for (auto* voice : synth._the_voices)
        if (voice->_note_state.load() == tlvn::Voice::note_playing)
            voices.push_back (voice);
    if (voices.empty())
    {
        state.SkipWithError ("no voice sounds");
        return;
    }

    // Sub-block numbers of the bench's own, far from the synthesizer's.
    std::uint64_t subblock = std::uint64_t (1) << 40;
    auto& provider = *model->_mod_src_provider;
    for (auto _ : state)
    {
        ++subblock;
        for (auto* voice : voices)
        {
            voice->_AT_subblock = subblock;
            provider.on_render_subblock_start (voice, block);
        }
        for (auto* voice : voices)
        {
            provider.on_render_subblock_end (voice, block);
            voice->_AT_subblock = 0;
        }
    }
    state.counters["voices"] = (double) voices.size();
    state.counters["ns_voice_chunk"] = benchmark::Counter (double (state.iterations()) * double (voices.size()),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    processor->releaseResources();
}

BENCHMARK (mod_src_voice_hooks)->ArgName ("notes")->Arg (1)->Arg (24);

} // namespace
