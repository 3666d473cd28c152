#pragma once

#include "the_editor/the_uix_base.h"
#include "the_plugin/the_setup.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tlvn
{

class TextLabel;
class TheSetup;

/** The setup page: the player's settings of the instance (setup name, master tune, glide and
    bend ranges, CPU mode, the MIDI inputs of the three expression sources) and the setup files.
    Values are picked from menus and written through the setup, never as undo steps; each pick
    writes a log line. After every change of the setup the page shows it anew and rewrites
    "MOST RECENT.synsetup" in the user setups folder, which a new instance starts from, so that
    file follows the setup only while an editor is open. Message thread only. */
class TheSetupUix : public TheUixBase
{
public:
    explicit TheSetupUix (TheUi* editor);
    ~TheSetupUix() override;

    /** Refresh and "MOST RECENT.synsetup" after every change of the setup. */
    void init_respond_to_ui_state() override;

    /** Presses open the menus (posted); a typed name renames the setup. */
    void init_respond_to_useractions() override;

    /** The name field's character set, then a refresh. */
    void init_the_ui() override;

    /** Every shown value from the setup. */
    void update_ui_from_state();

    /** "cpu_value" in the colour of its mode. */
    void update_cpu_clr();

    /** The label "source" of item "exp" + n; null when missing. Widgets the layout lacks are
        skipped without a log line: a layout may leave the setup out. */
    TextLabel* get_exp_src_label (int n);

    /** The short name of source n's input (n other than 2 or 3 reads as 1). */
    juce::String get_exp_source_name (int n) const;

    /** The short name of an input: "PRESS", "MODW" and "VELO" for the long ones, a controller's
        name cut after its first "(". */
    static juce::String short_source_name (int mode, int cc);

    /** A value with up to six significant digits and no decimal point when whole. */
    static juce::String number_text (double value);

    // ---- Menus: each built afresh; the popups show them at their widgets ---------------------

    juce::PopupMenu create_setup_menu();
    juce::PopupMenu create_mastertune_menu();
    juce::PopupMenu create_glide_range_menu();
    juce::PopupMenu create_pb_range_menu();
    juce::PopupMenu create_cpu_menu();
    juce::PopupMenu create_exp_menu (int n);

    void setup_popup();
    void mastertune_popup();
    void glide_range_popup();
    void pb_range_popup();
    void cpu_popup();
    void exp_popup (int n);

    /** Where "SAVE" writes: the setup name as a file name in the user setups folder. */
    juce::File save_target() const;

    /** The factory setups: "setups" in the maker's factory folder. */
    static juce::File factory_setups_dir();

    /** What the name label adds while the setup differs from its file; shown, never stored. */
    static constexpr const char* modified_marker = "*";
    static const juce::StringArray cpu_mode_names;
    static const juce::StringArray cpu_mode_colours;

private:
    TheSetup* the_setup() const;

    /** The setup's value `member`, read when a menu's pick arrives; null once the page is gone. */
    std::function<SetupVal<double>*()> setup_value (SetupVal<double> TheSetup::*member);
    void add_files (juce::PopupMenu& menu, const juce::Array<juce::File>& files);
    void load_setup (const juce::File& file);
    void save_setup (const juce::File& file);
};

} // namespace tlvn
