// The MIDI chain's blocks, per 32-sample chunk at 44.1 kHz: chord (six notes), scale and
// transposer with a dense chunk each (64 note-ons, then their 64 note-offs, alternately), and
// the arpeggiator holding 16 keys at Rate 48.

#include "blocks/midi/midi_chain_fixture.h"

#include <benchmark/benchmark.h>

namespace tlvn
{
namespace midi_blocks_bench
{

// Measures how long MIDI blocks take to rewrite one chunk of events. The note blocks get chunks
// built here, presses and releases in turn, with matching channels and notes so that each release
// finds its press. The arpeggiator instead gets its keys once, before timing, and then runs on
// empty chunks.
juce::MidiBuffer dense_chunk (bool press)
{
    juce::MidiBuffer b;
    b.ensureSize (65536);
    for (int i = 0; i < 64; ++i)
    {
        const juce::uint8 bytes[3] { (juce::uint8) ((press ? 0x90 : 0x80) | (i % 16)), (juce::uint8) (30 + i), 100 };
        // Two events share each sample position: the last, i = 63, lands on 31, still inside the
        // 32-sample chunk.
        b.addEvent (bytes, 3, i / 2);
    }
    return b;
}

void midi_note_block (benchmark::State& state)
{
    test::MidiChainFixture f;
    for (int i = 1; i <= 6; ++i)
        f.set ("midi_MidiChords_1_T" + juce::String (i), (float) (i * 3 - 3));
    for (const int k : { 1, 3, 6, 8, 10 })
        f.set_01 ("midi_MidiScale_1_P" + juce::String (k), 0.0f);
    f.set ("midi_MidiTransposer_1_Trans", 5.0f);

    // The benchmark argument indexes this array, so its order must match the labels set at the
    // end.
    VoiceBlock* blocks[] = { &f.chord(), &f.scale(), &f.trans() };
    auto* block = blocks[state.range (0)];
    const auto presses = dense_chunk (true);
    const auto releases = dense_chunk (false);
    juce::MidiBuffer chunk;
    chunk.ensureSize (65536);

    bool press = true;
    for (auto _ : state)
    {
        // The block changes the chunk it is given, so each call needs a new copy, made with the
        // clock stopped.
        state.PauseTiming();
        chunk = press ? presses : releases;
        press = ! press;
        state.ResumeTiming();
        block->process_midi (chunk, 32, true);
        benchmark::DoNotOptimize (chunk.data.begin());
    }
    state.SetLabel (state.range (0) == 0 ? "chord" : state.range (0) == 1 ? "scale" : "transpose");
}
BENCHMARK (midi_note_block)->Arg (0)->Arg (1)->Arg (2);

void midi_arp_block (benchmark::State& state)
{
    test::MidiChainFixture f;
    f.set ("midi_MidiArp_1_Rate", 48.0f);
    auto& arp = f.arp();
    juce::MidiBuffer chunk;
    chunk.ensureSize (65536);
    arp.process_midi (chunk, 32, true); // the activation chunk
    for (int i = 0; i < 16; ++i)
    {
        const juce::uint8 bytes[3] { 0x90, (juce::uint8) (40 + i * 3), 100 };
        chunk.addEvent (bytes, 3, i);
    }
    // These 16 keys, notes 40 to 85, are never released, so they stay held throughout the loop.
    arp.process_midi (chunk, 32, true);

    for (auto _ : state)
    {
        // Drops the notes the last call produced, which would otherwise come back as played keys.
        chunk.clear();
        arp.process_midi (chunk, 32, true);
        benchmark::DoNotOptimize (chunk.data.begin());
    }
}
BENCHMARK (midi_arp_block);

} // namespace
} // namespace tlvn
