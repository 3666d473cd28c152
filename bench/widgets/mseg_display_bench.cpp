// What the user feels when drawing an LFO shape in the product editor while 24 voices play:
//  - mseg_drag_step/0 and /1: one drag step of a point, from the mouse event through the write
//    of the whole shape to the tree, the display's and the LFO's rebuild of it, to the repaint
//    of an 800 × 300 display into an image (software rendering); /0 a 32-segment bent shape,
//    /1 the largest shape, 4096 points;
//  - mseg_phase_dot_tick: one tick of the phase dots with every voice's phase running.
// The counters mean_ms and worst_ms; the aim is one 60 Hz frame, 16.7 ms. Needs a display: run
// it under xvfb-run; it skips itself without one.

#include "../presets/preset_files.h"
#include "../ui_kit/held_voices.h"
#include "modulation/mod_src_cfo.h"
#include "params/plugin_param.h"
#include "state/ids.h"
#include "support/mouse_events.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_processor.h"
#include "widgets/modulation_editors/mseg_display.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace tlvn
{
namespace mseg_display_bench
{

/** A zigzag of `n` points, every segment bent. */
MSEGData bent_zigzag (int n)
{
    MSEGData data;
    data.points.clearQuick();
    for (int i = 0; i < n; ++i)
        data.points.add ({ float (i) / float (n - 1), i % 2 == 0 ? 0.1f : 0.9f, i % 3 == 0 ? 1.5f : -1.0f });
    return data;
}

/** The product editor on a playing instance, with a shape display on LFO 1 sized 800 × 300. */
struct PlayingEditor
{
    bool open (benchmark::State& state, bool per_voice)
    {
        if (std::getenv ("DISPLAY") == nullptr)
        {
            state.SkipWithError ("no display: run under xvfb-run");
            return false;
        }
        bench::own_data_home();
        setenv ("TLVN_NO_CRASH_HANDLER", "1", 1);
        processor = std::make_unique<TheProcessor>();
        editor.reset (processor->createEditorIfNeeded());
        ui = dynamic_cast<TheUi*> (editor.get());
        editor->addToDesktop (0);
        editor->setVisible (true);
        bench::pump_until ([this] { return editor->isShowing(); }, 10000);

        lfo = processor->_model->get_all_active_lfo_vts()[0];
        display = std::make_unique<MSEGDisplay> (ui, lfo, ui->_undo_manager);
        display->setSize (800, 300);
        if (display->_src == nullptr)
        {
            state.SkipWithError ("LFO 1 has no live source");
            return false;
        }
        if (per_voice)
            display->_src->_phasor->poly->value->set_value_01_wo_um (1.0f);

        // The notes start after the new instance's panic.
        voices = std::make_unique<bench::HeldVoices> (*processor);
        bench::pump_until ([this] { return voices->blocks > 16 + 24 + 8; }, 10000);
        return true;
    }

    ~PlayingEditor()
    {
        voices.reset();
        display.reset();
        editor.reset();
    }

    std::unique_ptr<TheProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    TheUi* ui = nullptr;
    juce::ValueTree lfo;
    std::unique_ptr<MSEGDisplay> display;
    std::unique_ptr<bench::HeldVoices> voices;
};

void report (benchmark::State& state, double total, double worst, int count)
{
    state.counters["mean_ms"] = count > 0 ? total / count : 0.0;
    state.counters["worst_ms"] = worst;
}

void mseg_drag_step (benchmark::State& state)
{
    PlayingEditor playing;
    if (! playing.open (state, false))
        return;
    auto& display = *playing.display;
    display.hsnap = 0;
    display.vsnap = 0;
    playing.lfo.setProperty (ID::MSEG_TYPE_ID, bent_zigzag (state.range (0) == 0 ? 33 : MSEGData::max_points).as_var(),
                             nullptr);

    // Grab a point in the middle; every step moves it to another level.
    const auto& p = display._mseg.points.getReference (display._mseg.points.size() / 2 - 1);
    const auto f = display.frame();
    const juce::Point<float> down (f.X (p.x), f.Y (p.y));
    display.press (down, false);
    if (display._drag_idx < 0)
    {
        state.SkipWithError ("the press grabbed no point");
        return;
    }

    juce::Image image (juce::Image::ARGB, 800, 300, true);
    double total = 0.0, worst = 0.0, drawing = 0.0;
    int count = 0;
    for (auto _ : state)
    {
        const juce::Point<float> at (down.x, down.y - float (1 + count % 200));
        const auto start = bench::Clock::now();
        display.mouseDrag (test::mouse_event (display, at, down));
        const auto painting = bench::Clock::now();
        {
            juce::Graphics g (image);
            display.paintEntireComponent (g, false);
        }
        const auto ms = bench::ms_since (start);
        drawing += bench::ms_since (painting);

        total += ms;
        worst = std::max (worst, ms);
        ++count;
        state.SetIterationTime (ms / 1000.0);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    display.release();
    report (state, total, worst, count);
    state.counters["paint_mean_ms"] = count > 0 ? drawing / count : 0.0;
}

BENCHMARK (mseg_drag_step)->Arg (0)->Arg (1)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (100);

void mseg_phase_dot_tick (benchmark::State& state)
{
    PlayingEditor playing;
    if (! playing.open (state, true))
        return;
    auto& display = *playing.display;

    double total = 0.0, worst = 0.0;
    int count = 0;
    for (auto _ : state)
    {
        const auto start = bench::Clock::now();
        display.update_phase_dots();
        const auto ms = bench::ms_since (start);

        total += ms;
        worst = std::max (worst, ms);
        ++count;
        state.SetIterationTime (ms / 1000.0);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    report (state, total, worst, count);
    state.counters["dots"] = display._dots.size();
}

BENCHMARK (mseg_phase_dot_tick)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (200);

} // namespace mseg_display_bench
} // namespace tlvn
