#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace tlvn
{

/** Value-tree edits that record undo steps of their real size.

    The framework's own tree actions report the size of the action object, whatever value or
    subtree they hold: an undo history of sample swaps, each holding megabytes, looks tiny to the
    undo manager and is never trimmed. Edits made here behave like the value tree's own setters
    (same early outs, same notifications, same undo and redo, same merging of repeated changes
    within one step), but each action reports the bytes of the values and subtrees it holds, so
    the undo manager's budget is a memory budget. A null undo manager edits without undo.

    Message thread (or whichever thread owns the tree at that moment). */
struct TreeEdit
{
    /** An action never reports more than this: the undo manager sums sizes in ints, and one
        action this large already fills a whole budget. */
    static constexpr int max_units_per_action = 1 << 28;

    static void set_property (juce::ValueTree tree, const juce::Identifier& name, const juce::var& value,
                              juce::UndoManager* undo_manager);
    static void remove_property (juce::ValueTree tree, const juce::Identifier& name, juce::UndoManager* undo_manager);

    /** Sets the property and records one step from `old_value`, whatever the property holds
        now: for a change whose start another writer has already moved on without undo (a host
        parameter that its framework wrote into the tree during a drag). Nothing is recorded when
        the two values are equal. */
    static void set_property_since (juce::ValueTree tree, const juce::Identifier& name, const juce::var& value,
                                    const juce::var& old_value, juce::UndoManager* undo_manager);

    /** An index outside the children appends. A child that sits in another tree leaves it first,
        through the same undo manager; adding a tree into itself or below itself does nothing. */
    static void add_child (juce::ValueTree parent, juce::ValueTree child, int index, juce::UndoManager* undo_manager);
    static void append_child (juce::ValueTree parent, juce::ValueTree child, juce::UndoManager* undo_manager);

    static void remove_child (juce::ValueTree parent, int index, juce::UndoManager* undo_manager);
    static void remove_child (juce::ValueTree parent, const juce::ValueTree& child, juce::UndoManager* undo_manager);

    /** A target index outside the children moves to the end. */
    static void move_child (juce::ValueTree parent, int from, int to, juce::UndoManager* undo_manager);

    /** The bytes a value holds: the value itself, its text, its binary data, the elements of an
        array and the properties of an object (nesting deeper than a sane limit counts as the
        value alone, so a self-referencing object ends). */
    static size_t bytes_held (const juce::var& value);

    /** The bytes a subtree holds: every node, its properties and their values, all the way down. */
    static size_t bytes_held (const juce::ValueTree& tree);

    /** The base of the actions above: what getSizeInUnits reports is fixed when the action is made,
        as the undo manager's bookkeeping requires. */
    class SizedAction : public juce::UndoableAction
    {
    public:
        int getSizeInUnits() override { return _units; }

    protected:
        explicit SizedAction (size_t bytes);

    private:
        int _units;
    };
};

} // namespace tlvn
