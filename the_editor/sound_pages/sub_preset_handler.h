#pragma once

#include "ui_kit/plugin_ui.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tlvn
{

class PluginParam;
class TheModel;
class UiKit;

/** One stored sub-preset: the values of a group's members, by member id, as ranged values (in
    the parameter's own units). */
struct SubPreset
{
    juce::String category;
    juce::String name;
    juce::StringArray ids;
    juce::Array<double> values;

    /** Category and name set, at least one value, one value per id, no empty id. */
    bool is_valid() const;
};

/** One sub-preset file: a JSON list whose elements are lists [category, name, id, value, ...].
    Files may hold the entries of any number of groups. */
struct SubPresets
{
    juce::File file;
    /** The parsed file; void when it is missing, empty or not JSON. */
    juce::var json;
    /** Whether the last read met a file it could not take: its entries are not lost by a save. */
    bool unreadable = false;
    /** Why, when `unreadable`. */
    juce::String why_unreadable;
    /** Whether the file is something a save must not touch: not a regular file. */
    bool not_a_file = false;

    /** The largest file read: far more entries than a menu can show. */
    static constexpr juce::int64 max_file_bytes = 1 << 20;

    /** (Re)reads `json` from the file: void for a missing or empty file, and for one that is not
        a regular file, is larger than `max_file_bytes` or is not JSON (then `unreadable`). */
    void _read_all();

    /** The valid and invalid entries of the category, in file order; elements that are no
        list of at least two items, or of another category, are skipped. */
    juce::Array<SubPreset> entries_of (const juce::String& category) const;
};

/** Named value sets of a fixed group of parameters shown together on one page (the envelope
    pages' six sliders, group "ADSR"), stored in "user_sub_presets.txt" of the user folder and
    read also from "factory_sub_presets.txt" of the factory folder.

    A page builds one and calls `show_menu (anchor)` on a press of its sub-preset label or
    button:

        _sub_presets = std::make_unique<SubPresetHandler> (
            editor._model, &editor, SubPresetHandler::in_kit (kit),
            juce::StringArray { "slider_A", "slider_D", "slider_S", "slider_R", "slider_ratio_A", "slider_ratio_DR" },
            "ADSR");

    The menu offers "SAVE SUB-PRESET AS ...", then the group's factory and user entries; both
    files are read anew at every opening, so entries added elsewhere show at once. Picking an
    entry sets the group in one undo step, members the entry leaves out back to their defaults.
    Saving asks for a name and appends the group's current values to the user file, keeping
    every other entry (also of other groups). Message thread only. */
class SubPresetHandler
{
public:
    /** The parameter a member id stands for, or null. */
    using Resolver = std::function<std::shared_ptr<PluginParam> (const juce::String& id)>;

    /** `model` gives the undo manager, the message line and the log; `editor` (may be null) the
        menu's item height and the dialog's place. */
    SubPresetHandler (TheModel* model, PluginUi* editor, Resolver resolve, juce::StringArray ids, juce::String category);
    ~SubPresetHandler();

    /** Members as components of the kit: the parameter a LabeledSlider, a SyncableButton or a
        ChoiceWidget of that name is bound to. Every "#" of an id becomes `hash_replacement`.
        The kit must outlive the handler. */
    static Resolver in_kit (UiKit* kit, juce::String hash_replacement = {});

    /** Shows the menu at `anchor`, asynchronously. */
    void show_menu (juce::Component* anchor);

    /** The menu `show_menu` shows, both files read anew. */
    juce::PopupMenu build_menu (juce::Component* anchor);

    /** Sets the group from `preset` in one undo step "Used Subpreset from <category>::<name>". */
    void apply (const SubPreset& preset);

    /** Opens the name window; OK saves under the typed name. Returned for tests. */
    juce::AlertWindow* ask_name_and_save (juce::Component* anchor);

    /** Appends the group's current values under `typed_name` (cleaned) to the user file. False
        when nothing was saved: no name left, no member resolved or a failed write. */
    bool save_as (const juce::String& typed_name);

    /** Upper case, without [ ] ' , . and the double quote. */
    static juce::String clean_name (const juce::String& typed);

    std::shared_ptr<PluginParam> get_param (const juce::String& id) const;

    SubPresets user;
    SubPresets factory;
    const juce::StringArray ids;
    const juce::String category;

private:
    void add_presets (SubPresets& file, juce::PopupMenu& menu, bool separator_first);
    /** Logs `text`, with the whole path, and shows `shown` (the file's name and why) on the
        message line, or `text` when `shown` is empty. */
    void report_error (const juce::String& text, const juce::String& shown = {}) const;

    TheModel* const _model;
    juce::Component::SafePointer<PluginUi> _editor;
    Resolver _resolve;
    /** Lets a pending menu item or dialog answer find out whether the handler still lives. */
    std::shared_ptr<SubPresetHandler*> _alive;
};

} // namespace tlvn
