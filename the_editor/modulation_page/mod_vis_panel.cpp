/*
 * Enters the hook for one block type and, when such a panel is being built, creates a timed dot
 * display over the panel's block and hands it to the panel's kit.
 */
#include "the_editor/modulation_page/mod_vis_panel.h"

#include "blocks/mapper_blocks.h"
#include "the_editor/sound_pages/block_panel_hooks.h"
#include "the_editor/sound_pages/block_widget.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_synth.h"
#include "widgets/modulation_editors/mod_sys_vis_wid.h"

namespace tlvn
{

void ModVisPanel::add_hooks()
{
    BlockPanelHooks::add_unless_present (block_type_id, { &ModVisPanel::init_ui, nullptr });
}

void ModVisPanel::init_ui (UiKit* kit, PluginUi* ui)
{
    if (kit == nullptr)
        return;

    auto* panel = BlockPanelHooks::panel_of (kit);
    auto block = panel != nullptr ? std::dynamic_pointer_cast<ModSysVisBlock> (panel->_block) : nullptr;
    if (block == nullptr)
    {
        TheLog::log_static_error ("visualizer panel without its block in " + kit->get_name());
        return;
    }

    // The model and its synthesizer outlive every editor of the instance.
    const auto* editor = dynamic_cast<TheUi*> (ui);
    // Without an editor or model this stays null, and the display is still built.
    const SynthView* synth = editor != nullptr && editor->_model != nullptr ? editor->_model->_synth.get() : nullptr;

    auto display = std::make_unique<ModSysVisWid> (ui, "acc_2", 0.2f, std::move (block), synth);
    display->startTimer (ModSysVisWid::timer_interval_ms);
    kit->add_initial_component ("Visu", display.get(), true);
    // Ownership passes only if the kit now holds this very object under the name; otherwise the
    // unique_ptr keeps the display and deletes it on return.
    if (kit->_try_get_as_component ("Visu") == display.get())
        display.release();
}

} // namespace tlvn
