// The three edits of a module strip while the instance renders 24 held notes on a thread of its
// own at the pace of a 48 kHz host (256-sample blocks): a block of one effect type added as a
// pick in the effect strip's plus menu does it (its panel built from the layout script), dragged
// to the front, and dragged off the strip; each runs the undo step, the chain's rebuild and the
// strip widget's update. One run per effect type (the argument is its place among the strip's
// types, the label its type id); the counters are per edit (add_ms, move_ms, remove_ms,
// worst_ms); the aim is under 50 ms each. The editor is the product's, on its own layout script.
// Needs a display: run it under xvfb-run; it skips itself without one.

#include "../presets/preset_files.h"
#include "../ui_kit/held_voices.h"
#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "blocks/voice_block.h"
#include "the_editor/sound_pages/block_strip_uix.h"
#include "the_editor/sound_pages/block_strip_widget.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_processor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace tlvn
{
namespace module_strip_bench
{

using bench::Clock;
using bench::HeldVoices;
using bench::ms_since;
using bench::pump_until;

BlockStripUix* fx_strip_page (TheUi& ui)
{
    for (const auto& piece : ui._uixset->_uixes)
        if (auto* page = dynamic_cast<BlockStripUix*> (piece.get()); page != nullptr && page->strip_id() == "fx1")
            return page;
    return nullptr;
}

/** The strip's freely placed types, in the order of its plus menu. */
juce::StringArray middle_types (const BlockStripState& strip)
{
    juce::StringArray tids;
    for (const auto& block : strip._reference_chain->_pool)
        if (block->_sort_order == 0)
            tids.addIfNotAlreadyThere (block->_tid);
    return tids;
}

/** The first instance the strip does not hold yet of the type, or of any other type when the
    type id is empty. */
std::shared_ptr<VoiceBlock> free_block (const BlockStripState& strip, const juce::String& tid, const juce::String& not_tid)
{
    for (const auto& block : strip._reference_chain->_pool)
    {
        bool held = false;
        for (const auto& child : strip._tree)
            held = held || BlockBase (child)._iid == block->_iid;
        const bool wanted = tid.isNotEmpty() ? block->_tid == tid : block->_tid != not_tid;
        if (block->_sort_order == 0 && wanted && ! held)
            return block;
    }
    return nullptr;
}

void module_strip_edits (benchmark::State& state)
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

    HeldVoices voices (*processor);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    auto* ui = dynamic_cast<TheUi*> (editor.get());
    auto* page = ui != nullptr ? fx_strip_page (*ui) : nullptr;
    auto* widget = page != nullptr ? page->find_strip_widget() : nullptr;
    if (widget == nullptr)
    {
        state.SkipWithError ("no product editor with an effect strip");
        return;
    }
    editor->setSize (1280, 800);
    editor->addToDesktop (0);
    editor->setVisible (true);
    if (! pump_until ([&] { return editor->isShowing() && voices.blocks > 64; }, 10000))
    {
        state.SkipWithError ("the editor did not show");
        return;
    }

    auto& strip = *page->strip_state;
    const auto types = middle_types (strip);
    const auto tid = types[(int) state.range (0)];
    if (tid.isEmpty())
    {
        state.SkipWithError ("no such effect type");
        return;
    }
    // Two blocks of other types to move past, added before the measured edits.
    for (int i = 0; i < 2; ++i)
        if (auto block = free_block (strip, {}, tid))
            page->add_block (BlockBase (*block), block);

    double add_total = 0.0, move_total = 0.0, remove_total = 0.0, worst = 0.0;
    int rounds = 0;
    for (auto _ : state)
    {
        auto block = free_block (strip, tid, {});
        if (block == nullptr)
        {
            state.SkipWithError ("no free effect block");
            break;
        }

        auto start = Clock::now();
        page->add_block (BlockBase (*block), block);
        const double add_ms = ms_since (start);

        start = Clock::now();
        widget->_on_item_changed_order.emit (2, 0);
        const double move_ms = ms_since (start);

        start = Clock::now();
        widget->_on_item_removed.emit (0);
        const double remove_ms = ms_since (start);

        state.SetIterationTime ((add_ms + move_ms + remove_ms) / 1000.0);
        add_total += add_ms;
        move_total += move_ms;
        remove_total += remove_ms;
        worst = std::max ({ worst, add_ms, move_ms, remove_ms });
        ++rounds;
        // Lets the messages of the edits run, as between two gestures.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    state.counters["add_ms"] = rounds > 0 ? add_total / rounds : 0.0;
    state.counters["move_ms"] = rounds > 0 ? move_total / rounds : 0.0;
    state.counters["remove_ms"] = rounds > 0 ? remove_total / rounds : 0.0;
    state.counters["worst_ms"] = worst;
    state.SetLabel ((tid + ", software, 24 voices").toStdString());

    editor.reset();
}

// Each round adds a block, moves it to the front and drags it off again.
BENCHMARK (module_strip_edits)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (10)->DenseRange (0, 13);

} // namespace module_strip_bench
} // namespace tlvn
