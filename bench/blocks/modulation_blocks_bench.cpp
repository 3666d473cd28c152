// The voice modulation blocks, stereo, 48 kHz in 32-sample calls: FM, AM (with its 4×
// oversampling), ring (RING and BELL) and orbit (PARABEL, CIRCLE, ELLIPSE), one voice each
// (items_per_second is samples per second per voice), then 24 voices of one block each, whose
// realtime_x is the instance's realtime factor for that block.

#include "../dsp/holder_bench.h"
#include "support/modulation_blocks_def.h"
#include "support/test_blocks.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace tlvn
{
namespace modulation_blocks_bench
{

enum Kind
{
    fm,
    am,
    ring,
    bell,
    parabel,
    circle,
    ellipse,
};

const char* iid_of (int kind)
{
    switch (kind)
    {
        case fm: return "CarrierMod_1";
        case am: return "AmpMod_1";
        case ring:
        case bell: return "RingMod_1";
        default: return "OrbMod_1";
    }
}

/** The strip with every modulation block at typical settings for the kind; `voices` chains. */
struct Bench
{
    explicit Bench (int kind)
    {
        const auto set = [this] (const juce::String& id, float value) {
            auto p = f.param ("fil_" + id);
            p->value->set_value_01_wo_um (p->value->convert_to_01 (value));
        };
        set ("CarrierMod_1_Amt", 2.0f);
        set ("CarrierMod_1_Freq", 3.0f);
        set ("CarrierMod_1_Spread", 0.1f);
        set ("AmpMod_1_Amt", 0.7f);
        set ("AmpMod_1_Ratio", 0.5f);
        set ("RingMod_1_Amt", 0.8f);
        set ("RingMod_1_Ratio", 1.0f);
        set ("RingMod_1_Mode", kind == bell ? 1.0f : 0.0f);
        set ("OrbMod_1_Ratio", 1.0f);
        set ("OrbMod_1_Mode", (float) std::max (0, kind - parabel));
    }

    VoiceBlock& voice_block (int kind, int voice)
    {
        auto chain = f.def->create_block_chain (*f.strip, nullptr, &f.block_model);
        chain->set_sample_rate (bench::rate);
        chains.push_back (chain);
        auto& b = *chain->find_pooled_block (iid_of (kind));
        b._on_note_on (110.0f * (float) (voice + 1));
        return b;
    }

    test::StripFixture f { test::make_modulation_blocks_def() };
    std::vector<std::shared_ptr<BlockChain>> chains;
};

void one_voice (benchmark::State& state)
{
    Bench b ((int) state.range (0));
    auto& block = b.voice_block ((int) state.range (0), 1);
    StereoBuffer io (bench::block);
    juce::Random random (3);
    for (auto _ : state)
    {
        bench::fill_noise (random, io.left(), bench::block);
        bench::fill_noise (random, io.right(), bench::block);
        block._process (io, bench::block);
        benchmark::DoNotOptimize (io.left());
    }
    bench::count_realtime (state);
}
BENCHMARK (one_voice)->DenseRange (fm, ellipse)->ArgName ("fm_am_ring_bell_parabel_circle_ellipse");

void voices_24 (benchmark::State& state)
{
    Bench b ((int) state.range (0));
    std::vector<VoiceBlock*> blocks;
    for (int v = 0; v < 24; ++v)
        blocks.push_back (&b.voice_block ((int) state.range (0), v));
    StereoBuffer io (bench::block);
    juce::Random random (3);
    for (auto _ : state)
    {
        bench::fill_noise (random, io.left(), bench::block);
        bench::fill_noise (random, io.right(), bench::block);
        for (auto* block : blocks)
            block->_process (io, bench::block);
        benchmark::DoNotOptimize (io.left());
    }
    bench::count_realtime (state);
}
BENCHMARK (voices_24)->DenseRange (fm, ellipse)->ArgName ("fm_am_ring_bell_parabel_circle_ellipse");

} // namespace
} // namespace tlvn
