/*
 * Keeps the strip items, setup items, source pages and matrix rows of the modulation page in step
 * with the model. User actions mostly change the strip state or the modulation registry, and the
 * signals of those objects come back here to build, move or remove widgets. A source's object id
 * ties the parts together: it is the component ID of its strip item, the name of its page and tab,
 * and the value of the selection property. While a host's restore is held, the tree's insert,
 * remove and reorder signals are skipped, and rebuild_sources() afterwards makes everything from
 * the tree. Widgets are looked up by name when needed, and callers must expect null.
 */
#include "the_editor/modulation_page/mod_sys_uix.h"

#include "core/the_log.h"
#include "core/tree_edit.h"
#include "modulation/mod_src_provider.h"
#include "modulation/mod_strip_state.h"
#include "modulation/modulation_registry.h"
#include "params/param_registry.h"
#include "state/ids.h"
#include "state/lock_with_counter.h"
#include "state/the_state.h"
#include "state/tlvn_undo_manager.h"
#include "state/vt_helpers.h"
#include "the_editor/header/main_tab_uix.h"
#include "the_editor/modulation_page/mod_src_page_provider.h"
#include "the_editor/restore_deferral.h"
#include "the_plugin/the_model.h"
#include "ui_kit/component_observer.h"
#include "ui_kit/plugin_ui.h"
#include "ui_kit/selectable.h"
#include "ui_kit/slider_cell.h"
#include "ui_kit/tabbed_layout.h"
#include "ui_kit/uix_helper.h"
#include "widgets/buttons/strip_widget.h"
#include "widgets/modulation_editors/atv_slider.h"
#include "widgets/modulation_editors/atv_syncer.h"
#include "widgets/modulation_editors/mod_matrix_widget.h"
#include "widgets/modulation_editors/mod_src_item_widget_base.h"
#include "widgets/modulation_editors/mod_src_value_widget.h"
#include "widgets/modulation_editors/mod_src_widget.h"
#include "widgets/slider_widget.h"
#include "widgets/text_label.h"

#include <memory>
#include <optional>

