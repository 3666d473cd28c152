/*
 * Runs one block's panel: its clip light, its menu and the saving of its presets. A click leads to
 * `create_block_menu`, which adds the strip items and then the presets under one running item id.
 * The menu's actions outlive the call that built them and may outlive the panel, so they capture
 * the block, the strip child or a `SafePointer` instead of `this`. A timer compares the clip state
 * with the one last shown and recolours the line when they differ.
 */
#include "the_editor/sound_pages/block_widget.h"

#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "blocks/voice_block.h"
#include "core/the_log.h"
#include "core/user_message.h"
#include "params/voice.h"
#include "state/tlvn_undo_manager.h"
#include "the_editor/sound_pages/block_widget_factory.h"
#include "the_editor/the_ui.h"
#include "ui_kit/alert_windows.h"
#include "ui_kit/look_and_feel.h"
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
    // `next_id` is the caller's counter, taken by reference so that the strip items and the preset
    // items of one menu never share an id.
    juce::PopupMenu::Item item (text);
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
    // The index has to be read before the removal, after which the child is no longer in the tree.
    // With A, B, C of equal sort order and B exchanged for D, the old index is 1; removing gives
    // A, C, appending gives A, C, D, and swapping 2 with 1 gives A, D, C. The edits pass false
    // because the transaction around them is opened here.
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

std::function<void (juce::PopupMenu& menu)> BlockUix::_tested_menus;

void BlockUix::open_menu (juce::PopupMenu& menu, const juce::PopupMenu::Options& options)
{
    if (_tested_menus)
        _tested_menus (menu);
    else
        TheUixBase::open_menu (menu, options);
}

