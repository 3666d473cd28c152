#pragma once

#include "modulation/modulation_registry.h"
#include "the_editor/the_ui.h"
#include "the_editor/the_uix_base.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace tlvn
{

class ModSrcItemWidgetBase;
class ModStripState;
class RestoreDeferral;
class Selectable;

/** The modulation page: one strip item per source of the strip kinds in "mod_strip" (main
    envelope, LFOs, envelopes, keytrack), the fixed expression items "exp1" to "exp3", and one
    hidden page per source in the tabbed area "mod_tab", beside its matrix page "NOSRC".

    The page keeps no list of its own: items and pages come and go with the signals of the
    mod-strip tree, so undo, redo, preset loads and the page's own actions take one path; a
    host's restore is followed by one rebuild after it instead. The
    selected source is the strip state's property (model state, so it outlives the editor):
    a click on an item sets it, and the highlighted item and the shown page follow it. Every
    item's depth dial edits the modulation from its source to the selected parameter.

    The plus button adds sources from a menu; a popup press on an item opens a menu of the
    parameters its source modulates. The matrix on the page "NOSRC" lists every modulation and
    follows the registry; two labels name the selected parameter.

    Missing widgets, sources and bad indices are logged and skipped. Message thread only. */
class ModSysUix
    : public TheUixBase
    , public SelectedSliderView
{
public:
    explicit ModSysUix (TheUi* editor);
    ~ModSysUix() override;

    /** Items and pages follow the mod-strip tree; the matrix follows the modulations; the
        matrix page is kept across preset loads. */
    void init_respond_to_pluginstate() override;

    /** The selected-parameter display follows the "slider" group. */
    void init_respond_to_ui_state() override;

    /** The plus button, drag reorder, and the two-way tie of "mod_tab" and the selection. */
    void init_respond_to_useractions() override;

    /** Builds every source's item and page, shows the stored selection, pins the main envelope
        first and fills the matrix. */
    void init_the_ui() override;

    /** The item of the source at that child index of the mod-strip tree: a strip item for the
        strip kinds, else the wiring of its setup item. Nothing for an index out of range. */
    void add_mod_widget (int index);

    /** Shows the sources as the mod-strip tree holds them now: every strip item and source page
        goes and each source gets its own again, with the selection it had. After a host's
        restore, which the page follows by this alone. */
    void rebuild_sources();

    /** Wires the layout's setup item ("exp" or "mac" and the source's number) of the source at
        that child index; a missing item or part is logged and skipped. */
    void add_mod_to_setup (int index);

    /** The source's page in "mod_tab" and the click on the item that selects the source. */
    void make_mod_src_item_selectable (const juce::String& id, juce::ValueTree tree, ModSrcItemWidgetBase* item);

    /** The item's depth dial follows (source, selected parameter); a double click removes that
        modulation as one undo step; while it is dragged the item's name shows the depth. */
    void sync_mod_src_item_atv (ModSrcItemWidgetBase* item, const juce::String& id);

    /** A strip item dragged from one position to another becomes one undo step "Reorder ModSrcs";
        the item then moves with the tree. Position 0 (the main envelope) stays. */
    void on_item_changed_order (int old_wid_idx, int new_wid_idx);

    // ---- Plus menu, destination menus, matrix and selected-parameter display ----

    /** The plus button's menu of the kinds a user may add: "LFO" (while fewer than 3), "ADSR"
        (while fewer than 2 besides the main envelope), "KEYTRACK" (while none) and the greyed
        "MIDI" and "MATH", counted when the menu opens; shown at "mod_strip". A pick appends the
        source as one undo step; a new envelope starts from its defaults within that same step.
        Its item, page and selection follow from the strip state's signals. */
    void show_plus_popupmenu();

    /** A press on a strip item: a popup press (right button or Control) opens, once the press
        has been handled, the source's destination menu at the mouse, with the main envelope's
        note that it is tied to the oscillator gain. */
    void on_strip_item_mouse_down (const juce::String& id, bool is_main_adsr);

    /** A press on a setup item's label: a popup press opens the source's destination menu at
        once. */
    void on_setup_item_mouse_down (const juce::String& id);

    /** The matrix gets a row per modulation, in the registry's order; the last step of the
        start-up build. */
    void fill_matrix();

    /** A modulation came: its row joins the matrix in the matrix's order. One that is not there
        or whose source is not live gets no row, and a log line. */
    void add_matrix_row (const juce::String& source, const juce::String& destination);

    /** A modulation went: its row leaves the matrix; the matrix logs a pair it does not list. */
    void remove_matrix_row (const juce::String& source, const juce::String& destination);

    /** The selected parameter's name (upper case; an envelope's "A", "D", "S", "R" as "ADSR: A"
        and so on) in "crt_slider_name", and the caption "crt_slider_label" shown exactly while
        there is a name. A selected slider that is not on screen is unselected, unless it is a
        "STEP " slider. */
    void update_selected_slider_display() override;

    /** Where the page's menus go: the screen when empty; tests take the very menu a press built,
        with the options it would have been shown with. */
    MenuCatcher _tested_menus;

    /** The edit page of a source tree, made by the source pages' provider; null for none. */
    std::unique_ptr<juce::Component> create_mod_src_page (const juce::ValueTree& tree);

    /** The matrix page was selected when the last replacement of the whole state began. */
    bool _show_matrix_after_load = false;

protected:
    void open_menu (juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override;

private:
    ModStripState* strip_state() const;

    /** The child of the mod-strip tree at that index, or an invalid tree. */
    juce::ValueTree source_at (int index) const;

    /** True while a host's restore holds the mod-strip tree's changes for the rebuild after it. */
    bool held_for_restore();

    /** The stored selection's page shown and its item highlighted (none with the matrix shown). */
    void show_selected_source();

    void add_strip_item (int index);
    void remove_strip_item (const juce::ValueTree& tree);
    void remove_source_page (const juce::ValueTree& tree);

    /** Greys the item exactly while its source modulates nothing, from now on. */
    void grey_while_unused (Layoutable& item, const juce::String& id);

    /** Appends a source of the kind as one undo step; `from_defaults` resets the new source's
        parameters within that step. */
    void append_source (const juce::String& kind, bool from_defaults);

    /** One "SELECT " entry per parameter the source modulates, each selecting that parameter's
        slider; shown at the mouse. */
    void show_destination_menu (const juce::String& id, bool is_main_adsr, bool log_choice);

    /** Unselects the slider selected in the "slider" group, announced to every follower; posted
        when the group is announcing a change right now. */
    void drop_slider_selection (Selectable* selected);

    /** The matrix row of the pair: none when the registry lacks it or its source is not live. */
    std::optional<ModulationRegistry::ModMatEntry> matrix_entry (const juce::String& source,
                                                                const juce::String& destination) const;

    std::unique_ptr<RestoreDeferral> _restore_deferral;
};

} // namespace tlvn
