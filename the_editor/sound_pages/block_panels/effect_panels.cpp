#include "the_editor/sound_pages/block_panels/effect_panels.h"

#include "blocks/ens60_chorus_block.h"
#include "blocks/fx_delay_block.h"
#include "blocks/fx_loophole_block.h"
#include "blocks/multi_band_compressor_block.h"
#include "params/float_value.h"
#include "state/tlvn_undo_manager.h"
#include "the_editor/sound_pages/block_panels/panel_support.h"
#include "the_editor/the_ui.h"
#include "widgets/meters/looper_matrix.h"

namespace tlvn
{
namespace effect_panels_detail
{

using block_panels::add_unless_present;
using block_panels::block_of;
using block_panels::param_at;
using block_panels::on_press;
using block_panels::param_id_at;

constexpr const char* lamps[] = { "led1", "led2", "led3" };

void shimmer_uix (UiKit&, TheUixBase& page, BlockWidget*)
{
    page.show_value_when_moving ("p_1");
}

// The crusher's quantisers are coarse at the top of their travel, where the step counts they
// set tell more than the dials' angles do.
void crush_uix (UiKit&, TheUixBase& page, BlockWidget*)
{
    page.show_value_when_moving ("p_1");
    page.show_value_when_moving ("p_2");
}

// ---- Looper ----------------------------------------------------------------------------------

void loophole_ui (UiKit* kit, PluginUi* ui)
{
    auto block = block_of<FxLoophole> (kit);
    if (block == nullptr)
        return;

    // The panel holds the block as long as the grid lives.
    auto grid = std::make_unique<LooperMatrix> (ui, [block] (int columns) { return block->get_positions (columns); });
    kit->add_initial_component ("matrix", grid.get(), true);
    if (kit->_try_get_as_component ("matrix") == grid.get())
        grid.release();
}

// ---- Ensemble chorus -------------------------------------------------------------------------

std::shared_ptr<PluginParam> mode_of (const VoiceBlock& block)
{
    return block._num_other_params > 0 ? param_at (block, block._num_float_params) : nullptr;
}

void ensemble_uix (UiKit&, TheUixBase& page, BlockWidget* panel)
{
    auto block = block_of<Ens60ChorusBlock> (panel);
    const auto mode = block != nullptr ? mode_of (*block) : nullptr;
    if (mode == nullptr)
        return;

    // The panel is the receiver: the link ends with it, and the lamps follow the host's changes
    // as well as the panel's own.
    mode->value->_on_value01_changed.connect_async (panel, [&page, block] (float) { update_ensemble_lamps (page, *block); });

    const int last = juce::jmax (1, mode->description.choices.size() - 1);
    auto* undo = panel->_plugin_ui != nullptr ? panel->_plugin_ui->_undo_manager : nullptr;
    for (int k = 1; k <= 3; ++k)
        for (const auto& name : { "btn_" + juce::String (k), "lab_" + juce::String (k) })
            if (auto* element = component_as<Layoutable> (panel->_kit._try_get_as_component (name)))
                element->_observer._on_mouse_down.connect_async (panel, [mode, undo, k, last] {
                    // A press on a label inside its button frame reaches both: the second finds
                    // the mode set and adds no undo step.
                    auto& value = *mode->value;
                    const float target = (float) (k - 1) / (float) last;
                    if (value.get_value_01() == target)
                        return;
                    if (undo != nullptr)
                        undo->start_new_transaction (value._undo_name);
                    value.begin_gesture();
                    value.set_value_01_as_part_of_gesture (target);
                    value.end_gesture();
                    if (undo != nullptr)
                        undo->stop_transaction();
                });

    // The buttons set the mode; its choice box would only say it twice.
    if (auto* choice = panel->_kit._try_get_as_component ("s_0"))
        choice->setVisible (false);
    update_ensemble_lamps (page, *block);
}

// ---- Multi-band compressor -------------------------------------------------------------------

void compressor_uix (UiKit&, TheUixBase& page, BlockWidget* panel)
{
    auto block = block_of<MultiBandCompressorBlock> (panel);
    if (block == nullptr)
        return;
    // Each band's dial stands in a frame greyed while the band is off.
    page.connect_on_off (param_id_at (*block, block->_num_float_params), "low_lo");
    page.connect_on_off (param_id_at (*block, block->_num_float_params + 1), "high_lo");
}

// ---- Delay -----------------------------------------------------------------------------------

/** What one delay panel showed last; it lives with the panel's refresh. */
struct DelayShown
{
    juce::String sync_id;
    juce::String bpm_id;
    float bpm = -1.0f;
    float rate = -1.0f;
};

void delay_refresh (TheUixBase& page, FxDelayBlock& block, DelayShown& shown)
{
    page.update_bpm_in_ui (shown.sync_id, shown.bpm_id, "bpm_value", shown.bpm);
    page.update_rate_in_ui ("p_0", "rate_label", shown.rate);
    // The framework's tooltip window reads the new text when it next asks; the editor has no
    // tooltip display of its own to tell.
    if (block._bpm_sync != nullptr)
        page.set_tooltip ("p_0", "The rate of the delay is " + block._bpm_sync->get_delay_time_as_string());

    const auto ping_pong = param_at (block, FxDelayBlock::ping_pong);
    auto* symmetric = component_as<Layoutable> (page.get_uikit()->_try_get_as_component ("s_2"));
    if (symmetric != nullptr && ping_pong != nullptr)
        symmetric->set_grayed_out ((int) ping_pong->value->get_ranged_value() <= 0);
}

void delay_uix (UiKit&, TheUixBase& page, BlockWidget* panel)
{
    auto block = block_of<FxDelayBlock> (panel);
    if (block == nullptr)
        return;

    auto shown = std::make_shared<DelayShown>();
    shown->sync_id = param_id_at (*block, FxDelayBlock::sync);
    shown->bpm_id = param_id_at (*block, FxDelayBlock::bpm);

    // The page is the receiver: its menus go with it.
    auto& kit = panel->_kit;
    on_press (kit, &page, "rate_label", [&page] { page.show_rate_popup ("rate_label", "p_0", "set delay rate", true); });
    for (const auto* anchor : { "bpm", "bpm_value" })
        on_press (kit, &page, anchor, [&page, anchor, shown] {
            page.show_bpm_popup (anchor, shown->sync_id, shown->bpm_id, "change LFO bpm");
        });

    panel->timer_hook = [&page, block, shown] { delay_refresh (page, *block, *shown); };
    for (const auto* name : { "rate_label", "bpm", "bpm_value" })
        panel->names_with_own_menu.addIfNotAlreadyThere (name);
    delay_refresh (page, *block, *shown);
}

} // namespace effect_panels_detail

void update_ensemble_lamps (TheUixBase& page, const VoiceBlock& block)
{
    const auto mode = effect_panels_detail::mode_of (block);
    const int lit = mode != nullptr ? (int) mode->value->get_ranged_value() : -1;
    auto* kit = page.get_uikit();
    for (int k = 0; k < 3; ++k)
        if (auto* lamp = component_as<Layoutable> (kit != nullptr ? kit->_try_get_as_component (effect_panels_detail::lamps[k]) : nullptr))
            lamp->set_grayed_out (k != lit);
}

void add_effect_panel_hooks()
{
    using namespace effect_panels_detail;
    add_unless_present ("ShimmerFx", { nullptr, &shimmer_uix });
    add_unless_present ("CrushBlock", { nullptr, &crush_uix });
    add_unless_present ("Loophole", { &loophole_ui, nullptr });
    add_unless_present ("E60Chorus", { nullptr, &ensemble_uix });
    add_unless_present ("MbcBlock", { nullptr, &compressor_uix });
    add_unless_present ("DelayFx", { nullptr, &delay_uix });
}

} // namespace tlvn
