// The main patch menu and the preset rename, as a user with a large library meets them:
// - main_menu_build: building the whole main patch menu (read from the disk at every opening) with
//   50 packs of 200 presets each in sub-folders, plus user and factory presets; the aim is under
//   50 ms, so the menu opens at once.
// - preset_rename: one rename of a favourite preset while "FAVED" holds 10,000 entries (each
//   collection re-read, the new name added, the old one removed, each file rewritten).
// Needs a display: run under xvfb-run; each skips itself without one.

#include "core/the_vst.h"
#include "presets/preset_collection.h"
#include "shown_editor.h"
#include "the_editor/browser/preset_file_actions.h"
#include "the_editor/header/save_uix.h"
#include "the_plugin/the_model.h"

#include <benchmark/benchmark.h>

namespace tlvn
{
namespace main_menu_bench
{

SaveUix* patch_bar (TheUi& ui)
{
    for (const auto& uix : ui._uixset->_uixes)
        if (auto* page = dynamic_cast<SaveUix*> (uix.get()))
            return page;
    return nullptr;
}

void main_menu_build (benchmark::State& state)
{
    bench::own_data_home();
    static bool written = false;
    if (! written)
    {
        for (int pack = 0; pack < 50; ++pack)
            bench::write_presets (TheVST::get_packs_dir().getChildFile ("Pack " + juce::String (pack)), 200, true, 4, 0);
        bench::write_presets (TheVST::get_user_presets_dir(), 100, true, 4, 0);
        written = true;
    }

    bench::ShownEditor shown;
    if (! shown.open (state))
        return;
    auto* page = patch_bar (*shown.ui);
    if (page == nullptr)
    {
        state.SkipWithError ("no patch bar");
        return;
    }

    int items = 0;
    for (auto _ : state)
    {
        const auto start = bench::Clock::now();
        const auto menu = page->create_main_menu();
        state.SetIterationTime (bench::ms_since (start) / 1000.0);
        items = menu.getNumItems();
    }
    state.counters["top_items"] = items;
}

void preset_rename (benchmark::State& state)
{
    bench::ShownEditor shown;
    if (! shown.open (state))
        return;
    auto& model = *shown.processor->_model;
    auto faved = model._collection_group->get_collection ("FAVED");

    const auto folder = TheVST::get_user_presets_dir().getChildFile ("RENAMED");
    folder.createDirectory();
    auto from = folder.getChildFile ("A" + TheVST::_save_preset_suffix);
    auto to = folder.getChildFile ("B" + TheVST::_save_preset_suffix);
    from.replaceWithText ("preset");

    juce::StringArray entries;
    for (int i = 0; i < 9999; ++i)
        entries.add (folder.getChildFile ("OTHER " + juce::String (i) + TheVST::_save_preset_suffix).getFullPathName());
    entries.add (from.getFullPathName());
    faved->get_file().replaceWithText (PresetCollection::to_text (entries));
    faved->reload();

    for (auto _ : state)
    {
        const auto start = bench::Clock::now();
        const bool moved = PresetFileActions::move_preset (*shown.ui, from, to);
        state.SetIterationTime (bench::ms_since (start) / 1000.0);
        if (! moved)
        {
            state.SkipWithError ("the rename failed");
            break;
        }
        std::swap (from, to);
    }
    state.counters["entries"] = static_cast<double> (faved->get_entries().size());
    faved->get_file().deleteFile();
}

BENCHMARK (main_menu_build)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (preset_rename)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (20);

} // namespace main_menu_bench
} // namespace tlvn
