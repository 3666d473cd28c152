/*
 * Gives four mapper block types their panel behaviour by entering one function per type with
 * BlockPanelHooks. CURVE's function builds a widget into the kit, while the others work on the
 * finished page and set up value texts or a timer hook. The note lamp runs on a counter kept in
 * the block: the panel's tick reads it, steps it on and sets it back to 0.
 */
#include "the_editor/sound_pages/block_panels/mapper_panels.h"

#include "blocks/mapper_blocks.h"
#include "core/the_log.h"
#include "the_editor/sound_pages/block_panel_hooks.h"
#include "the_editor/sound_pages/block_widget.h"
#include "widgets/modulation_editors/curve_map_widget.h"

#include <memory>

namespace tlvn
{
namespace mapper_panels_detail
{
namespace
{

void init_soft (UiKit&, TheUixBase& uix, BlockWidget*)
{
    for (const auto* name : { "p_0", "p_1" })
        uix.show_value_when_moving (name, &ModSysSoftBlock::convert_value);
}

void init_jit (UiKit&, TheUixBase& uix, BlockWidget*)
{
    uix.show_value_when_moving ("p_1");
}

void init_note_random (UiKit&, TheUixBase& uix, BlockWidget* panel)
{
    auto block = panel != nullptr ? std::dynamic_pointer_cast<ModSysRndTrigBlock> (panel->_block) : nullptr;
    if (block == nullptr)
        return;
    if (auto* led = uix.get_as<Layoutable> ("led"))
        led->set_grayed_out (true);
    // The hook holds its own shared pointer to the block, so the counter stays valid for as long
    // as the hook can run.
    panel->timer_hook = [&uix, block] { mapper_panels::tick_note_random_led (uix, *block); };
}

} // namespace
} // namespace mapper_panels_detail

namespace mapper_panels
{

void init_curve_ui (UiKit* kit, PluginUi* ui)
{
    auto* panel = BlockPanelHooks::panel_of (kit);
    if (panel == nullptr || panel->_block->_params.empty())
    {
        TheLog::log_static_error ("curve panel without its block's parameter");
        return;
    }

    // Line colour, thickness and curvature are the widget's own defaults until the layout
    // script sets its keys; its timer runs from its construction.
    auto display = std::make_unique<CurveMapWidget> (ui, panel->_block->_params.front());
    kit->add_initial_component ("curve_display", display.get(), true);
    // Ownership is let go only when the kit really holds this display under the name. Otherwise
    // the unique_ptr deletes it here, so it neither leaks nor is freed twice.
    if (kit->_try_get_as_component ("curve_display") == display.get())
        display.release();
}

void tick_note_random_led (TheUixBase& uix, ModSysRndTrigBlock& block)
{
    // Traced for one note: the counter is 1, this tick makes it 2 and lights the lamp. The next
    // tick reads 2, makes it 3, swaps that 3 for 0 and darkens the lamp.
    auto& counter = block._led_counter.value;
    if (counter.load (std::memory_order_relaxed) <= 0)
        return;

    auto* led = uix.get_as<Layoutable> ("led");
    const int was = counter.fetch_add (1, std::memory_order_relaxed);
    if (was == 1)
    {
        if (led != nullptr)
            led->set_grayed_out (false);
        return;
    }
    // A note start the audio thread counts meanwhile stays: the lamp lights again next tick.
    int expected = was + 1;
    counter.compare_exchange_strong (expected, 0, std::memory_order_relaxed);
    if (led != nullptr)
        led->set_grayed_out (true);
}


} // namespace mapper_panels

void add_mapper_panel_hooks()
{
    using namespace mapper_panels_detail;
    BlockPanelHooks::add_unless_present ("ModSysCurve", { &mapper_panels::init_curve_ui, nullptr });
    BlockPanelHooks::add_unless_present ("ModSysSoft", { nullptr, &init_soft });
    BlockPanelHooks::add_unless_present ("ModSysJit", { nullptr, &init_jit });
    BlockPanelHooks::add_unless_present ("RndTrig", { nullptr, &init_note_random });
}

} // namespace tlvn
