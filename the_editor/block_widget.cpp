/*
 * Shows one voice block as a panel and offers edits of its place in the strip. A timer carries the
 * block's clip state to the frame colour of a line. For the menu, position_in_sequence finds the
 * block by its _iid, and that index picks the child of the strip's tree that the remove and
 * exchange entries work on. Those entries hold the block, strip, child and undo manager, not the
 * panel. Reset and exchange run between start_new_transaction and stop_transaction, or without
 * them when there is no undo manager.
 */
#include "the_editor/block_widget.h"

#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "blocks/voice_block.h"
#include "core/the_log.h"
#include "params/voice.h"
#include "state/tlvn_undo_manager.h"
#include "the_editor/block_widget_factory.h"
#include "the_editor/the_ui.h"
#include "ui_kit/plugin_ui.h"
#include "ui_kit/uix_helper.h"

namespace tlvn
{

namespace block_widget_detail
{

/** An item that can be picked: the framework ignores items of id 0. */
void add_action_item (juce::PopupMenu& menu, int& next_id, const juce::String& text, std::function<void()> action,
                      bool ticked = false)
{
    juce::PopupMenu::Item item (text);
    // The caller's counter moves on with each item: starting from 1, "RESET TO DEFAULTS" gets 1
    // and "REMOVE MODULE" gets 2.
    item.itemID = next_id++;
    item.isTicked = ticked;
    item.action = std::move (action);
    menu.addItem (std::move (item));
}

/** Puts the chosen block where the replaced one stood, as one undo step. Holds only the strip,
    the child and the undo manager: the panel that offered it may go with the first edit. */
void exchange (BlockStripState& strip, const juce::ValueTree& child, const BlockBase& chosen,
               TlvnUndoManager* undo_manager)
{
    // Must be read before the removal: afterwards the child is no longer in the tree and indexOf
    // would give -1.
    const int old_index = strip._tree.indexOf (child);
    if (undo_manager != nullptr)
        undo_manager->start_new_transaction ("Exchange module ");
    strip.user_action_remove (child, false);
    const auto added = strip.user_action_append_block (chosen, false);
    const int new_index = added.isValid() ? strip._tree.indexOf (added) : -1;
    // The swap refuses a place the sort orders do not allow; the block then stays where its
    // sort order put it.
    strip.user_action_swap (new_index, old_index, false);
    if (undo_manager != nullptr)
        undo_manager->stop_transaction();
}

} // namespace block_widget_detail

BlockUix::BlockUix (TheUi* editor, UiKit* kit)
    : TheUixBase (editor)
    , _kit (kit)
{
}

BlockUix::~BlockUix()
{
    unlink_from_all();
}

BlockWidget::BlockWidget (PluginUi* ui, const juce::String& layout_id, std::shared_ptr<VoiceBlock> block,
                          std::shared_ptr<BlockChain> chain)
    : H_Layout (ui, SizeHints())
    , _kit (layout_id)
    , _uix (dynamic_cast<TheUi*> (ui), &_kit)
    , _layout_id (layout_id)
    , _block (std::move (block))
    , _chain (std::move (chain))
{
    // The block must not be null: block_clips and position_in_sequence dereference it unchecked,
    // and jassert halts debug builds only.
    jassert (_block != nullptr);
}

BlockWidget::~BlockWidget()
{
    // Queued menu openings for this panel are dropped from here on.
    unlink_from_all();
    stopTimer();
}

void BlockWidget::set_tooltip (juce::String text)
{
    if (auto* name = component_as<Layoutable> (_kit._try_get_as_component ("block_name")))
        name->set_tooltip (text);
    UixHelper::set_tooltip_for_all_HV_layouts (this, text, false);
}

// A block without a voice answers for itself. Otherwise one twin is enough, if its voice is active
// and its last over lies fewer than clip_hold_samples back; a twin with an idle voice is passed
// over however low its counter stands.
bool BlockWidget::block_clips() const
{
    if (_block->_voice == nullptr)
        return _block->_samples_since_over.load() < clip_hold_samples;

    for (const auto* twin : _voice_twins)
        if (twin->_voice != nullptr && twin->_voice->is_active() && twin->_samples_since_over.load() < clip_hold_samples)
            return true;
    return false;
}

void BlockWidget::timerCallback()
{
    // Runs ahead of both early returns, so the hook gets each tick, even with no line to colour or
    // no change to show.
    if (timer_hook)
        timer_hook();

    if (_line == nullptr)
        return;

    const bool clips = block_clips();
    // _clip_shown is the state last painted: a block that goes on clipping costs one repaint, not
    // one per tick.
    if (clips == _clip_shown)
        return;

    _line->_frame_clr = clips ? _clip_clr : _frame_clr;
    _line->get_component().repaint();
    _clip_shown = clips;
}

int BlockWidget::position_in_sequence() const
{
    // The block's own chain goes before the one given to the constructor.
    auto* chain = _block->_bc != nullptr ? _block->_bc : _chain.get();
    const auto sequence = chain != nullptr ? chain->get_latest_sequence() : nullptr;
    if (sequence == nullptr)
    {
        TheLog::log_static_error ("Cant find idx of active block, as there is bno sequence.");
        return -1;
    }

    for (int i = 0; i < sequence->size(); ++i)
        if (sequence->_blocks[(size_t) i]->_iid == _block->_iid)
            return i;
    return -1;
}

void BlockWidget::add_strip_items (juce::PopupMenu& menu, int& next_id)
{
    using block_widget_detail::add_action_item;

    const int position = position_in_sequence();
    if (position < 0)
        return;

    auto* undo_manager = _uix.get_plugin_ui()._undo_manager;
    const auto block = _block;

    // The entry shares ownership of the block, so the block is still there if the panel goes
    // before the choice is made.
    add_action_item (menu, next_id, "RESET TO DEFAULTS", [block, undo_manager] {
        if (undo_manager != nullptr)
            undo_manager->start_new_transaction ("Reset module " + block->_uid + " " + block->_iid);
        block->set_to_default_values();
        if (undo_manager != nullptr)
            undo_manager->stop_transaction();
    });

    // The MIDI chain's blocks stay in their strip for good.
    auto* strip = _block->_bss;
    if (_block->_iid.startsWith ("Midi") || strip == nullptr)
        return;

    // The sequence position serves as child index, so the tree must list its blocks in the
    // sequence's order. The child is taken now: the entries keep to this block even if its index
    // changes later.
    const auto child = strip->_tree.getChild (position);
    add_action_item (menu, next_id, "REMOVE MODULE", [strip, child] { strip->user_action_remove (child, true); });

    // Sort orders 0 to 999 can be exchanged; a block at -1 or 1000 gets reset and remove only.
    if (_block->_sort_order < 0 || _block->_sort_order > 999)
        return;

    // Ids of the submenu's entries follow this menu's own.
    constexpr int exchange_ids = 1000;
    menu.addSubMenu ("EXCHANGE MODULE",
                     BlockWidgetFactory (_chain).create_plus_menu (
                         [strip, child, undo_manager] (BlockBase chosen, std::shared_ptr<VoiceBlock>) {
                             block_widget_detail::exchange (*strip, child, chosen, undo_manager);
                         },
                         exchange_ids));
    menu.addSeparator();
}

// Build it anew for each opening, since the position and child inside are those of this moment. A
// block that is not in the latest sequence gives an empty menu.
juce::PopupMenu BlockWidget::create_block_menu()
{
    juce::PopupMenu menu;
    int next_id = 1;
    add_strip_items (menu, next_id);
    return menu;
}

void BlockWidget::show_block_preset_popup()
{
    auto menu = create_block_menu();
    _uix.show_popup (menu, static_cast<juce::Component*> (nullptr), 1);
}

} // namespace tlvn
