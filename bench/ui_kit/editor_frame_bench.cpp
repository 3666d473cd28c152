// Full frames of a 1280 x 800 editor built from the embedded layout script, while the instance
// renders 24 held notes on a thread of its own at the pace of a 48 kHz host (256-sample blocks):
//  - software: the whole editor painted into an image, as the framework's software renderer
//    paints a window;
//  - OpenGL (Mesa under the virtual screen): the time from one frame's start to the next while
//    the whole editor is marked for repainting after each start, which takes in the clearing,
//    the painting of every component into the frame buffer and the swap.
// The counters mean_ms and worst_ms are per frame; the aim is under 16 ms (60 frames a second).
// Needs a display: run it under xvfb-run; it skips itself without one.

#include "../presets/preset_files.h"
#include "held_voices.h"
#include "support/editor_fixture.h"
#include "the_plugin/the_processor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace tlvn
{
namespace editor_frame_bench
{

using bench::HeldVoices;
using bench::ms_since;
using bench::pump_until;
using Clock = bench::Clock;

void editor_full_frame (benchmark::State& state)
{
    const bool open_gl = state.range (0) != 0;
    if (std::getenv ("DISPLAY") == nullptr)
    {
        state.SkipWithError ("no display: run under xvfb-run");
        return;
    }
    bench::own_data_home();
    setenv ("TLVN_NO_CRASH_HANDLER", "1", 1);

    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    auto* product = dynamic_cast<TheProcessor*> (processor.get());
    if (product == nullptr)
    {
        state.SkipWithError ("no product processor");
        return;
    }
    product->_settings.setValue ("DISABLE_OPEN_GL", ! open_gl);

    HeldVoices voices (*processor);
    auto editor = std::make_unique<test::KitTestEditor> (*product);
    editor->setSize (1280, 800);
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto* master = editor->master;
    if (! pump_until ([&] { return editor->isShowing() && voices.blocks > 64; }, 10000)
        || (open_gl && ! pump_until ([&] { return master->_ogl_ok.load(); }, 10000)))
    {
        state.SkipWithError (open_gl ? "no OpenGL context came up" : "the editor did not show");
        return;
    }

    juce::Image image (juce::Image::RGB, 1280, 800, false);
    double total_ms = 0.0;
    double worst_ms = 0.0;
    int frames = 0;
    for (auto _ : state)
    {
        double frame_ms = 0.0;
        if (open_gl)
        {
            // One frame starts; the whole master layout (the editor's whole area, drawn by the
            // context) is marked again at once; the time runs until the next frame starts, which
            // it can only do once this one is on the screen.
            const auto seen = master->_frames_rendered.load();
            master->repaint();
            pump_until ([&] { return master->_frames_rendered.load() != seen; }, 5000);
            const auto start = Clock::now();
            const auto next = master->_frames_rendered.load();
            master->repaint();
            pump_until ([&] { return master->_frames_rendered.load() != next; }, 5000);
            frame_ms = ms_since (start);
        }
        else
        {
            const auto start = Clock::now();
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
            frame_ms = ms_since (start);
        }
        state.SetIterationTime (frame_ms / 1000.0);
        total_ms += frame_ms;
        worst_ms = std::max (worst_ms, frame_ms);
        ++frames;
    }
    state.counters["mean_ms"] = frames > 0 ? total_ms / frames : 0.0;
    state.counters["worst_ms"] = worst_ms;
    state.SetLabel (open_gl ? "Mesa OpenGL" : "software");

    editor.reset();
}

BENCHMARK (editor_full_frame)->Arg (0)->Arg (1)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (300);

} // namespace editor_frame_bench
} // namespace tlvn
