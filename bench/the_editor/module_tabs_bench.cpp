// The module tabs of the shipped editor (its own layout script) with an effect chain of eight
// blocks, while the instance renders 24 held notes on a thread of its own at the pace of a 48 kHz
// host (256-sample blocks), drawn by the software renderer:
// - module_tab_switch: the main tabs step through MIDI, oscillator, filter and effects in turn,
//   and the whole editor is painted into an image after each switch. Counters per switch:
//   switch_ms for the switch alone, mean_ms and worst_ms for switch and paint together.
// - module_panel_exchange: the first effect panel's block menu is built and its "EXCHANGE
//   MODULE" pick of another free type is made, as a user picks it: the undo step, the chain's
//   rebuild, the old panel's removal and the new one's build from the script; then the editor
//   is painted. Counters per pick: exchange_ms for the pick alone, mean_ms and worst_ms with
//   the paint.
// The aim is under 50 ms for both. Needs a display: run it under xvfb-run; it skips itself
// without one.

#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "blocks/voice_block.h"
#include "shown_editor.h"
#include "the_editor/header/main_tab_uix.h"
#include "the_editor/sound_pages/block_strip_uix.h"
#include "the_editor/sound_pages/block_strip_widget.h"
#include "the_editor/sound_pages/block_widget.h"
#include "the_editor/the_ui.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace tlvn
{
namespace module_tabs_bench
{

using bench::Clock;
using bench::ms_since;

constexpr int chain_length = 8;

BlockStripUix* strip_page (TheUi& ui, const juce::String& id)
{
    for (const auto& piece : ui._uixset->_uixes)
        if (auto* page = dynamic_cast<BlockStripUix*> (piece.get()); page != nullptr && page->strip_id() == id)
            return page;
    return nullptr;
}

/** Fills the strip with free blocks of the middle group, as picks in its plus menu, one type
    after the other, until it holds `count`; false when the chain has too few. */
bool fill (BlockStripUix& page, int count)
{
    auto& strip = *page.strip_state;
    for (const auto& block : strip._reference_chain->_pool)
    {
        if (strip._tree.getNumChildren() >= count)
            break;
        if (! block->_in_use.load() && block->_sort_order == 0)
            page.add_block (BlockBase (*block), block);
    }
    return strip._tree.getNumChildren() >= count;
}

BlockWidget* first_panel (juce::Component& in)
{
    for (auto* child : in.getChildren())
    {
        if (auto* panel = dynamic_cast<BlockWidget*> (child))
            return panel;
        if (auto* found = first_panel (*child))
            return found;
    }
    return nullptr;
}

/** The first enabled pick of the panel's "EXCHANGE MODULE" submenu of another type than the
    panel's own; its action, or none. */
std::function<void()> exchange_pick (BlockWidget& panel)
{
    auto menu = panel.create_block_menu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.text != "EXCHANGE MODULE" || item.subMenu == nullptr)
            continue;
        for (juce::PopupMenu::MenuItemIterator pick (*item.subMenu); pick.next();)
        {
            const auto& choice = pick.getItem();
            if (choice.isEnabled && choice.action && ! choice.isSectionHeader && ! choice.isSeparator
                && choice.text.compareIgnoreCase (panel._block->_name) != 0)
                return choice.action;
        }
    }
    return {};
}

/** The playing product editor at 1280 x 800 with an effect chain of eight blocks. */
struct ModuleTabs
{
    bool open (benchmark::State& state)
    {
        if (! playing.open (state, nullptr))
            return false;
        playing.editor->setSize (1280, 800);
        tabs = playing.ui->_uixset->get_uix<MainTabUix>();
        fx = strip_page (*playing.ui, "fx1");
        if (tabs == nullptr || fx == nullptr || ! fill (*fx, chain_length))
        {
            state.SkipWithError ("no product editor with main tabs and an effect chain of eight blocks");
            return false;
        }
        tabs->switch_to_tab ("fx1_btn");
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        return true;
    }

    void paint()
    {
        juce::Graphics g (image);
        playing.editor->paintEntireComponent (g, true);
    }

    bench::PlayingEditor playing;
    MainTabUix* tabs = nullptr;
    BlockStripUix* fx = nullptr;
    juce::Image image { juce::Image::RGB, 1280, 800, false };
};

/** Per step: the step alone, and the step with the paint after it. */
struct Timings
{
    void add (double step_ms, double whole_ms)
    {
        step_total += step_ms;
        whole_total += whole_ms;
        worst = std::max (worst, whole_ms);
        ++count;
    }

    void report (benchmark::State& state, const char* step_counter) const
    {
        state.counters[step_counter] = count > 0 ? step_total / count : 0.0;
        state.counters["mean_ms"] = count > 0 ? whole_total / count : 0.0;
        state.counters["worst_ms"] = worst;
        state.SetLabel ("8 effects, software, 24 voices");
    }

    double step_total = 0.0, whole_total = 0.0, worst = 0.0;
    int count = 0;
};

void module_tab_switch (benchmark::State& state)
{
    ModuleTabs editor;
    if (! editor.open (state))
        return;
    const juce::StringArray buttons { "midi_btn", "osc1_btn", "fil_btn", "fx1_btn" };
    Timings timings;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        editor.tabs->switch_to_tab (buttons[timings.count % buttons.size()]);
        const double switch_ms = ms_since (start);
        editor.paint();
        const double whole_ms = ms_since (start);
        state.SetIterationTime (whole_ms / 1000.0);
        timings.add (switch_ms, whole_ms);
        // Lets the messages of the switch run, as between two clicks.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    timings.report (state, "switch_ms");
}

void module_panel_exchange (benchmark::State& state)
{
    ModuleTabs editor;
    if (! editor.open (state))
        return;
    auto* strip = editor.fx->find_strip_widget();
    Timings timings;
    for (auto _ : state)
    {
        auto* panel = strip != nullptr ? first_panel (*strip) : nullptr;
        const auto pick = panel != nullptr ? exchange_pick (*panel) : nullptr;
        if (! pick)
        {
            state.SkipWithError ("no panel with a type to exchange it for");
            break;
        }
        const auto start = Clock::now();
        pick();
        const double exchange_ms = ms_since (start);
        editor.paint();
        const double whole_ms = ms_since (start);
        state.SetIterationTime (whole_ms / 1000.0);
        timings.add (exchange_ms, whole_ms);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    if (editor.fx->strip_state->_tree.getNumChildren() != chain_length)
        state.SkipWithError ("the exchange changed the chain's length");
    timings.report (state, "exchange_ms");
}

BENCHMARK (module_tab_switch)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (80);
BENCHMARK (module_panel_exchange)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (40);

} // namespace module_tabs_bench
} // namespace tlvn
