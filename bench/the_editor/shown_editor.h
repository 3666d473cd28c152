#pragma once

// The product editor of a fresh instance, shown on the display the benchmark runs on, as a host
// opens it; benchmarks of editor pages start from here.

#include "../presets/preset_files.h"
#include "../ui_kit/held_voices.h"
#include "support/editor_fixture.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_processor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

namespace tlvn::bench
{

struct ShownEditor
{
    /** Opens the instance and its editor in a data folder of its own; false, with the reason given
        to the benchmark, without a display. */
    bool open (benchmark::State& state)
    {
        if (std::getenv ("DISPLAY") == nullptr)
        {
            state.SkipWithError ("no display: run under xvfb-run");
            return false;
        }
        own_data_home();
        setenv ("TLVN_NO_CRASH_HANDLER", "1", 1);
        processor = std::make_unique<TheProcessor>();
        editor.reset (processor->createEditorIfNeeded());
        ui = dynamic_cast<TheUi*> (editor.get());
        editor->addToDesktop (0);
        editor->setVisible (true);
        pump_until ([this] { return editor->isShowing(); }, 10000);
        return ui != nullptr;
    }

    ~ShownEditor() { editor.reset(); }

    std::unique_ptr<TheProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    TheUi* ui = nullptr;
};

/** The product editor of a fresh instance on a layout script of the caller's (the product's own
    for null), drawn by the software renderer, shown while 24 held notes render on a thread of
    their own at the pace of a 48 kHz host. */
struct PlayingEditor
{
    /** False, with the reason given to the benchmark, without a display or when the editor does
        not show. */
    bool open (benchmark::State& state, const char* layout_script)
    {
        if (std::getenv ("DISPLAY") == nullptr)
        {
            state.SkipWithError ("no display: run under xvfb-run");
            return false;
        }
        own_data_home();
        setenv ("TLVN_NO_CRASH_HANDLER", "1", 1);
        if (layout_script != nullptr)
            resources.emplace (layout_script, nullptr);

        processor.reset (createPluginFilter());
        auto* product = dynamic_cast<TheProcessor*> (processor.get());
        if (product == nullptr)
        {
            state.SkipWithError ("no product processor");
            return false;
        }
        product->_settings.setValue ("DISABLE_OPEN_GL", true);

        voices = std::make_unique<HeldVoices> (*processor);
        editor.reset (processor->createEditorIfNeeded());
        ui = dynamic_cast<TheUi*> (editor.get());
        if (ui == nullptr || ! show_while_playing (*editor, *voices))
        {
            state.SkipWithError ("the editor did not show");
            return false;
        }
        return true;
    }

    ~PlayingEditor()
    {
        editor.reset();
        voices.reset();
    }

    std::optional<test::EditorFixtureResources> resources;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<HeldVoices> voices;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    TheUi* ui = nullptr;
};

/** Paints the whole editor into an image once per iteration, as the framework's software renderer
    paints a window, timing each paint as the iteration's time; `between` runs after each frame.
    Sets the counters mean_ms and worst_ms. */
inline void time_frames (benchmark::State& state, juce::Component& editor, const std::function<void()>& between = {})
{
    juce::Image image (juce::Image::RGB, editor.getWidth(), editor.getHeight(), false);
    double total_ms = 0.0, worst_ms = 0.0;
    int frames = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        {
            juce::Graphics g (image);
            editor.paintEntireComponent (g, true);
        }
        const double ms = ms_since (start);
        state.SetIterationTime (ms / 1000.0);
        total_ms += ms;
        worst_ms = std::max (worst_ms, ms);
        ++frames;
        if (between)
            between();
    }
    state.counters["mean_ms"] = frames > 0 ? total_ms / frames : 0.0;
    state.counters["worst_ms"] = worst_ms;
}

} // namespace tlvn::bench
