#pragma once

#include "core/signal.h"
#include "core/value_tree_signals.h"
#include "presets/preset_metadata.h"
#include "state/the_state.h"
#include "state/tlvn_undo_manager.h"

#include <juce_data_structures/juce_data_structures.h>

namespace tlvn
{

/** The product's own metadata in the instance state, the subtree "KELB_SPECIFIC_STATE": the
    patch author, the preset notes, the preset's tags, the stored decomposition sets of the two
    sample slots and the four macro names. Its setters record named undo steps; the static
    getters read the same properties from any such subtree, the live one or one from a preset
    file; each property has a change signal, emitted whoever changed it (a setter, undo or redo,
    a load). Message thread. */
class ThePluginState : public TheState::Part, public Receiver
{
public:
    /** Builds the subtree with its initial values (without undo, so they are the part's
        defaults). The undo manager is the instance's shared one, not owned. */
    explicit ThePluginState (TlvnUndoManager* undo_manager);
    ~ThePluginState() override;

    juce::ValueTree get_value_tree() const override { return _tree; }

    /** Accepts exactly a subtree of type "KELB_SPECIFIC_STATE", unchanged. */
    bool sanitize (juce::ValueTree subtree) override;

    /** The stored set of the first sample slot, or that of the empty placeholder. */
    juce::var get_sample_1() const;

    /** The stored set of sample slot `osc` (1, any other number the second), or that of the
        empty placeholder when the slot holds none. */
    juce::var get_sample (int osc) const;

    /** Stores a set in sample slot `osc` (1, any other number the second), under the state lock
        and through the undo manager, inside whatever step is open. */
    void set_sample (int osc, const juce::var& stored);

    /** Stores the validated name; `undoable` makes it the undo step "Set author name.",
        otherwise the change joins whatever step is open. */
    void set_patch_author (juce::String name, bool undoable);

    /** A change of the notes is always the undo step "Set Preset-Notes"; unchanged notes record
        nothing. The flag has no effect. */
    void set_preset_notes (juce::String notes, bool flag);

    /** Appends a tag that is not listed yet, as one undo step (none with `undoable` false). */
    void add_tag (juce::String tag, bool undoable = true);

    /** Removes every occurrence of a listed tag, as one undo step (none with `undoable` false). */
    void remove_tag (juce::String tag, bool undoable = true);

    /** Stores the whole tag list as one undo step named `step` (none with `undoable` false); an
        equal list records no step. */
    void set_tags (const juce::StringArray& tags, const juce::String& step, bool undoable = true);

    /** "UNKNOWN HEROINE" when the subtree has no author. */
    static juce::String get_author_name (const juce::ValueTree& subtree);

    /** Empty when the subtree has no notes. */
    static juce::String get_preset_notes (const juce::ValueTree& subtree);

    /** In the order they were added; empty when the subtree has none. */
    static juce::StringArray get_tags (const juce::ValueTree& subtree);

    /** Copies the tags, notes and author of `subtree` onto the root of a state about to be
        written as a preset file or a host blob ("Q_TAGS", "Q_NOTES", "Q_AUTHOR"), so the preset
        browser reads them without parsing the parts. Through the undo manager (when one is
        given), in no step of its own, under the state lock (when there is one). */
    static void write_preset_metadata (juce::ValueTree root, const juce::ValueTree& subtree,
                                       juce::UndoManager* undo_manager,
                                       const std::shared_ptr<LockWithCounter>& state_lock);

    TlvnUndoManager* get_undo_manager() const { return _undo_manager; }

    static constexpr const char* default_author = PresetMetadata::default_author;

private:
    void set_list (const juce::Identifier& property, const juce::StringArray& list, const juce::String& step,
                   bool undoable = true);
    void on_property_changed (const juce::Identifier& property);

    juce::ValueTree _tree;
    ValueTreeSignals _signals;

public:
    Signal<> author_changed { "ThePluginState::author_changed" };
    Signal<> sample_1_changed { "ThePluginState::sample_1_changed" };
    Signal<> sample_2_changed { "ThePluginState::sample_2_changed" };
    Signal<> preset_notes_changed { "ThePluginState::preset_notes_changed" };
    Signal<> tags_changed { "ThePluginState::tags_changed" };
    Signal<> macro_names_changed { "ThePluginState::macro_names_changed" };

private:
    TlvnUndoManager* _undo_manager;
};

} // namespace tlvn
