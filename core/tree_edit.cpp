/*
 * Applies value-tree edits directly when no undo manager is given, and otherwise as action objects
 * that the undo manager performs at once and keeps. The setters filter out edits that need no step
 * and resolve child indices before they build an action. The actions themselves edit with a null
 * undo manager, so performing, undoing or redoing them records nothing further. They hold tree
 * handles, values and plain child indices, so undo fits only while the children stand as they did
 * right after the action. Sizes are measured once, at construction.
 */
#include "core/tree_edit.h"

#include <algorithm>

namespace tlvn
{
namespace tree_edit_detail
{
namespace
{

// Deeper values count as the value alone: stored data never nests this deep, and an object that
// holds itself would otherwise never end.
constexpr int max_value_depth = 64;

// A node's own bookkeeping besides its properties: type, parent, child and listener lists.
constexpr size_t node_overhead = 128;

// Adds up a value recursively, starting with the size of the var itself, which is also all that a
// number or a void value counts. Array elements and object properties are measured at depth + 1.
// The outermost value has depth 0, so values at depth 65 are the first to count as the bare var.
size_t value_bytes (const juce::var& value, int depth)
{
    size_t bytes = sizeof (juce::var);
    if (depth > max_value_depth)
        return bytes;

    // The extra byte is the terminating null: "abc" counts sizeof (juce::var) + 4.
    if (value.isString())
        return bytes + value.toString().getNumBytesAsUTF8() + 1;

    if (const auto* block = value.getBinaryData())
        return bytes + block->getSize();

    if (const auto* array = value.getArray())
    {
        for (const auto& element : *array)
            bytes += value_bytes (element, depth + 1);
        return bytes;
    }

    // value_bytes already counts the var inside each NamedValue, so its size is subtracted here to
    // count it once.
    if (auto* object = value.getDynamicObject())
        for (const auto& property : object->getProperties())
            bytes += sizeof (juce::NamedValueSet::NamedValue) - sizeof (juce::var) + value_bytes (property.value, depth + 1);

    return bytes;
}

// One property change in three forms: a plain set, an add (_adding) and a removal (_deleting).
// Undoing an add removes the property instead of leaving a void value behind; undoing a set or a
// removal writes the old value back.
class SetPropertyAction : public TreeEdit::SizedAction
{
public:
    // The base is initialized before the members, so bytes_held reads both values before they are
    // moved from.
    SetPropertyAction (juce::ValueTree target, const juce::Identifier& name, juce::var new_value,
                       juce::var old_value, bool adding, bool deleting)
        : SizedAction (sizeof (SetPropertyAction) + TreeEdit::bytes_held (new_value)
                       + TreeEdit::bytes_held (old_value))
        , _target (std::move (target))
        , _name (name)
        , _new_value (std::move (new_value))
        , _old_value (std::move (old_value))
        , _adding (adding)
        , _deleting (deleting)
    {
    }

    bool perform() override
    {
        jassert (! (_adding && _target.hasProperty (_name)));

        if (_deleting)
            _target.removeProperty (_name, nullptr);
        else
            _target.setProperty (_name, _new_value, nullptr);
        return true;
    }

    bool undo() override
    {
        if (_adding)
            _target.removeProperty (_name, nullptr);
        else
            _target.setProperty (_name, _old_value, nullptr);
        return true;
    }

    // Repeated changes of one property within a step (a knob drag) are one action: the first
    // old value and the last new one.
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next_action) override
    {
        // Adds and removals are not merged: the result below is a plain set, whose undo could not
        // remove an added property again.
        if (_adding || _deleting)
            return nullptr;

        auto* next = dynamic_cast<SetPropertyAction*> (next_action);
        if (next == nullptr || next->_target != _target || next->_name != _name || next->_adding || next->_deleting)
            return nullptr;

        // Changes from 1 to 2 and from 2 to 5 become one from 1 to 5. The constructor measures the
        // new pair, so the dropped middle value no longer counts.
        return new SetPropertyAction (_target, _name, next->_new_value, _old_value, false, false);
    }

private:
    juce::ValueTree _target;
    juce::Identifier _name;
    juce::var _new_value;
    juce::var _old_value;
    bool _adding;
    bool _deleting;
};

// Adds or removes one child at a fixed index; undo does the opposite at the same index. _child is
// a handle to the node, which keeps a removed subtree alive for undo, and the whole subtree is
// counted in both directions.
class AddOrRemoveChildAction : public TreeEdit::SizedAction
{
public:
    AddOrRemoveChildAction (juce::ValueTree parent, int index, juce::ValueTree child, bool deleting)
        : SizedAction (sizeof (AddOrRemoveChildAction) + TreeEdit::bytes_held (child))
        , _parent (std::move (parent))
        , _child (std::move (child))
        , _index (index)
        , _deleting (deleting)
    {
    }

