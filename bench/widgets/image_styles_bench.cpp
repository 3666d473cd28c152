// What the picture bars and symbol knobs of the oscillator page cost: the high-quality scaling
// of a large picture to a bar (done once per size or picture, never per paint), one paint of
// each symbol at the page's 60 x 60 (the page redraws at 30 frames per second, so well over
// 2,000 paints a second leave the frame to everything else), and one tick of the voice grid
// over the synthesizer's 24 voices.

#include "widgets/image_downscaler.h"
#include "widgets/symbol_shapes.h"
#include "widgets/voice_activity.h"

#include "support/fake_synth.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace tlvn
{
namespace image_styles_bench
{

void downscale_picture_to_bar (benchmark::State& state)
{
    juce::Image source (juce::Image::ARGB, 1024, 1024, false);
    {
        juce::Graphics g (source);
        g.setGradientFill (juce::ColourGradient (juce::Colours::orange, 0, 0, juce::Colours::navy, 1024, 1024, true));
        g.fillAll();
        g.setColour (juce::Colours::white);
        for (int i = 0; i < 1024; i += 7)
            g.drawLine (0.0f, (float) i, 1024.0f, (float) (1024 - i), 1.0f);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize (ImageDownscaler::downscale (source, 60, 300).getWidth());

    state.counters["MP/s"] = benchmark::Counter ((double) state.iterations() * 1024.0 * 1024.0 / 1.0e6,
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK (downscale_picture_to_bar)->Unit (benchmark::kMillisecond);

using Painter = std::function<void (juce::Graphics&, juce::Rectangle<float>, float)>;

/** One symbol painted again and again into a 60 x 60 image, its value sweeping the range. */
void paint_symbol (benchmark::State& state, const Painter& painter)
{
    juce::Image image (juce::Image::ARGB, 60, 60, true);
    const juce::Rectangle<float> area (1.5f, 1.5f, 57.0f, 57.0f);
    float value = 0.0f;
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        painter (g, area, value);
        value = value >= 1.0f ? 0.0f : value + 0.01f;
    }
    state.counters["paints/s"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}

const juce::Colour back (0xff202020), bar (0xff30c0f0), grab (0xffffffff);

void register_symbol_benchmarks()
{
    using namespace SymbolShapes;
    const std::pair<const char*, Painter> symbols[] = {
        { "clr_dot", [] (auto& g, auto a, float v) { paint_clr_dot (g, a, v, v * 0.9f, {}, back, bar); } },
        { "spread", [] (auto& g, auto a, float v) { paint_spread (g, a, v, {}, back, bar); } },
        { "pan", [] (auto& g, auto a, float v) { paint_pan (g, a, v, {}, back, bar); } },
        { "gain", [] (auto& g, auto a, float v) { paint_gain (g, a, v, v * 0.9f, {}, juce::Colours::red, juce::Colours::green, bar); } },
        { "rozopos", [] (auto& g, auto a, float v) { paint_rozo_pos (g, a, v, v * 0.9f, {}, back, bar); } },
        { "tilt", [] (auto& g, auto a, float v) { paint_tilt (g, a, v, v * 0.9f, {}, back, bar, grab); } },
        { "moire_lines", [] (auto& g, auto a, float v) { paint_moire (g, a, v, {}, back, bar); } },
        { "spiral", [] (auto& g, auto a, float v) { paint_spiral (g, a, v, {}, back, bar); } },
        { "star", [] (auto& g, auto a, float v) { paint_star (g, a, v, {}, back, bar); } },
        { "rose", [] (auto& g, auto a, float v) { paint_rose (g, a, v, {}, back, bar); } },
        { "smooth", [] (auto& g, auto a, float v) { paint_smooth (g, a, v, {}, back, bar); } },
        { "moon", [] (auto& g, auto a, float v) { paint_moon (g, a, v, {}, back, bar); } },
    };
    for (const auto& [name, painter] : symbols)
        benchmark::RegisterBenchmark ((juce::String ("paint_symbol_60px/") + name).toRawUTF8(), paint_symbol, painter)
            ->Unit (benchmark::kMicrosecond);
}

const bool registered = (register_symbol_benchmarks(), true);

/** One timer tick of the voice grid: every voice read, and the states compared and stored. */
void voice_grid_tick (benchmark::State& state)
{
    const auto synth = std::make_shared<test::FakeSynth> (24);
    VoiceActivity grid (nullptr, synth);
    int voice = 0;
    for (auto _ : state)
    {
        // Half of the ticks see a change, as while notes come and go.
        if (voice % 2 == 0)
            synth->start ((voice / 2) % 24);
        else
            synth->voice ((voice / 2) % 24)._note_state.store (Voice::note_idle);
        ++voice;
        grid.timerCallback();
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (voice_grid_tick)->Unit (benchmark::kNanosecond);

} // namespace image_styles_bench
} // namespace tlvn
