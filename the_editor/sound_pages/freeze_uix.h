#pragma once

#include "the_editor/the_uix_base.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tlvn
{

class ParamRegistry;

/** The section presets of the sound-design editor, and the home of its section menus and
    parameter dice.

    A section is one part of the patch: an oscillator chain ("OSC1"; "OSC2" is accepted too), a
    resynthesis oscillator ("ROZO1", "ROZO2"), the filter chain ("FIL"), an effect chain ("FX1";
    "FX2" is accepted too) or the MIDI chain ("ARP"). A section preset is a small tree file
    holding the section's parameters and, for a chain, its module strip, or, for a resynthesis
    oscillator, its decomposition set. Numbers are stored as "$", so a preset taken from the
    first oscillator or effect loads into the second. Loading merges the file into the playing
    patch as one undo step and leaves every other section as it was; it cuts no notes.

    Files lie directly in one sub-folder per kind of section ("OSC", "ROZO", "FX", "ARP", "FIL")
    of the user's and the factory's section-preset folders, named by the preset name in upper
    case, without extension. Message thread only. */
class FreezeUix : public TheUixBase
{
public:
    explicit FreezeUix (TheUi* editor);
    ~FreezeUix() override;

    // ---- Section rules ---------------------------------------------------------------------

    /** What menus show: the section without its number ("OSC1" gives "OSC"). */
    static juce::String get_label (const juce::String& section);

    /** The root type of the section's files: "midi" for "ARP", else the number as "$". */
    static juce::String get_state_name (const juce::String& section);

    /** The strip of the instance state that a chain section reads: "midi" for "ARP", else the
        section in lower case. */
    static juce::String get_strip_in_state (const juce::String& section);

    /** "1" or "2" when the section ends in it, else empty. */
    static juce::String get_number (const juce::String& section);

    /** A resynthesis oscillator's section. */
    static bool is_rozo_section (const juce::String& section);

    /** A section with a module strip: "ARP", "OSC1", "OSC2", "FIL", "FX1", "FX2". */
    static bool is_chain_section (const juce::String& section);

    /** The section's sub-folder of `base`, created when missing; an invalid file for a section
        of no known kind. */
    static juce::File get_section_dir (const juce::File& base, const juce::String& section);

    // ---- Capture and merge -----------------------------------------------------------------

    /** The section of the live patch as a section-preset tree; the patch is not touched. */
    juce::ValueTree get_crt_section_data (const juce::String& section);

    /** The section of `state` (a whole instance state) as a section-preset tree: the section's
        parameters (as the registry labels them) with their numbers as "$", then the decomposition
        set of a resynthesis oscillator or the strip of a chain section. */
    static juce::ValueTree capture_section (const juce::ValueTree& state, const ParamRegistry& registry,
                                            const juce::String& section);

    /** Merges a section-preset tree into `state` (a copy of a whole instance state), with "$" read
        as the section's number. Only the section's own parameters (`belongs` tells) take the
        file's values, in single precision; only the section's own strip takes the file's
        properties and blocks, and of the product's part only the section's decomposition set
        changes. Anything else the file holds is ignored. Any tree is safe to merge. */
    static void merge_section (juce::ValueTree state, const juce::ValueTree& file_root, const juce::String& section,
                               const std::function<bool (const juce::String& id)>& belongs);

    // ---- Saving ----------------------------------------------------------------------------

    /** The name the save window offers: the patch name in upper case, with a number in brackets
        when the user's section folder already holds a preset of that name. */
    juce::String suggest_name (const juce::String& section);

    /** Asks for a name, then saves the section under it in the user's section folder. Returns at
        once. */
    void save_section (const juce::String& section);

    /** Writes the section into the user's section folder as the preset `name` (cleaned to a file
        name, upper case), replacing a preset of that name. A name that would not lie directly in
        the folder, or a failed write, is reported and writes nothing. True when written. */
    bool write_section (const juce::String& section, const juce::String& name);

    // ---- Loading ---------------------------------------------------------------------------

    /** Loads the preset `name` of `folder` into the section; false, with the reason on the
        message line, when the file is missing or holds no preset of the section's kind. */
    bool load_section (const juce::File& folder, const juce::String& section, const juce::String& name);

    /** The same for a listed file: loaded as it is, named by its label. */
    bool load_section_file (const juce::File& file, const juce::String& section);

    // ---- Listing for the menus -------------------------------------------------------------

    /** The files directly in the folder, hidden ones left out, in the folder's own order. */
    static juce::Array<juce::File> list_section_presets (const juce::File& folder);

    /** A listed file as menus name it: its name without extension, in upper case. */
    static juce::String preset_label (const juce::File& file);

    /** One item per preset of the folder, shown exactly as named, each loading its own file into
        the section. The count of items added. */
    int add_preset_items (juce::PopupMenu& menu, const juce::File& folder, const juce::String& section);

    // ---- Section menus ---------------------------------------------------------------------

    /** The sections that have a menu. */
    static bool has_section_menu (const juce::String& section);

    /** The section's menu as it would open now: save; the transformer reset of a resynthesis
        oscillator or the emptying of a chain's strip (neither for "ARP"); the factory's, then
        the user's presets, each group after a separator of its own; "REVEAL DIR". Empty for a
        section without a menu. */
    juce::PopupMenu create_section_menu (const juce::String& section);

    /** Opens the section's menu at the mouse; nothing for a section without a menu. */
    void show_popup_for_section (const juce::String& section);

    /** Empties the module strip of "OSC1", "FIL" or "FX1" with its modulations as one undo step
        "Reset section " + section; nothing for any other section. */
    void remove_all_modules (const juce::String& section);

    // ---- Dice and random preset ------------------------------------------------------------

    /** The burgers and tab buttons that open the section menus, the dice and the random preset
        button, all answered from the message queue after the mouse event. */
    void init_respond_to_useractions() override;

    /** The editor's tick: un-greys the dice and, while it is held, rolls on the first tick after
        the press and on every fifth one after that. */
    void timer_callback() override;

    /** One roll as one undo step "Randomize preset parameters": each host parameter of
        `_sections` moves with a chance of one in ten, a choice to any of its choices, a value by
        up to ±0.3 (±0.1 for the oscillators' gain and pan) within 0..1; "osc1_active" is never
        left off when it was on. The count of parameters moved. */
    int roll_dice();

    /** Loads a preset drawn from those the browser shows; false, with a log line, when there is
        none or the drawn record names no preset file. */
    bool load_random_preset();

    /** The draws of the dice and of the random preset; the process's generator unless a test
        gives one of its own. */
    juce::Random* _random = &juce::Random::getSystemRandom();

    static constexpr const char* dice_undo_name = "Randomize preset parameters";
    static constexpr int ticks_between_rolls = 5;

    static constexpr const char* name_prompt = "ENTER THE NAME OF THE PRESET:";
    static constexpr const char* save_failed = "Could not save the current state";
    /** Why a name that leaves no file name (blanks, dots, separators only) is refused. */
    static constexpr const char* name_needs = "a name needs at least one letter or digit";

    /** The section labels whose parameters the dice may change. */
    juce::StringArray _sections { "ARP", "OSC1", "FIL", "FX1", "ROZO1", "MOD" };
    bool _dice_held = false;
    int _dice_countdown = -1;

protected:
    /** Where the save asks for the name: the editor's name window. */
    virtual void ask_for_name (const juce::String& section, const juce::String& suggestion,
                               std::function<void (const juce::String&)> on_name);

private:
    /** The live strip takes the incoming one's properties and blocks (the strip's own checks
        first), inside the open undo step. */
    void replace_strip (juce::ValueTree live, juce::ValueTree incoming);

    /** The reason in the log and on the message line. */
    void report_error (const juce::String& text);
};

} // namespace tlvn
