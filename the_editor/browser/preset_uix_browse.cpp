/*
 * Shows the preset browser's filters, text search and sort order in the browse tab, and turns the
 * tab's clicks, typing and menus into changes of that same browser. A handler changes the browser
 * first and then lets it refilter or swap a column's filter; drawing goes the other way, with
 * update_browser_tab_from_state reading everything back from the browser. The column index ties
 * the two sides together, being both the slot number in the browser and the suffix of the widget
 * names. Menu actions may run long after the menu was built, so they share ownership of the
 * browser and look the column's filter up again.
 */
#include "the_editor/browser/preset_uix.h"

#include "presets/preset_browser.h"
#include "presets/preset_collection.h"
#include "the_plugin/the_model.h"
#include "ui_kit/look_and_feel.h"
#include "widgets/buttons/svg_action_button.h"
#include "widgets/preset_widgets/tag_list_widget.h"
#include "widgets/text_label.h"

#include <array>

namespace tlvn
{

namespace preset_uix_browse_detail
{
namespace
{
// The position in this list is the switch number: it must keep the order of search_switches,
// because drawing pairs the two arrays by index.
const char* const search_switch_names[] { "use_name_switch", "use_notes_switch", "use_author_switch", "use_tags_switch" };
// Same order as sort_switches, for the same pairing by index.
const char* const sort_switch_names[] { "sort_by_fav", "sort_by_pack", "sort_by_subfolder", "sort_by_name" };

// The pointers lead into the browser's own search settings, so writing through one changes the
// browser directly. They are good only while the browser lives and are fetched anew for each use.
std::array<bool*, 4> search_switches (PresetBrowser& browser)
{
    auto& search = browser.text_search;
    return { &search.in_name, &search.in_notes, &search.in_author, &search.in_tags };
}

// Pointers into the browser's sorter, in the order of the `which` numbers that toggle_sort_switch
// takes.
std::array<bool*, 4> sort_switches (PresetBrowser& browser)
{
    auto& sorter = browser.sorter;
    return { &sorter.members_first, &sorter.by_pack, &sorter.by_subfolder, &sorter.by_name };
}

/** The filter that column `column` shows; null for an empty column or one past the slots. */
std::shared_ptr<PresetFilter> filter_of_column (const PresetBrowser& browser, int column)
{
    const auto& slots = browser.get_slots();
    if (! juce::isPositiveAndBelow (column, slots.size()))
        return nullptr;
    // The slot holds a filter's name, and that name is the key into the browser's filters.
    return browser.get_filters()[slots[column]];
}
} // namespace
} // namespace preset_uix_browse_detail

using preset_uix_browse_detail::filter_of_column;

// Counting starts at the number of slots and stops at the first frame that is missing. With 4
// slots and frames placed up to "browse_frame_5", it finds 4 and 5, misses 6 and returns 6; a
// frame numbered 7 would not be reached.
int PresetUix::column_count()
{
    auto* b = browser();
    int count = b != nullptr ? b->get_slots().size() : 0;
    // Asked without a logged lookup: a layout may place fewer columns than the editor builds.
    if (auto* kit = get_uikit())
        while (kit->_try_get_as_component (column_widget ("browse_frame_", count)) != nullptr)
            ++count;
    return count;
}

void PresetUix::update_browser_tab_from_state()
{
    auto* b = browser();
    if (b == nullptr)
        return;

    for (int n = 0; n < column_count(); ++n)
    {
        auto* chips = get_as<TagListWidget> (column_widget ("browse_col_", n));
        // All chips at once: a column of a few hundred folders or authors filled chip by chip
        // updated its list as often, on every refilter.
        juce::Array<TagListWidget::LabelInfo> shown_chips;

        const auto heading = column_widget ("browse_label_", n);
        auto* label = get_as<TextLabel> (heading);
        auto* frame = get_as<Layoutable> (column_widget ("browse_frame_", n));

        // The filter is looked up afresh on every redraw, so a slot that was changed or emptied
        // shows its new state here.
        if (const auto filter = filter_of_column (*b, n))
        {
            if (label != nullptr)
                label->set_text (filter->get_name());
            set_text_clr (heading, "filter_label");
            if (frame != nullptr)
                frame->set_grayed_out (false);
            for (const auto& value : filter->get_options())
                shown_chips.add ({ value, filter->selection.contains (value) });
        }
        else
        {
            if (label != nullptr)
                label->set_text ("CLICK TO ADD");
            set_text_clr (heading, "empty_filter_slot");
            if (frame != nullptr)
                frame->set_grayed_out (true);
        }

        // Also done for an empty column: the empty array then removes the chips that an earlier
        // filter left in the list.
        if (chips != nullptr)
            chips->set_labels (shown_chips);
    }

    const auto searches = preset_uix_browse_detail::search_switches (*b);
    bool any_search = false;
    for (int i = 0; i < 4; ++i)
    {
        set_text_clr (preset_uix_browse_detail::search_switch_names[i], *searches[size_t (i)] ? "text_search_on" : "text_search_off");
        any_search = any_search || *searches[size_t (i)];
    }

    // The area is greyed only when all four switches are off; a single one, say notes alone, keeps
    // it lit.
    if (auto* area = get_as<Layoutable> ("search_field_area"))
        area->set_grayed_out (! any_search);

    // The text was trimmed when it was typed, so a field holding nothing but blanks counts as no
    // search and leaves the cross dimmed.
    const bool has_text = b->text_search.text.isNotEmpty();
    set_named_param ("search_word_frame", "frame_clr", has_text ? "acc_2" : "shade5");
    set_named_param ("clear_search_word", "cross_clr", has_text ? "remove_cross_active" : "shade5");

    const auto sorts = preset_uix_browse_detail::sort_switches (*b);
    for (int i = 0; i < 4; ++i)
        set_text_clr (preset_uix_browse_detail::sort_switch_names[i], *sorts[size_t (i)] ? "text_search_on" : "text_search_off");

    // Index 0 is the collection that toggle_favourites_only switches, so the button and its click
    // speak of the same one.
    const bool favourites_only = b->collection_filter.active.contains (0);
    // Set without a notification: this only shows what the browser says, and must not come back as
    // if the user had toggled the button.
    if (auto* only = get_as<SvgToggleButton> ("fav_only"))
        only->setToggleState (favourites_only, juce::dontSendNotification);
    set_text_clr ("fav_only_label", favourites_only ? "fav_icon" : "fav_icon_off");
}

// The new state sent along with the toggle is ignored. column_toggled decides from the filter's
// own selection, so a chip out of step with the filter can't turn the change round.
void PresetUix::init_respond_to_browser_toggle (int column)
{
    if (auto* chips = get_as<TagListWidget> (column_widget ("browse_col_", column)))
        chips->_on_toggled.connect (this, [this, column] (int index, bool) { column_toggled (column, index); });
}

void PresetUix::column_toggled (int column, int index)
{
    auto* b = browser();
    auto* chips = get_as<TagListWidget> (column_widget ("browse_col_", column));
    if (b == nullptr)
        return;

    // The filter's selection works with texts, not indices, so the clicked index is first turned
    // into the chip's label.
    const auto text = chips != nullptr ? chips->label_text (index) : juce::String();
    const auto filter = filter_of_column (*b, column);
    if (filter == nullptr)
        return;

    auto& selection = filter->selection;
    // With A and C selected, a plain click on C leaves A, a plain click on B gives A, C and B, and
    // a solo click on B leaves B alone. A solo click on the only selected value keeps it selected.
    if (_is_solo_click())
        selection = juce::StringArray (text);
    else if (selection.contains (text))
        selection.removeString (text);
    else
        selection.add (text);

    b->update_filtered();
}

juce::PopupMenu PresetUix::make_click_to_add_menu (int column)
{
    juce::PopupMenu menu;
    auto* b = browser();
    if (b == nullptr)
        return menu;

    // The items hold the browser, which outlives the editor, never the page.
    std::shared_ptr<PresetBrowser> shared = _model->_preset_browser;
    // A column past the slots shows as an empty one, and offers what an empty one offers.
    const auto filter = filter_of_column (*b, column);

    if (filter != nullptr)
    {
        // The action asks for the column's filter when it is picked, not when the menu is built:
        // the slot may show another filter by then, or none, in which case nothing happens.
        menu.addItem ("SELECT ALL", [shared, column] {
            if (const auto shown = filter_of_column (*shared, column))
            {
                // Adds what is missing and keeps what is there, so no value gets into the
                // selection twice through this item.
                for (const auto& value : shown->get_options())
                    shown->selection.addIfNotAlreadyThere (value);
                shared->update_filtered();
            }
        });
        menu.addItem ("DESELECT ALL", [shared, column] {
            if (const auto shown = filter_of_column (*shared, column))
            {
                // Clears the whole selection, including a value that is no longer among the
                // filter's options.
                shown->selection.clear();
                shared->update_filtered();
            }
        });

        // The pack and folder columns always show a filter.
        if (column < 2)
            return menu;

        menu.addSeparator();
        // An empty name empties the slot; the column then shows as one to click for adding a
        // filter.
        menu.addItem ("NO FILTER", [shared, column] { shared->change_slot (column, {}); });
        menu.addSeparator();
    }
    else if (column < 2)
    {
        // Returned without items, which show_click_to_add_menu takes as the sign to open nothing.
        return menu;
    }

    for (const auto& name : b->get_free_filter_names())
        menu.addItem (as_typed (name), [shared, column, name] { shared->change_slot (column, name); });

    return menu;
}

void PresetUix::show_click_to_add_menu (int column)
{
    auto menu = make_click_to_add_menu (column);
    if (menu.getNumItems() > 0)
        show_popup (menu, nullptr, 1);
}

juce::PopupMenu PresetUix::make_browse_tab_menu()
{
    juce::PopupMenu menu;
    if (browser() == nullptr || _model->_collection_group == nullptr)
        return menu;

    std::shared_ptr<PresetBrowser> shared = _model->_preset_browser;
    const auto collections = _model->_collection_group->get_collections();
    // The action calls write_collection, a member of the page, so sharing the browser is not
    // enough; it must also know whether the page still exists.
    juce::WeakReference<Receiver> alive (this);

    // Every preset the list shows when the item is picked goes in or out of the collection, and
    // the file is written once. The menu closes with the editor; the check guards a caller that
    // keeps the menu longer.
    const auto item = [this, shared, alive] (const std::shared_ptr<PresetCollection>& collection, bool add) {
        // The collection is captured as a shared pointer, so it stays alive until the action is
        // gone, even if the group drops it while the menu is open.
        return [this, shared, alive, collection, add] {
            if (alive.get() == nullptr)
                return;

            // Taken as a copy before the first change, so the loop walks a fixed list whatever the
            // changes to the collection set off.
            const auto shown = shared->get_shown();
            for (const auto& preset : shown)
            {
                if (add)
                    collection->add (preset.file(), false);
                else
                    collection->remove (preset.file(), false);
            }

            // One write for the whole batch: 300 presets shown are 300 changes in memory and a
            // single file.
            write_collection (*collection);
            log_msg ((add ? "added " : "removed ") + juce::String (shown.size()) + " many presets from collection "
                     + collection->get_name());
        };
    };

    for (const auto& collection : collections)
        menu.addItem (as_typed ("REMOVE FROM " + collection->get_name()), item (collection, false));
    menu.addSeparator();
    for (const auto& collection : collections)
        menu.addItem (as_typed ("ADD TO " + collection->get_name()), item (collection, true));

    return menu;
}

void PresetUix::show_browse_tab_menu (const juce::String& widget_name)
{
    auto menu = make_browse_tab_menu();
    show_popup (menu, widget_name, 1);
}

void PresetUix::search_text_typed (const juce::String& text)
{
    if (auto* b = browser())
    {
        // "  bass " searches for "bass", and blanks alone end the search.
        b->text_search.text = text.trim();
        b->update_filtered();
    }
}

void PresetUix::clear_search()
{
    auto* b = browser();
    if (b == nullptr)
        return;

    // The browser is cleared first and the field then takes its text from there. The field needs
    // this step of its own, as redrawing the tab sets only the colours of the frame and the cross.
    b->text_search.text = {};
    b->update_filtered();
    if (auto* field = get_as<TextLabel> ("search_word"))
        field->set_text (b->text_search.text);
}

void PresetUix::toggle_search_switch (int which)
{
    if (auto* b = browser(); b != nullptr && juce::isPositiveAndBelow (which, 4))
    {
        // The range check above makes this index valid; a number such as -1 or 4 changes nothing
        // and causes no refilter.
        auto* flag = preset_uix_browse_detail::search_switches (*b)[size_t (which)];
        *flag = ! *flag;
        b->update_filtered();
    }
}

void PresetUix::toggle_sort_switch (int which)
{
    if (auto* b = browser(); b != nullptr && juce::isPositiveAndBelow (which, 4))
    {
        // Each switch flips by itself and leaves the other three as they are, so several sort
        // rules can be on together.
        auto* flag = preset_uix_browse_detail::sort_switches (*b)[size_t (which)];
        *flag = ! *flag;
        b->update_filtered();
    }
}

void PresetUix::toggle_favourites_only()
{
    if (auto* b = browser())
    {
        b->collection_filter.toggle (0);
        b->update_filtered();
    }
}

} // namespace tlvn
