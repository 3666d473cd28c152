/*
 * Connects the setup page to the setup held by the model: it shows the stored values, offers menus
 * that change them, and names, saves and loads setup files. A mouse press builds a menu afresh, a
 * pick writes into the setup, and the setup's `_on_change` signal first refreshes the labels and
 * then writes the most recent file. The setup is looked up through `the_setup()` when a handler
 * runs, and may be null. A pick can outlive the page, so the number and CPU menus test a weak
 * reference before they touch it.
 */
#include "the_editor/dialogs/the_setup_uix.h"

#include "core/desktop_actions.h"
#include "core/file_helper.h"
#include "core/the_log.h"
#include "core/the_vst.h"
#include "modulation/mod_src_exp.h"
#include "the_editor/dialogs/exp_input_menu.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_setup.h"
#include "ui_kit/alert_windows.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/look_and_feel.h"
#include "widgets/modulation_editors/mod_src_exp_item_widget.h"
#include "widgets/text_label.h"

#include <cstdio>

namespace tlvn
{

// The position in this list is the number stored in `cpu_mode`, so reordering it changes what
// saved setups mean. `cpu_mode_colours` runs parallel to it: mode 2 shows "HIGH" in "high_clr".
const juce::StringArray TheSetupUix::cpu_mode_names { "ECO", "SMART", "HIGH", "ULTRA" };
const juce::StringArray TheSetupUix::cpu_mode_colours { "eco_clr", "smart_clr", "high_clr", "ultra_clr" };

namespace the_setup_uix_detail
{
// Expression inputs count from 1 to 3; any `n` other than 2 or 3 ends at the first input. Returns
// a reference into `setup`, so a `set` on it changes the setup itself.
SetupVal<int>& mode_of (TheSetup& setup, int n)
{
    return n == 2 ? setup.e2_mode : n == 3 ? setup.e3_mode : setup.e1_mode;
}

// Has to map `n` exactly as `mode_of` does, because mode and controller number of one input are
// read and written as a pair.
SetupVal<int>& cc_of (TheSetup& setup, int n)
{
    return n == 2 ? setup.e2_cc : n == 3 ? setup.e3_cc : setup.e1_cc;
}

/** The widget of the page's kit, or null without a log line: the test and benchmark layouts of
    other pages have no setup widgets, and a layout without them is no fault. */
template <typename T>
T* quiet_find (Uix& page, const juce::String& name)
{
    // A page without a kit is treated like a kit without the widget, so callers have one null case
    // to handle.
    auto* kit = page.get_uikit();
    return component_as<T> (kit != nullptr ? kit->_try_get_as_component (name) : nullptr);
}

/** The index into the CPU mode lists, -1 outside them. */
int cpu_index (double mode)
{
    const auto index = (int) mode;
    // The sign is tested on the double, because the cast cuts towards zero and would turn -0.5
    // into a valid 0. With four names, 3.0 gives 3 and 4.0 gives -1.
    return mode >= 0.0 && index < TheSetupUix::cpu_mode_names.size() ? index : -1;
}
} // namespace the_setup_uix_detail

TheSetupUix::TheSetupUix (TheUi* editor)
    : TheUixBase (editor)
{
}

TheSetupUix::~TheSetupUix()
{
    // The connected handlers capture `this`, so they have to be cut off while the page's members
    // still exist.
    unlink_from_all();
}

// Null without a model or while the model holds no setup. The pointer is borrowed, so fetch it
// again in each handler instead of keeping it.
TheSetup* TheSetupUix::the_setup() const
{
    return _model != nullptr ? _model->_setups._the_setup.get() : nullptr;
}

void TheSetupUix::init_respond_to_ui_state()
{
    auto* setup = the_setup();
    if (setup == nullptr)
        return;

    // The page first, then the file: a failed write never leaves the page behind.
    setup->_on_change.connect (this, [this] { update_ui_from_state(); });
    setup->_on_change.connect (this, [this] {
        // Looks the setup up again on each change; the pointer found above is not captured, so the
        // handler cannot work on a stale one.
        if (auto* s = the_setup())
            s->_setup->save_as_file (TheVST::get_user_setup_files_dir().getChildFile (TheSetup::most_recent_file_name),
                                     false);
    });
}

void TheSetupUix::init_respond_to_useractions()
{
    // Binds a press on a named widget to an action. A name the layout lacks is skipped without a
    // word, so a partial layout still initialises.
    const auto on_press = [this] (const juce::String& widget, std::function<void()> fn) {
        if (auto* element = the_setup_uix_detail::quiet_find<Layoutable> (*this, widget))
            connect_posted (element->_observer._on_mouse_down, std::move (fn));
    };
    // Value and caption open the same menu, here and in the pairs below.
    for (const auto* name : { "pb_range", "pb_label" })
        on_press (name, [this] { pb_range_popup(); });
    for (const auto* name : { "glide_range", "glide_label" })
        on_press (name, [this] { glide_range_popup(); });
    for (const auto* name : { "master_pitch", "master_label" })
        on_press (name, [this] { mastertune_popup(); });
    for (const auto* name : { "cpu_label", "cpu_value" })
        on_press (name, [this] { cpu_popup(); });
    for (const auto* name : { "setup_label", "setup_burger" })
        on_press (name, [this] { setup_popup(); });

    // `n` is captured by value, as each label needs its own input number after the loop has moved
    // on.
    for (int n = 1; n <= 3; ++n)
        if (auto* label = get_exp_src_label (n))
            connect_posted (label->_observer._on_mouse_down, [this, n] { exp_popup (n); });

    if (auto* name = the_setup_uix_detail::quiet_find<TextLabel> (*this, "setup_name"))
    {
        // The label marks a modified setup with "*"; the name the user edits is the stored one,
        // so the marker never becomes part of it and a full-length name can still be typed into.
        name->_on_editor_shown.connect (this, [this] (juce::TextEditor* field) {
            // A modified setup "Live" is shown as "LIVE*", but the field opens with "LIVE". The
            // text is replaced without a notification, so filling the field does not count as
            // typing.
            if (auto* setup = the_setup())
                field->setText (setup->setup_name.get().toUpperCase(), juce::dontSendNotification);
        });
        name->_on_new_text_entered.connect (this, [this] (juce::String text) {
            // Takes the marker out wherever it stands, not just at the end: "A*B*" becomes "AB".
            text = text.removeCharacters (modified_marker);
            if (auto* setup = the_setup())
                setup->_setup->set_var ("SetupName", text);
            log_msg ("Changed setup name to " + text);
        });
    }
}

void TheSetupUix::init_the_ui()
{
    // The name later becomes a file name in `save_target`, so typing is limited to the characters
    // preset names may use.
    if (auto* name = the_setup_uix_detail::quiet_find<TextLabel> (*this, "setup_name"))
        name->allowed_chars = AlertWindows::preset_name_characters;
    // The change handler runs only on later changes, so the first values have to be put on the
    // page here.
    update_ui_from_state();
}

// ---- Refresh ---------------------------------------------------------------------------------

juce::String TheSetupUix::number_text (double value)
{
    // "%.6g" keeps up to six significant digits and drops trailing zeros: 440.0 gives "440" and
    // 0.5 gives "0.5". The longest such text stays well below 32 characters.
    char text[32];
    std::snprintf (text, sizeof (text), "%.6g", value);
    return text;
}

// Compares whole names in upper case, so a name that merely contains "PRESSURE" is not shortened.
// The bracket itself is kept: "ABC (DEF)" becomes "ABC (".
juce::String TheSetupUix::short_source_name (int mode, int cc)
{
    auto name = ModSrcMidiBase::mod_src_name (mode, cc);
    if (name == "PRESSURE")
        return "PRESS";
    if (name == "MODWHEEL")
        return "MODW";
    if (name == "VELOCITY")
        return "VELO";
    // A controller's role in brackets does not fit the label; the bracket says there is one.
    if (name.containsChar ('('))
        return name.upToFirstOccurrenceOf ("(", true, false);
    return name;
}

juce::String TheSetupUix::get_exp_source_name (int n) const
{
    auto* setup = the_setup();
    if (setup == nullptr)
        return {};
    using namespace the_setup_uix_detail;
    // The controller number is passed along whatever the mode is; `mod_src_name` decides what to
    // make of it.
    return short_source_name (mode_of (*setup, n).get(), cc_of (*setup, n).get());
}

TextLabel* TheSetupUix::get_exp_src_label (int n)
{
    // Searches two levels: the item "exp1" to "exp3" in the page's kit, then "source" in the
    // item's own kit. Null when either is absent.
    auto* item = the_setup_uix_detail::quiet_find<ModSrcExpItemWidget> (*this, "exp" + juce::String (n));
    return item != nullptr ? component_as<TextLabel> (item->_kit._try_get_as_component ("source")) : nullptr;
}

// Rewrites all the page's labels from the setup, whichever value changed, so it can be called at
// any time and repeatedly.
void TheSetupUix::update_ui_from_state()
{
    auto* setup = the_setup();
    if (setup == nullptr)
        return;

    const auto show = [this] (const juce::String& widget, const juce::String& text) {
        if (auto* label = the_setup_uix_detail::quiet_find<TextLabel> (*this, widget))
            label->set_text (text);
    };

    show ("setup_name", (setup->setup_name.get() + (setup->_setup->is_modified() ? modified_marker : "")).toUpperCase());
    show ("master_pitch", number_text (setup->master_tune.get()));
    show ("glide_range", number_text (setup->glide_range.get()));
    show ("pb_range", number_text (setup->pb_range.get()));
    // A stored mode outside the list gives -1, which shows an empty text instead of indexing past
    // the names.
    const auto cpu = the_setup_uix_detail::cpu_index (setup->cpu_mode.get());
    show ("cpu_value", cpu >= 0 ? cpu_mode_names[cpu] : juce::String());
    for (int n = 1; n <= 3; ++n)
        if (auto* label = get_exp_src_label (n))
            label->set_text (get_exp_source_name (n));
    update_cpu_clr();
}

void TheSetupUix::update_cpu_clr()
{
    auto* setup = the_setup();
    if (setup == nullptr)
        return;
    const auto cpu = the_setup_uix_detail::cpu_index (setup->cpu_mode.get());
    if (auto* label = the_setup_uix_detail::quiet_find<TextLabel> (*this, "cpu_value"))
    {
        // Uses the same index as the text in `update_ui_from_state`, so word and colour agree; an
        // invalid mode gets an empty colour name. The colour is a plain member, hence the explicit
        // repaint.
        label->_text_clr = NamedColour (cpu >= 0 ? cpu_mode_colours[cpu] : juce::String());
        label->repaint();
    }
}

// ---- Value menus -----------------------------------------------------------------------------

namespace the_setup_uix_detail
{
/** A flat menu of numbers; a pick writes the value and logs "<log_text> <value>", also when the
    setup holds it already. */
juce::PopupMenu number_menu (const juce::Array<double>& values, std::function<SetupVal<double>*()> target,
                             const juce::String& log_text)
{
    juce::PopupMenu menu;
    // Each item keeps its own copy of `value` and `target`, since the list and this call are gone
    // when the user picks.
    for (const auto value : values)
        menu.addItem (TheSetupUix::number_text (value), [value, target, log_text] {
            // `target` is resolved at the pick, not when the menu is built; null means there is no
            // longer a setup to write to.
            if (auto* setup_val = target())
                setup_val->set (value);
            // Logs through the static function because the page may no longer exist at this point.
            TheLog::log_static_msg (log_text + " " + TheSetupUix::number_text (value));
        });
    return menu;
}

// Whole steps from 0 to 12, then 18, 24, 36 and 48: 17 entries, or 18 with the 60 that the glide
// menu adds.
juce::Array<double> ranges (bool with_60)
{
    juce::Array<double> values;
    for (int i = 0; i <= 12; ++i)
        values.add (i);
    for (const double v : { 18.0, 24.0, 36.0, 48.0 })
        values.add (v);
    if (with_60)
        values.add (60.0);
    return values;
}
} // namespace the_setup_uix_detail

// Turns a member of `TheSetup` into a function that finds that value at pick time, in whichever
// setup the model holds by then.
std::function<SetupVal<double>*()> TheSetupUix::setup_value (SetupVal<double> TheSetup::*member)
{
    // A pick arrives after the menu closed, maybe after the editor did.
    juce::WeakReference<Receiver> page (this);
    return [this, page, member]() -> SetupVal<double>*
    {
        // The weak reference must be tested before `the_setup()`, which reads a member of the
        // page.
        auto* setup = page.get() != nullptr ? the_setup() : nullptr;
        return setup != nullptr ? &(setup->*member) : nullptr;
    };
}

juce::PopupMenu TheSetupUix::create_mastertune_menu()
{
    juce::Array<double> tunes;
    // Steps by 1.0 from the lowest tune, with the upper bound included when it lies a whole number
    // of steps away.
    for (auto hz = TheSetup::lowest_master_tune; hz <= TheSetup::highest_master_tune; hz += 1.0)
        tunes.add (hz);
    return the_setup_uix_detail::number_menu (tunes, setup_value (&TheSetup::master_tune), "Change mastertune to");
}

juce::PopupMenu TheSetupUix::create_glide_range_menu()
{
    return the_setup_uix_detail::number_menu (the_setup_uix_detail::ranges (true), setup_value (&TheSetup::glide_range),
                                              "Change glide range to");
}

juce::PopupMenu TheSetupUix::create_pb_range_menu()
{
    return the_setup_uix_detail::number_menu (the_setup_uix_detail::ranges (false), setup_value (&TheSetup::pb_range),
                                              "Change pb range to");
}

juce::PopupMenu TheSetupUix::create_cpu_menu()
{
    juce::PopupMenu menu;
    // A pick arrives after the menu closed, maybe after the editor did.
    juce::WeakReference<Receiver> page (this);
    for (int i = 0; i < cpu_mode_names.size(); ++i)
        menu.addItem (cpu_mode_names[i], [this, page, i] {
            // Returns before any use of `this`: both the setup lookup and the colour update need a
            // living page.
            if (page.get() == nullptr)
                return;
            // The item's position is stored as the mode, so picking "SMART" writes 1.0.
            if (auto* setup = the_setup())
                setup->cpu_mode.set ((double) i);
            update_cpu_clr();
            TheLog::log_static_msg ("Change cpu to " + cpu_mode_names[i] + " vidx=" + juce::String (i));
        });
    return menu;
}

juce::PopupMenu TheSetupUix::create_exp_menu (int n)
{
    return create_src_opup_menu ([this, n] (int mode, int cc) {
        auto* setup = the_setup();
        if (setup == nullptr)
            return;
        the_setup_uix_detail::mode_of (*setup, n).set (mode);
        // A `cc` of -1 marks a source without a controller number; the stored number then stays as
        // it was and is not overwritten with -1.
        if (cc != -1)
            the_setup_uix_detail::cc_of (*setup, n).set (cc);
    });
}

void TheSetupUix::mastertune_popup()
{
    // The menu is shown for the value widget even when the press came from the caption
    // "master_label"; the other value menus do likewise.
    auto menu = create_mastertune_menu();
    show_popup (menu, "master_pitch", 6);
}

void TheSetupUix::glide_range_popup()
{
    auto menu = create_glide_range_menu();
    show_popup (menu, "glide_range", 3);
}

void TheSetupUix::pb_range_popup()
{
    auto menu = create_pb_range_menu();
    show_popup (menu, "pb_range", 3);
}

void TheSetupUix::cpu_popup()
{
    auto menu = create_cpu_menu();
    show_popup (menu, "cpu_value", 1);
}

void TheSetupUix::exp_popup (int n)
{
    // Passes the whole item "exp1" to "exp3", the same name `get_exp_src_label` searches for, not
    // the label inside it.
    auto menu = create_exp_menu (n);
    show_popup (menu, "exp" + juce::String (n), 1);
}

// ---- Setup files -----------------------------------------------------------------------------

juce::File TheSetupUix::factory_setups_dir()
{
    return TheVST::get_company_factory_dir().getChildFile ("setups");
}

juce::File TheSetupUix::save_target() const
{
    auto* setup = the_setup();
    // Without a setup the name is empty and takes the "DEFAULT" fallback. A name "A/B" loses its
    // separator and becomes "AB.synsetup".
    const auto name = setup != nullptr ? setup->setup_name.get() : juce::String();
    // Straight into the setups folder: no separator may lead elsewhere, no name may hide the
    // file or be empty.
    return TheVST::get_user_setup_files_dir().getChildFile (
        FileHelper::validate_filename (name.removeCharacters ("/\\"), "DEFAULT") + ".synsetup");
}

void TheSetupUix::save_setup (const juce::File& file)
{
    auto* setup = the_setup();
    if (setup == nullptr)
        return;
    const auto result = setup->_setup->save_as_file (file, true);
    // Success is recognised by the opening words of the returned text, so rewording that message
    // in `save_as_file` would show good saves to the user as errors.
    if (! result.startsWith ("Saved setup as "))
        set_user_err_msg (result);
}

void TheSetupUix::load_setup (const juce::File& file)
{
    auto* setup = the_setup();
    if (setup == nullptr)
        return;
    const auto result = setup->_setup->load_from_file (file);
    // The same agreement on wording as in `save_setup`: this prefix sends the text to the log, and
    // any other text is shown to the user as an error.
    if (result.startsWith ("Loaded setup from "))
        log_msg (result);
    else
        set_user_err_msg (result);
}

void TheSetupUix::add_files (juce::PopupMenu& menu, const juce::Array<juce::File>& files)
{
    // Leaves before the separator, so an empty folder adds no stray line to the menu.
    if (files.isEmpty())
        return;
    menu.addSeparator();
    // The file is captured by value because the array belongs to the caller and is gone when the
    // pick arrives.
    for (const auto& file : files)
        menu.addItem (as_typed (file.getFileNameWithoutExtension()), [this, file] { load_setup (file); });
}

juce::PopupMenu TheSetupUix::create_setup_menu()
{
    juce::PopupMenu menu;
    // The target is worked out once, so the item's wording and its action refer to the same file
    // even if the name changes while the menu is open.
    const auto target = save_target();
    menu.addItem (target.existsAsFile() ? "OVERWRITE" : "SAVE", [this, target] { save_setup (target); });

    const juce::StringArray patterns { "*.synsetup" };
    const auto factory = factory_setups_dir();
    // Makes the folder on first use, so that the search below has a directory to look in.
    if (! factory.isDirectory())
        factory.createDirectory();
    add_files (menu, FileHelper::find_all_files_in_dir_matching_extensions (factory, true, patterns));

    const auto user_dir = TheVST::get_user_setup_files_dir();
    const auto most_recent = user_dir.getChildFile (TheSetup::most_recent_file_name).getFullPathName();
    auto user_files = FileHelper::find_all_files_in_dir_matching_extensions (user_dir, true, patterns);
    // Leaves out the file the change handler writes by itself, as it is not a setup the user
    // saved. Full paths are compared, ignoring case, so a file of the same name in another folder
    // stays listed.
    user_files.removeIf ([&most_recent] (const juce::File& f) { return f.getFullPathName().equalsIgnoreCase (most_recent); });
    add_files (menu, user_files);

    menu.addSeparator();
    juce::WeakReference<Receiver> page (this);
    menu.addItem ("REVEAL SETUP DIR", [this, page, user_dir] {
        // `user_dir` is a copy, but reporting a failure needs the page, hence the check.
        if (page.get() != nullptr)
            reveal_or_report (user_dir);
    });
    return menu;
}

void TheSetupUix::setup_popup()
{
    // Built anew at each press, so the file lists and the choice between "SAVE" and "OVERWRITE"
    // match the disk at that moment.
    auto menu = create_setup_menu();
    show_popup (menu, "setup_burger", 1);
}

} // namespace tlvn
