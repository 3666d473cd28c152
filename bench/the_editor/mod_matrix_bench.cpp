// The modulation matrix kept in step with 100 modulations while the instance renders 24 held
// notes on a thread of its own at the pace of a 48 kHz host (256-sample blocks). The matrix page
// shows, sorted by module; each iteration removes one modulation through the registry's undoable
// action, or adds it back, as a user does, so the page's row goes or comes, the matrix sorts again
// and refreshes; then the whole editor is painted into an image, as the framework's software
// renderer paints a window. Counters per change: feed_ms and worst_feed_ms for the change alone
// (every follower of the registry included), mean_ms and worst_ms for change and paint together;
// the aim is under 50 ms.
// The editor is the product's, with the product's item and page sections, on the modulation
// page's test window (the shipped window has no modulation page yet).
// Needs a display: run it under xvfb-run; it skips itself without one.

#include "modulation/mod_src_provider.h"
#include "modulation/modulation_registry.h"
#include "params/param_registry.h"
#include "shown_editor.h"
#include "support/mod_page_layout.h"
#include "the_editor/header/main_tab_uix.h"
#include "the_editor/modulation_page/mod_sys_uix.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "widgets/modulation_editors/mod_matrix_widget.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace tlvn
{
namespace mod_matrix_bench
{

using bench::Clock;
using bench::ms_since;

constexpr int num_modulations = 100;

struct Pair
{
    juce::String source;
    juce::String destination;
};

void mod_matrix_follow (benchmark::State& state)
{
    bench::PlayingEditor playing;
    if (! playing.open (state, test::mod_page_layout()))
        return;
    auto* ui = playing.ui;
    auto& editor = playing.editor;
    auto* model = ui->_model;
    auto* matrix = component_as<ModMatrixWidget> (ui->_uikit._try_get_as_component ("mod_matrix"));
    auto* tabs = ui->_uixset->get_uix<MainTabUix>();
    if (model == nullptr || matrix == nullptr || tabs == nullptr || ui->_uixset->get_uix<ModSysUix>() == nullptr)
    {
        state.SkipWithError ("no product editor with a modulation page and its matrix");
        return;
    }
    tabs->switch_to_tab ("mod_btn");
    tabs->switch_to_mod_matrix();

    // Every live source with every parameter in turn, until there are 100.
    auto& registry = *model->_modulation_registry;
    registry.get_value_tree().removeAllChildren (nullptr);
    std::vector<Pair> pairs;
    const auto sources = model->_mod_src_provider->get_newest_list();
    const auto params = model->_param_registry->get_all_host_param_ids();
    for (int i = 0; i < params.size() && (int) pairs.size() < num_modulations; ++i)
    {
        const auto& source = sources->getReference (i % sources->size());
        registry.user_action_create_modulation (source->_object_id, params[i], 0.25f, true);
        if (registry.get_modulation (source->_object_id, params[i]) != nullptr)
            pairs.push_back ({ source->_object_id, params[i] });
    }
    matrix->sortOrderChanged (ModMatrixWidget::module_column, true);
    if ((int) matrix->_rows.size() != num_modulations)
    {
        state.SkipWithError ("the matrix does not show 100 modulations");
        return;
    }

    // The matrix page's first paint makes its cells and glyphs once, and one of the first changes
    // of an instance a second old waits up to 60 ms (which one depends on timing, so the start-up
    // work of the instance it meets): a change costs what follows.
    juce::Image image (juce::Image::RGB, 1280, 800, false);
    for (int warm_up = 0; warm_up < 4; ++warm_up)
    {
        const auto& pair = pairs[(size_t) warm_up / 2];
        if (warm_up % 2 == 0)
            registry.user_action_remove_modulation (pair.source, pair.destination);
        else
            registry.user_action_create_modulation (pair.source, pair.destination, 0.25f, true);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    double total_ms = 0.0;
    double feed_total_ms = 0.0;
    double worst_ms = 0.0;
    double worst_feed_ms = 0.0;
    int changes = 0;
    bool in_step = true;
    for (auto _ : state)
    {
        // Out and back in again: the pair to change walks through the list.
        const auto& pair = pairs[(size_t) (changes / 2) % pairs.size()];
        const bool removing = changes % 2 == 0;
        const auto start = Clock::now();
        if (removing)
            registry.user_action_remove_modulation (pair.source, pair.destination);
        else
            registry.user_action_create_modulation (pair.source, pair.destination, 0.25f, true);
        const double feed_ms = ms_since (start);
        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
        }
        const double whole_ms = ms_since (start);
        state.SetIterationTime (whole_ms / 1000.0);
        in_step = in_step && (int) matrix->_rows.size() == num_modulations - (removing ? 1 : 0);
        total_ms += whole_ms;
        feed_total_ms += feed_ms;
        worst_ms = std::max (worst_ms, whole_ms);
        worst_feed_ms = std::max (worst_feed_ms, feed_ms);
        ++changes;
        // Lets the messages of the change run, as between two clicks.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    if (! in_step)
        state.SkipWithError ("the matrix lost step with the registry");
    state.counters["feed_ms"] = changes > 0 ? feed_total_ms / changes : 0.0;
    state.counters["mean_ms"] = changes > 0 ? total_ms / changes : 0.0;
    state.counters["worst_ms"] = worst_ms;
    state.counters["worst_feed_ms"] = worst_feed_ms;
    state.SetLabel ("software, 24 voices, 100 modulations");
}

BENCHMARK (mod_matrix_follow)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (120);

} // namespace mod_matrix_bench
} // namespace tlvn
