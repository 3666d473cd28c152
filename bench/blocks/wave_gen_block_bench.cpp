// The wave generator block, stereo, 48 kHz in 32-sample calls: each waveform with one voice and
// with a five-voice unison (items_per_second is samples per second per voice); 24 voices with
// a detuned saw unison each (two voices, as the default patch, or five), one block per voice as
// the oscillator chains hold them, with every saw pair alone or in each lane build, one block
// after the other or all grouped in one kernel call (realtime_x for the whole pool); and the
// build of one table set at 44.1, 48 and 96 kHz.

#include "../dsp/realtime_counter.h"
#include "blocks/wave_gen_block.h"
#include "support/test_blocks.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace tlvn
{
namespace wave_gen_block_bench
{

std::shared_ptr<BlockChainDef> make_def()
{
    auto def = std::make_shared<BlockChainDef> ("OSC1", "osc1", "Osc 1", true, true, "osc1_chain_on", "OSC1 Chain On");
    def->add<WaveGenBlock> (3, {});
    def->add_all_param_defs();
    return def;
}

struct Bench
{
    explicit Bench (int waveform, int unison)
    {
        f.chain->set_sample_rate (bench::rate);
        set ("WaveForm", (float) waveform);
        set ("Unison", (float) unison);
        set ("Detune", 0.4f);
        set ("Spread", 0.7f);
        set ("PM", 0.3f);
    }

    void set (const juce::String& name, float ranged) const
    {
        const auto p = f.param ("osc1_WaveGenBlock_1_" + name);
        p->value->set_value_01_wo_um (p->value->convert_to_01 (ranged));
    }

    test::StripFixture f { make_def() };
};

void fill (StereoBuffer& buffer)
{
    for (int i = 0; i < bench::block; ++i)
    {
        buffer.left()[i] = 0.1f * float (i % 7);
        buffer.right()[i] = -0.1f * float (i % 5);
    }
}

void BM_WaveGen (benchmark::State& state)
{
    Bench b ((int) state.range (0), (int) state.range (1));
    auto& block = b.f.block<WaveGenBlock> ("WaveGenBlock_1");
    block._on_note_on (220.0f);
    StereoBuffer buffer (bench::block);
    for (auto _ : state)
    {
        fill (buffer);
        block._process (buffer, bench::block);
        benchmark::DoNotOptimize (buffer.left()[0]);
    }
    bench::count_realtime (state);
    static const char* const names[] = { "SAW", "SQUARE", "SINE", "TRI", "NOISE" };
    state.SetLabel ((juce::String (names[state.range (0)]) + (state.range (1) == 0 ? " UNI-OFF" : " UNI-5")).toStdString());
}
BENCHMARK (BM_WaveGen)->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { 0, 4 } });

/** The kernel build a run names: 0 every saw pair on its own, 1 SSE2, 2 AVX (null where the
    processor has none). */
const wave_lanes::Kernels* build_of (int64_t index)
{
    return index == 0 ? nullptr : index == 1 ? wave_lanes::baseline() : wave_lanes::avx();
}

/** Voices, each with its own oscillator chain whose first wave block plays a detuned saw
    unison at its own note, in a kernel build: one block after the other, or (grouped) every
    block deferred and all run in one kernel call, as the synthesizer's phased render does. */
void BM_WaveGenVoices (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    const int unison = (int) state.range (1);
    const auto* kernels = build_of (state.range (2));
    const bool grouped = state.range (3) != 0;
    if (state.range (2) != 0 && kernels == nullptr)
    {
        state.SkipWithError ("this processor does not run the build");
        return;
    }
    if (grouped && kernels == nullptr)
    {
        state.SkipWithError ("only lanes group");
        return;
    }
    Bench b (0, unison);
    std::vector<std::shared_ptr<BlockChain>> chains;
    std::vector<WaveGenBlock*> blocks;
    for (int v = 0; v < voices; ++v)
    {
        auto chain = b.f.def->create_block_chain (*b.f.strip, nullptr, &b.f.block_model);
        chain->set_sample_rate (bench::rate);
        auto* block = dynamic_cast<WaveGenBlock*> (chain->find_pooled_block ("WaveGenBlock_1").get());
        block->_kernels = kernels;
        block->_on_note_on (110.0f * std::exp2 ((float) v / 12.0f));
        chains.push_back (chain);
        blocks.push_back (block);
    }
    std::vector<StereoBuffer> buffers;
    for (int v = 0; v < voices; ++v)
        buffers.emplace_back (bench::block);
    std::vector<VoiceBlock*> waiting ((size_t) voices);
    for (auto _ : state)
    {
        int num_waiting = 0;
        for (int v = 0; v < voices; ++v)
        {
            auto& buffer = buffers[(size_t) v];
            fill (buffer);
            if (! grouped)
                blocks[(size_t) v]->_process (buffer, bench::block);
            else if (blocks[(size_t) v]->AT_process_or_defer (buffer, bench::block))
                waiting[(size_t) num_waiting++] = blocks[(size_t) v];
        }
        if (num_waiting > 0)
            waiting[0]->AT_run_deferred (waiting.data(), num_waiting);
        benchmark::DoNotOptimize (buffers[0].left()[0]);
    }
    bench::count_realtime (state);
    state.counters["ns_voice_sample"] = benchmark::Counter (double (state.iterations()) * bench::block * voices * 1e-9,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    static const char* const names[] = { "alone", "SSE2", "AVX" };
    state.SetLabel (std::string (names[state.range (2)]) + (grouped ? " grouped" : " voice by voice"));
}
BENCHMARK (BM_WaveGenVoices)
    ->ArgNames ({ "voices", "unison", "build", "grouped" })
    ->Args ({ 1, 1, 0, 0 })
    ->Args ({ 1, 1, 1, 0 })
    ->Args ({ 1, 1, 2, 0 })
    ->Args ({ 8, 1, 0, 0 })
    ->Args ({ 8, 1, 1, 0 })
    ->Args ({ 8, 1, 2, 0 })
    ->Args ({ 8, 1, 1, 1 })
    ->Args ({ 8, 1, 2, 1 })
    ->Args ({ 24, 1, 0, 0 })
    ->Args ({ 24, 1, 1, 1 })
    ->Args ({ 24, 1, 2, 1 })
    ->Args ({ 24, 4, 0, 0 })
    ->Args ({ 24, 4, 1, 0 })
    ->Args ({ 24, 4, 2, 0 })
    ->Args ({ 24, 4, 1, 1 })
    ->Args ({ 24, 4, 2, 1 });

void BM_WaveTableSetBuild (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    for (auto _ : state)
    {
        BandlimitedWaveLookupTables::Ptr set (new BandlimitedWaveLookupTables (rate, 3));
        benchmark::DoNotOptimize (set->num_bands());
        BandlimitedWaveLookupTables::release (set);
    }
}
BENCHMARK (BM_WaveTableSetBuild)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond);

} // namespace
} // namespace tlvn
