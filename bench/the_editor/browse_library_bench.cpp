// The browse tab of the shipped editor (the product's own layout script) over a library of 5,000
// user presets in 50 folders, written into the run's own data folder. Each step is timed from the
// widget's own signal to the tab painted into an image, against one frame of 60 Hz (16.7 ms):
//  - filter: a click on a tag of the TYPE column, selecting it and deselecting it in turn; the
//    whole library refiltered, the list, the five columns and the count redrawn.
//  - keystroke: one keystroke in the search field, "PRESET 12" typed and deleted again in turn.
//  - scroll: the preset list moved by one wheel step (three rows), down to the end and back up,
//    and painted.
// Needs a display: run it under xvfb-run; it skips itself without one.

#include "presets/preset_browser.h"
#include "shown_editor.h"
#include "the_editor/browser/preset_uix.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "ui_kit/tabbed_layout.h"
#include "widgets/preset_widgets/preset_list_widget.h"
#include "widgets/preset_widgets/tag_list_widget.h"
#include "widgets/text_label.h"

#include <benchmark/benchmark.h>

namespace tlvn
{
namespace browse_library_bench
{

using bench::Clock;
using bench::ms_since;

constexpr int library_size = 5000;
constexpr int folder_count = 50;

/** 5,000 small presets, 100 in each of 50 folders, tagged from the product's vocabulary. */
void write_library (const juce::File& folder)
{
    static const juce::StringArray types { "ATMO", "BASS", "BRASS", "DRONE", "KEYS", "LEAD", "PAD", "SYNTH" };
    static const juce::StringArray tones { "BRIGHT", "DARK", "CLEAN", "DIRTY", "WARM", "COLD" };
    juce::MemoryOutputStream bytes;
    for (int i = 0; i < library_size; ++i)
    {
        auto tree = bench::make_preset_tree (i, true, 20, 0);
        tree.setProperty (ID::Q_TAGS, juce::Array<juce::var> { types[i % types.size()], tones[(i / 7) % tones.size()] }, nullptr);
        bytes.reset();
        tree.writeToStream (bytes);
        const auto file = folder.getChildFile ("FOLDER " + juce::String (i % folder_count))
                              .getChildFile ("PRESET " + juce::String (i) + TheVST::_save_preset_suffix);
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.getData(), bytes.getDataSize());
    }
}

enum Mode
{
    filter,
    keystroke,
    scroll
};

void browse_library (benchmark::State& state)
{
    bench::own_data_home();
    const auto folder = TheVST::get_user_presets_dir();
    if (folder.findChildFiles (juce::File::findFiles, true, "*.gravok").size() != library_size)
    {
        folder.deleteRecursively();
        write_library (folder);
    }

    bench::ShownEditor shown;
    if (! shown.open (state))
        return;
    auto* ui = shown.ui;
    auto& kit = ui->_uikit;
    auto* tab = kit._try_get_as_component ("browse_tab");
    auto* list = component_as<PresetListWidget> (kit._try_get_as_component ("preset_list"));
    auto* types = component_as<TagListWidget> (kit._try_get_as_component ("browse_col_2"));
    auto* field = component_as<TextLabel> (kit._try_get_as_component ("search_word"));
    // The tab a user last had open may be another.
    if (auto* tabs = component_as<TabbedLayout> (kit._try_get_as_component ("main_tabs")))
        tabs->switch_to_page ("browse_tab");
    bench::pump_until ([tab] { return tab != nullptr && tab->isShowing(); }, 10000);
    if (tab == nullptr || list == nullptr || types == nullptr || field == nullptr || ! tab->isShowing())
    {
        state.SkipWithError ("the shipped editor shows no browse tab");
        return;
    }
    auto& browser = *shown.processor->_model->_preset_browser;
    if (browser.get_shown().size() != library_size)
    {
        state.SkipWithError ("the library is not listed whole");
        return;
    }
    int chip = 0;
    for (int i = 0; i < types->labels.size(); ++i)
        if (types->label_text (i) == "PAD")
            chip = i;

    const auto mode = Mode (state.range (0));
    const auto texts = bench::typing_texts ("PRESET 12");
    auto* painted = mode == scroll ? static_cast<juce::Component*> (list) : tab;
    juce::Image image (juce::Image::RGB, juce::jmax (1, painted->getWidth()), juce::jmax (1, painted->getHeight()), false);
    const int rows = list->getNumRows();
    int step = 0, top = 0, direction = 3;
    double worst = 0.0;

    for (auto _ : state)
    {
        const auto start = Clock::now();
        if (mode == filter)
            types->_on_row_clicked.emit (chip);
        else if (mode == keystroke)
            field->_on_text_changed.emit (texts[step % texts.size()]);
        else
        {
            if (top + direction < 0 || top + direction >= rows)
                direction = -direction;
            top += direction;
            list->list_box.scrollToEnsureRowIsOnscreen (top);
            list->list_box.getViewport()->setViewPosition (0, top * list->list_box.getRowHeight());
        }
        {
            juce::Graphics g (image);
            painted->paintEntireComponent (g, true);
        }
        const auto ms = ms_since (start);
        worst = juce::jmax (worst, ms);
        state.SetIterationTime (ms / 1000.0);
        ++step;
    }

    state.counters["worst_ms"] = worst;
    state.counters["frame_ms"] = 1000.0 / 60.0;
    state.SetLabel (mode == filter ? "ms per tag click, tab painted"
                                   : (mode == keystroke ? "ms per keystroke, tab painted" : "ms per wheel step, list painted"));

    browser.text_search.text = {};
    for (auto& f : browser.get_filters())
        if (f->get_name() == "TYPE")
            f->selection.clear();
    browser.update_filtered();
}

BENCHMARK (browse_library)->Arg (filter)->Arg (keystroke)->Arg (scroll)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (60);

} // namespace browse_library_bench
} // namespace tlvn
