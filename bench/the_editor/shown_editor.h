#pragma once

// The product editor of a fresh instance, shown on the display the benchmark runs on, as a host
// opens it; benchmarks of editor pages start from here.

#include "../presets/preset_files.h"
#include "../ui_kit/held_voices.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_processor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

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

} // namespace tlvn::bench
