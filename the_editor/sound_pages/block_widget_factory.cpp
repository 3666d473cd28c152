/*
 * Builds the menu of blocks that can be added and the finished panel for a block in the strip. The
 * menu walks the chain's pool and offers one free instance per run of equal names. For a panel,
 * the strip child is resolved to its block, a layout section is chosen and read into the panel's
 * kit, and the named elements found there are bound to the block's parameters. Binding and wiring
 * look elements up by name, so they have to follow the reading of the layout.
 */
#include "the_editor/sound_pages/block_widget_factory.h"

#include "blocks/block_chain.h"
#include "blocks/block_registry.h"
#include "blocks/voice_block.h"
#include "core/the_log.h"
#include "the_editor/sound_pages/block_panel_hooks.h"
#include "the_editor/sound_pages/block_widget.h"
#include "ui_kit/layout_reader.h"
#include "ui_kit/plugin_ui.h"
#include "ui_kit/syncable.h"
#include "ui_kit/uix_helper.h"
#include "widgets/text_label.h"

namespace tlvn
{

BlockWidgetFactory::BlockWidgetFactory (std::shared_ptr<BlockChain> chain)
    : _chain (std::move (chain))
{
}

juce::PopupMenu BlockWidgetFactory::create_plus_menu (OnChoice on_choice, int first_item_id) const
{
    juce::PopupMenu menu;
    if (_chain == nullptr)
        return menu;

    int next_id = first_item_id;
    juce::String type_name;
    bool entry_added = false;
    juce::String category;
    int lines = 0;

    // This closes the run of names just passed and reads `type_name` and `entry_added`, so it has
    // to be called before they are overwritten. If all instances of a type are in use, the type
    // still appears, greyed out.
    const auto add_exhausted_entry = [&] {
        if (type_name.isNotEmpty() && ! entry_added)
        {
            juce::PopupMenu::Item item (type_name);
            item.itemID = next_id++;
            item.isEnabled = false;
            menu.addItem (std::move (item));
        }
    };

    const auto& pool = _chain->_pool;
    for (size_t i = 0; i < pool.size(); ++i)
    {
        const auto& block = pool[i];
        if (block == nullptr)
            continue;

        // Instances of one type are recognised by standing next to each other in the pool. If they
        // were scattered, the same name would get several entries.
        if (block->_name != type_name)
        {
            add_exhausted_entry();
            type_name = block->_name;
            entry_added = false;
        }

        // Past the end of the category list a block has the empty category.
        const auto block_category = _chain->_categories[(int) i];
        if (block_category != category)
        {
            // A column breaks only where a category starts, so a category is never split, though a
            // column may grow longer than the limit. A header or separator counts as two lines and
            // a free block as one.
            if (lines >= lines_per_column)
            {
                lines = 0;
                menu.addColumnBreak();
            }
            if (block_category.startsWith ("-"))
                menu.addSeparator();
            else
                menu.addSectionHeader (block_category);
            lines += 2;
            category = block_category;
        }

        // The first free instance stands for its type: with three instances and the first in use,
        // the entry adds the second and the third is passed over.
        if (! entry_added && ! block->_in_use.load())
        {
            juce::PopupMenu::Item item (block->_name);
            item.itemID = next_id++;
            item.action = [on_choice, block] {
                if (on_choice)
                    on_choice (BlockBase (*block), block);
            };
            menu.addItem (std::move (item));
            ++lines;
            entry_added = true;
        }
    }
    add_exhausted_entry();
    return menu;
}

bool BlockWidgetFactory::has_section (const LayoutReader& reader, const juce::String& name)
{
    // A section line reads "_", "NL", any third token, then the name. The size check comes first
    // because the fourth token is read.
    for (const auto& line : reader._lines)
        if (line.tokens.size() > 3 && line.tokens[0] == "_" && line.tokens[1] == "NL" && line.tokens[3] == name)
            return true;
    return false;
}

juce::String BlockWidgetFactory::layout_id_for (VoiceBlock& block, const LayoutReader& reader)
{
    // A block whose own layout the script lacks still gets a working panel (its dials, switch and
    // menu) rather than an empty one.
    const auto own = block.get_layout_id();
    if (own.isNotEmpty() && has_section (reader, own))
        return own;
    // A block with 4 float parameters gets the generic layout whose name ends in 4, so the script
    // needs a generic section for that count.
    return generic_layout_prefix + juce::String (block._num_float_params);
}

juce::String BlockWidgetFactory::display_name (const BlockBase& block)
{
    auto name = block._short_name;
    // The first instance carries no number: "Dly" becomes "DLY", and its second instance "DLY 2".
    if (block._instance >= 2)
        name << " " << block._instance;
    return name.toUpperCase();
}

juce::String BlockWidgetFactory::label_text (const BlockBase& block)
{
    // The label hides the instance number that `display_name` adds, so "DLY 2" and "DLY 3" both
    // read "DLY", while a fourth instance keeps its number.
    return display_name (block).replace (" 2", "").replace (" 3", "");
}

std::unique_ptr<BlockWidget> BlockWidgetFactory::create_new_component (PluginUi* ui, const juce::ValueTree& child) const
{
    if (ui == nullptr || _chain == nullptr)
        return nullptr;

    auto block = _chain->get_fx_from_set (child);
    if (block == nullptr)
        return nullptr;

    const auto layout_id = layout_id_for (*block, ui->_layout_reader);
    auto panel = std::make_unique<BlockWidget> (ui, layout_id, block, _chain);
    auto& kit = panel->_kit;
    panel->_drag_allowed = block->_sort_order >= 0 && block->_sort_order <= 999;

    // The panel is the root of its own section.
    kit.add_initial_component (layout_id, panel.get(), false);
    // This hook runs before the layout is read, while the kit holds just the panel; `run_init_uix`
    // further down runs once the elements exist and are bound.
    BlockPanelHooks::run_init_ui (block->_tid, &kit, ui);
    ui->_layout_reader.add (kit);

    if (auto* name = kit.get_as<TextLabel> ("block_name"))
        name->set_text (label_text (*block));

    // Ticks arrive on the message thread, where this method also runs, so the first one comes
    // after the panel is fully wired.
    panel->startTimer (BlockWidget::timer_interval_ms);

    if (auto* line = kit.get_as<Layoutable> ("line"))
    {
        panel->_line = line;
        // The colour is kept because `timerCallback` overwrites it while the block clips and needs
        // it to restore the line.
        panel->_frame_clr = line->_frame_clr;
    }

    if (auto registry = block->_block_registry)
        panel->_voice_twins = registry->blocks_with_uid (block->_uid);

    panel->set_tooltip (block->_description);

    auto* undo_manager = ui->_undo_manager;
    if (block->_on_param != nullptr)
    {
        if (auto* on_switch = kit.get_as<Syncable> ("is_on"))
            on_switch->sync_to (block->_on_param, undo_manager);
    }
    else if (auto* on_switch = kit._try_get_as_component ("is_on"))
    {
        // Without an on parameter the switch would control nothing, so it is hidden.
        on_switch->setVisible (false);
    }

    const auto param_at = [&block] (int index) -> std::shared_ptr<PluginParam> {
        return index >= 0 && index < (int) block->_params.size() ? block->_params[(size_t) index] : nullptr;
    };
    const auto bind = [&kit, undo_manager] (const juce::String& name, std::shared_ptr<PluginParam> param) {
        if (auto* element = dynamic_cast<Syncable*> (kit._try_get_as_component (name)))
            element->sync_to (std::move (param), undo_manager);
    };
    // The float parameters come first in `_params` and the others follow. With 4 floats and 2
    // others, "p_0" to "p_3" take indices 0 to 3, "s_0" and "s_1" take 4 and 5, and "s_2" and
    // "s_3" are hidden. Names the layout lacks are skipped.
    for (int k = 0; k < block->_num_float_params; ++k)
        bind ("p_" + juce::String (k), param_at (k));
    for (int j = 0; j < block->_num_other_params; ++j)
        bind ("s_" + juce::String (j), param_at (block->_num_float_params + j));
    // A generic layout has as many switch places as dial places; the unused ones go.
    for (int i = block->_num_other_params; i < block->_num_float_params; ++i)
        if (auto* unused = kit._try_get_as_component ("s_" + juce::String (i)))
            unused->setVisible (false);

    // `_sync_to` is tested for the link made by `sync_to` above, so this has to come after it.
    if (auto* on_switch = kit.get_as<Syncable> ("is_on"); on_switch != nullptr && on_switch->_sync_to.isNotEmpty())
        panel->_uix.connect_on_off (on_switch->_sync_to, layout_id);

    BlockPanelHooks::run_init_uix (block->_tid, kit, panel->_uix, panel.get());

    // The handlers capture the plain pointer because the `unique_ptr` is moved out on return. The
    // panel is also the listener, so its destructor's `unlink_from_all` ends these connections.
    auto* raw = panel.get();
    if (auto* name = component_as<Layoutable> (kit._try_get_as_component ("block_name")))
        name->_observer._on_right_mouse_down.connect_async (raw, [raw] { raw->show_block_preset_popup(); });

    if (auto* burger = component_as<Layoutable> (kit._try_get_as_component ("burger")))
    {
        burger->_observer._on_mouse_down.connect_async (raw, [raw] { raw->show_block_preset_popup(); });
    }
    else
    {
        auto text = "Found a block widget w/o burger " + block->_name;
        if (block->_instance >= 2)
            text << " " << block->_instance;
        TheLog::log_static_error (text);
    }

    // These are the bounds that also decide `_drag_allowed`: panels that cannot be dragged show
    // the accent colour of their end.
    if (block->_sort_order < 0)
        UixHelper::replace_named_parameter (raw, "block_acc", "block_left_acc");
    else if (block->_sort_order >= 1000)
        UixHelper::replace_named_parameter (raw, "block_acc", "block_right_acc");

    return panel;
}

} // namespace tlvn
