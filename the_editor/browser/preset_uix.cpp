/*
 * Joins the preset page to the model: clicks and typing go to the browser, the favourites or the
 * loader, and their signals come back to refresh the widgets. The init_respond_to_ methods only
 * connect; init_the_ui then shows the state that already exists, which no signal would report.
 * Model, browser, collections and widgets may be absent, so they are looked up at use and a
 * missing one is skipped. The list's stars and the page's own star share the collection "FAVED": a
 * change is made in memory, saved, and taken back by a reload if the save fails.
 */
#include "the_editor/browser/preset_uix.h"

#include "presets/preset_browser.h"
#include "presets/preset_collection.h"
#include "state/the_state.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "widgets/buttons/svg_action_button.h"
#include "widgets/preset_widgets/preset_list_widget.h"
#include "widgets/preset_widgets/tag_list_widget.h"
#include "widgets/text_label.h"

#include <algorithm>

namespace tlvn
{

PresetUix::PresetUix (TheUi* editor)
    : TheUixBase (editor)
{
}

PresetUix::~PresetUix()
{
    // The connected lambdas hold a bare this, so the links must go before the members do.
    unlink_from_all();
}

// The model owns the browser. Handlers ask for it again at each event instead of keeping the
// pointer.
PresetBrowser* PresetUix::browser() const
{
    return _model != nullptr ? _model->_preset_browser.get() : nullptr;
}

// A result that is not null also proves _model is set, which fav_icon_clicked and
// update_collection_icons_in_ui rely on.
std::shared_ptr<PresetCollection> PresetUix::favourites() const
{
    if (_model == nullptr || _model->_collection_group == nullptr)
        return nullptr;
    return _model->_collection_group->get_collection ("FAVED");
}

// Null when the layout has no such element; the wiring below then leaves that control out, so a
// layout need not contain them all.
ComponentObserver* PresetUix::observer_of (const juce::String& widget)
{
    auto* element = get_as<Layoutable> (widget);
    return element != nullptr ? &element->_observer : nullptr;
}

// ---- Wiring ------------------------------------------------------------------------------------

void PresetUix::init_respond_to_pluginstate()
{
    if (_model == nullptr)
        return;

    // The file name decides both the marked row and the star, hence two handlers on one signal.
    _model->_state->_on_patch_filename_change.connect (this, [this] { update_preset_list_in_ui(); });
    _model->_state->_on_patch_filename_change.connect (this, [this] { update_collection_icons_in_ui(); });

    if (_model->_collection_group != nullptr)
        _model->_collection_group->collection_changed.connect (this, [this] (juce::String) {
            // Membership can decide which presets pass the filter, so a change in whichever
            // collection filters again before the star is set.
            if (auto* b = browser())
                b->update_filtered();
            update_collection_icons_in_ui();
        });
}

void PresetUix::init_respond_to_ui_state()
{
    if (auto* b = browser())
        b->changed.connect (this, [this] {
            update_preset_list_in_ui();
            update_browser_tab_from_state();
        });
}

void PresetUix::init_respond_to_useractions()
{
    auto* b = browser();
    if (b == nullptr)
        return;

    const int num_columns = column_count();
    for (int n = 0; n < num_columns; ++n)
        init_respond_to_browser_toggle (n);

    for (int n = 0; n < num_columns; ++n)
        if (auto* heading = observer_of (column_widget ("browse_label_", n)))
            connect_posted (heading->_on_mouse_down, [this, n] { show_click_to_add_menu (n); });

    for (int n = 0; n < num_columns; ++n)
        if (auto* frame = observer_of (column_widget ("browse_frame_", n)))
            connect_posted (frame->_on_mouse_down, [this, n] {
                // A filled column's frame is only the room around its chips.
                auto* now = browser();
                // Slots are read at the click, not at the wiring, as they change in between. A
                // column past the end or with a negative slot counts as empty: with slots { 4, -1
                // }, frame 0 does nothing here while frames 1 and 2 open the menu.
                if (now != nullptr && (n >= now->get_slots().size() || now->get_slots()[n] < 0))
                    show_click_to_add_menu (n);
            });

    if (auto* list = get_as<PresetListWidget> ("preset_list"))
    {
        list->_on_preset_clicked.connect (this, [this] (PresetInfo info, int) { load_clicked (info); });
        list->_on_context_requested.connect (this, [this] (PresetInfo info, int row) { show_preset_menu (info, row); });
        list->_on_fav_clicked.connect (this, [this] (PresetInfo info, int) { toggle_favourite (info); });
    }

    // The handler gets only the index, so the order here is part of its contract:
    // "use_notes_switch" arrives as 1. The same holds for the sort switches below.
    const char* const search_switches[] { "use_name_switch", "use_notes_switch", "use_author_switch", "use_tags_switch" };
    for (int i = 0; i < 4; ++i)
        if (auto* observer = observer_of (search_switches[i]))
            connect_posted (observer->_on_mouse_down, [this, i] { toggle_search_switch (i); });

    if (auto* field = get_as<TextLabel> ("search_word"))
        field->_on_text_changed.connect (this, [this] (juce::String text) { search_text_typed (text); });

    if (auto* cross = observer_of ("clear_search_word"))
        connect_posted (cross->_on_mouse_down, [this] { clear_search(); });

    const char* const sort_switches[] { "sort_by_fav", "sort_by_pack", "sort_by_subfolder", "sort_by_name" };
    for (int i = 0; i < 4; ++i)
        if (auto* observer = observer_of (sort_switches[i]))
            connect_posted (observer->_on_mouse_down, [this, i] { toggle_sort_switch (i); });

    // On the release, not the press: fav_icon_clicked reads the star's toggle state, which the
    // click must have flipped by then.
    if (auto* star = observer_of ("fav_icon"))
        connect_posted (star->_on_mouse_up, [this] { fav_icon_clicked(); });

    for (const auto* name : { "fav_only", "fav_only_label" })
        if (auto* observer = observer_of (name))
            connect_posted (observer->_on_mouse_up, [this] { toggle_favourites_only(); });

    if (auto* tab = observer_of ("browse_btn"))
        connect_posted (tab->_on_right_mouse_down, [this] { show_browse_tab_menu ("browse_btn"); });

    if (auto* init = observer_of ("init"))
        connect_posted (init->_on_right_mouse_down, [this] { show_init_menu(); });
}

void PresetUix::init_the_ui()
{
    update_preset_list_in_ui();
    update_browser_tab_from_state();
    update_collection_icons_in_ui();

    // The browser may already hold a search text; the field has to show what the list is being
    // filtered by.
    if (auto* b = browser())
        if (auto* field = get_as<TextLabel> ("search_word"))
            field->set_text (b->text_search.text);
}

// ---- The list ------------------------------------------------------------------------------------

bool PresetUix::same_values (const PresetInfo& a, const PresetInfo& b)
{
    if (a.same_record (b))
        return true;

    // A field left out here would go stale on screen: update_preset_list_in_ui keeps the old rows
    // when this finds them equal.
    return a.name() == b.name() && a.author() == b.author() && a.pack() == b.pack() && a.subfolder() == b.subfolder()
           && a.notes() == b.notes() && a.universal_path() == b.universal_path() && a.file() == b.file()
           && a.tags() == b.tags();
}

void PresetUix::mark_current_row (PresetListWidget& list, const juce::File& file)
{
    // Cleared first, so a patch without a file, or one the filter hides, leaves no row marked.
    list.selected_row = -1;
    if (file.getFullPathName().isEmpty())
        return;

    for (int row = 0; row < list.presets.size(); ++row)
    {
        if (list.presets.getReference (row).file() == file)
        {
            list.selected_row = row;
            list.scroll_to_ensure_row_is_visible (row);
            return;
        }
    }
}

void PresetUix::update_preset_list_in_ui()
{
    auto* b = browser();
    if (b == nullptr)
        return;

    // No check of _model is needed here: browser() gives a pointer only when there is a model.
    const auto current = _model->get_current_patch_filename();

    auto* list = get_as<PresetListWidget> ("preset_list");
    if (list == nullptr)
        return;

    list->current_file = current;
    // When the rows turn out the same, this is the only marking done: loading another patch moves
    // the selection without replacing the list.
    mark_current_row (*list, current);

    const auto& shown = b->get_shown();
    // Sizes are compared first and the loop ends at the first difference, so 200 rows against 201
    // compares no preset at all.
    bool same = shown.size() == list->presets.size();
    for (int i = 0; same && i < shown.size(); ++i)
        same = same_values (shown.getReference (i), list->presets.getReference (i));

    if (! same)
    {
        list->set_presets (shown);
        // The index found above belonged to the old rows: a file at row 5 may stand at row 2 once
        // the filter has changed.
        mark_current_row (*list, current);
    }

    list->repaint();

    if (auto* count = get_as<TextLabel> ("preset_cnt"))
        count->set_text (shown.isEmpty() ? juce::String() : juce::String (shown.size()) + " PRESETS SELECTED");

    report_unreadable_presets();
}

juce::String PresetUix::unreadable_message (const juce::Array<juce::File>& files)
{
    if (files.isEmpty())
        return {};
    juce::StringArray names;
    for (int i = 0; i < std::min (files.size(), max_named_unreadable); ++i)
        names.add ("\"" + files.getReference (i).getFileName() + "\"");
    auto text = juce::String (files.size()) + (files.size() == 1 ? " preset" : " presets") + " could not be read: "
                + names.joinIntoString (", ");
    // If max_named_unreadable were 3, five files would give three quoted names followed by " and 2
    // more".
    if (files.size() > max_named_unreadable)
        text << " and " << (files.size() - max_named_unreadable) << " more";
    return text;
}

void PresetUix::report_unreadable_presets()
{
    auto* b = browser();
    if (b == nullptr)
        return;
    auto& all = b->get_all_presets();
    // The list refreshes far more often than presets are read, so each generation is reported
    // once. The mark is kept with the presets, not in this object, and is set even when the
    // generation has nothing unreadable.
    if (all.reported_unreadable_generation == all.get_unreadable_generation())
        return;
    all.reported_unreadable_generation = all.get_unreadable_generation();
    if (! all.get_unreadable().isEmpty())
        set_user_err_msg (unreadable_message (all.get_unreadable()));
}

void PresetUix::load_clicked (const PresetInfo& info)
{
    do_load (info.file(), {});
}

// After a failed save the reload drops the unsaved change, so memory does not claim what the file
// lacks. False tells the caller that its change may be gone.
bool PresetUix::write_collection (PresetCollection& collection)
{
    if (collection.save())
        return true;

    set_user_err_msg ("Can't save collection " + collection.get_name());
    collection.reload();
    return false;
}

void PresetUix::toggle_favourite (const PresetInfo& info)
{
    auto faved = favourites();
    // A row always stands for a file; an empty one would mark the never-saved patch instead.
    if (faved == nullptr || info.file().getFullPathName().isEmpty())
        return;

    // Membership decides the direction here, unlike in fav_icon_clicked, where the star's new
    // state does.
    if (faved->is_in_collection (info.file()))
        faved->remove (info.file(), false);
    else
        faved->add (info.file(), false);

    // The result is not needed: the repaint below shows the new membership or, after a failure,
    // the reloaded one.
    write_collection (*faved);

    // The row's star shows the members in memory at once; the refilter follows the file's report.
    if (auto* list = get_as<PresetListWidget> ("preset_list"))
        list->repaint();
}

void PresetUix::fav_icon_clicked()
{
    auto* star = get_as<SvgToggleButton> ("fav_icon");
    auto faved = favourites();
    if (star == nullptr || faved == nullptr)
        return;

    const auto file = _model->get_current_patch_filename();
    // The click has already flipped the star, so its state is what the user wants: on means add.
    if (star->getToggleState())
        faved->add (file, false);
    else
        faved->remove (file, false);

    // A write that failed leaves the members as the file has them: the star follows them.
    if (! write_collection (*faved))
        update_collection_icons_in_ui();
}

void PresetUix::update_collection_icons_in_ui()
{
    auto* star = get_as<SvgToggleButton> ("fav_icon");
    auto faved = favourites();
    if (star == nullptr || faved == nullptr)
        return;

    // The button notifies its listeners, but fav_icon_clicked is wired to the mouse release, so
    // setting the star here does not write the collection again.
    star->setToggleState (faved->is_in_collection (_model->get_current_patch_filename()), juce::sendNotification);
}

} // namespace tlvn
