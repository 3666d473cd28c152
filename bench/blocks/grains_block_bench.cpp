// The granular effect block as the effect chain runs it: 48 kHz noise in 32-sample chunks, the
// settings written from the four rows in every call. At Calm 1 about 12 grains of 9 s overlap;
// the engine alone with all 20 grains sounding is grain_fx_20_grains in bench/dsp.

#include "../dsp/realtime_counter.h"
#include "blocks/fx_grains_block.h"
#include "support/test_blocks.h"

#include <benchmark/benchmark.h>

namespace tlvn
{
namespace grains_block_bench
{

void grains_block (benchmark::State& state, float calm)
{
    auto def = std::make_shared<BlockChainDef> ("FX1", "fx1", "Fx 1", true, true);
    def->add<FxGrainsBlock> (1, {});
    def->add_all_param_defs();
    test::StripFixture f (def);
    f.set_01 ("fx1_GrainFx_Calm", calm);
    f.set_01 ("fx1_GrainFx_Glitter", 0.8f);
    f.set_01 ("fx1_GrainFx_Wet", 1.0f);
    auto& block = f.block<FxGrainsBlock> ("GrainFx");
    block._before_insert();

    StereoBuffer io (bench::block);
    juce::Random random (3);
    // Ten seconds first, so the grains sound in their full number.
    for (int k = 0; k < 15000; ++k)
        block._process (io, bench::block);
    for (auto _ : state)
    {
        for (int i = 0; i < bench::block; ++i)
        {
            io.left()[i] = random.nextFloat() - 0.5f;
            io.right()[i] = random.nextFloat() - 0.5f;
        }
        block._process (io, bench::block);
        benchmark::DoNotOptimize (io.left());
    }
    bench::count_realtime (state);
    state.counters["grains"] = (double)block._effect.get()->impl->active;
    block._after_remove();
}

void grains_block_calm_1 (benchmark::State& state)
{
    grains_block (state, 1.0f);
}
BENCHMARK (grains_block_calm_1);

void grains_block_calm_0 (benchmark::State& state)
{
    grains_block (state, 0.0f);
}
BENCHMARK (grains_block_calm_0);

} // namespace
} // namespace tlvn
