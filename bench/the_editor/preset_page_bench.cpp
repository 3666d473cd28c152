// The preset page over a library of 10,000 user presets, in the product's editor on a layout with
// every widget of the page:
//  - keystroke: one keystroke in the search field, from the field's typing signal through the
//    refilter to the list redrawn and painted into an image; "PRESET 123" typed and deleted
//    again in turn. The aim is under 16 ms.
//  - list_unchanged: the list refreshed with the records it shows (only the current row marked).
//  - list_rebuilt: the list refreshed after it was emptied, so all 10,000 rows are set again.
// Needs a display: run it under xvfb-run; it skips itself without one.

#include "presets/preset_browser.h"
#include "shown_editor.h"
#include "support/editor_fixture.h"
#include "support/preset_page_layout.h"
#include "the_editor/browser/preset_uix.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "widgets/preset_widgets/preset_list_widget.h"
#include "widgets/text_label.h"

#include <benchmark/benchmark.h>


namespace tlvn
{
namespace preset_page_bench
{

using bench::Clock;
using bench::ms_since;

constexpr int library_size = 10000;

enum Mode
{
    keystroke,
    list_unchanged,
    list_rebuilt
};

void preset_page (benchmark::State& state)
{
    bench::own_data_home();
    test::EditorFixtureResources resources (test::preset_page_layout(), nullptr);

    // The library first: the instance lists it as it starts.
    const auto folder = TheVST::get_user_presets_dir();
    if (folder.findChildFiles (juce::File::findFiles, true, "*.gravok").size() != library_size)
    {
        folder.deleteRecursively();
        bench::write_presets (folder, library_size, true, 4, 16);
    }

    bench::ShownEditor shown;
    if (! shown.open (state))
        return;
    auto* product = shown.processor.get();
    auto* ui = shown.ui;
    auto* page = ui != nullptr ? ui->_uixset->get_uix<PresetUix>() : nullptr;
    auto* list = ui != nullptr ? component_as<PresetListWidget> (ui->_uikit._try_get_as_component ("preset_list")) : nullptr;
    auto* field = ui != nullptr ? component_as<TextLabel> (ui->_uikit._try_get_as_component ("search_word")) : nullptr;
    if (page == nullptr || list == nullptr || field == nullptr)
    {
        state.SkipWithError ("no product editor with the preset page");
        return;
    }
    auto& browser = *product->_model->_preset_browser;
    if (browser.get_shown().size() != library_size)
    {
        state.SkipWithError ("the library is not listed whole");
        return;
    }

    const auto texts = tlvn::bench::typing_texts ("PRESET 123");

    const auto mode = Mode (state.range (0));
    juce::Image image (juce::Image::RGB, juce::jmax (1, list->getWidth()), juce::jmax (1, list->getHeight()), false);
    int step = 0;

    for (auto _ : state)
    {
        if (mode == list_rebuilt)
            list->set_presets ({});

        const auto start = Clock::now();
        if (mode == keystroke)
        {
            field->_on_text_changed.emit (texts[step % texts.size()]);
            juce::Graphics g (image);
            list->paintEntireComponent (g, true);
        }
        else
        {
            page->update_preset_list_in_ui();
        }
        state.SetIterationTime (ms_since (start) / 1000.0);
        ++step;
    }

    browser.text_search.text = {};
    browser.update_filtered();
    state.SetLabel (mode == keystroke ? "ms per keystroke, list painted"
                                      : (mode == list_unchanged ? "ms per unchanged refresh" : "ms per rebuild"));
}

BENCHMARK (preset_page)
    ->Arg (keystroke)
    ->Arg (list_unchanged)
    ->Arg (list_rebuilt)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->Iterations (60);

} // namespace preset_page_bench
} // namespace tlvn
