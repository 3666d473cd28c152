// What the picture bars and symbol knobs of the oscillator page cost: the high-quality scaling
// of a large picture to a bar (done once per size or picture, never per paint), one paint of
// each symbol at the page's 60 x 60 (the page redraws at 30 frames per second, so well over
// 2,000 paints a second leave the frame to everything else), and one tick of the voice grid
// over the synthesizer's 24 voices.

#include "support/fake_synth.h"
#include "ui_kit/named_colour.h"
#include "widgets/meters/voice_activity.h"
#include "widgets/slider_styles/image_downscaler.h"
#include "widgets/slider_styles/slider_style.h"
#include "widgets/slider_widget.h"

#include <benchmark/benchmark.h>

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
            g.drawLine (0.0f, (float)i, 1024.0f, (float)(1024 - i), 1.0f);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize (ImageDownscaler::downscale (source, 60, 300).getWidth());

    state.counters["MP/s"] =
        benchmark::Counter ((double)state.iterations() * 1024.0 * 1024.0 / 1.0e6, benchmark::Counter::kIsRate);
}
BENCHMARK (downscale_picture_to_bar)->Unit (benchmark::kMillisecond);

/** One slider with the style of `key`, painted again and again into a 60 x 60 image as the
    editor paints it, its value sweeping the range. */
void paint_symbol (benchmark::State& state, const juce::String& key)
{
    const ColourRegistryUpdater embedded_colours; // the editor's own colours, before the slider reads any
    SliderWidget slider (nullptr);
    slider._style = SliderStyleFactory::the_factory().create (key);
    slider._style->set_slider_attributes (slider);
    slider.setRange (0.0, 1.0);
    slider.setSize (60, 60);

    juce::Image image (juce::Image::ARGB, 60, 60, true);
    double value = 0.0;
    for (auto _ : state)
    {
        slider.setValue (value, juce::dontSendNotification);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        slider.paint (g);
        value = value >= 1.0 ? 0.0 : value + 0.01;
    }
    state.counters["paints/s"] = benchmark::Counter ((double)state.iterations(), benchmark::Counter::kIsRate);
}

void register_symbol_benchmarks()
{
    for (const char* key : { "clr_dot", "spread", "pan", "gain", "rozopos", "tilt", "moire_lines", "spiral", "star",
                             "rose", "smooth", "moon" })
        benchmark::RegisterBenchmark ((juce::String ("paint_symbol_60px/") + key).toRawUTF8(), paint_symbol,
                                      juce::String (key))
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
