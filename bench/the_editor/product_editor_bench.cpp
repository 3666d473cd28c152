// The product editor as a host's user meets it, on the product's own layout script (software
// rendering):
//  - product_editor_first_open: the first editor of a process, which also pays for what every
//    later editor finds made (typefaces, the shared look, caches of the framework). Each
//    iteration is a fresh process running this same binary for one open; the counters
//    first_open_mean_ms and first_open_worst_ms. Aim: at most 300 ms, the time the host's user
//    interface stands still. Later opens: editor_open_close (editor_open_bench.cpp).
//  - product_tab_switch: a press on each of the six main tab buttons in turn ("browse_btn",
//    "midi_btn", "osc1_btn", "fil_btn", "fx1_btn", "mod_btn"), through the window's peer as a
//    user clicks, and the whole editor painted, while 24 notes play; skipped with the missing
//    name while the script does not place them all. Counters per press: press_ms (the press
//    alone), mean_ms and worst_ms (press and paint).
//  - product_frame_24_voices: the whole product editor painted while 24 notes play; mean_ms and
//    worst_ms per frame. Aim: under 16 ms.
//  - audio_block_while_the_editor_opens/1: the longest audio block of 8 held notes, rendered at
//    real-time pace on a host thread, while the editor opens and closes on the message thread;
//    /0 is the same run with the message thread only turning its loop, for comparison. Counters:
//    longest_block_ms, mean_block_ms, and the block's budget budget_ms (256 samples at 48 kHz).
// Needs a display: run it under xvfb-run; it skips itself without one.

