#pragma once

#include "core/signal.h"
#include "ui_kit/uix.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tlvn
{

class FloatValue;
class PluginParam;
class PluginUi;
class TheModel;
class TheUi;
class TlvnUndoManager;

/** Where a page's menus go: the screen when empty; tests set it to take the very menu a press
    built, with the options it would have been shown with. */
using MenuCatcher = std::function<void (juce::PopupMenu&, const juce::PopupMenu::Options&)>;

/** The base of every page of the product editor. A page owns no widgets: it finds them by name
    in its kit at every use (layouts may be rebuilt while the editor is open), wires them to the
    parameters, the state and the model, and keeps them in step.

    Every connection a page makes is owned by the page (its `Receiver`), so a page that goes
    takes its slots with it, also the calls already posted to the message thread; no slot keeps
    a raw pointer to the editor or the page past their lives.

    Parameters are named by id. A page writes a parameter as one gesture and opens no undo step
    of its own; a caller that wants a named step wraps the write in one. An id the registry does
    not know is one log line and changes nothing.

    Message thread only. */
class TheUixBase
    : public Uix
    , public Receiver
{
public:
    /** Keeps the editor and takes the instance's model from its processor, once; touches no
        widget (the editor's init calls do). */
    explicit TheUixBase (TheUi* editor);
    ~TheUixBase() override;

    /** The editor's main kit. */
    UiKit* get_uikit() override;

    // ---- Slider values ---------------------------------------------------------------------

    /** While the slider is dragged its label shows the value, afterwards the parameter's name
        again; nothing for a slider without a label. */
    void show_value_when_moving (const juce::String& slider);

    /** The same with the value text made by `to_text` from the ranged value. */
    void show_value_when_moving (const juce::String& slider, std::function<juce::String (float)> to_text);

    /** The slider's label always shows prefix, value and suffix, and follows every change. */
    void show_value_always (const juce::String& slider, const juce::String& prefix, const juce::String& suffix);

    // ---- Colours and layout options --------------------------------------------------------

    /** The label's text colour becomes the named colour; the label repaints. */
    void set_text_clr (const juce::String& label, const juce::String& colour);

    /** The toggle button's colour for its off state becomes the named colour; nothing when it
        already names it. */
    void set_btn_off_clr (const juce::String& button, const juce::String& colour);

    /** Writes a text option of the widget, as the layout script does. Only a changed value makes
        the widget read its options again, lay itself out and repaint. */
    void set_named_param (const juce::String& widget, const juce::String& key, const juce::String& value);

    /** The widget's "tooltip" option. */
    void set_tooltip (const juce::String& widget, const juce::String& text);

    // ---- Menus -----------------------------------------------------------------------------

    /** Shows the menu at the component registered as `anchor`; at the mouse pointer when the
        name is empty or unknown. */
    void show_popup (juce::PopupMenu& menu, const juce::String& anchor, int min_columns);

    /** Dismisses every open menu, then shows this one without waiting (see `popup_options`);
        a picked item runs its own action. */
    void show_popup (juce::PopupMenu& menu, juce::Component* anchor, int min_columns);

    /** How the page's menus open: items a thirtieth of the editor's height high, closed without
        a call back when the editor goes, at least `min_columns` columns, at the anchor or, without
        one, at the rounded mouse position. */
    juce::PopupMenu::Options popup_options (juce::Component* anchor, int min_columns) const;

    /** A right press (or a press with Control held) on the slider opens a menu of named values;
        a pick sets the slider's parameter to its value (a ranged value) as one undo step
        "Set value for param " + the parameter's name. Nothing is declared when the lists differ
        in length or the slider is missing or unbound. Lasts as long as the page. */
    void add_slider_context_menu_on_right_mouse_down (const juce::String& slider, juce::Component* anchor,
                                                      const juce::StringArray& labels,
                                                      const juce::Array<float>& values, int min_columns);

    // ---- Rate and tempo menus (the_uix_base_rates.cpp) --------------------------------------
    // Tempo-synced rates are held in cycles per bar and shown as note values; a companion tempo
    // parameter holds the tempo they refer to while they do not follow the host.

    /** The menu of the 27 note values, in five columns (bars to 6, bars from 8, straight, dotted,
        triplet); `short_list` leaves out 6 to 64 bars. A pick writes the value to the slider's
        parameter as one undo step `undo_name`; with the slider missing or unbound the items
        write nothing. */
    void show_rate_popup (const juce::String& anchor, const juce::String& slider, const juce::String& undo_name,
                          bool short_list);

    /** The menu of the tempos 20 to 199 in 18 columns. A pick, as one undo step `undo_name`,
        turns `sync_id` off when it is on and sets `bpm_id` to the tempo. */
    void show_bpm_popup (const juce::String& anchor, const juce::String& sync_id, const juce::String& bpm_id,
                         const juce::String& undo_name);

    /** The label shows the tempo in use (the host's while `sync_id` is on, else `bpm_id`'s),
        rounded to a whole number, when it differs from `shown`, which then holds it. Meant for a
        page's timer: start `shown` at a value the tempo never has. */
    void update_bpm_in_ui (const juce::String& sync_id, const juce::String& bpm_id, const juce::String& label,
                           float& shown);

    /** The label shows the slider's rate as a note value (see `rate_text`) when it differs from
        `shown`, which then holds it; nothing, `shown` kept, for a missing or unbound slider. */
    void update_rate_in_ui (const juce::String& slider, const juce::String& label, float& shown);

    /** The note value nearest to the rate in cycles per bar, upper case ("1/4D", "2 BAR"), with
        " -" when the rate is faster by 0.1 % or more, " +" when slower. Equally near note values
        give the faster one. */
    static juce::String rate_text (float cycles_per_bar);

    // ---- Parameters ------------------------------------------------------------------------

    /** `fn` runs on the message thread after every change of the parameter's value, for as long
        as the page lives. */
    void on_param_change (const juce::String& id, std::function<void()> fn);

    /** The normalised value is above 0.5. */
    bool is_param_on (const juce::String& id);

    /** The normalised value is 0.5 or less. */
    bool is_param_off (const juce::String& id);

    /** The value in the parameter's own range and unit; 0 for an unknown id. */
    float get_param_value_ranged (const juce::String& id);

    /** Writes a ranged value, through the parameter's range, as one gesture. */
    void set_param_ranged (const juce::String& id, float ranged);

    /** Writes a normalised value, clamped to 0..1, as one gesture. */
    void set_param_01 (const juce::String& id, float value_01);

    /** Greys the widget out while the parameter is off, from now on and at once. A missing
        widget or an unknown id connects nothing. */
    void connect_on_off (const juce::String& param_id, const juce::String& widget);

    /** Greys the widget when the parameter is off, shows it normally when it is on. */
    void _update_grayed_out (const juce::String& param_id, const juce::String& widget);

    // ---- Files and messages ----------------------------------------------------------------

    /** Whether the click being handled asks for a solo (one choice left of a list): the main
        mouse's right button, or shift, control, alt or command held. */
    static bool solo_keys_or_button_held();

    /** The first file of a drop names an existing audio file (no folder). */
    static bool is_audio (const juce::StringArray& files);

    /** An information line of the log under the editor's instance. */
    void log_msg (const juce::String& text);

    /** An error line of the log, and the text as an error in the editor's message line. */
    void set_user_err_msg (const juce::String& text);

    /** Shows the folder (for a file, the folder holding it) in the file manager; when nothing
        can be shown or started, or the program started fails later, says so on the message
        line, with the folder's name and why. */
    void reveal_or_report (const juce::File& target);

    /** Opens the web address in the default application; when it cannot, or the program
        started fails later, says so on the message line. */
    void open_url_or_report (const juce::String& url);

    /** Told the whole message when showing or opening fails, at once or later on the message
        thread; a caller that can go before the started program ends checks that it still
        lives. */
    using FailureReport = std::function<void (const juce::String& message)>;

    /** `reveal_or_report` for callers that are no page: the failure goes to `report`. */
    static void reveal_reporting (const juce::File& target, FailureReport report);

    /** Opens an existing file with the default application; when it is missing, nothing can be
        started or the program started fails later, `report` is told, `what` naming the file
        ("Can't open the user guide \"X.pdf\": the file is missing"). */
    static void open_file_reporting (const juce::File& file, const juce::String& what, FailureReport report);

    /** Why nothing opened when `xdg-open` could not be started (the log says whether it was
        not found): short enough that the message line shows it whole, on two lines at most,
        beside a shortened name at every size. */
    static constexpr const char* no_opener = "xdg-open is missing";

    /** An information line of the log, and the text as information in the message line. */
    void set_user_info_msg (const juce::String& text);

    // ---- Patches (the_uix_base_patches.cpp) ------------------------------------------------

    /** Opens a fresh save dialog over the editor, in place of the one before: it offers the
        patch file's sub-folder of "USER PRESETS" (for a file elsewhere the folder saved into
        last) and saves through the model, remembering the file. A save that fails is an error
        on the message line ("Can't save preset " + path). */
    void do_save();

    /** Loads the preset file into the instance, muted, keeping the values of the parameters
        `kept_param_ids` names. A failure is an error on the message line with the file's name
        and why ("Can't load file "X.gravok": the file is missing"); the log has the path. Either way the file's folder becomes the remembered patch folder when it exists
        and differs (letter case aside), and a modulation source page that was shown is shown
        again when the loaded patch still has it. True when the file was loaded. */
    bool do_load (const juce::File& file, const juce::StringArray& kept_param_ids);

    /** A preset picked from a list: nothing for an empty path; else loads it and lets the
        browser show the pack it belongs to. True when the file was loaded. */
    bool load_preset (const juce::File& file);

    /** Renames the patch as one undo step "Change patchname" after cleaning the name for use
        as a file name; the current name adds no step. */
    void set_and_validate_patch_name (const juce::String& name);

    /** The editor as its base, for what every editor has. */
    PluginUi& get_plugin_ui() const { return *_ui; }

    TheUi* const _editor;
    /** Null when the processor's model is not the product's. */
    TheModel* const _model;

protected:
    /** `fn` runs after the current event (a press opens its menu once the press is handled),
        unless the page is gone by then. */
    void connect_posted (Signal<>& signal, std::function<void()> fn);

    /** Where every menu of the page reaches the screen. */
    virtual void open_menu (juce::PopupMenu& menu, const juce::PopupMenu::Options& options);

    /** The parameter of `id`; null with one log line when the registry does not know it. */
    std::shared_ptr<PluginParam> find_param (const juce::String& id) const;

    /** One user edit of the value: begin, set, end. */
    static void write_as_gesture (FloatValue& value, float value_01);

    /** The parameter set to a ranged value as one undo step `undo_name` (with no undo manager,
        the write alone). */
    static void write_as_undo_step (TlvnUndoManager* undo_manager, const juce::String& undo_name,
                                    PluginParam& param, float ranged);

private:
    PluginUi* const _ui;
};

} // namespace tlvn
