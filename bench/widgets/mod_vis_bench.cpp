// What the visualizer block's dot display costs the message thread while 24 voices play, so that
// it fits a 16 ms frame at 60 Hz with room for everything else the editor draws.
//
// mod_vis_tick: one timer tick: the comparison with the block's 25 values and the 24 evaluations
// of the LFO whose six-block mapper chain (smoothing, jitter, curve, amount, position and the
// visualizer) holds the block. Budget: well under 1 ms.
//
// mod_vis_paint: one paint of 24 dots by the software renderer into a 40 × 240 image, the size
// the block panel gives the display on a large editor. Budget: well under 1 ms.

#include "blocks/mapper_blocks.h"
#include "modulation/mod_src_cfo.h"
#include "support/mapper_fixture.h"
#include "the_plugin/the_setup.h"
#include "widgets/modulation_editors/mod_sys_vis_wid.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace tlvn
{
namespace mod_vis_bench
{

/** The first LFO, per voice, with the six blocks in its chain and 24 sounding voices that each
    started it; the display over its visualizer, 40 × 240. */
struct LfoWithDisplay : test::MapperFixture
{
    LfoWithDisplay()
    {
        environment.setup = setup._setup;
        for (int v = 0; v < 24; ++v)
            synth.start (v, 40 + v, 2 + v % 14);
        auto& chain = *environment.lfo_chains[0];
        for (const char* iid : { "ModSysSoft", "ModSysJit", "ModSysCurve", "ModSysAmt_1", "PhiOffsetAmt", "ModVis" })
            append (chain, iid);
        set ("cfo1_POLY", 1.0f);
        lfo = make<ModSrcCFO> ("CFO");
        lfo->set_sample_rate (48000.0);
        // Spread the voices over the LFO's cycle so that the dots stand apart.
        for (int v = 0; v < 24; ++v)
        {
            auto* voice = &synth.voice (v);
            lfo->on_note_started (voice);
            for (int b = 0; b < 40 * v; ++b)
            {
                lfo->on_render_subblock_start (voice, 32);
                lfo->get_value (voice);
                lfo->on_render_subblock_end (voice, 32);
            }
        }
        display = std::make_unique<ModSysVisWid> (nullptr, "acc_2", 0.2f, block<ModSysVisBlock> (chain, "ModVis"),
                                                  &synth);
        display->setSize (40, 240);
        display->refresh();
        display->refresh();
    }

    TheSetup setup { std::make_shared<Setup> (TheSetup::name) };
    std::shared_ptr<ModSrcCFO> lfo;
    std::unique_ptr<ModSysVisWid> display;
};

void mod_vis_tick (benchmark::State& state)
{
    LfoWithDisplay f;
    if (ModSysVisWid::source_of (*f.block<ModSysVisBlock> (*f.environment.lfo_chains[0], "ModVis")) != f.lfo.get())
    {
        state.SkipWithError ("the display does not reach the LFO");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize (f.display->refresh());
    state.counters["drawn_voices"] = (double) juce::countNumberOfBits (f.display->get_drawn_voices());
}
BENCHMARK (mod_vis_tick)->Unit (benchmark::kMicrosecond);

void mod_vis_paint (benchmark::State& state)
{
    LfoWithDisplay f;
    juce::Image image (juce::Image::ARGB, f.display->getWidth(), f.display->getHeight(), true);
    for (auto _ : state)
    {
        image.clear (image.getBounds());
        juce::Graphics g (image);
        f.display->paint (g);
    }
    state.counters["drawn_voices"] = (double) juce::countNumberOfBits (f.display->get_drawn_voices());
}
BENCHMARK (mod_vis_paint)->Unit (benchmark::kMicrosecond);

} // namespace mod_vis_bench
} // namespace tlvn