    bool perform() override
    {
        // Removal goes by index and not by _child, so a redo needs the children in the order they
        // had when the action was recorded.
        if (_deleting)
            _parent.removeChild (_index, nullptr);
        else
            _parent.addChild (_child, _index, nullptr);
        return true;
    }

    bool undo() override
    {
        if (_deleting)
        {
            _parent.addChild (_child, _index, nullptr);
        }
        else
        {
            // Undoable and plain edits of these children were mixed: the history no longer fits.
            jassert (_index < _parent.getNumChildren());
            _parent.removeChild (_index, nullptr);
        }
        return true;
    }

private:
    juce::ValueTree _parent;
    juce::ValueTree _child;
    int _index;
    bool _deleting;
};

// Moves a child within its parent and undoes that by swapping the indices: in A B C, 0 to 2 gives
// B C A, and 2 to 0 restores A B C. Both must be real indices, since each is the source in one
// direction. No value or removed subtree is held, so the size is just that of the object.
class MoveChildAction : public TreeEdit::SizedAction
{
public:
    MoveChildAction (juce::ValueTree parent, int from, int to)
        : SizedAction (sizeof (MoveChildAction))
        , _parent (std::move (parent))
        , _from (from)
        , _to (to)
    {
    }

    bool perform() override
    {
        _parent.moveChild (_from, _to, nullptr);
        return true;
    }

    bool undo() override
    {
        _parent.moveChild (_to, _from, nullptr);
        return true;
    }

    // A child dragged along several places within a step is one move.
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next_action) override
    {
        // Only a move that starts where this one ended concerns the same child: 0 to 1 followed by
        // 1 to 3 becomes 0 to 3.
        if (auto* next = dynamic_cast<MoveChildAction*> (next_action))
            if (next->_parent == _parent && next->_from == _to)
                return new MoveChildAction (_parent, _from, next->_to);

        return nullptr;
    }

private:
    juce::ValueTree _parent;
    int _from;
    int _to;
};

} // namespace
} // namespace tree_edit_detail

// The limit is applied while the size is still a size_t: 3 GiB converted to int first would turn
// negative, whereas here it reports max_units_per_action.
TreeEdit::SizedAction::SizedAction (size_t bytes)
    : _units (int (std::min<size_t> (bytes, size_t (max_units_per_action))))
{
}

size_t TreeEdit::bytes_held (const juce::var& value)
{
    return tree_edit_detail::value_bytes (value, 0);
}

size_t TreeEdit::bytes_held (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return 0;

    size_t bytes = tree_edit_detail::node_overhead;
    // bytes_held supplies the var part subtracted here, so a childless node with one int property
    // counts node_overhead + sizeof (NamedValue).
    for (int i = 0; i < tree.getNumProperties(); ++i)
        bytes += sizeof (juce::NamedValueSet::NamedValue) - sizeof (juce::var)
                 + bytes_held (tree.getProperty (tree.getPropertyName (i)));

    for (const auto& child : tree)
        bytes += bytes_held (child);

    return bytes;
}

void TreeEdit::set_property (juce::ValueTree tree, const juce::Identifier& name, const juce::var& value,
                             juce::UndoManager* undo_manager)
{
    if (undo_manager == nullptr || ! tree.isValid())
    {
        tree.setProperty (name, value, nullptr);
        return;
    }

    jassert (name.toString().isNotEmpty());

    if (const auto* existing = tree.getPropertyPointer (name))
    {
        // A value equal to the current one records nothing. The action takes its old value by
        // copy, so it stays intact when perform overwrites the property that existing points to.
        if (*existing != value)
            undo_manager->perform (new tree_edit_detail::SetPropertyAction (tree, name, value, *existing, false, false));
    }
    else
    {
        undo_manager->perform (new tree_edit_detail::SetPropertyAction (tree, name, value, {}, true, false));
    }
}

