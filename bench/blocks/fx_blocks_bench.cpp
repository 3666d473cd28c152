// The effect and utility blocks fed noise at 48 kHz in 32-sample chunks: the reverb, the shimmer
// (its impulse response loaded), the chorus with all 20 lines, the phaser and the delay as the effect chain runs them; the gain and EQ
// blocks, which also run once per voice (items_per_second: samples per second of one voice).

#include "../dsp/realtime_counter.h"
#include "blocks/crush_block.h"
#include "blocks/diffusor_block.h"
#include "blocks/ens60_chorus_block.h"
#include "blocks/eq_block.h"
#include "blocks/fx_chorus_block.h"
#include "blocks/fx_delay_block.h"
#include "blocks/fx_phaser_block.h"
#include "blocks/fx_reverb_block.h"
#include "blocks/fx_shimmer_block.h"
#include "blocks/gain_block.h"
#include "blocks/magic_eq_block.h"
#include "blocks/multi_band_compressor_block.h"
#include "support/shimmer_fixture.h"
#include "support/test_blocks.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace tlvn
{
namespace fx_blocks_bench
{

// Times one effect or utility block at a time on stereo noise. Each benchmark gives run_block an
// instance id and the settings it wants changed. run_block then builds a fresh strip from this
// definition, applies the settings, finds the block in the chain's pool and calls its _process
// directly, so the chain's own work stays out of the figure.
std::shared_ptr<BlockChainDef> make_fx_def()
{
    auto def = std::make_shared<BlockChainDef> ("FX1", "fx1", "Fx 1", true, true);
    def->add<FxReverbBlock> (1, {});
    def->add<Ens60ChorusBlock> (1, {});
    def->add<FxChorusBlock> (1, {});
    def->add<FxPhaserBlock> (1, {});
    def->add<FxDelayBlock> (1, {});
    def->add<GainBlock> (1, {});
    // The second argument leads the block's parameter ids: band1 here is z02_01_fx1_EQBlock_band1,
    // while a block added with {} has ids like fx1_DelayFx_Feedback. Settings passed to run_block
    // must spell the prefix out.
    def->add<EQBlock> (1, "z02_01");
    def->add<DiffusorBlock> (1, {});
    def->add<CrushBlock> (1, {});
    def->add<MagicEqBlock> (1, "z04_03");
    def->add<MultiBandCompressorBlock> (1, "z02_01");
    def->add<FxShimmerBlock> (1, {});
    def->add_all_param_defs();
    return def;
}

/** `inserted`: the block's insertion hook runs first (blocks whose memory exists only while
    they are in a chain). */
void run_block (benchmark::State& state, const juce::String& iid,
                std::initializer_list<std::pair<const char*, float>> settings, bool inserted = false)
{
    test::StripFixture f (make_fx_def());
    for (const auto& [id, value] : settings)
        f.set_01 (id, value);
    // Only a reference is kept, so the fixture has to outlive the loop and the removal hook.
    auto& block = *f.chain->find_pooled_block (iid);
    if (inserted)
        block._before_insert();
    // Other blocks fail the cast and skip the wait. On a timeout SkipWithError does not return
    // from here: the loop below runs no iterations, and the removal hook is still reached.
    if (auto* shimmer = dynamic_cast<FxShimmerBlock*> (&block))
        if (! test::wait_for_shimmer_response (*shimmer))
            state.SkipWithError ("the shimmer's impulse response did not load");
    StereoBuffer io (bench::block);
    juce::Random random (3);
    for (auto _ : state)
    {
        // _process works in place, so without fresh noise each call would be fed the previous
        // call's output. Drawing it is inside the timing and adds the same small cost to every
        // block.
        for (int i = 0; i < bench::block; ++i)
        {
            io.left()[i] = random.nextFloat() - 0.5f;
            io.right()[i] = random.nextFloat() - 0.5f;
        }
        block._process (io, bench::block);
        benchmark::DoNotOptimize (io.left());
    }
    if (inserted)
        block._after_remove();
    // Placed after the loop, when state.iterations() has its final count. For the counter below, a
    // call taking 1 µs gives 1,000,000 × 32 / 48,000 / 24, so about 27.8 times real time for 24
    // voices.
    bench::count_realtime (state);
    // The per-voice blocks run once per voice: the load of a full 24-voice instance.
    state.counters["voices24_realtime_x"] = benchmark::Counter (
        double (state.iterations()) * bench::block / bench::rate / 24.0, benchmark::Counter::kIsRate);
}

void reverb_block (benchmark::State& state)
{
    run_block (state, "ReverbFx", { { "fx1_ReverbFx_Size", 0.8f } });
}
BENCHMARK (reverb_block);

void shimmer_block (benchmark::State& state)
{
    // The final true runs the insertion and removal hooks around the measurement; no other
    // benchmark here asks for them.
    run_block (state, "ShimmerFx", { { "fx1_ShimmerFx_Wet", 1.0f }, { "fx1_ShimmerFx_Shift", 1.0f } }, true);
}
BENCHMARK (shimmer_block);

void ensemble_chorus_block (benchmark::State& state)
{
    // With no settings listed, the block is measured at its parameters' defaults.
    run_block (state, "E60Chorus", {});
}
BENCHMARK (ensemble_chorus_block);

void chorus_block_20_lines (benchmark::State& state)
{
    run_block (state, "ChorusFx", { { "fx1_ChorusFx_Thick", 1.0f } });
}
BENCHMARK (chorus_block_20_lines);

void phaser_block (benchmark::State& state)
{
    run_block (state, "PhaserFx", { { "fx1_PhaserFx_Feedback", 0.8f } });
}
BENCHMARK (phaser_block);

void delay_block (benchmark::State& state)
{
    run_block (state, "DelayFx", { { "fx1_DelayFx_Feedback", 0.7f }, { "fx1_DelayFx_PingPong", 1.0f } });
}
BENCHMARK (delay_block);

void gain_block (benchmark::State& state)
{
    run_block (state, "GainBlock", { { "fx1_GainBlock_Pan", 0.3f }, { "fx1_GainBlock_Wide", 0.7f } });
}
BENCHMARK (gain_block);

void eq_block (benchmark::State& state)
{
    run_block (state, "EQBlock", { { "z02_01_fx1_EQBlock_band1", 0.8f }, { "z02_01_fx1_EQBlock_band3", 0.2f } });
}
BENCHMARK (eq_block);

void diffusor_block (benchmark::State& state)
{
    run_block (state, "Diffuser", { { "fx1_Diffuser_Sugar", 0.8f } });
}
BENCHMARK (diffusor_block);

void crush_block (benchmark::State& state)
{
    run_block (state, "CrushBlock", { { "fx1_CrushBlock_Amplitude", 0.6f }, { "fx1_CrushBlock_Phase", 0.6f } });
}
BENCHMARK (crush_block);

void smart_eq_block (benchmark::State& state)
{
    run_block (state, "MagicEq", {});
}
BENCHMARK (smart_eq_block);

void mbc_block_three_bands (benchmark::State& state)
{
    // The compressor was added with the same z02_01 prefix as the EQ block, so only the MbcBlock
    // part tells their ids apart.
    run_block (state, "MbcBlock",
               { { "z02_01_fx1_MbcBlock_use_low", 1.0f },
                 { "z02_01_fx1_MbcBlock_use_high", 1.0f },
                 { "z02_01_fx1_MbcBlock_band2", 0.8f } });
}
BENCHMARK (mbc_block_three_bands);

} // namespace
} // namespace tlvn