// `_presets` takes the type from the member `_block`, as the parameter of nearly the same name has
// been moved from by then. This relies on `_block` being declared before `_presets`, since members
// are initialised in declaration order.
BlockWidget::BlockWidget (PluginUi* ui, const juce::String& layout_id, std::shared_ptr<VoiceBlock> block,
                          std::shared_ptr<BlockChain> chain)
    : H_Layout (ui, SizeHints())
    , _kit (layout_id)
    , _uix (dynamic_cast<TheUi*> (ui), &_kit)
    , _layout_id (layout_id)
    , _block (std::move (block))
    , _chain (std::move (chain))
    , _presets (_block->_tid)
{
    jassert (_block != nullptr);
    _presets.read_all();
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

bool BlockWidget::block_clips() const
{
    if (_block->_voice == nullptr)
        return _block->_samples_since_over.load() < clip_hold_samples;

    // The panel shows one block, but the sound comes from its copies in the voices, so one active
    // voice with a recent over is enough. At 44.1 kHz the hold of 10000 samples lasts about 227
    // ms, which is four to five timer ticks.
    for (const auto* twin : _voice_twins)
        if (twin->_voice != nullptr && twin->_voice->is_active() && twin->_samples_since_over.load() < clip_hold_samples)
            return true;
    return false;
}

void BlockWidget::timerCallback()
{
    // The hook runs ahead of the check for a line, so a panel whose layout has no line still gets
    // its ticks.
    if (timer_hook)
        timer_hook();

    if (_line == nullptr)
        return;

    const bool clips = block_clips();
    // Without this comparison the line would be repainted on every tick, 20 times a second, even
    // while nothing changes.
    if (clips == _clip_shown)
        return;

    _line->_frame_clr = clips ? _clip_clr : _frame_clr;
    _line->get_component().repaint();
    _clip_shown = clips;
}

int BlockWidget::position_in_sequence() const
{
    // The block's own chain comes first and the panel's chain is the fallback. Blocks are matched
    // by `_iid`, not by address. `add_strip_items` uses the result as a child index in the strip
    // tree, so the sequence and the tree have to be in the same order.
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
    // A block that is not in the sequence gets no strip items at all; its menu then holds the
    // presets alone.
    if (position < 0)
        return;

    auto* undo_manager = _uix.get_plugin_ui()._undo_manager;
    const auto block = _block;

    // The pointer turns null when the panel is deleted, so a pick made after that does nothing.
    const juce::Component::SafePointer<BlockWidget> panel (this);
    add_action_item (menu, next_id, "SAVE MODULE PRESET AS ... ", [panel] {
        if (panel != nullptr)
            panel->open_save_window();
    });
    menu.addSeparator();

    // The transaction gathers the parameter changes of the reset into one undo step. The captured
    // `shared_ptr` keeps the block alive until the pick.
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

    // The captured tree refers to the node itself, not to its index, so the action still hits this
    // block if others move while the menu is open.
    const auto child = strip->_tree.getChild (position);
    add_action_item (menu, next_id, "REMOVE MODULE", [strip, child] { strip->user_action_remove (child, true); });

    // Blocks with a fixed place at either end, such as sort orders -1 or 1000, can be removed but
    // not exchanged.
    if (_block->_sort_order < 0 || _block->_sort_order > 999)
        return;

    // Ids of the submenu's entries follow this menu's own.
    constexpr int exchange_ids = 1000;
    // The factory is a temporary: the menu items keep their own copies of the callback and the
    // blocks, so nothing refers back to it once the menu is built.
    menu.addSubMenu ("EXCHANGE MODULE",
                     BlockWidgetFactory (_chain).create_plus_menu (
                         [strip, child, undo_manager] (BlockBase chosen, std::shared_ptr<VoiceBlock>) {
                             block_widget_detail::exchange (*strip, child, chosen, undo_manager);
                         },
                         exchange_ids));
    menu.addSeparator();
}

void BlockWidget::add_preset_items (juce::PopupMenu& menu, int& next_id)
{
    _presets.read_all();
    const auto current = _block->get_current_state_as_block_preset ("current");
    const auto block = _block;

    // A pick loads what the list held when the menu was built; the panel may be gone by then.
    const auto add_list = [&] (const juce::NamedValueSet& list, int ticked, const juce::String& kind) {
        // `ticked` is an index from `_find_idx_of_block_preset` and is compared with positions in
        // `names`, so both have to count the presets in the same order. An index of -1 matches no
        // entry.
        const auto names = _presets._get_all_presets (list);
        if (names.isEmpty())
            return;
        menu.addSeparator();
        for (int i = 0; i < names.size(); ++i)
        {
            const auto name = names[i];
            const auto stored = list[juce::Identifier (name)];
            block_widget_detail::add_action_item (
                menu, next_id, as_typed (name),
                [block, stored, name, kind] {
                    // Validity is tested at the pick, not while building, so an invalid preset is
                    // still listed and picking it leaves the block as it was.
                    const auto preset = block_preset_from_var (stored);
                    if (preset.is_valid())
                        block->set_state_from_preset (preset);
                    else
                        TheLog::log_static_error ("cant load " + kind + " preset as it is not valid preset_name=" + name);
                },
                i == ticked);
        }
    };

    // Settings that are a factory preset tick that one only.
    const int factory_tick = _presets._find_idx_of_block_preset (_presets._factory_presets, current);
    const int user_tick = factory_tick < 0 ? _presets._find_idx_of_block_preset (_presets._user_presets, current) : -1;
    add_list (_presets._factory_presets, factory_tick, "factory");
    add_list (_presets._user_presets, user_tick, "user");
}

juce::PopupMenu BlockWidget::create_block_menu()
{
    juce::PopupMenu menu;
    int next_id = 1;
    add_strip_items (menu, next_id);
    add_preset_items (menu, next_id);
    return menu;
}

juce::String BlockWidget::propose_preset_name()
{
    // Saved names are in capitals: a name is taken in whatever case the candidate has.
    const auto taken = [this] (const juce::String& candidate) {
        const auto key = candidate.toUpperCase();
        // An `Identifier` must not be made from an empty string, so an empty name counts as free,
        // which also ends the search at once.
        return key.isNotEmpty()
               && (_presets._user_presets.contains (juce::Identifier (key))
                   || _presets._factory_presets.contains (juce::Identifier (key)));
    };
    // With "DELAY" and "DELAY 2" taken, a block named "Delay" fails on the bare name and on k = 2,
    // and the proposal is "DELAY 3".
    const auto stem = _block->_name;
    auto candidate = stem;
    for (int k = 2; taken (candidate); ++k)
        candidate = stem + " " + juce::String (k);
    return candidate.toUpperCase();
}

void BlockWidget::open_save_window()
{
    auto& editor = _uix.get_plugin_ui();
    const juce::Component::SafePointer<BlockWidget> panel (this);
    AlertWindows::show_get_preset_name_window (
        _block->_short_name.toUpperCase(), "ENTER THE NAME OF THE PRESET:", propose_preset_name(),
        editor.getScreenBounds(),
        [panel] (const juce::String& name) {
            if (panel != nullptr)
                panel->save_user_preset (name);
        },
        this);
}

bool BlockWidget::save_user_preset (const juce::String& name)
{
    // `add_user_preset` fills the message when it refuses. The typed name is cleaned before the
    // preset is made, so the stored name can differ from what was typed.
    juce::String message;
    if (_presets.add_user_preset (_block->get_current_state_as_block_preset (AlertWindows::clean_preset_name (name)),
                                  message))
        return true;

    // The set has logged why; the user reads it on the message line.
    if (auto& line = _uix.get_plugin_ui()._processor._user_message)
        line->set_error_msg (message);
    return false;
}

void BlockWidget::show_block_preset_popup()
{
    auto menu = create_block_menu();
    _uix.show_popup (menu, static_cast<juce::Component*> (nullptr), 1);
}

} // namespace tlvn
