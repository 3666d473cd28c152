// What the setup page makes a user wait for while 24 voices play, in the product editor (software
// rendering): open_ms is the page's opening (made, wired and filled from the setup, as the editor
// does when it opens); menu_ms is the setup files menu, read from the disk at every press, with
// 100 factory and 200 user setups in sub-folders; pick_ms is a master tune pick (the setup
// changes, the page refreshes and "MOST RECENT.synsetup" is written twice, once for the value
// and once for the modified flag); most_recent_write_ms is one such write alone, synced to the
// disk. The aim is under 50 ms for each. Needs a display: run it under xvfb-run; it skips itself
// without one.

#include "../ui_kit/held_voices.h"
#include "core/the_vst.h"
#include "shown_editor.h"
#include "state/setup.h"
#include "the_editor/dialogs/the_setup_uix.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_setup.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace tlvn
{
namespace setup_page_bench
{

/** Mean and worst of the runs of one measure. */
struct Measure
{
    void add (double ms)
    {
        total += ms;
        worst = std::max (worst, ms);
        ++count;
    }

    void report (benchmark::State& state, const std::string& name) const
    {
        state.counters[name + "_ms"] = count > 0 ? total / count : 0.0;
        state.counters[name + "_worst_ms"] = worst;
    }

    double total = 0.0, worst = 0.0;
    int count = 0;
};

void write_setups (const juce::File& folder, int count, Setup& setup)
{
    for (int i = 0; i < count; ++i)
    {
        const auto file = folder.getChildFile ("Group " + juce::String (i % 10)).getChildFile ("Setup " + juce::String (i) + ".synsetup");
        file.getParentDirectory().createDirectory();
        setup.save_as_file (file, false);
    }
}

void setup_page_open_menu_and_pick (benchmark::State& state)
{
    bench::ShownEditor shown;
    if (! shown.open (state))
        return;
    auto& setup = *shown.processor->_model->_setups._the_setup;

    TheSetupUix::factory_setups_dir().deleteRecursively();
    TheVST::get_user_setup_files_dir().deleteRecursively();
    write_setups (TheSetupUix::factory_setups_dir(), 100, *setup._setup);
    write_setups (TheVST::get_user_setup_files_dir(), 200, *setup._setup);

    bench::HeldVoices voices (*shown.processor);
    bench::pump_until ([&] { return voices.blocks > 16 + 24 + 8; }, 10000);

    Measure open, menu, pick, write;
    int items = 0;
    for (auto _ : state)
    {
        auto start = bench::Clock::now();
        auto page = std::make_unique<TheSetupUix> (shown.ui);
        page->init_respond_to_pluginstate();
        page->init_respond_to_ui_state();
        page->init_respond_to_useractions();
        page->init_the_ui();
        const auto open_ms = bench::ms_since (start);
        open.add (open_ms);

        start = bench::Clock::now();
        const auto setups = page->create_setup_menu();
        menu.add (bench::ms_since (start));
        items = setups.getNumItems();

        // The pick from the measured page's menu, answered by the editor's own page alone.
        const auto tunes = page->create_mastertune_menu();
        page.reset();
        setup._setup->set_modified (false);
        juce::PopupMenu::MenuItemIterator it (tunes);
        for (int i = 0; i <= open.count % 50 && it.next();)
            ++i;
        start = bench::Clock::now();
        it.getItem().action();
        pick.add (bench::ms_since (start));

        start = bench::Clock::now();
        setup._setup->save_as_file (TheVST::get_user_setup_files_dir().getChildFile (TheSetup::most_recent_file_name), false);
        write.add (bench::ms_since (start));

        state.SetIterationTime (open_ms / 1000.0);
        // The repaints asked for run outside the measurement.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
    open.report (state, "open");
    menu.report (state, "menu");
    pick.report (state, "pick");
    write.report (state, "most_recent_write");
    state.counters["menu_items"] = items;

    TheSetupUix::factory_setups_dir().deleteRecursively();
    TheVST::get_user_setup_files_dir().deleteRecursively();
}

BENCHMARK (setup_page_open_menu_and_pick)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (100);

} // namespace setup_page_bench
} // namespace tlvn
