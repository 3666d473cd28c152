/*
 * Keeps the product's own part of the plugin state in one `ValueTree`: two samples, author, notes,
 * tags and macro names. Setters edit the tree through `TreeEdit` while holding the state lock and
 * emit nothing themselves. The tree's change callback turns a known property into its own signal,
 * so an undo or redo that alters the tree reaches listeners by the same path as an edit.
 */
#include "the_plugin/the_plugin_state.h"

#include "core/author.h"
#include "core/to_string.h"
#include "core/tree_edit.h"
#include "core/var_converter.h"
#include "state/vt_helpers.h"
#include "the_plugin/empty_sample.h"

namespace tlvn
{

namespace ID
{
// These strings are the property names inside the tree. A tree that carries a sample under another
// name reads as the empty sample in `get_sample`.
const juce::Identifier NMFSET_1 ("NMFSET_1");
const juce::Identifier NMFSET_2 ("NMFSET_2");
const juce::Identifier MACRO_NAMES ("MACRO_NAMES");
} // namespace ID

// `_signals` is built on `_tree`, so `_tree` must stay declared before it in the class.
ThePluginState::ThePluginState (TlvnUndoManager* undo_manager)
    : TheState::Part (ID::KELB_SPECIFIC_STATE)
    , _tree (VTHelpers::make_unique_value_tree (ID::KELB_SPECIFIC_STATE))
    , _signals (_tree)
    , _undo_manager (undo_manager)
{
    // The defaults are written without an undo manager, so undo cannot step back past them into a
    // tree with no properties.
    _tree.setProperty (ID::AUTHOR_NAME, default_author, nullptr);
    _tree.setProperty (ID::NMFSET_1, EmptySample::get_var(), nullptr);
    _tree.setProperty (ID::NMFSET_2, EmptySample::get_var(), nullptr);
    _tree.setProperty (ID::PRESET_INFO, juce::String(), nullptr);
    _tree.setProperty (ID::TAG_LIST, VarConverter<juce::StringArray>::to_var ({}), nullptr);
    _tree.setProperty (ID::MACRO_NAMES,
                       VarConverter<juce::StringArray>::to_var ({ "MACRO 1", "MACRO 2", "MACRO 3", "MACRO 4" }),
                       nullptr);

    // Connected after the defaults are in place. The handler captures `this`, so it must not run
    // once the object is gone.
    _signals._on_property_changed.connect (this, [this] (juce::ValueTree&, const juce::Identifier& property)
                                           { on_property_changed (property); });
}

ThePluginState::~ThePluginState()
{
    // Runs in the destructor's body, while the tree, the signals and the other members still
    // exist.
    unlink_from_all();
}

// A property outside this list is ignored, so a new one needs a branch here before listeners can
// hear of it.
void ThePluginState::on_property_changed (const juce::Identifier& property)
{
    if (property == ID::AUTHOR_NAME)
        author_changed.emit();
    else if (property == ID::NMFSET_1)
        sample_1_changed.emit();
    else if (property == ID::NMFSET_2)
        sample_2_changed.emit();
    else if (property == ID::PRESET_INFO)
        preset_notes_changed.emit();
    else if (property == ID::TAG_LIST)
        tags_changed.emit();
    else if (property == ID::MACRO_NAMES)
        macro_names_changed.emit();
}

// Checks the type only and changes nothing; properties that are absent are dealt with by the
// getters.
bool ThePluginState::sanitize (juce::ValueTree subtree)
{
    return subtree.hasType (ID::KELB_SPECIFIC_STATE);
}

juce::var ThePluginState::get_sample_1() const
{
    if (_tree.hasProperty (ID::NMFSET_1))
        return _tree[ID::NMFSET_1];

    return EmptySample::get_var();
}

// Any number other than 1 means the second sample, as in `set_sample`, so 0 or 3 reads the same
// property as 2.
juce::var ThePluginState::get_sample (int osc) const
{
    if (osc == 1)
        return get_sample_1();
    if (_tree.hasProperty (ID::NMFSET_2))
        return _tree[ID::NMFSET_2];
    return EmptySample::get_var();
}

// Opens no transaction of its own, unlike the text setters.
void ThePluginState::set_sample (int osc, const juce::var& stored)
{
    const ScopedStateLock lock (_state_lock);
    TreeEdit::set_property (_tree, osc == 1 ? ID::NMFSET_1 : ID::NMFSET_2, stored, _undo_manager);
}

void ThePluginState::set_patch_author (juce::String name, bool undoable)
{
    name = Author::_validated_name (name);
    const bool own_step = undoable && _undo_manager != nullptr;

    if (own_step)
        _undo_manager->start_new_transaction ("Set author name.");

    {
        // The inner block limits the lock to the edit itself; the transaction is stopped after the
        // lock is released.
        const ScopedStateLock lock (_state_lock);
        TreeEdit::set_property (_tree, ID::AUTHOR_NAME, name, _undo_manager);
    }

    if (own_step)
        _undo_manager->stop_transaction();
}

void ThePluginState::set_preset_notes (juce::String notes, bool)
{
    // Unchanged notes return here, before a transaction is opened, so they leave no empty undo
    // step.
    if (get_preset_notes (_tree) == notes)
        return;

    if (_undo_manager != nullptr)
        _undo_manager->start_new_transaction ("Set Preset-Notes");

    {
        const ScopedStateLock lock (_state_lock);
        TreeEdit::set_property (_tree, ID::PRESET_INFO, notes, _undo_manager);
    }

    if (_undo_manager != nullptr)
        _undo_manager->stop_transaction();
}

void ThePluginState::set_list (const juce::Identifier& property, const juce::StringArray& list,
                               const juce::String& step, bool undoable)
{
    // One pointer decides both matters: when it is null, no transaction is opened and the edit is
    // not recorded.
    auto* undo = undoable ? _undo_manager : nullptr;
    if (undo != nullptr)
        undo->start_new_transaction (step);

    {
        const ScopedStateLock lock (_state_lock);
        TreeEdit::set_property (_tree, property, VarConverter<juce::StringArray>::to_var (list), undo);
    }

    if (undo != nullptr)
        undo->stop_transaction();
}

void ThePluginState::add_tag (juce::String tag, bool undoable)
{
    // Works on a copy of the list and stores it whole. The comparison is case-sensitive, so "Bass"
    // and "bass" are two tags; a tag already present leaves tree and undo history alone.
    auto tags = get_tags (_tree);
    if (tags.contains (tag))
        return;

    tags.add (tag);
    set_list (ID::TAG_LIST, tags, "Add tag " + tag + " to tags", undoable);
}

void ThePluginState::remove_tag (juce::String tag, bool undoable)
{
    auto tags = get_tags (_tree);
    if (! tags.contains (tag))
        return;

    tags.removeString (tag);
    set_list (ID::TAG_LIST, tags, "Remove tag " + tag + " from tags", undoable);
}

// Replaces the whole list without comparing it to the old one or looking for duplicates.
void ThePluginState::set_tags (const juce::StringArray& tags, const juce::String& step, bool undoable)
{
    set_list (ID::TAG_LIST, tags, step, undoable);
}

juce::String ThePluginState::get_author_name (const juce::ValueTree& subtree)
{
    return PresetMetadata::get_author_name (subtree);
}

juce::String ThePluginState::get_preset_notes (const juce::ValueTree& subtree)
{
    return PresetMetadata::get_preset_notes (subtree);
}

juce::StringArray ThePluginState::get_tags (const juce::ValueTree& subtree)
{
    return PresetMetadata::get_tags (subtree);
}

// Copies tags, notes and author from `subtree` to the `Q_` properties of `root`. The lock comes in
// as an argument and spans all three writes, so a reader holding the same lock never sees a
// half-updated set.
void ThePluginState::write_preset_metadata (juce::ValueTree root, const juce::ValueTree& subtree,
                                            juce::UndoManager* undo_manager,
                                            const std::shared_ptr<LockWithCounter>& state_lock)
{
    const ScopedStateLock lock (state_lock);
    TreeEdit::set_property (root, ID::Q_TAGS, VarConverter<juce::StringArray>::to_var (get_tags (subtree)), undo_manager);
    TreeEdit::set_property (root, ID::Q_NOTES, get_preset_notes (subtree), undo_manager);
    TreeEdit::set_property (root, ID::Q_AUTHOR, get_author_name (subtree), undo_manager);
}

} // namespace tlvn
