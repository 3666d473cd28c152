// The effect blocks in the effect chain's place, fed noise at 48 kHz in 32-sample chunks: the
// reverb, the chorus with all 20 lines and the phaser.

#include "../dsp/realtime_counter.h"
#include "blocks/fx_chorus_block.h"
#include "blocks/fx_phaser_block.h"
#include "blocks/fx_reverb_block.h"
#include "support/test_blocks.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace tlvn
{
namespace
{

std::shared_ptr<BlockChainDef> make_fx_def()
{
    auto def = std::make_shared<BlockChainDef> ("FX1", "fx1", "Fx 1", true, true);
    def->add<FxReverbBlock> (1, {});
    def->add<FxChorusBlock> (1, {});
    def->add<FxPhaserBlock> (1, {});
    def->add_all_param_defs();
    return def;
}

void run_block (benchmark::State& state, const juce::String& iid,
                std::initializer_list<std::pair<const char*, float>> settings)
{
    test::StripFixture f (make_fx_def());
    for (const auto& [id, value] : settings)
        f.set_01 (id, value);
    auto& block = *f.chain->find_pooled_block (iid);
    StereoBuffer io (bench::block);
    juce::Random random (3);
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
}

void reverb_block (benchmark::State& state)
{
    run_block (state, "ReverbFx", { { "fx1_ReverbFx_Size", 0.8f } });
}
BENCHMARK (reverb_block);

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

} // namespace
} // namespace tlvn