void TreeEdit::set_property_since (juce::ValueTree tree, const juce::Identifier& name, const juce::var& value,
                                  const juce::var& old_value, juce::UndoManager* undo_manager)
{
    // There is no present value to replace, so this is an ordinary add: old_value is ignored and
    // undo removes the property.
    if (! tree.hasProperty (name))
    {
        set_property (tree, name, value, undo_manager);
        return;
    }
    if (undo_manager == nullptr || old_value == value)
    {
        // A change that ends where it began leaves no step behind.
        tree.setProperty (name, value, nullptr);
        return;
    }

    jassert (name.toString().isNotEmpty());
    // This is recorded even if the property already holds the new value. With old_value 0.2 and
    // the tree already at 0.7, setting 0.7 still gives a step that undoes to 0.2, where
    // set_property would record nothing.
    undo_manager->perform (new tree_edit_detail::SetPropertyAction (tree, name, value, old_value, false, false));
}

void TreeEdit::remove_property (juce::ValueTree tree, const juce::Identifier& name, juce::UndoManager* undo_manager)
{
    if (undo_manager == nullptr)
    {
        tree.removeProperty (name, nullptr);
        return;
    }

    // The current value goes into the action so that undo can restore it; a missing property
    // leaves no step.
    if (tree.hasProperty (name))
        undo_manager->perform (new tree_edit_detail::SetPropertyAction (tree, name, {}, tree[name], false, true));
}

void TreeEdit::add_child (juce::ValueTree parent, juce::ValueTree child, int index, juce::UndoManager* undo_manager)
{
    if (undo_manager == nullptr || ! parent.isValid())
    {
        parent.addChild (child, index, nullptr);
        return;
    }

    // A child already under this parent keeps its place, whatever index was asked for.
    if (! child.isValid() || child.getParent() == parent || child == parent || parent.isAChildOf (child))
        return;

    // A child belongs to one tree: it leaves the old one in the same undo step.
    if (auto old_parent = child.getParent(); old_parent.isValid())
    {
        jassertfalse;
        // The removal is recorded before the add. Undo runs in reverse, so it takes the child out
        // of the new parent first and then puts it back at its old index.
        remove_child (old_parent, child, undo_manager);
    }

    // The action needs the real position: with 3 children, -1 becomes 3. If -1 were stored, undo
    // would find no child at that index and the added one would stay.
    if (! juce::isPositiveAndBelow (index, parent.getNumChildren()))
        index = parent.getNumChildren();

    undo_manager->perform (new tree_edit_detail::AddOrRemoveChildAction (parent, index, std::move (child), false));
}

void TreeEdit::append_child (juce::ValueTree parent, juce::ValueTree child, juce::UndoManager* undo_manager)
{
    add_child (std::move (parent), std::move (child), -1, undo_manager);
}

void TreeEdit::remove_child (juce::ValueTree parent, int index, juce::UndoManager* undo_manager)
{
    if (undo_manager == nullptr)
    {
        parent.removeChild (index, nullptr);
        return;
    }

    // The child is fetched before the removal, so the action holds the subtree that undo puts
    // back. An index out of range records nothing.
    if (juce::isPositiveAndBelow (index, parent.getNumChildren()))
        undo_manager->perform (new tree_edit_detail::AddOrRemoveChildAction (parent, index, parent.getChild (index), true));
}

void TreeEdit::remove_child (juce::ValueTree parent, const juce::ValueTree& child, juce::UndoManager* undo_manager)
{
    // The index is looked up before parent is moved from. A tree that is not a child of parent
    // gives -1, which the index overload ignores.
    const int index = parent.indexOf (child);
    remove_child (std::move (parent), index, undo_manager);
}

void TreeEdit::move_child (juce::ValueTree parent, int from, int to, juce::UndoManager* undo_manager)
{
    if (undo_manager == nullptr)
    {
        parent.moveChild (from, to, nullptr);
        return;
    }

    const int count = parent.getNumChildren();
    jassert (juce::isPositiveAndBelow (from, count));

    if (from == to || ! juce::isPositiveAndBelow (from, count))
        return;

    // The target is resolved before recording because undo uses it as the source: with 4 children,
    // -1 becomes 3.
    if (! juce::isPositiveAndBelow (to, count))
        to = count - 1;

    undo_manager->perform (new tree_edit_detail::MoveChildAction (parent, from, to));
}

} // namespace tlvn
