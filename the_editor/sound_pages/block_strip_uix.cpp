/*
 * Keeps a strip of block panels in step with the list of blocks in the plugin state. User actions
 * go to the BlockStripState, and its insert, remove and order signals come back here to change the
 * panels. The strip's index_map ties the two together: it has one entry per child of the state's
 * tree, giving the panel's zone (-1 left, 0 middle, 1 right) or no panel, and count_before turns a
 * tree index into a position within a zone. While a restore is held the signals are ignored, and
 * the panels are rebuilt from the tree instead.
 */
#include "the_editor/sound_pages/block_strip_uix.h"

#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "blocks/voice_block.h"
#include "core/the_log.h"
#include "state/lock_with_counter.h"
#include "state/the_state.h"
#include "state/tlvn_undo_manager.h"
#include "the_editor/restore_deferral.h"
#include "the_editor/sound_pages/block_strip_widget.h"
#include "the_editor/sound_pages/block_widget.h"
#include "the_editor/sound_pages/block_widget_factory.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "ui_kit/component_observer.h"
#include "ui_kit/slider_cell.h"
#include "ui_kit/ui_kit.h"
#include "ui_kit/uix_helper.h"
#include "widgets/choice_widget.h"

namespace tlvn
{

// The initialisers depend on each other: the factory reads `state` before it is moved from, and
// the widget name reads `strip_state` after it is set. Members are initialised in the order the
// class declares them, so that order must stay factory, state, name. Without a given name, a strip
// of type "midi" looks for the widget "midi_strip".
BlockStripUix::BlockStripUix (TheUi* editor, std::shared_ptr<BlockStripState> state, juce::String name, UiKit* kit)
    : TheUixBase (editor)
    , widget_factory (std::make_shared<BlockWidgetFactory> (state != nullptr ? state->_reference_chain : nullptr))
    , strip_state (std::move (state))
    , strip_widget_name (name.isNotEmpty() || strip_state == nullptr ? name : strip_state->_strip_type.toString() + "_strip")
    , _kit (kit != nullptr ? kit : TheUixBase::get_uikit())
{
}

BlockStripUix::~BlockStripUix()
{
    // Done first, while the members still exist, because the connected handlers reach them through
    // `this`.
    unlink_from_all();
}

juce::String BlockStripUix::strip_id() const
{
    return strip_state != nullptr ? strip_state->_strip_type.toString() : juce::String();
}

juce::String BlockStripUix::chain_switch_for (const juce::String& strip_widget_name)
{
    static const juce::StringPairArray switches = [] {
        juce::StringPairArray table;
        table.set ("midi_strip", "midi_on");
        table.set ("osc1_strip", "osc1_chain_on");
        table.set ("fil_strip", "fil_on");
        table.set ("fx1_strip", "fx1_on");
        return table;
    }();
    // A strip without an entry yields an empty name, which add_block takes to mean that there is
    // no switch to turn on.
    return switches.getAllKeys().contains (strip_widget_name) ? switches[strip_widget_name] : juce::String();
}

BlockStripWidget* BlockStripUix::find_strip_widget() const
{
    return _kit != nullptr ? dynamic_cast<BlockStripWidget*> (_kit->_try_get_as_component (strip_widget_name)) : nullptr;
}

void BlockStripUix::init_respond_to_pluginstate()
{
    if (strip_state == nullptr || get_as<BlockStripWidget> (strip_widget_name) == nullptr)
        return;

    // Made before the handlers below are connected, since each of them asks it whether to act.
    // Without a model there is no deferral, and the signals are followed directly.
    if (_model != nullptr && _model->_state != nullptr)
        _restore_deferral = std::make_unique<RestoreDeferral> (*_model->_state, [this] { rebuild_panels(); });

    strip_state->_on_fx_inserted.connect (this, [this] (juce::ValueTree&, int index) {
        if (! held_for_restore())
            add_block_widget (index);
    });
    strip_state->_on_fx_removed.connect (this, [this] (juce::ValueTree&, int index) {
        if (! held_for_restore())
            on_child_removed (index);
    });
    strip_state->_on_order_changed.connect (this, [this] (int old_index, int new_index) {
        if (! held_for_restore())
            on_child_moved (old_index, new_index);
    });
}

bool BlockStripUix::held_for_restore()
{
    return _restore_deferral != nullptr && _restore_deferral->holds();
}

// Takes the old panels out from the last to the first, so a removal does not shift an index still
// to be visited, and then adds one entry for each child now in the tree.
void BlockStripUix::rebuild_panels()
{
    auto* strip = find_strip_widget();
    if (strip == nullptr || strip_state == nullptr)
        return;

    // The panels still show the strip as it stood before the restore: the map says where.
    for (int i = strip->index_map.size(); --i >= 0;)
        on_child_removed (i);
    for (int i = 0; i < strip_state->_tree.getNumChildren(); ++i)
        add_block_widget (i);
}

void BlockStripUix::init_the_ui()
{
    auto* strip = find_strip_widget();
    if (strip_state == nullptr || strip == nullptr)
        return;

    strip->_on_plus_clicked.connect (this, [this] {
        TheLog::log_static_msg ("User clicked plus for module-strip " + strip_id());
        auto menu = create_plus_menu();
        show_popup (menu, juce::String(), 1);
    });

    // The handler only asks the state for the move. The index_map follows in on_child_moved, when
    // the state signals the new order.
    strip->_on_item_changed_order.connect (this, [this] (int old_index, int new_index) {
        TheLog::log_static_msg ("Change order of modules for " + strip_id() + " old_idx=" + juce::String (old_index)
                                + " new_idx=" + juce::String (new_index));
        strip_state->user_action_swap (old_index, new_index, true);
    });

    strip->_on_item_removed.connect (this, [this] (int index) {
        TheLog::log_static_msg ("Remove module for " + strip_id() + " vt_idx=" + juce::String (index));
        // Out of range gives an invalid child, which the state ignores.
        strip_state->user_action_remove (strip_state->_tree.getChild (index), true);
    });

    // Children that are already in the tree send no insert signal, so their panels are added here.
    for (int i = 0; i < strip_state->_tree.getNumChildren(); ++i)
        add_block_widget (i);
}

// Adds the entry for tree child `i`: builds its panel, picks the zone by the block's sort order,
// and hands the panel to that zone's container. Whichever way this ends for a valid child, exactly
// one entry goes into index_map.
void BlockStripUix::add_block_widget (int i)
{
    auto* strip = find_strip_widget();
    if (strip == nullptr || strip_state == nullptr)
        return;

    const auto child = strip_state->_tree.getChild (i);
    if (! child.isValid())
        return;

    // A child shown without a panel still takes its place in the map, so the later signals'
    // positions find the right panels.
    const int at = juce::jlimit (0, strip->index_map.size(), i);
    // Uses the clamped position: with 3 entries in the map, an `i` of 7 is entered at 3.
    const auto without_panel = [strip, at] {
        strip->index_map.insert (at, BlockStripWidget::no_panel);
    };

    auto panel = widget_factory->create_new_component (&get_plugin_ui(), child);
    const auto chain = strip_state->_reference_chain;
    const auto block = chain != nullptr ? chain->get_fx_from_set (child) : nullptr;
    if (panel == nullptr || block == nullptr)
    {
        without_panel();
        return;
    }

    UixHelper::replace_named_parameter (panel.get(), "block_name", strip->block_name_clr);
    UixHelper::replace_named_parameter (panel.get(), "block_acc", strip->block_acc_clr);

    if (strip_id() != "midi")
    {
        // The unique_ptr gives the panel away further down, so the handler needs a plain pointer.
        // It stays valid because the signal belongs to the panel's own observer.
        auto* raw = panel.get();
        raw->_observer.mouse_down.connect (this, [this, child, raw] (const juce::MouseEvent& e) {
            on_panel_pressed (child, *raw, e);
        });
    }

    panel->_hints.W = 1.0f;

    // The sort order picks the zone: -5 goes left, 0 to 999 goes to the middle and 1000 or more
    // goes right. Only middle blocks can change places.
    const int sort_order = block->_sort_order;
    bool placed = false;
    int zone = 0;
    if (sort_order < 0)
    {
        zone = -1;
        // The container gets a plain pointer and owns the panel only if it accepts it. The
        // unique_ptr therefore lets go after success, and deletes a refused panel.
        placed = strip->_left.insert_and_own (panel.get(), strip->count_before (-1, at));
        if (placed)
            panel.release();
    }
    else if (sort_order >= 1000)
    {
        zone = 1;
        placed = strip->_right.insert_and_own (panel.get(), strip->count_before (1, at));
        if (placed)
            panel.release();
    }
    else
    {
        // A full middle part refuses the panel, which then goes.
        placed = strip->_strip.insert_item (std::move (panel), strip->count_before (0, at));
    }

    // The zone is recorded only for a panel that was really placed. A refused one is entered as
    // having no panel, or later positions in that zone would be off by one.
    if (placed)
        strip->index_map.insert (at, zone);
    else
        without_panel();
    strip->split_space();
}

void BlockStripUix::on_child_removed (int index)
{
    auto* strip = find_strip_widget();
    if (strip == nullptr || ! juce::isPositiveAndBelow (index, strip->index_map.size()))
        return;

    // Zone and position are read before the entry leaves the map, because both are looked up by
    // the old index.
    const int zone = strip->index_map.getUnchecked (index);
    const int position = strip->count_before (zone, index);
    const auto take_out = [position] (WidContainer_H& part) {
        if (! juce::isPositiveAndBelow (position, part.size()))
            return;
        part._components.erase (part._components.begin() + position);
        part.rebuild();
    };

    // An entry without a panel matches none of these zones, so only its place in the map is
    // removed.
    if (zone == -1)
        take_out (strip->_left);
    else if (zone == 1)
        take_out (strip->_right);
    else if (zone == 0)
        strip->_strip.remove_item (position);

    strip->index_map.remove (index);
    strip->split_space();
}

void BlockStripUix::on_child_moved (int old_index, int new_index)
{
    auto* strip = find_strip_widget();
    if (strip == nullptr)
        return;
    auto& map = strip->index_map;
    if (! juce::isPositiveAndBelow (old_index, map.size()) || ! juce::isPositiveAndBelow (new_index, map.size()))
        return;

    // The fixed parts keep their order; the strip state never moves their blocks past others.
    const auto fixed = [] (int zone) { return zone == -1 || zone == 1; };
    const int zone = map.getUnchecked (old_index);
    if (fixed (zone) || fixed (map.getUnchecked (new_index)))
        return;

    // The start is counted before the map changes and the target after it. With three children of
    // which the second has no panel, moving 0 to 2 becomes a move from 0 to 1 within the middle
    // part.
    const int from = strip->count_before (0, old_index);
    map.move (old_index, new_index);
    if (zone == 0)
        strip->_strip.change_order (from, strip->count_before (0, new_index));
}

juce::PopupMenu BlockStripUix::create_plus_menu()
{
    return widget_factory->create_plus_menu (
        [this] (BlockBase identity, std::shared_ptr<VoiceBlock> block) { add_block (identity, block); });
}

// Appends a block chosen from the plus menu. The state lock is held throughout, and the switch,
// the new block and the block's own reaction fall within one transaction, so a single undo takes
// them back together.
void BlockStripUix::add_block (const BlockBase& identity, const std::shared_ptr<VoiceBlock>& block)
{
    if (strip_state == nullptr)
        return;

    auto* undo_manager = strip_state->_undo_manager;
    const ScopedStateLock lock (strip_state->_lock);
    if (undo_manager != nullptr)
        undo_manager->start_new_transaction ("Add module");

    // Adding to a chain that is switched off also turns it on: for "fil_strip" that sets "fil_on"
    // to 1. A switch that is already on is left alone.
    if (const auto chain_switch = chain_switch_for (strip_widget_name); chain_switch.isNotEmpty() && is_param_off (chain_switch))
        set_param_01 (chain_switch, 1.0f);

    strip_state->user_action_append_block (identity);
    if (block != nullptr)
        block->_on_user_adds_block();

    // Closes the step, so that later edits do not join "Add module".
    if (undo_manager != nullptr)
        undo_manager->stop_transaction();
}

juce::PopupMenu BlockStripUix::create_remove_menu (const juce::ValueTree& child)
{
    juce::PopupMenu menu;
    // The panel may be gone when the pick arrives: the action holds only the state and the child.
    menu.addItem ("REMOVE", [state = strip_state, child, id = strip_id()] {
        TheLog::log_static_msg ("User chose REMOVE for block strip " + id);
        state->user_action_remove (child, true);
    });
    return menu;
}

bool BlockStripUix::offers_remove_menu_over (const juce::Component* pressed, const BlockWidget& panel)
{
    // Climbs from the pressed component to the panel, which is itself not tested. One control with
    // its own menu on the way is enough to refuse, so a press on a child inside a dial counts as a
    // press on the dial.
    for (auto* c = pressed; c != nullptr && c != &panel; c = c->getParentComponent())
    {
        // A slider cell's label belongs to its dial, which has a menu of its own.
        if (dynamic_cast<const ChoiceWidget*> (c) != nullptr || dynamic_cast<const juce::Slider*> (c) != nullptr
            || dynamic_cast<const SliderCell*> (c) != nullptr)
            return false;
        if (const auto* element = dynamic_cast<const Layoutable*> (c); element != nullptr
                                                                       && panel.names_with_own_menu.contains (element->_name))
            return false;
    }
    return true;
}

// The child comes from the handler made with the panel and is not looked up by index, so REMOVE
// hits the right block even after the order has changed.
void BlockStripUix::on_panel_pressed (const juce::ValueTree& child, BlockWidget& panel, const juce::MouseEvent& e)
{
    const bool popup = ComponentObserver::is_popup_press() || e.mods.isRightButtonDown() || e.mods.isCtrlDown();
    if (! popup || ! offers_remove_menu_over (e.originalComponent, panel))
        return;

    auto menu = create_remove_menu (child);
    show_popup (menu, juce::String(), 1);
}

} // namespace tlvn
