#pragma once

#include "the_editor/the_uix_base.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tlvn
{

class ComponentObserver;
class PresetBrowser;
class PresetCollection;
class PresetInfo;
class PresetListWidget;

/** The preset browser page: the list of presets beside the editor, the favourite star of the
    patch bar and the browse tab (filter columns, search, sort switches, favourites only and the
    collections menu of the tab button).

    It keeps nothing of its own: every click changes the instance's browser or collections, and
    their change signals redraw the page. Widgets are found by name at every use; a missing one is
    logged by the lookup and its step skipped. Clicks of the page's labels and switches run after
    the mouse event that caused them, so a redraw never pulls a widget from under its own event.
    Message thread only. */
class PresetUix : public TheUixBase
{
public:
    explicit PresetUix (TheUi* editor);
    ~PresetUix() override;

    /** A new patch file redraws the list and the star; a rewritten collection refilters. */
    void init_respond_to_pluginstate() override;

    /** Every refilter redraws the list and the browse tab. */
    void init_respond_to_ui_state() override;

    /** The clicks and typing of every widget of the page. */
    void init_respond_to_useractions() override;

    /** Draws the list, the tab and the star, and shows the browser's search text. */
    void init_the_ui() override;

    // ---- The list and the star --------------------------------------------------------------

    /** Marks the row of the patch file as current (the first row of exactly that file) and
        scrolls it into view; rebuilds the rows first only when the browser's list differs from
        them record by record; shows the count ("23 PRESETS SELECTED", nothing for none) and
        reports presets that could not be read. */
    void update_preset_list_in_ui();

    /** Tells the user on the message line which presets the library could not read ("2
        presets could not be read: "A.gravok", "B.gravok""), once for each new set of them. */
    void report_unreadable_presets();

    /** The message for those files: their count, and the names of the first few. */
    static juce::String unreadable_message (const juce::Array<juce::File>& files);
    static constexpr int max_named_unreadable = 3;

    /** The patch bar's star shows whether the patch is a favourite: for a patch without a file,
        whether the never-saved patch was marked. */
    void update_collection_icons_in_ui();

    /** A preset picked from the list: loaded as the patch. */
    void load_clicked (const PresetInfo& info);

    /** The star of a row: the preset joins or leaves the favourites, written at once. */
    void toggle_favourite (const PresetInfo& info);

    /** The patch bar's star after it toggled: the patch joins or leaves the favourites. */
    void fav_icon_clicked();

    /** The right click of a row: the preset's own menu at the row. A preset whose file is gone
        gets a log line and no menu. */
    virtual void show_preset_menu (const PresetInfo& info, int row);

    /** The preset's menu: load, show in its folder, make it the init patch and, for a user
        preset, rename and delete. */
    juce::PopupMenu create_preset_menu (const PresetInfo& info);

    /** The right click of "INIT": the menu that makes the current patch the init preset. */
    virtual void show_init_menu();

    /** Whether the two records hold the same values (the files compared as the file system
        compares paths). */
    static bool same_values (const PresetInfo& a, const PresetInfo& b);

    // ---- The browse tab (preset_uix_browse.cpp) -------------------------------------------------

    /** Headings, chips and greying of the columns, the colours of the switches, the search frame
        and cross, and the favourites-only switch, all from the browser. */
    void update_browser_tab_from_state();

    /** Clicks on the chips of column `column` select values of its filter. */
    void init_respond_to_browser_toggle (int column);

    /** A chip of `column` was clicked: a solo click leaves its value the only one selected, any
        other click toggles it. Refilters. */
    void column_toggled (int column, int index);

    /** The menu of a column heading: select or deselect every value and, from the third column
        on, an empty column or any filter no column shows. Empty for an empty first or second
        column. */
    juce::PopupMenu make_click_to_add_menu (int column);

    /** Shows that menu at the mouse, unless it is empty. */
    void show_click_to_add_menu (int column);

    /** The menu of the tab button: the whole list of presets shown taken out of, or added to, one
        collection. */
    juce::PopupMenu make_browse_tab_menu();

    /** Shows that menu at the named widget. */
    void show_browse_tab_menu (const juce::String& widget_name);

    /** Typing in the search field: the text without surrounding blanks searches; the field keeps
        what was typed. */
    void search_text_typed (const juce::String& text);

    /** The cross of the search field: no search text, also in the field. */
    void clear_search();

    /** The search switches: 0 names, 1 notes, 2 authors, 3 tags. */
    void toggle_search_switch (int which);

    /** The sort switches: 0 favourites first, 1 pack, 2 sub-folder, 3 name. */
    void toggle_sort_switch (int which);

    /** Favourites only, on or off. */
    void toggle_favourites_only();

    /** Whether the click being handled asks for a solo; tests answer it for the platform. */
    std::function<bool()> _is_solo_click = &TheUixBase::solo_keys_or_button_held;

    static juce::String column_widget (const char* prefix, int column) { return prefix + juce::String (column); }

    /** The columns the tab shows: one per slot of the browser, and every further column the
        layout places a frame for ("browse_frame_" and its index, counted on from 0). A column
        past the slots shows as an empty one, from which a filter can be chosen. */
    int column_count();

private:
    PresetBrowser* browser() const;
    std::shared_ptr<PresetCollection> favourites() const;

    /** Writes the collection's file; a failure is shown and logged, and the members in memory are
        read back from the file, so nothing shows that a restart would lose. */
    bool write_collection (PresetCollection& collection);

    /** The observer of the named widget's clicks; null when it is missing. */
    ComponentObserver* observer_of (const juce::String& widget);

    /** The current row of the list: the first of `file`, none for no file. */
    static void mark_current_row (PresetListWidget& list, const juce::File& file);
};

} // namespace tlvn
