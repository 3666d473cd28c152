// What the Rozo views cost the message thread, so that with every voice sounding they stay far
// inside a 16 ms frame at 60 Hz.
//
// rozo_rebuild: the paths of four layers of 400 rays (argument 0) or 134 petals (argument 1)
// for a 360-pixel display: what a change of size, smoothing or shape costs. Budget: 2 ms.
//
// rozo_colour_frame: one 50 ms tick that takes a colour change (the oscillator's WTF or a
// transformer moving, as under an LFO) and the repaint it asks for, painted by the software
// renderer into an image of the display's size (argument: 360 pixels, or 720 for a display
// at twice the scale): the frame of a modulated Rozo. Budget: 8 ms at 360.
//
// rozo_pos_frame: one tick of the position view with 24 sounding voices that all moved and its
// repaint with 24 hands (argument: the size as above). Budget: 1 ms at 360.

#include "widgets/meters/rozo_display.h"
#include "widgets/meters/rozo_pos_display.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace tlvn
{
namespace rozo_bench
{

/** Four layers with envelopes as long as a few seconds of a decomposed sample. */
std::shared_ptr<RozoInfo> sample_info (int mode)
{
    auto info = std::make_shared<RozoInfo>();
    const juce::Colour colours[] = { juce::Colour (0xffd04020), juce::Colour (0xff20c060), juce::Colour (0xff3050e0),
                                     juce::Colour (0xffc0c020) };
    juce::Random random (17);
    for (int layer = 0; layer < 4; ++layer)
    {
        juce::Array<float> envelope;
        for (int i = 0; i < 600; ++i)
            envelope.add (random.nextFloat() * (float) (600 - i) / 600.0f);
        info->add_layer (colours[layer], envelope);
    }
    info->mode = mode;
    return info;
}

void rozo_rebuild (benchmark::State& state)
{
    const auto info = sample_info (state.range (0) == 1 ? RozoInfo::grain_mode : 1);
    const RozoDisplay::Shape shape;
    RozoDisplay::Paths paths;
    for (auto _ : state)
    {
        RozoDisplay::build_paths (*info, shape, 360, 360, paths);
        benchmark::DoNotOptimize (paths[3].getBounds());
    }
}

BENCHMARK (rozo_rebuild)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

void rozo_colour_frame (benchmark::State& state)
{
    const int size = (int) state.range (0);
    RozoDisplay display (nullptr, 0);
    display.stopTimer();
    display.setSize (size, size);
    display.set_info (sample_info (1));
    display.tick (true);
    auto& colours = display._clrs;
    colours.saw_amt = 0.4f;
    colours.dirt_amt = 0.2f;

    juce::Image image (juce::Image::ARGB, size, size, true);
    int frame = 0;
    for (auto _ : state)
    {
        // A WTF sweep under an LFO: every layer's amount moves.
        const float w = 0.125f + 0.75f * (float) (++frame % 64) / 64.0f;
        const auto fades = RozoColourUpdater::layer_fades (w);
        for (size_t i = 0; i < fades.size(); ++i)
            colours.set_amount (colours.layer_amts[i], fades[i]);
        colours.set_amount (colours.sq_amt, (float) (frame % 10) / 10.0f);
        display.tick (true);

        image.clear (image.getBounds());
        juce::Graphics g (image);
        display.paint (g);
    }
}

BENCHMARK (rozo_colour_frame)->Arg (360)->Arg (720)->Unit (benchmark::kMicrosecond);

void rozo_pos_frame (benchmark::State& state)
{
    const int size = (int) state.range (0);
    std::vector<float> voices (24, 0.0f);
    RozoPosDisplay view (nullptr, [&voices] { return voices; });
    view.stopTimer();
    view.setSize (size, size);

    juce::Image image (juce::Image::ARGB, size, size, true);
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        for (size_t i = 0; i < voices.size(); ++i)
            voices[i] = (float) ((frame * 7 + (int) i * 41) % 1000) / 1000.0f;
        view.timerCallback();

        image.clear (image.getBounds());
        juce::Graphics g (image);
        view.paint (g);
    }
}

BENCHMARK (rozo_pos_frame)->Arg (360)->Arg (720)->Unit (benchmark::kMicrosecond);

} // namespace rozo_bench
} // namespace tlvn
