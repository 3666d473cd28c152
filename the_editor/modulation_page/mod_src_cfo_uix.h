#pragma once

#include "core/value_tree_signals.h"
#include "presets/lfo_presets.h"
#include "the_editor/the_uix_base.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tlvn
{

class MSEGData;
class UiKit;

/** The controller of an LFO's edit page: finds the page's widgets by name in the page's kit,
    answers clicks on them with menus and undoable edits of the LFO's parameters and state tree,
    and keeps the page's texts, colours and tooltip and the shape editor's grids and bipolar
    drawing in step with them.

    The LFO's host parameters are "cfo<n>_LOOPS", "_SYNC", "_BPM", "_RATE", "_RETRIG" and
    "_BIPOLAR" for LFO n; the tree holds the shape "MSEG" and the grids "SNAP" and "VSNAP" (-1
    off, 8 when absent). Rate, tempo and loop mode are polled by the page's timer, the grids
    follow the tree and the bipolar drawing the parameter. Widget clicks are queued and dropped
    when the controller goes first; every edit is one named undo step. Message thread only. */
class ModSrcCfoUix : public TheUixBase
{
public:
    static constexpr int default_grid = 8;

    ModSrcCfoUix (TheUi* editor, UiKit* kit, int index, juce::ValueTree tree);
    ~ModSrcCfoUix() override;

    UiKit* get_uikit() override { return _kit; }

    /** Rate, tempo, then the retrigger look, each only when its value moved. */
    void timer_callback() override;

    /** The grids follow the tree, the bipolar drawing the parameter (set once now), and the
        retrigger look is set again after every binding of the kit. */
    void init_respond_to_pluginstate() override;

    /** The page's clicks: rate and tempo menus, grid menus, flip, flop and the shape menu. */
    void init_respond_to_useractions() override;

    /** Every display once, the retrigger look forced. */
    void init_the_ui() override;

    /** One of the LFO's host parameter ids: "$" in `pattern` becomes the LFO's number. */
    juce::String param_id (const juce::String& pattern) const;

    /** While LOOP is off the LFO runs once per note and restarts on a note that finds it ended:
        the retrigger button says so in its tooltip and off colour. Only a change (or `force`)
        touches the button. */
    void update_retigger (bool force);

    /** The grid labels and the shape editor's grids from "SNAP" and "VSNAP". */
    void update_snap_in_ui();
    void update_rate_in_ui();
    void update_bpm_in_ui();

    /** The shape editor draws bipolar while BIPOLAR is on; nothing when it already does. */
    void update_bipolar_in_ui();

    void show_rate_popup (const juce::String& anchor);
    void show_bpm_popup (const juce::String& anchor);
    void show_snap_popup (const juce::String& anchor);
    void show_vsnap_popup (const juce::String& anchor);

    /** The grid menus as they open: "OFF", a separator, then the counts (24 only vertically). */
    juce::PopupMenu create_snap_menu (bool vertical);

    /** The grid as one undo step "Change SNAP for MSEG" / "Change VSNAP for MSEG". */
    void set_snap_in_state (int value);
    void set_vsnap_in_state (int value);

    /** The stored shape, the default ramp when there is none. */
    MSEGData current_shape() const;

    /** Mirrors the shape in time as one undo step "Flip MSEG curve": the points run backwards,
        each segment keeping its bend, which now bends the other way. */
    void flip_horizontally();

    /** Mirrors the shape in level as one undo step "Flop MSEG curve". */
    void flip_vertically();

    /** Mirror images of a shape, as the flip buttons make them. */
    static MSEGData flipped_in_time (const MSEGData& shape);
    static MSEGData flipped_in_level (const MSEGData& shape);

    // ---- Shapes and presets ----------------------------------------------------------------
    // Presets live in one folder of the user's and every LFO's menu offers all of them.

    /** The shape menu as it opens now: "SAVE AS PRESET ... ", the built-in shapes, the folder's
        presets after a separator of their own, then "REVEAL DIR". Creates the folder when
        missing. */
    juce::PopupMenu create_burger_menu();
    void show_burger_popup (const juce::String& anchor);

    /** Replaces the shape, and the switches (normalised; negative leaves one alone) and grids
        (`LFOPreset::grid_unchanged` leaves one alone), as one undo step
        "Change MSEG curve to " + name. */
    void set_curve (const juce::String& name, const MSEGData& shape, float retrig, float bipolar, int snap, int vsnap);

    /** Applies the preset file under `name`; a file that is no preset changes nothing, and the
        reason goes to the message line and the log, as does a note on a shape that was cut. */
    bool load_preset (const juce::File& file, const juce::String& name);

    /** The LFO as a preset: its stored shape, its switches and its grids (-1 for none). */
    LFOPreset current_preset();

    /** Asks for a name (offering the patch's, numbered when taken) and saves under it. */
    void save_as_preset();

    /** Saves the LFO as the preset `name` of the folder, replacing one of that name only after a
        complete write. A name that is no plain file name, or a failed write, saves nothing and
        says so on the message line. */
    bool save_preset (const juce::String& name);

    /** The folder of the LFO presets; tests point it at one of their own. */
    juce::File _preset_folder = LFOPresets::default_folder();

    /** How the save asks for a name: the editor's name window, which calls back only with a
        confirmed name and never after the editor went. Tests put a stand-in here. */
    std::function<void (const juce::String& suggestion, std::function<void (const juce::String&)> on_name)> _ask_for_name;

    /** While set, every menu of the page comes here in place of the screen, so that tests pick
        from the very menu a click built. */
    std::function<void (juce::PopupMenu& menu)> _tested_menus;

    UiKit* const _kit;
    float _last_rate = -1.0f;
    const int _index;
    float _last_bpm = -1.0f;
    bool _one_shot = false;
    juce::ValueTree _tree;
    ValueTreeSignals _tree_signals;

protected:
    void open_menu (juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override;

private:
    /** One property of the LFO's tree written as one undo step of that name. */
    void write_in_state (const juce::Identifier& id, const juce::var& value, const juce::String& undo_name);

    /** A press on the widget runs `action` on a later turn of the message loop, while this lives. */
    void on_press (const juce::String& widget, std::function<void()> action, bool right_button_only = false);
};

} // namespace tlvn
