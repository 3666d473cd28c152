/*
 * Runs one LFO's page: widgets are found by name in the kit, and clicks on them open menus or edit
 * the LFO's state tree and host parameters. The edits leave the displays alone: a grid written to
 * the tree comes back through the tree's change signal, the bipolar switch through its
 * parameter's, and rate, tempo and loop mode are picked up by the timer. Menu items and the name
 * prompt hold the page weakly, since they can run after it has gone. Presets pass through the same
 * edit path: a file is read and handed to set_curve, while saving gathers the live state.
 */
#include "the_editor/modulation_page/mod_src_cfo_uix.h"

#include "core/desktop_actions.h"
#include "core/tree_edit.h"
#include "core/var_reading.h"
#include "modulation/mseg.h"
#include "state/ids.h"
#include "state/the_state.h"
#include "state/tlvn_undo_manager.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "ui_kit/alert_windows.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/look_and_feel.h"
#include "ui_kit/plugin_ui.h"
#include "ui_kit/ui_kit.h"
#include "widgets/modulation_editors/mseg_display.h"
#include "widgets/text_label.h"

namespace tlvn
{

namespace mod_src_cfo_uix_detail
{

constexpr const char* one_shot_tooltip =
    "The LFO is in ONE_SHOT mode and hence re-triggers on note on when it had reached end before.";
constexpr const char* retrigger_tooltip = "When active the LFO starts again with every note on. Click to toggle.";

/** The grid counts of the menus; -1 stands for a separator. 24 level cells suit the semitones
    of two octaves, which only the vertical grid needs. */
const int horizontal_counts[] = { 4, 8, 16, 32, -1, 3, 6, 9, 12, -1, 5, 10, 15, 20, 30, -1, 7, 14, 11, 13, 19 };
const int vertical_counts[] = { 4, 8, 16, 32, -1, 3, 6, 9, 12, 24, -1, 5, 10, 15, 20, 30, -1, 7, 14, 11, 13, 19 };

/** A stored grid: the default when absent. */
int grid_of (const juce::ValueTree& tree, const juce::Identifier& id)
{
    // Off is a stored -1 and is returned as such; only a missing property yields the default of 8,
    // so "off" and "not set yet" stay apart.
    return tree.hasProperty (id) ? VarReading::to_int (tree[id]) : ModSrcCfoUix::default_grid;
}

/** The bend of a mirrored segment, without a negative zero in the stored shape. */
float negated (float curvature)
{
    // Both zeros compare equal to 0.0f, so either one comes out as plain 0.0f, while 0.3f becomes
    // -0.3f.
    return curvature == 0.0f ? 0.0f : -curvature;
}

} // namespace mod_src_cfo_uix_detail

// `_tree_signals` is built from the member `_tree`, not from the argument, which has been moved
// from by then. This relies on `_tree` being declared before `_tree_signals` in the header,
// because members are initialised in declaration order.
ModSrcCfoUix::ModSrcCfoUix (TheUi* editor, UiKit* kit, int index, juce::ValueTree tree)
    : TheUixBase (editor)
    , _kit (kit)
    , _index (index)
    , _tree (std::move (tree))
    , _tree_signals (_tree)
{
    _ask_for_name = [this] (const juce::String& suggestion, std::function<void (const juce::String&)> on_name) {
        auto& ui = get_plugin_ui();
        AlertWindows::show_get_preset_name_window ("LFO", "ENTER THE NAME OF THE PRESET:", suggestion,
                                                   ui.getScreenBounds(), std::move (on_name), &ui);
    };
}

ModSrcCfoUix::~ModSrcCfoUix()
{
    // Queued clicks for this page are dropped from here on.
    unlink_from_all();
}

juce::String ModSrcCfoUix::param_id (const juce::String& pattern) const
{
    // For LFO 2, "cfo$_SYNC" becomes "cfo2_SYNC"; a pattern without "$" comes back unchanged.
    return pattern.replace ("$", juce::String (_index));
}

void ModSrcCfoUix::open_menu (juce::PopupMenu& menu, const juce::PopupMenu::Options& options)
{
    if (_tested_menus)
        _tested_menus (menu);
    else
        TheUixBase::open_menu (menu, options);
}

// ---- Wiring ------------------------------------------------------------------------------------

void ModSrcCfoUix::timer_callback()
{
    update_rate_in_ui();
    update_bpm_in_ui();
    update_retigger (false);
}

void ModSrcCfoUix::init_respond_to_pluginstate()
{
    // Two ValueTrees are equal when they refer to the same node, so a change reported for a child
    // or another tree is passed over here. A change of either grid refreshes both.
    _tree_signals._on_property_changed.connect (this, [this] (juce::ValueTree& changed, const juce::Identifier& id) {
        if (changed == _tree && (id == ID::SNAP_TYPE_ID || id == ID::VSNAP_TYPE_ID))
            update_snap_in_ui();
    });
    on_param_change (param_id ("cfo$_BIPOLAR"), [this] { update_bipolar_in_ui(); });
    // Brings the drawing in line with the parameter's present value at once, without waiting for
    // it to change.
    update_bipolar_in_ui();

    // Binding the retrigger button gives it its parameter's tooltip; the page's caller binds
    // after this page was built, so the one-shot tooltip is set again once it has.
    if (_kit != nullptr)
        _kit->_on_synced_to_state.connect (this, [this] { update_retigger (true); });
}

void ModSrcCfoUix::on_press (const juce::String& widget, std::function<void()> action, bool right_button_only)
{
    // A layout without this widget simply leaves the click unwired, so the callers need not check
    // which widgets exist.
    auto* element = get_as<Layoutable> (widget);
    if (element == nullptr)
        return;

    // Posted, not run inside the press: a menu opened from within the framework's mouse handling
    // would be closed again by the release of the same click.
    auto& signal = right_button_only ? element->_observer._on_right_mouse_down : element->_observer._on_mouse_down;
    connect_posted (signal, std::move (action));
}

void ModSrcCfoUix::init_respond_to_useractions()
{
    // A grid's caption and its value open the same menu, anchored at the value in both cases. The
    // "rate" widget itself answers the right button only; its label opens the same menu through
    // the `_on_mouse_down` signal.
    on_press ("rate_label", [this] { show_rate_popup ("rate_label"); });
    on_press ("rate", [this] { show_rate_popup ("rate"); }, true);
    on_press ("bpm_txt", [this] { show_bpm_popup ("bpm_txt"); });
    on_press ("bpm", [this] { show_bpm_popup ("bpm"); });
    on_press ("hsnap", [this] { show_snap_popup ("hsnap_val"); });
    on_press ("hsnap_val", [this] { show_snap_popup ("hsnap_val"); });
    on_press ("vsnap", [this] { show_vsnap_popup ("vsnap_val"); });
    on_press ("vsnap_val", [this] { show_vsnap_popup ("vsnap_val"); });
    on_press ("flip", [this] { flip_horizontally(); });
    on_press ("flop", [this] { flip_vertically(); });
    on_press ("burger", [this] { show_burger_popup ("burger"); });
}

void ModSrcCfoUix::init_the_ui()
{
    // This call has to be forced: `_one_shot` starts as false, so with looping on an unforced call
    // would see no change and leave the button without its tooltip and colour.
    update_retigger (true);
    update_snap_in_ui();
    update_rate_in_ui();
    update_bpm_in_ui();
    update_retigger (false);
}

// ---- Displays ----------------------------------------------------------------------------------

void ModSrcCfoUix::update_retigger (bool force)
{
    using namespace mod_src_cfo_uix_detail;
    // The look depends on LOOPS alone; the RETRIG parameter plays no part in it. The result is
    // kept in `_one_shot`, so that the next tick compares against what the button shows.
    const bool off = is_param_off (param_id ("cfo$_LOOPS"));
    if (! force && off == _one_shot)
        return;
    _one_shot = off;

    set_tooltip ("retrig", off ? one_shot_tooltip : retrigger_tooltip);
    set_btn_off_clr ("retrig", off ? "mseg_retrig_forced_on" : "text_off");
}

void ModSrcCfoUix::update_snap_in_ui()
{
    using namespace mod_src_cfo_uix_detail;
    auto* display = get_as<MSEGDisplay> ("mseg");

    // Colour and text use different tests: a count below 1 takes the off colour, but only -1 reads
    // "OFF". So 8 shows "8" in "lfo_snap_clr", -1 shows "OFF" in "text_off", and a stored 0 would
    // show "0" in "text_off".
    const auto show = [this] (int count, const juce::String& label, const juce::String& value_label) {
        const auto colour = count < 1 ? "text_off" : "lfo_snap_clr";
        set_text_clr (label, colour);
        set_text_clr (value_label, colour);
        if (auto* text = get_as<TextLabel> (value_label))
            text->set_text (count == -1 ? juce::String ("OFF") : juce::String (count));
    };

    const int h = grid_of (_tree, ID::SNAP_TYPE_ID);
    const int v = grid_of (_tree, ID::VSNAP_TYPE_ID);
    if (display != nullptr)
    {
        // The line updates take no arguments, so the counts must be in the display's fields before
        // they run, and the repaint follows both. Without a shape editor in the kit the labels
        // below are still refreshed.
        display->hsnap = h;
        display->vsnap = v;
        display->_update_hsnap_lines();
        display->_update_vsnap_lines();
        display->repaint();
    }
    show (h, "hsnap", "hsnap_val");
    show (v, "vsnap", "vsnap_val");
}

void ModSrcCfoUix::update_rate_in_ui()
{
    TheUixBase::update_rate_in_ui ("rate", "rate_label", _last_rate);
}

void ModSrcCfoUix::update_bpm_in_ui()
{
    TheUixBase::update_bpm_in_ui (param_id ("cfo$_SYNC"), param_id ("cfo$_BPM"), "bpm", _last_bpm);
}

void ModSrcCfoUix::update_bipolar_in_ui()
{
    auto* display = get_as<MSEGDisplay> ("mseg");
    if (display == nullptr)
        return;
    const bool on = is_param_on (param_id ("cfo$_BIPOLAR"));
    if (display->bipolar == on)
        return;
    // The order matters: the flag is set before the shape is read again from the tree, and the
    // paths are computed from the refreshed `_mseg` before the repaint.
    display->bipolar = on;
    display->_update_mseg_from_vt();
    display->_compute_paths (display->_mseg);
    display->repaint();
}

// ---- Menus -------------------------------------------------------------------------------------

void ModSrcCfoUix::show_rate_popup (const juce::String& anchor)
{
    TheUixBase::show_rate_popup (anchor, "rate", "set lfo rate", false);
}

void ModSrcCfoUix::show_bpm_popup (const juce::String& anchor)
{
    TheUixBase::show_bpm_popup (anchor, param_id ("cfo$_SYNC"), param_id ("cfo$_BPM"), "change LFO bpm");
}

juce::PopupMenu ModSrcCfoUix::create_snap_menu (bool vertical)
{
    using namespace mod_src_cfo_uix_detail;
    // Items hold the page weakly: a menu may outlive it and then does nothing.
    juce::WeakReference<Receiver> weak (this);
    // Works in two stages: setter (8) returns the callback of the item "8", which carries its
    // value and axis by copy. The weak reference is to the Receiver base, so the cast leads back
    // to the page, and it gives null once the page has gone.
    const auto setter = [weak, vertical] (int value) {
        return [weak, vertical, value] {
            if (auto* self = dynamic_cast<ModSrcCfoUix*> (weak.get()))
            {
                if (vertical)
                    self->set_vsnap_in_state (value);
                else
                    self->set_snap_in_state (value);
            }
        };
    };

    juce::PopupMenu menu;
    // "OFF" is added by hand because -1 has two meanings: as a grid value it is off, but in the
    // count tables it is a separator. The start of either table, 4, 8, 16, 32, -1, 3, gives four
    // items, a line and then "3".
    menu.addItem ("OFF", setter (-1));
    menu.addSeparator();
    // The parameter is generic because the two tables differ in length; taken by reference they
    // stay arrays, which the range loop needs to know their size.
    const auto add_counts = [&menu, &setter] (const auto& counts) {
        for (const int count : counts)
        {
            if (count == -1)
                menu.addSeparator();
            else
                menu.addItem (juce::String (count), setter (count));
        }
    };
    if (vertical)
        add_counts (vertical_counts);
    else
        add_counts (horizontal_counts);
    return menu;
}

void ModSrcCfoUix::show_snap_popup (const juce::String& anchor)
{
    auto menu = create_snap_menu (false);
    show_popup (menu, anchor, 1);
}

void ModSrcCfoUix::show_vsnap_popup (const juce::String& anchor)
{
    auto menu = create_snap_menu (true);
    show_popup (menu, anchor, 1);
}

// ---- Edits -------------------------------------------------------------------------------------

void ModSrcCfoUix::write_in_state (const juce::Identifier& id, const juce::var& value, const juce::String& undo_name)
{
    // With no undo manager the property is still written, and a null manager is passed on. The
    // value counts as one step because the transaction is opened and closed around this single
    // write.
    auto* undo_manager = get_plugin_ui()._undo_manager;
    if (undo_manager != nullptr)
        undo_manager->start_new_transaction (undo_name);
    TreeEdit::set_property (_tree, id, value, undo_manager);
    if (undo_manager != nullptr)
        undo_manager->stop_transaction();
}

void ModSrcCfoUix::set_snap_in_state (int value)
{
    write_in_state (ID::SNAP_TYPE_ID, value, "Change SNAP for MSEG");
}

void ModSrcCfoUix::set_vsnap_in_state (int value)
{
    write_in_state (ID::VSNAP_TYPE_ID, value, "Change VSNAP for MSEG");
}

MSEGData ModSrcCfoUix::current_shape() const
{
    return MSEGData (_tree[ID::MSEG_TYPE_ID]);
}

MSEGData ModSrcCfoUix::flipped_in_time (const MSEGData& shape)
{
    using mod_src_cfo_uix_detail::negated;
    MSEGData flipped;
    // Points that a default-built shape starts with have to go, or they would stand before the
    // mirrored ones.
    flipped.points.clearQuick();
    const auto& points = shape.points;
    // A point's bend shapes the segment that starts at it; backwards, the segment that ended at
    // a point starts there, so each point takes its predecessor's bend, turned over.
    for (int i = points.size(); --i >= 0;)
    {
        // Running from last to first keeps x ascending. The points (0, 1, bend 0.5), (0.25, 0,
        // bend 0.2), (1, 1, bend 0) become (0, 1, bend -0.2), (0.75, 0, bend -0.5), (1, 1, bend
        // 0.5). The original first point has no predecessor and keeps its own bend; it ends up
        // last, where no segment starts.
        const auto& p = points.getReference (i);
        const float bend = i > 0 ? negated (points.getReference (i - 1).curvature) : p.curvature;
        flipped.points.add ({ 1.0f - p.x, p.y, bend });
    }
    return flipped;
}

MSEGData ModSrcCfoUix::flipped_in_level (const MSEGData& shape)
{
    MSEGData flopped = shape;
    // Levels are mirrored about 0.5, so 0.2 becomes 0.8. Position, order and bend are kept from
    // the copy.
    for (auto& p : flopped.points)
        p.y = 1.0f - p.y;
    return flopped;
}

void ModSrcCfoUix::flip_horizontally()
{
    write_in_state (ID::MSEG_TYPE_ID, flipped_in_time (current_shape()).as_var(), "Flip MSEG curve");
}

void ModSrcCfoUix::flip_vertically()
{
    write_in_state (ID::MSEG_TYPE_ID, flipped_in_level (current_shape()).as_var(), "Flop MSEG curve");
}

// ---- Shapes and presets ------------------------------------------------------------------------

void ModSrcCfoUix::set_curve (const juce::String& name, const MSEGData& shape, float retrig, float bipolar, int snap,
                              int vsnap)
{
    // The transaction is opened before the switches are set, not just before the tree writes, so
    // that parameters, shape and grids fall into the same step.
    auto* undo_manager = get_plugin_ui()._undo_manager;
    if (undo_manager != nullptr)
        undo_manager->start_new_transaction ("Change MSEG curve to " + name);
    if (retrig >= 0.0f)
        set_param_01 (param_id ("cfo$_RETRIG"), retrig);
    if (bipolar >= 0.0f)
        set_param_01 (param_id ("cfo$_BIPOLAR"), bipolar);
    TreeEdit::set_property (_tree, ID::MSEG_TYPE_ID, shape.as_var(), undo_manager);
    // Unlike the switches, a negative grid does not mean "leave alone": -1 is written and turns
    // the grid off. Only `grid_unchanged` skips the write.
    if (snap != LFOPreset::grid_unchanged)
        TreeEdit::set_property (_tree, ID::SNAP_TYPE_ID, snap, undo_manager);
    if (vsnap != LFOPreset::grid_unchanged)
        TreeEdit::set_property (_tree, ID::VSNAP_TYPE_ID, vsnap, undo_manager);
    if (undo_manager != nullptr)
        undo_manager->stop_transaction();
}

bool ModSrcCfoUix::load_preset (const juce::File& file, const juce::String& name)
{
    const auto result = LFOPresets::read (file);
    // `ok` alone decides whether loading goes on; a message can also accompany a successful read
    // and is then shown while the preset is still applied.
    if (! result.ok)
    {
        set_user_err_msg ("Cant read LFO as reading value tree failed. " + result.message);
        return false;
    }
    if (result.message.isNotEmpty())
        set_user_err_msg (result.message);

    // Switches past the normalised range mean fully on; a double that far out has no float.
    const auto as_switch = [] (double value) { return (float) juce::jlimit (-1.0, 1.0, value); };
    const auto& preset = result.preset;
    set_curve (name, MSEGData (preset.mseg), as_switch (preset.retrig), as_switch (preset.bipolar), preset.snap,
               preset.vsnap);
    return true;
}

LFOPreset ModSrcCfoUix::current_preset()
{
    LFOPreset preset;
    preset.mseg = _tree[ID::MSEG_TYPE_ID];
    const auto value_01 = [this] (const juce::String& pattern) {
        const auto param = find_param (param_id (pattern));
        // The -1.0 for a parameter that is not found survives the limiting in load_preset and
        // tells set_curve to leave the switch alone.
        return param != nullptr ? (double) param->value->get_value_01() : -1.0;
    };
    preset.retrig = value_01 ("cfo$_RETRIG");
    preset.bipolar = value_01 ("cfo$_BIPOLAR");
    const auto grid = [this] (const juce::Identifier& id) {
        return _tree.hasProperty (id) ? VarReading::to_int (_tree[id]) : LFOPreset::grid_off;
    };
    preset.snap = grid (ID::SNAP_TYPE_ID);
    preset.vsnap = grid (ID::VSNAP_TYPE_ID);
    return preset;
}

void ModSrcCfoUix::save_as_preset()
{
    const auto patch = _model != nullptr ? _model->_state->get_patch_name() : juce::String();
    juce::WeakReference<Receiver> weak (this);
    // The name arrives later through the callback, hence the weak reference. The LFO is read only
    // then, in save_preset, so the preset holds its state at the time of confirming, not at the
    // time of the click.
    _ask_for_name (LFOPresets::suggest_name (_preset_folder, patch), [weak] (const juce::String& name) {
        if (auto* self = dynamic_cast<ModSrcCfoUix*> (weak.get()))
            self->save_preset (name);
    });
}

bool ModSrcCfoUix::save_preset (const juce::String& name)
{
    juce::String message;
    // Both failures end in the same report below: a missing folder sets its own text here, and a
    // failed write is expected to have filled `message`.
    if (! LFOPresets::ensure_folder (_preset_folder))
        message = "Could not save the LFO preset: no folder " + _preset_folder.getFullPathName();
    else if (LFOPresets::write (_preset_folder, name, current_preset(), message))
    {
        log_msg ("Saved LFO " + juce::String (_index) + " as " + _preset_folder.getChildFile (name).getFullPathName());
        return true;
    }
    set_user_err_msg (message);
    return false;
}

juce::PopupMenu ModSrcCfoUix::create_burger_menu()
{
    // Comes before the folder is listed and offered for revealing. A failure is not reported at
    // this point; save_preset makes the same check and does report it.
    LFOPresets::ensure_folder (_preset_folder);

    // Items hold the page weakly: a menu may outlive it and then does nothing.
    juce::WeakReference<Receiver> weak (this);
    // The wrapped actions receive the page as their argument. They must not capture `this`, which
    // would bypass the weak check.
    const auto with_page = [weak] (std::function<void (ModSrcCfoUix&)> fn) {
        return [weak, fn = std::move (fn)] {
            if (auto* self = dynamic_cast<ModSrcCfoUix*> (weak.get()))
                fn (*self);
        };
    };

    juce::PopupMenu menu;
    menu.addItem ("SAVE AS PRESET ... ", with_page ([] (ModSrcCfoUix& page) { page.save_as_preset(); }));
    menu.addSeparator();

    // Each shape is captured by value, because the item runs long after the loop and its reference
    // have ended. The built-in shapes leave both grids as they are.
    for (const auto& shape : LFOPresets::built_in_shapes())
        menu.addItem (shape.name, with_page ([shape] (ModSrcCfoUix& page) {
                          page.set_curve (shape.name, MSEGData (shape.mseg), shape.retrig, shape.bipolar,
                                          LFOPreset::grid_unchanged, LFOPreset::grid_unchanged);
                      }));

    // The folder is read anew for each menu, so a preset saved meanwhile appears at the next
    // opening.
    const auto files = LFOPresets::list (_preset_folder);
    if (! files.isEmpty())
        menu.addSeparator();
    for (const auto& file : files)
    {
        // Shown as the name reads, not as a menu would shorten or interpret it.
        const auto name = LFOPresets::label (file);
        menu.addItem (as_typed (name), with_page ([file, name] (ModSrcCfoUix& page) { page.load_preset (file, name); }));
    }

    menu.addSeparator();
    // A copy, so the item reveals the folder this menu was built from even if `_preset_folder` is
    // changed while it is open.
    const auto folder = _preset_folder;
    menu.addItem ("REVEAL DIR", with_page ([folder] (ModSrcCfoUix& page) {
                      page.reveal_or_report (folder);
                  }));
    return menu;
}

void ModSrcCfoUix::show_burger_popup (const juce::String& anchor)
{
    auto menu = create_burger_menu();
    show_popup (menu, anchor, 1);
}

} // namespace tlvn
