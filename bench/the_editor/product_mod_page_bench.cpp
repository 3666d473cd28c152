// A frame of the shipped modulation page while the instance renders 24 held notes on a thread of
// its own at the pace of a 48 kHz host (256-sample blocks), with 100 modulations in the patch: the
// whole product editor, on the product's own layout script, painted into an image as the
// framework's software renderer paints a window. Arg 0 shows the matrix with its 100 rows; arg 1
// the page of LFO 1, whose shape editor, value bars and depth dials move while the notes play.
// Counters per frame: mean_ms and worst_ms; the aim is under 16 ms.
// Needs a display: run it under xvfb-run; it skips itself without one.

#include "modulation/mod_src_provider.h"
#include "modulation/mod_strip_state.h"
#include "modulation/modulation_registry.h"
#include "params/param_registry.h"
#include "shown_editor.h"
#include "state/ids.h"
#include "state/vt_helpers.h"
#include "the_editor/header/main_tab_uix.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "ui_kit/tabbed_layout.h"
#include "widgets/modulation_editors/mod_matrix_widget.h"

#include <benchmark/benchmark.h>

namespace tlvn
{
namespace product_mod_page_bench
{

constexpr int num_modulations = 100;

void product_mod_page_frame (benchmark::State& state)
{
    const bool lfo_page = state.range (0) == 1;
    bench::PlayingEditor playing;
    if (! playing.open (state, nullptr))
        return;
    auto* ui = playing.ui;
    auto* model = ui->_model;
    auto* matrix = component_as<ModMatrixWidget> (ui->_uikit._try_get_as_component ("mod_matrix"));
    auto* mod_tab = component_as<TabbedLayout> (ui->_uikit._try_get_as_component ("mod_tab"));
    auto* tabs = ui->_uixset->get_uix<MainTabUix>();
    if (model == nullptr || matrix == nullptr || mod_tab == nullptr || tabs == nullptr)
    {
        state.SkipWithError ("the shipped editor has no modulation page with its matrix");
        return;
    }

    // Every live source with every parameter in turn, until there are 100.
    auto& registry = *model->_modulation_registry;
    const auto sources = model->_mod_src_provider->get_newest_list();
    const auto params = model->_param_registry->get_all_host_param_ids();
    for (int i = 0; i < params.size() && registry.get_num_modulations() < num_modulations; ++i)
        registry.user_action_create_modulation (sources->getReference (i % sources->size())->_object_id, params[i],
                                                0.25f, true);
    if ((int) matrix->_rows.size() != num_modulations)
    {
        state.SkipWithError ("the matrix does not show 100 modulations");
        return;
    }

    tabs->switch_to_tab ("mod_btn");
    tabs->switch_to_mod_matrix();
    if (lfo_page)
    {
        const auto lfo = model->_mod_strip_state->_tree.getChildWithName (ID::CFO_TYPE_ID);
        model->_mod_strip_state->_selected_mod_src_uuid.set (VTHelpers::get_object_id_as_string (lfo));
    }
    bench::pump_until ([&] { return lfo_page ? mod_tab->getCurrentTabName() != "NOSRC" : mod_tab->getCurrentTabName() == "NOSRC"; },
                       10000);

    // The first paint makes the page's cells and glyphs once.
    juce::Image image (juce::Image::RGB, playing.editor->getWidth(), playing.editor->getHeight(), false);
    {
        juce::Graphics g (image);
        playing.editor->paintEntireComponent (g, true);
    }
    // The page's timers run between two frames, as they do on a screen.
    bench::time_frames (state, *playing.editor, [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (1); });
    state.SetLabel (lfo_page ? "software, 24 voices, 100 modulations, LFO page" : "software, 24 voices, 100 modulations, matrix");
}

BENCHMARK (product_mod_page_frame)->Arg (0)->Arg (1)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (100);

} // namespace product_mod_page_bench
} // namespace tlvn