#include "../presets/preset_files.h"
#include "../ui_kit/held_voices.h"
#include "shown_editor.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_processor.h"
#include "ui_kit/tabbed_layout.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace tlvn
{
namespace product_editor_bench
{

using bench::Clock;
using bench::ms_since;
using bench::pump_until;

/** Set in the processes the first-open benchmark starts: the file the child writes its time to. */
constexpr const char* child_output_variable = "TLVN_BENCH_FIRST_OPEN_OUT";

bool has_display (benchmark::State& state)
{
    if (std::getenv ("DISPLAY") != nullptr)
        return true;
    state.SkipWithError ("no display: run under xvfb-run");
    return false;
}

/** A fresh product instance with software rendering, or null. */
std::unique_ptr<TheProcessor> make_instance()
{
    bench::own_data_home();
    setenv ("TLVN_NO_CRASH_HANDLER", "1", 1);
    auto processor = std::make_unique<TheProcessor>();
    processor->_settings.setValue ("DISABLE_OPEN_GL", true);
    return processor;
}

/** Opens the editor as a host does and waits until it shows; the milliseconds it took. */
double open_editor (TheProcessor& processor, std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    const auto start = Clock::now();
    editor.reset (processor.createEditorIfNeeded());
    editor->addToDesktop (0);
    editor->setVisible (true);
    while (! editor->isShowing())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    return ms_since (start);
}

/** In a child: one open, its time written to the file the parent named. */
void first_open_in_this_process (benchmark::State& state, const char* out_path)
{
    auto processor = make_instance();
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    double ms = -1.0;
    for (auto _ : state)
        if (ms < 0.0)
            ms = open_editor (*processor, editor);
    editor.reset();
    juce::File (out_path).replaceWithText (juce::String (ms, 3));
}

void product_editor_first_open (benchmark::State& state)
{
    if (! has_display (state))
        return;
    if (const char* out = std::getenv (child_output_variable))
        return first_open_in_this_process (state, out);

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto out = juce::File::createTempFile (".first_open");
    double total = 0.0, worst = 0.0;
    int opens = 0;
    for (auto _ : state)
    {
        out.deleteFile();
        setenv (child_output_variable, out.getFullPathName().toRawUTF8(), 1);
        juce::ChildProcess child;
        const bool started = child.start (juce::StringArray { self.getFullPathName(),
                                                              "--benchmark_filter=^product_editor_first_open/" },
                                          0);
        unsetenv (child_output_variable);
        if (! started || ! child.waitForProcessToFinish (120000) || ! out.existsAsFile())
        {
            state.SkipWithError ("the child process gave no time");
            break;
        }
        const double ms = out.loadFileAsString().getDoubleValue();
        state.SetIterationTime (ms / 1000.0);
        total += ms;
        worst = std::max (worst, ms);
        ++opens;
    }
    out.deleteFile();
    state.counters["first_open_mean_ms"] = opens > 0 ? total / opens : 0.0;
    state.counters["first_open_worst_ms"] = worst;
}

/** A click of the main mouse button on the middle of `target`, through its window's peer. */
void click (juce::Component& target, juce::int64& time)
{
    auto* peer = target.getPeer();
    if (peer == nullptr)
        return;
    const auto at = peer->getComponent().getLocalPoint (&target, target.getLocalBounds().getCentre().toFloat());
    const auto send = [&] (juce::ModifierKeys mods) {
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time += 500);
    };
    send ({});
    send (juce::ModifierKeys::leftButtonModifier);
    send ({});
}

void product_tab_switch (benchmark::State& state)
{
    bench::PlayingEditor playing;
    if (! playing.open (state, nullptr))
        return;
    auto& kit = playing.ui->_uikit;
    juce::Array<juce::Component*> buttons;
    for (const auto* name : { "browse_btn", "midi_btn", "osc1_btn", "fil_btn", "fx1_btn", "mod_btn" })
    {
        auto* button = kit._try_get_as_component (name);
        if (button == nullptr || ! button->isShowing())
        {
            state.SkipWithError ((juce::String ("the product script shows no ") + name).toRawUTF8());
            return;
        }
        buttons.add (button);
    }

    juce::Image image (juce::Image::RGB, playing.editor->getWidth(), playing.editor->getHeight(), false);
    juce::int64 time = juce::Time::currentTimeMillis();
    double total_ms = 0.0, press_total_ms = 0.0, worst_ms = 0.0;
    int presses = 0;
    for (auto _ : state)
    {
        auto& button = *buttons[(presses + 1) % buttons.size()];
        const auto start = Clock::now();
        click (button, time);
        const double press_ms = ms_since (start);
        {
            juce::Graphics g (image);
            playing.editor->paintEntireComponent (g, true);
        }
        const double whole_ms = ms_since (start);
        state.SetIterationTime (whole_ms / 1000.0);
        total_ms += whole_ms;
        press_total_ms += press_ms;
        worst_ms = std::max (worst_ms, whole_ms);
        ++presses;
        // The messages the press left run between two clicks.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    state.counters["press_ms"] = presses > 0 ? press_total_ms / presses : 0.0;
    state.counters["mean_ms"] = presses > 0 ? total_ms / presses : 0.0;
    state.counters["worst_ms"] = worst_ms;
    state.SetLabel ("software, 24 voices");
}

void product_frame_24_voices (benchmark::State& state)
{
    bench::PlayingEditor playing;
    if (! playing.open (state, nullptr))
        return;
    juce::Image image (juce::Image::RGB, playing.editor->getWidth(), playing.editor->getHeight(), false);
    double total_ms = 0.0, worst_ms = 0.0;
    int frames = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        {
            juce::Graphics g (image);
            playing.editor->paintEntireComponent (g, true);
        }
        const double ms = ms_since (start);
        state.SetIterationTime (ms / 1000.0);
        total_ms += ms;
        worst_ms = std::max (worst_ms, ms);
        ++frames;
    }
    state.counters["mean_ms"] = frames > 0 ? total_ms / frames : 0.0;
    state.counters["worst_ms"] = worst_ms;
    state.SetLabel ("software, 24 voices");
}

void audio_block_while_the_editor_opens (benchmark::State& state)
{
    const bool opening = state.range (0) != 0;
    if (! has_display (state))
        return;
    auto processor = make_instance();
    bench::HeldVoices voices (*processor, 8);
    if (! pump_until ([&] { return voices.blocks > 64; }, 10000))
    {
        state.SkipWithError ("the voices did not start");
        return;
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    double longest_ms = 0.0;
    for (auto _ : state)
    {
        voices.restart_measure();
        if (opening)
        {
            open_editor (*processor, editor);
            pump_until ([] { return false; }, 200);
            editor.reset();
        }
        else
            pump_until ([] { return false; }, 400);
        pump_until ([] { return false; }, 100);
        longest_ms = std::max (longest_ms, voices.longest_block_ms());
    }
    state.counters["longest_block_ms"] = longest_ms;
    state.counters["mean_block_ms"] = voices.mean_block_ms();
    state.counters["budget_ms"] = 1000.0 * bench::HeldVoices::block / bench::HeldVoices::rate;
    state.SetLabel (opening ? "editor opens and closes" : "no editor");
}

BENCHMARK (product_editor_first_open)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (product_tab_switch)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (120);
BENCHMARK (product_frame_24_voices)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (100);
BENCHMARK (audio_block_while_the_editor_opens)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (10);

} // namespace product_editor_bench
} // namespace tlvn
