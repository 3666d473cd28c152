#pragma once

#include "the_editor/the_ui.h"
#include "the_editor/the_uix_base.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tlvn
{

class ModSrcItemWidgetBase;
class ModStripState;

/** The modulation page: one strip item per source of the strip kinds in "mod_strip" (main
    envelope, LFOs, envelopes, keytrack), the fixed expression items "exp1" to "exp3", and one
    hidden page per source in the tabbed area "mod_tab", beside its matrix page "NOSRC".

    The page keeps no list of its own: items and pages come and go with the signals of the
    mod-strip tree, so undo, redo, preset loads and the page's own actions take one path. The
    selected source is the strip state's property (model state, so it outlives the editor):
    a click on an item sets it, and the highlighted item and the shown page follow it. Every
    item's depth dial edits the modulation from its source to the selected parameter.

    The plus menu, the items' destination menus, the matrix and the selected-parameter display
    are hooks here (`show_plus_popupmenu`, `on_strip_item_mouse_down`, `on_setup_item_mouse_down`,
    `fill_matrix`, `add_matrix_row`, `remove_matrix_row`, `update_selected_slider_display`).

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

    /** Wires the layout's setup item ("exp" or "mac" and the source's number) of the source at
        that child index; a missing item or part is logged and skipped. */
    void add_mod_to_setup (int index);

    /** The source's page in "mod_tab" and the click on the item that selects the source. */
    void make_mod_src_item_selectable (const juce::String& id, juce::ValueTree tree, ModSrcItemWidgetBase* item);

    /** The item's depth dial follows (source, selected parameter); a double click removes that
        modulation as one undo step. */
    void sync_mod_src_item_atv (ModSrcItemWidgetBase* item, const juce::String& id);

    /** A strip item dragged from one position to another becomes one undo step "Reorder ModSrcs";
        the item then moves with the tree. Position 0 (the main envelope) stays. */
    void on_item_changed_order (int old_wid_idx, int new_wid_idx);

    // ---- Hooks of the plus menu, destination menus, matrix and selected-parameter display ----

    /** The plus button of "mod_strip" was pressed. */
    void show_plus_popupmenu();

    /** A press on a strip item, after it was handled (posted). */
    void on_strip_item_mouse_down (const juce::String& id, bool is_main_adsr);

    /** A press on a setup item's label. */
    void on_setup_item_mouse_down (const juce::String& id);

    /** The matrix gets every modulation there is; the last step of the start-up build. */
    void fill_matrix();

    /** A modulation came or went. */
    void add_matrix_row (const juce::String& source, const juce::String& destination);
    void remove_matrix_row (const juce::String& source, const juce::String& destination);

    /** The selected parameter's name and caption. */
    void update_selected_slider_display() override;

    /** The edit page of a source tree, made by the source pages' provider; null for none. */
    std::unique_ptr<juce::Component> create_mod_src_page (const juce::ValueTree& tree);

    /** The matrix page was selected when the last replacement of the whole state began. */
    bool _show_matrix_after_load = false;

private:
    ModStripState* strip_state() const;

    /** The child of the mod-strip tree at that index, or an invalid tree. */
    juce::ValueTree source_at (int index) const;

    void add_strip_item (int index);
    void remove_strip_item (const juce::ValueTree& tree);
    void remove_source_page (const juce::ValueTree& tree);

    /** Greys the item exactly while its source modulates nothing, from now on. */
    void grey_while_unused (Layoutable& item, const juce::String& id);
};

} // namespace tlvn