namespace tlvn
{

ModSysUix::ModSysUix (TheUi* editor)
    : TheUixBase (editor)
{
}

ModSysUix::~ModSysUix()
{
    // Slots connected with this page as receiver capture `this`. They are cut here, before
    // _restore_deferral and the other members are destroyed after this body.
    unlink_from_all();
}

ModStripState* ModSysUix::strip_state() const
{
    // Gives a borrowed pointer, null without a model or a strip state. A non-null result also
    // proves that _model is set, which is why many callers use _model unchecked after testing it.
    return _model != nullptr ? _model->_mod_strip_state.get() : nullptr;
}

juce::ValueTree ModSysUix::source_at (int index) const
{
    auto* state = strip_state();
    // With five children the indices 0 to 4 pass, while -1 and 5 give an invalid tree, so callers
    // test isValid() instead of the range.
    if (state == nullptr || index < 0 || ! state->_tree.isValid() || index >= state->_tree.getNumChildren())
        return {};
    return state->_tree.getChild (index);
}

// ---- Wiring ------------------------------------------------------------------------------------

void ModSysUix::init_respond_to_pluginstate()
{
    auto* state = strip_state();
    if (state == nullptr)
        return;

    // The callback has to build everything anew, because the slots below drop, and do not queue,
    // the changes that arrive while the deferral holds.
    if (_model->_state != nullptr)
        _restore_deferral = std::make_unique<RestoreDeferral> (*_model->_state, [this] { rebuild_sources(); });

    state->_on_fx_inserted.connect (this, [this] (juce::ValueTree&, int index) {
        if (! held_for_restore())
            add_mod_widget (index);
    });

    // The strip's and the tab's connections end with them.
    if (auto* strip = get_as<StripWidget> ("mod_strip"))
    {
        // The signal counts children of the tree, whereas the strip counts only its own items, so
        // both indices are converted. A move that involves a source outside the strip leaves the
        // strip alone.
        state->_on_order_changed.connect (strip, [this, state, strip] (int a, int b) {
            if (! held_for_restore() && state->appears_in_strip (a) && state->appears_in_strip (b))
                strip->change_order (state->find_wid_idx_from_mod_idx (a), state->find_wid_idx_from_mod_idx (b));
        });
        // The item is found through the removed tree's id. The index is ignored, since it counts
        // tree children and not strip positions.
        state->_on_fx_removed.connect (strip, [this] (juce::ValueTree& tree, int) {
            if (! held_for_restore())
                remove_strip_item (tree);
        });
    }
    if (auto* tabs = get_as<TabbedLayout> ("mod_tab"))
        state->_on_fx_removed.connect (tabs, [this] (juce::ValueTree& tree, int) {
            if (! held_for_restore())
                remove_source_page (tree);
        });

    // These two slots do not ask held_for_restore(): matrix rows follow the registry even while
    // items and pages wait for the rebuild.
    if (auto registry = _model->_modulation_registry)
    {
        registry->_on_modulation_added.connect (this, [this] (juce::String source, juce::String destination) {
            add_matrix_row (source, destination);
        });
        registry->_on_modulation_removed.connect (this, [this] (juce::String source, juce::String destination) {
            remove_matrix_row (source, destination);
        });
    }

    // A load that starts on the matrix page ends on it, whatever source the new patch selects.
    _model->sig_before_patch_load.connect (this, [this] {
        // The selection has to be read before the load, as the load may replace it.
        if (auto* s = strip_state())
            _show_matrix_after_load = s->_selected_mod_src_uuid.get() == ModStripState::NO_SRC;
    });
    _model->sig_after_patch_load.connect (this, [this] {
        // The flag is not cleared after use; the next load's before-signal writes it again.
        if (! _show_matrix_after_load)
            return;
        if (auto* tabs = find_uix<MainTabUix>())
            tabs->switch_to_mod_matrix();
    });
}

void ModSysUix::init_respond_to_ui_state()
{
    auto group = get_plugin_ui()._selection_groups.get ("slider");
    group->_the_selected._on_change_trigger.connect (this, [this] { update_selected_slider_display(); });
}

void ModSysUix::init_respond_to_useractions()
{
    auto* state = strip_state();

    if (auto* strip = get_as<StripWidget> ("mod_strip"))
    {
        strip->get_plus_button()._observer._on_mouse_down.connect (this, [this] { show_plus_popupmenu(); });
        strip->_on_item_changed_order.connect (this, &ModSysUix::on_item_changed_order);
    }

    auto* tabs = get_as<TabbedLayout> ("mod_tab");
    // The plus button and the reordering above need only the strip. The tie below needs both
    // sides, so it is left out when either is missing.
    if (state == nullptr || tabs == nullptr)
        return;

    // The page follows the selection, and the selection the page; each side changes the other
    // only when they differ, so the round trip ends after one turn.
    state->_selected_mod_src_uuid._on_change.connect (tabs, [tabs] (juce::String id) { tabs->switch_to_page (id); });
    // Tab names double as selection values, a source's tab carrying its id and the matrix tab
    // NO_SRC, so the name can be stored unchanged.
    tabs->_on_tab_change.connect (this, [this] (int index, juce::String name) {
        // A tab bar left without a current tab (its page removed) names no source.
        auto* s = strip_state();
        if (s == nullptr || index < 0 || name.isEmpty())
            return;
        if (s->_selected_mod_src_uuid.get() != name)
            s->_selected_mod_src_uuid.set (name);
    });
}

void ModSysUix::init_the_ui()
{
    auto* state = strip_state();
    if (state == nullptr)
        return;

    // Ascending order matters: each strip item is inserted at its tree index, so the items of
    // earlier sources must be there already.
    for (int index = 0; index < state->_tree.getNumChildren(); ++index)
        add_mod_widget (index);

    // The strip refuses to drag its first item, and on_item_changed_order() refuses position 0 a
    // second time, as start and as target.
    if (auto* strip = get_as<StripWidget> ("mod_strip"))
        strip->_first_item_movable = false;

    // This has to follow the loop, because each new strip item takes the highlight while it is
    // built.
    show_selected_source();
    fill_matrix();
}

void ModSysUix::show_selected_source()
{
    auto* state = strip_state();
    if (state == nullptr)
        return;

    auto& selected = state->_selected_mod_src_uuid;
    // The page is switched directly, so it is right even when the stored selection has not changed
    // since the tabs were built.
    if (auto* tabs = get_as<TabbedLayout> ("mod_tab"))
        tabs->switch_to_page (selected.get());

    // Every new strip item took the highlight as it was built; the stored selection wins. With
    // the matrix shown no item stays highlighted.
    if (selected.get() == ModStripState::NO_SRC)
        get_plugin_ui()._selection_groups.get ("mod_src")->_the_selected.set (nullptr);
    // Sends the current value to the slots again without changing it. The slot of the matching
    // item, connected in make_mod_src_item_selectable(), then takes the highlight back from the
    // item built last.
    selected.announce();
}

bool ModSysUix::held_for_restore()
{
    // Without a deferral nothing is ever held, and the tree's signals are followed at once.
    return _restore_deferral != nullptr && _restore_deferral->holds();
}

void ModSysUix::rebuild_sources()
{
    auto* state = strip_state();
    if (state == nullptr)
        return;

    // The items and pages still show the sources as they stood before the restore. Taking the
    // pages away moves the tabs, and the tabs move the selection: the restore's selection stays.
    auto& selected = state->_selected_mod_src_uuid;
    // This must be a copy: removing the current tab can write another id into the property through
    // the _on_tab_change slot.
    const auto restored_selection = selected.get();

    // Counting down keeps the indices still to be visited valid, since a removal shifts only the
    // items behind it.
    if (auto* strip = get_as<StripWidget> ("mod_strip"))
        for (int i = strip->num_items(); --i >= 0;)
            strip->remove_item (i);

    if (auto* tabs = get_as<TabbedLayout> ("mod_tab"))
    {
        // The names are a snapshot, yet index i still fits the live tabs, because only tabs above
        // i have gone. With NO_SRC, X and Y, tabs 2 and 1 are removed and tab 0 stays.
        const auto names = tabs->getTabNames();
        for (int i = names.size(); --i >= 0;)
        {
            // The matrix page belongs to no source, so the loop at the end would not bring it
            // back.
            if (names[i] == ModStripState::NO_SRC)
                continue;
            // The tab owns the page and deletes it.
            tabs->removeTab (i);
            tabs->_on_page_removed.emit();
        }
    }

    for (int index = 0; index < state->_tree.getNumChildren(); ++index)
        add_mod_widget (index);

    // Written only if removing or adding tabs moved the selection. show_selected_source() then
    // announces it in either case, so the new items learn of it.
    if (selected.get() != restored_selection)
        selected.set (restored_selection);
    show_selected_source();
}

// ---- Items -------------------------------------------------------------------------------------

void ModSysUix::add_mod_widget (int index)
{
    auto* state = strip_state();
    if (state == nullptr || ! source_at (index).isValid())
        return;

    // The strip state decides which kinds live in the strip. Other sources have no item of their
    // own to create and are wired to one that the layout already holds.
    if (state->appears_in_strip (index))
        add_strip_item (index);
    else
        add_mod_to_setup (index);
}

void ModSysUix::add_strip_item (int index)
{
    auto tree = source_at (index);
    const auto id = VTHelpers::get_object_id_as_string (tree);
    auto* strip = get_as<StripWidget> ("mod_strip");
    if (strip == nullptr)
        return;

    // The strip takes ownership on insertion, so a plain pointer is kept for the wiring that
    // follows.
    auto made = std::make_unique<ModSrcWidget> (&get_plugin_ui(), "mod_item", tree);
    auto* item = made.get();
    // remove_strip_item() finds the item by this ID, so it has to equal the source's object id.
    item->setComponentID (id);
    // On a refusal the method leaves without touching the item again. The source then gets no page
    // either, because the page is made in the last step below.
    if (! strip->insert_item (std::move (made), index))
    {
        TheLog::log_static_error ("ModSysUix - no room in the strip for " + id);
        return;
    }

    if (auto* value = item->_kit.get_as<ModSrcValueWidget> ("value"); value != nullptr && _model->_mod_src_provider)
        value->_mod_src = _model->_mod_src_provider->get_mod_src (id);

    sync_mod_src_item_atv (item, id);

    // A newly added source shows as selected at once. When many are built in a row the last one
    // would keep the highlight, which show_selected_source() corrects.
    if (auto* svl = item->get_selectable_layout(); svl != nullptr && svl->_the_selected.get() != svl)
        svl->_the_selected.set (svl);

    if (auto* remove = item->_kit.get_as<juce::Component> ("remove_btn"))
        remove->setEnabled (false);

    // The main envelope is tied to the oscillator gain and so is in use without any modulation.
    // Greying it by the registry's answer would show it as idle.
    const bool is_main_adsr = tree.getType() == ID::MAIN_ADSR_TYPE_ID;
    if (! is_main_adsr)
        grey_while_unused (*item, id);

    item->_observer._on_mouse_down.connect (this, [this, id, is_main_adsr] { on_strip_item_mouse_down (id, is_main_adsr); });

    if (_model->_param_registry != nullptr)
        UixHelper::sync_to_state (item->_kit, tree, *_model->_param_registry);

    make_mod_src_item_selectable (id, tree, item);
}

void ModSysUix::add_mod_to_setup (int index)
{
    auto tree = source_at (index);
    if (! tree.isValid())
        return;
    const auto id = VTHelpers::get_object_id_as_string (tree);
    const auto number = juce::String ((int) tree[ID::MOD_SRC_INDEX]);
    // An expression source with index 2 gives "exp2". Any other type that gets here is taken for a
    // macro, so index 2 gives "mac2".
    const auto name = (tree.getType() == ID::EXPRESSION_TYPE_ID ? "exp" : "mac") + number;

    auto* item = get_as<ModSrcItemWidgetBase> (name);
    // The base class of the item widgets is not itself used as a Layoutable, so a cross-cast finds
    // that side of the same object. It gives null for a null item too.
    auto* element = dynamic_cast<Layoutable*> (item);
    if (item == nullptr || element == nullptr)
        return;
    auto& kit = item->get_item_kit();
    auto* label = kit.get_as<Layoutable> ("label");
    auto* value = kit.get_as<ModSrcValueWidget> ("value");
    // All parts are checked before the first one is wired, so an incomplete item is left untouched
    // instead of half connected.
    if (label == nullptr || value == nullptr)
        return;

    if (_model->_mod_src_provider)
        value->_mod_src = _model->_mod_src_provider->get_mod_src (id);

    sync_mod_src_item_atv (item, id);
    make_mod_src_item_selectable (id, tree, item);
    grey_while_unused (*element, id);

    label->_observer._on_mouse_down.connect (this, [this, id] { on_setup_item_mouse_down (id); });
}

void ModSysUix::grey_while_unused (Layoutable& item, const juce::String& id)
{
    auto registry = _model->_modulation_registry;
    if (registry == nullptr)
        return;

    // Any modulation may be the first or the last of this source, so every change asks again.
    auto* element = &item;
    // The signal's pair is ignored: the registry is asked about this source alone. A change for
    // another source gives the same answer as before and the comparison stops there, without a
    // needless set_grayed_out().
    const auto update = [element, registry, id] (juce::String, juce::String) {
        const bool grey = ! registry->has_modulation_for_mod_src (id);
        if (element->_grayed_out != grey)
            element->set_grayed_out (grey);
    };
    // The item is the receiver, not the page, so these slots end with the item and the captured
    // pointer is not used after it.
    registry->_on_modulation_added.connect (element, update);
    registry->_on_modulation_removed.connect (element, update);
    // Sets the state at the start, before any signal has come. The empty arguments are never read.
    update ({}, {});
}

// Searches by id and stops at the first match, as the positions behind it shift once it is
// removed. A source without a strip item matches nothing, which is the normal case for setup
// items.
void ModSysUix::remove_strip_item (const juce::ValueTree& tree)
{
    auto* strip = get_as<StripWidget> ("mod_strip");
    if (strip == nullptr)
        return;

    const auto id = VTHelpers::get_object_id_as_string (tree);
    for (int i = 0; i < strip->num_items(); ++i)
    {
        if (auto* item = strip->get_item (i); item != nullptr && item->getComponentID() == id)
        {
            strip->remove_item (i);
            return;
        }
    }
}

// Covers strip and setup sources alike, since both get a page. The match is on the name that
// make_mod_src_item_selectable() gave the page.
void ModSysUix::remove_source_page (const juce::ValueTree& tree)
{
    auto* tabs = get_as<TabbedLayout> ("mod_tab");
    if (tabs == nullptr)
        return;

    const auto id = VTHelpers::get_object_id_as_string (tree);
    for (int i = 0; i < tabs->getNumTabs(); ++i)
    {
        if (auto* page = tabs->getTabContentComponent (i); page != nullptr && page->getName() == id)
        {
            // The tab owns the page and deletes it.
            tabs->removeTab (i);
            tabs->_on_page_removed.emit();
            return;
        }
    }
}

// ---- Reordering --------------------------------------------------------------------------------

void ModSysUix::on_item_changed_order (int old_wid_idx, int new_wid_idx)
{
    if (old_wid_idx == 0 || new_wid_idx == 0)
        return;

    TheLog::log_static_msg ("ModSysUix - user changed item order old_wid_idx=" + juce::String (old_wid_idx)
                            + " new_wid_idx=" + juce::String (new_wid_idx));

    auto* state = strip_state();
    if (state == nullptr || ! state->_tree.isValid())
        return;
    // Strip positions become tree indices here, the reverse of the conversion in the
    // _on_order_changed slot. The range check below catches positions that belong to no child.
    const int from = state->find_mod_idx_from_wid_idx (old_wid_idx);
    const int to = state->find_mod_idx_from_wid_idx (new_wid_idx);
    const int count = state->_tree.getNumChildren();
    if (from < 0 || to < 0 || from >= count || to >= count)
        return;

    // The item moves when the tree announces the move.
    auto* undo = state->_undo_manager;
    // Held until the method returns, so opening the step, moving the child and closing the step
    // happen under one lock.
    const ScopedStateLock lock (state->_lock);
    if (undo != nullptr)
        undo->start_new_transaction ("Reorder ModSrcs");
    // Without an undo manager the child still moves, only outside any transaction.
    TreeEdit::move_child (state->_tree, from, to, undo);
    if (undo != nullptr)
        undo->stop_transaction();
}

// ---- Selection and pages -----------------------------------------------------------------------

std::unique_ptr<juce::Component> ModSysUix::create_mod_src_page (const juce::ValueTree& tree)
{
    return ModSrcPageProvider2::create_mod_src_page (&get_plugin_ui(), &_editor->_processor, tree);
}

// Makes the page first and the selection wiring second. Either half can be missing: without a page
// the item can still be selected, and without a selectable layout the page still exists.
void ModSysUix::make_mod_src_item_selectable (const juce::String& id, juce::ValueTree tree, ModSrcItemWidgetBase* item)
{
    auto* state = strip_state();
    auto* element = dynamic_cast<Layoutable*> (item);
    if (state == nullptr || item == nullptr || element == nullptr)
        return;

    // "mod_tab" holds one page per source, while "main_tabs" is the level above, where "mod_tab"
    // is itself a page.
    auto* tabs = get_as<TabbedLayout> ("mod_tab");
    auto* main_tabs = get_as<TabbedLayout> ("main_tabs");
    auto* sl = item->get_selectable_layout();

    if (tabs != nullptr)
    {
        if (auto page = create_mod_src_page (tree))
        {
            auto* shown = page.release();
            // The page enters both the layout tree and the JUCE component tree.
            // addChildComponent() adds it without making it visible, so it stays out of sight
            // until its tab is chosen.
            tabs->Layoutable::add_child (*shown, false);
            tabs->addChildComponent (shown);
            shown->setName (id);
            // The tab owns the page from here on and deletes it with itself.
            tabs->addTab (id, juce::Colours::transparentBlack, shown, true);
            if (auto* page_element = Layoutable::as_element (shown))
                page_element->_tab_container = tabs;
            tabs->_on_page_inserted.emit();
        }
    }

    if (sl == nullptr)
        return;

    // A press selects the source, not the item: the item follows the property like every other.
    auto group = get_plugin_ui()._selection_groups.get ("mod_src");
    // The group's own listener would highlight the item directly, past the property. Both removals
    // must come before the connections below, since unlink_from_all() would take those away as
    // well.
    sl->removeMouseListener (group.get());
    sl->_observer._on_mouse_down.unlink_from_all();

    auto& selected = state->_selected_mod_src_uuid;
    // The strip state is the receiver because the slot refers to its property: the connection ends
    // together with what it points to.
    sl->_observer._on_mouse_down.connect (state, [&selected, id] {
        // A macro's slider can be dragged without selecting the macro.
        if (id.substring (0, 3) == "MAC")
            if (dynamic_cast<SliderWidget*> (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse()) != nullptr)
                return;
        if (selected.get() != id)
            selected.set (id);
    });

    if (main_tabs != nullptr)
    {
        // A press also brings up the modulation page. For a macro only the label does so, which
        // lets its slider be dragged without changing the main page.
        auto* pressed = static_cast<Layoutable*> (sl);
        if (tree.getType() == ID::MACRO_TYPE_ID)
            pressed = item->get_item_kit().get_as<Layoutable> ("label");
        if (pressed != nullptr)
            pressed->_observer._on_mouse_down.connect (main_tabs, [main_tabs] { main_tabs->switch_to_page ("mod_tab"); });
    }

    // Each item reacts to its own id only. When the value becomes X, the item of X puts itself
    // into _the_selected and the others do nothing.
    selected._on_change.connect (sl, [sl, id] (juce::String value) {
        if (value == id && sl->_the_selected.get() != sl)
            sl->_the_selected.set (sl);
    });

    if (main_tabs != nullptr)
    {
        main_tabs->_on_tab_change.connect (element, [item] (int, juce::String name) { item->set_hide_selection_frame (name != "mod_tab"); });
        // The signal reports only later changes, so the frame's state for the tab shown now is set
        // by hand.
        item->set_hide_selection_frame (main_tabs->_tab_name.get() != "mod_tab");
    }
}

// ---- Depth dials -------------------------------------------------------------------------------

namespace mod_sys_uix_detail
{

/** A depth as its read-out shows it: a signed share of full depth in whole percent. */
juce::String depth_text (double depth)
{
    // A depth of 0.256 becomes 25.6, is rounded to 26 and reads "+26 %", and -0.5 reads "-50 %".
    // Values beyond full depth are clamped, so 1.4 reads "+100 %". The sign is chosen after
    // rounding, so 0.003 reads "0 %" without a plus.
    const int percent = juce::roundToInt (100.0 * juce::jlimit (-1.0, 1.0, depth));
    return (percent > 0 ? "+" : "") + juce::String (percent) + " %";
}

/** While `atv` is dragged the item's name gives way to the depth, which the dial's wedge shows
    only roughly; the name the label had comes back on release. Once per dial, whatever how
    often its item is wired. */
void show_depth_while_dragged (Receiver* receiver, ATVSlider& atv, UiKit& item_kit)
{
    static const juce::Identifier marked ("depth_read_out");
    auto* found = dynamic_cast<TextLabel*> (item_kit._try_get_as_component ("label"));
    // The mark sits on the dial and so lives as long as its slots. With a second pair of slots,
    // the second would save the depth text written by the first as the name, and put that back on
    // release.
    if (found == nullptr || atv.getProperties().contains (marked))
        return;
    atv.getProperties().set (marked, true);

    // The label may be deleted before the dial. The SafePointer then turns null and both slots do
    // nothing.
    const juce::Component::SafePointer<TextLabel> name (found);
    // Shared by both slots. An empty optional means that no drag has saved a name, which differs
    // from having saved an empty one.
    auto held_name = std::make_shared<std::optional<juce::String>>();
    atv._observer._on_mouse_drag.connect (receiver, [&atv, name, held_name] {
        if (name == nullptr)
            return;
        // Only the first movement of a drag saves the name; from the second on the label already
        // holds a depth.
        if (! held_name->has_value())
            *held_name = name->_text;
        name->set_text (depth_text (atv.getValue()));
    });
    // A click without a drag has saved nothing, so the label is left alone. Resetting makes the
    // next drag read the name afresh, in case it has changed by then.
    atv._observer._on_mouse_up.connect (receiver, [name, held_name] {
        if (name != nullptr && held_name->has_value())
            name->set_text (**held_name);
        held_name->reset();
    });
}

} // namespace mod_sys_uix_detail

void ModSysUix::sync_mod_src_item_atv (ModSrcItemWidgetBase* item, const juce::String& id)
{
    auto* atv = item != nullptr ? item->get_atv() : nullptr;
    if (atv == nullptr)
        return;

    auto group = get_plugin_ui()._selection_groups.get ("slider");
    // Ties the dial to this source and whichever slider the group has selected. If no syncer
    // results, the dial gets neither the depth read-out nor the double click.
    auto syncer = ATVSyncer::bind (id, group->_the_selected, _model->_modulation_registry, atv,
                                   _model->_undo_manager);
    if (syncer == nullptr)
        return;
    mod_sys_uix_detail::show_depth_while_dragged (this, *atv, item->get_item_kit());

    // The dial owns the syncer; the page only asks it which pair to remove.
    std::weak_ptr<ATVSyncer> weak (syncer);
    atv->on_double_click.connect (this, [this, weak] {
        auto s = weak.lock();
        if (s == nullptr)
            return;
        TheLog::log_static_msg ("ModSysUix - user double clicked atv syncer->_mod_src_uuid=" + s->_mod_src_uuid
                                + " syncer->_crt_slider_uuid=" + s->_crt_slider_uuid);
        // The pair is read at the double click, so it names the slider selected by then, not the
        // one at wiring time. The registry's removal signal then takes the matrix row away and
        // updates the greying.
        if (auto registry = _model->_modulation_registry)
            registry->user_action_remove_modulation (s->_mod_src_uuid, s->_crt_slider_uuid);
    });
}

// ---- Plus menu ---------------------------------------------------------------------------------

void ModSysUix::show_plus_popupmenu()
{
    TheLog::log_static_msg ("ModSysUix - user clicked plus");

    // The limits are the menu's own, counted once against the sources live now.
    auto provider = _model != nullptr ? _model->_mod_src_provider : nullptr;
    // With the limit 4 an answer of 3 leaves the entry enabled and an answer of 4 greys it.
    // Without a provider nothing can be counted and the entry is greyed.
    const auto below = [&provider] (const juce::Identifier& kind, int limit) {
        return provider != nullptr && provider->smallest_unused_mod_src_index (kind.toString()) < limit;
    };
    // The page may be gone by the time an entry is chosen, so each action tests this reference
    // before it uses `this`.
    juce::WeakReference<Receiver> alive (this);
    // Returns the action for one entry. The kind is copied into it as a string, because the action
    // outlives this call.
    const auto append = [alive, this] (const juce::Identifier& kind, bool from_defaults) {
        return [alive, this, kind = kind.toString(), from_defaults] {
            if (alive.get() != nullptr)
                append_source (kind, from_defaults);
        };
    };

    juce::PopupMenu menu;
    menu.addItem ("LFO", below (ID::CFO_TYPE_ID, 4), false, append (ID::CFO_TYPE_ID, false));
    menu.addItem ("ADSR", below (ID::ADSR_TYPE_ID, 3), false, append (ID::ADSR_TYPE_ID, true));
    menu.addItem ("MIDI", false, false, nullptr);
    menu.addItem ("KEYTRACK", below (ID::KEYTRACK_TYPE_ID, 2), false, append (ID::KEYTRACK_TYPE_ID, false));
    menu.addItem ("MATH", false, false, nullptr);
    show_popup (menu, "mod_strip", 1);
}

void ModSysUix::append_source (const juce::String& kind, bool from_defaults)
{
    auto* state = strip_state();
    if (state == nullptr)
        return;

    // Item, page and selection follow from the state's signals.
    const auto tree = state->user_action_append_mod_src (kind);
    // An invalid tree names no source to reset, and kinds added without defaults are finished at
    // this point.
    if (! from_defaults || ! tree.isValid() || _model->_mod_src_provider == nullptr)
        return;

    // The undo manager's step stays open until the next one begins, so the reset's gestures
    // join "Add ModSrc": one undo takes the source and its values away together.
    if (auto source = _model->_mod_src_provider->get_mod_src (VTHelpers::get_object_id_as_string (tree)))
        source->set_to_defaults();
}

// ---- Destination menus -------------------------------------------------------------------------

void ModSysUix::on_strip_item_mouse_down (const juce::String& id, bool is_main_adsr)
{
    // The buttons are read at the press: by the time the posted call runs the release may have
    // been handled already.
    if (! ComponentObserver::is_popup_press())
        return;

    // After the press has been handled, the selection of the source included.
    post_while_alive (this, [this, id, is_main_adsr] { show_destination_menu (id, is_main_adsr, true); });
}

void ModSysUix::on_setup_item_mouse_down (const juce::String& id)
{
    if (ComponentObserver::is_popup_press())
        show_destination_menu (id, false, false);
}

void ModSysUix::show_destination_menu (const juce::String& id, bool is_main_adsr, bool log_choice)
{
    juce::PopupMenu menu;
    if (is_main_adsr)
    {
        menu.addItem ("HARD WIRED FOR OSC GAIN", false, false, nullptr);
        menu.addSeparator();
    }
    menu.addSeparator();

    // Read now: the menu shows what the source modulates when it opens.
    auto registry = _model != nullptr ? _model->_modulation_registry : nullptr;
    // A missing registry counts as no destinations, so the menu still opens.
    const auto destinations = registry != nullptr ? registry->get_all_destinations (id)
                                                  : juce::Array<ModulationRegistry::ModDest>();
    juce::WeakReference<Receiver> alive (this);
    for (const auto& d : destinations)
    {
        // The entry shows the long name but acts on the id, which is copied because the array is
        // gone when the choice is made.
        menu.addItem ("SELECT " + d.long_name.toUpperCase(), [alive, this, dest = d.destination_id, log_choice] {
            if (alive.get() == nullptr)
                return;
            if (log_choice)
                TheLog::log_static_msg ("ModSysUix - user chose SELECT for d._dest_uuid=" + dest);
            get_plugin_ui().select_slider (dest);
        });
    }
    // The main envelope is left out, because its first entry already names a fixed use and "HAS NO
    // TARGETS" would contradict it.
    if (destinations.isEmpty() && ! is_main_adsr)
        menu.addItem ("HAS NO TARGETS", false, false, nullptr);

    show_popup (menu, juce::String(), 1);
}

void ModSysUix::open_menu (juce::PopupMenu& menu, const juce::PopupMenu::Options& options)
{
    if (_tested_menus)
        _tested_menus (menu, options);
    else
        TheUixBase::open_menu (menu, options);
}

// ---- Matrix ------------------------------------------------------------------------------------

std::optional<ModulationRegistry::ModMatEntry> ModSysUix::matrix_entry (const juce::String& source,
                                                                       const juce::String& destination) const
{
    auto registry = _model != nullptr ? _model->_modulation_registry : nullptr;
    auto provider = _model != nullptr ? _model->_mod_src_provider : nullptr;
    // Asking the registry first means that a pair removed between a signal or a copied list and
    // this call gives no entry.
    if (registry == nullptr || provider == nullptr || registry->get_modulation (source, destination) == nullptr)
        return std::nullopt;

    const auto live = provider->get_mod_src (source);
    if (live == nullptr)
        return std::nullopt;

    // A destination without a known parameter still gives an entry, with a null parameter, unlike
    // a missing source, which gives none.
    auto* params = _model->get_param_registry();
    return ModulationRegistry::ModMatEntry { source, destination, live->get_source_name(),
                                             params != nullptr ? params->get_param (destination) : nullptr };
}

void ModSysUix::fill_matrix()
{
    auto registry = _model != nullptr ? _model->_modulation_registry : nullptr;
    if (registry == nullptr)
        return;

    // The pairs first, so the walk never meets a map that something a new row sets off changes.
    juce::Array<ModulationRegistry::Key> pairs;
    // Entries without a modulation object have no ids to copy and are skipped.
    for (ModulationRegistry::Map::Iterator it (registry->_map); it.next();)
        if (const auto& m = it.getValue())
            pairs.add ({ m->source_id, m->destination_id });

    for (const auto& pair : pairs)
        add_matrix_row (pair.source_id, pair.destination_id);
}

void ModSysUix::add_matrix_row (const juce::String& source, const juce::String& destination)
{
    auto* matrix = get_as<ModMatrixWidget> ("mod_matrix");
    if (matrix == nullptr)
        return;

    // An empty row would name nothing and could not be removed by its pair's removal.
    if (const auto entry = matrix_entry (source, destination))
        matrix->add_modulation (*entry);
    else
        TheLog::log_static_msg ("ModSysUix - no mod-matrix row for a modulation that is missing or has no live source: src="
                                + source + " dest=" + destination);
}

void ModSysUix::remove_matrix_row (const juce::String& source, const juce::String& destination)
{
    // Goes by the pair alone and does not ask matrix_entry(), which would find nothing for a
    // modulation that has already left the registry.
    if (auto* matrix = get_as<ModMatrixWidget> ("mod_matrix"))
        matrix->remove_modulation (source, destination);
}

// ---- Selected parameter ------------------------------------------------------------------------

void ModSysUix::update_selected_slider_display()
{
    auto group = get_plugin_ui()._selection_groups.get ("slider");
    auto* name_label = get_as<TextLabel> ("crt_slider_name");
    auto* caption = get_as<juce::Component> ("crt_slider_label");
    const auto show_nothing = [name_label, caption] {
        if (name_label != nullptr)
            name_label->set_text ({});
        if (caption != nullptr)
            caption->setVisible (false);
    };

    // Only sliders join the group; any other member names nothing.
    auto* selected = group->_the_selected.get();
    auto* cell = dynamic_cast<SliderCell*> (selected);
    // An empty selection and a member that is no slider both end here, as the cast gives null for
    // either.
    if (cell == nullptr)
    {
        show_nothing();
        return;
    }

    auto name = cell->_bound_param != nullptr ? cell->_bound_param->description.short_name.toUpperCase()
                                              : cell->get_label_text();
    // The whole name has to match: a parameter short-named "a" is upper-cased to "A" and becomes
    // "ADSR: A", while "AMP" stays as it is.
    if (juce::StringArray { "A", "D", "S", "R" }.contains (name))
        name = "ADSR: " + name;
    if (name_label != nullptr)
        name_label->set_text (name.toUpperCase());

    // A slider the user cannot see is no selection to act on; the step sequencer's sliders stay
    // selected while their page is away.
    if (! cell->get_cell_component().isShowing() && ! name.startsWith ("STEP ") && name.isNotEmpty())
    {
        // The display is cleared before the selection is dropped, because the drop may be posted
        // and the old name would stay visible until then.
        show_nothing();
        drop_slider_selection (selected);
        return;
    }

    if (caption != nullptr)
        caption->setVisible (name.isNotEmpty());
}

void ModSysUix::drop_slider_selection (Selectable* selected)
{
    auto group = get_plugin_ui()._selection_groups.get ("slider");
    auto& property = group->_the_selected;
    // Both signals are checked, since this can be reached from a slot of either one.
    if (! property._on_change.is_emitting() && ! property._on_change_trigger.is_emitting())
    {
        // If this leads back into update_selected_slider_display(), that call finds no cell and
        // returns early, so the two methods do not call each other endlessly.
        property.set (nullptr);
        return;
    }

    // Inside the group's own announcement a second one would reach no one (signals drop an emit
    // from their own slots), so the dials would keep the slider: it follows once this one ends,
    // unless the selection moved on meanwhile.
    post_while_alive (this, [this, selected] {
        auto& now = get_plugin_ui()._selection_groups.get ("slider")->_the_selected;
        if (now.get() == selected)
            now.set (nullptr);
    });
}

} // namespace tlvn
