// Opening the save dialog while the instance renders 24 held notes on a thread of its own at the
// pace of a 48 kHz host (256-sample blocks): the page's save action builds a fresh dialog from
// the layout script (replacing the one before), fills it from the state and puts it over the
// editor; the whole editor is then painted into an image, as the framework's software renderer
// paints a window. The user preset folder holds a few sub-folders and presets, as a user's does.
// Counters per opening: open_ms for the save action alone, mean_ms and worst_ms for the action
// and the paint together; the aim is under 50 ms.
// The editor is the product's, with its own layout script. Needs a display: run it under
// xvfb-run; it skips itself without one.

#include "../presets/preset_files.h"
#include "../ui_kit/held_voices.h"
#include "core/the_vst.h"
#include "the_editor/dialogs/save_preset_dialog.h"
#include "the_editor/the_ui.h"
#include "the_editor/the_uix_base.h"
#include "the_plugin/the_processor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace tlvn
{
namespace save_dialog_bench
{

using bench::Clock;
using bench::HeldVoices;
using bench::ms_since;

void open_save_dialog (benchmark::State& state)
{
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
    product->_settings.setValue ("DISABLE_OPEN_GL", true);

    const auto user_presets = TheVST::get_user_presets_dir();
    for (const juce::String folder : { "BASS", "PADS", "LEADS", "KEYS", "FX" })
        for (int i = 0; i < 10; ++i)
            user_presets.getChildFile (folder).getChildFile (folder + " " + juce::String (i) + ".gravok").create();

    HeldVoices voices (*processor);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    auto* ui = dynamic_cast<TheUi*> (editor.get());
    auto* page = ui != nullptr ? ui->_uixset->get_uix<TheUixBase>() : nullptr;
    if (page == nullptr)
    {
        state.SkipWithError ("no product editor with pages");
        return;
    }
    if (! bench::show_while_playing (*editor, voices))
    {
        state.SkipWithError ("the editor did not show");
        return;
    }

    juce::Image image (juce::Image::RGB, 1280, 800, false);
    double total_ms = 0.0;
    double open_total_ms = 0.0;
    double worst_ms = 0.0;
    int openings = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        page->do_save();
        const double open_ms = ms_since (start);
        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
        }
        const double whole_ms = ms_since (start);
        state.SetIterationTime (whole_ms / 1000.0);
        total_ms += whole_ms;
        open_total_ms += open_ms;
        worst_ms = std::max (worst_ms, whole_ms);
        ++openings;
        // Lets the messages of the opening run, as between two clicks.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    if (ui->_save_dialog == nullptr || ui->_save_dialog->getParentComponent() == nullptr)
        state.SkipWithError ("the dialog did not open");

    state.counters["open_ms"] = openings > 0 ? open_total_ms / openings : 0.0;
    state.counters["mean_ms"] = openings > 0 ? total_ms / openings : 0.0;
    state.counters["worst_ms"] = worst_ms;
    state.SetLabel ("software, 24 voices");

    editor.reset();
}

BENCHMARK (open_save_dialog)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (60);

} // namespace save_dialog_bench
} // namespace tlvn
