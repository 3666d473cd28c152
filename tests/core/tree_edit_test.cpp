/*
 * Compares TreeEdit with the editing methods of juce::ValueTree and checks the sizes its undoable
 * actions report. The first test takes each pair of edits from a table and runs both halves
 * through run(), on separate equal trees, with and without an undo manager; the value tree's own
 * half is the reference for XML, notifications and action counts. The second test does single
 * steps on a tree with large values and compares the undo manager's unit count with the bytes
 * held. The last one measures values directly, including an object that contains itself.
 */
#include "core/tree_edit.h"

#include <gtest/gtest.h>

#include <functional>

namespace tlvn
{
namespace tree_edit_test
{

const juce::Identifier prop ("p");

// Every notification a tree sends, as text, in order.
struct Journal : juce::ValueTree::Listener
{
    explicit Journal (juce::ValueTree t)
        : tree (std::move (t))
    {
        // JUCE keeps listeners with the ValueTree object they were added to, not with the shared
        // node, so this goes through the member, which lives as long as the journal. Changes made
        // through other handles to the same node or in its subtree still arrive.
        tree.addListener (this);
    }
    ~Journal() override { tree.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& name) override
    {
        events.add ("property " + node.getType().toString() + "." + name.toString());
    }
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override
    {
        // The callback brings no index, so it is looked up; the child is already in place by now.
        // Inserting at 9 below a root with three children is therefore recorded as "at 3".
        events.add ("added " + child.getType().toString() + " to " + parent.getType().toString() + " at "
                    + juce::String (parent.indexOf (child)));
    }
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override
    {
        events.add ("removed " + child.getType().toString() + " from " + parent.getType().toString() + " at "
                    + juce::String (index));
    }
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int from, int to) override
    {
        events.add ("moved in " + parent.getType().toString() + " " + juce::String (from) + "->" + juce::String (to));
    }

    juce::ValueTree tree;
    juce::StringArray events;
};

// A root with a property, three children A, B, C and a grandchild below B.
juce::ValueTree make_tree()
{
    juce::ValueTree root ("ROOT");
    root.setProperty (prop, 1, nullptr);
    for (auto* type : { "A", "B", "C" })
        root.appendChild (juce::ValueTree (type), nullptr);
    root.getChild (1).appendChild (juce::ValueTree ("B1"), nullptr);
    return root;
}

// The same edit written with the value tree's own setters and with TreeEdit; `um` null or not.
struct Edit
{
    const char* name;
    std::function<void (juce::ValueTree&, juce::UndoManager*)> own;
    std::function<void (juce::ValueTree&, juce::UndoManager*)> ours;
};

// Indices and values in the entries count on a fresh make_tree(): children A, B, C at 0, 1, 2 and
// the property at 1. Both halves of an entry have to spell the same edit, since the second is
// judged by the first.
const Edit edits[] = {
    { "change a property", [] (auto& t, auto* um) { t.setProperty (prop, 2, um); },
      [] (auto& t, auto* um) { TreeEdit::set_property (t, prop, 2, um); } },
    { "set a property to its value", [] (auto& t, auto* um) { t.setProperty (prop, 1, um); },
      [] (auto& t, auto* um) { TreeEdit::set_property (t, prop, 1, um); } },
    { "add a property", [] (auto& t, auto* um) { t.getChild (0).setProperty ("q", "text", um); },
      [] (auto& t, auto* um) { TreeEdit::set_property (t.getChild (0), "q", "text", um); } },
    { "change a property twice in one step",
      [] (auto& t, auto* um)
      {
          t.setProperty (prop, 2, um);
          t.setProperty (prop, 3, um);
      },
      [] (auto& t, auto* um)
      {
          TreeEdit::set_property (t, prop, 2, um);
          TreeEdit::set_property (t, prop, 3, um);
      } },
    { "remove a property", [] (auto& t, auto* um) { t.removeProperty (prop, um); },
      [] (auto& t, auto* um) { TreeEdit::remove_property (t, prop, um); } },
    { "remove a missing property", [] (auto& t, auto* um) { t.removeProperty ("none", um); },
      [] (auto& t, auto* um) { TreeEdit::remove_property (t, "none", um); } },
    { "insert a child", [] (auto& t, auto* um) { t.addChild (juce::ValueTree ("N"), 1, um); },
      [] (auto& t, auto* um) { TreeEdit::add_child (t, juce::ValueTree ("N"), 1, um); } },
    { "append a child", [] (auto& t, auto* um) { t.appendChild (juce::ValueTree ("N"), um); },
      [] (auto& t, auto* um) { TreeEdit::append_child (t, juce::ValueTree ("N"), um); } },
    { "add a child at an index past the end", [] (auto& t, auto* um) { t.addChild (juce::ValueTree ("N"), 9, um); },
      [] (auto& t, auto* um) { TreeEdit::add_child (t, juce::ValueTree ("N"), 9, um); } },
    { "add a child that is already there", [] (auto& t, auto* um) { t.addChild (t.getChild (2), 0, um); },
      [] (auto& t, auto* um) { TreeEdit::add_child (t, t.getChild (2), 0, um); } },
    { "add a tree below itself", [] (auto& t, auto* um) { t.getChild (1).getChild (0).addChild (t.getChild (1), 0, um); },
      [] (auto& t, auto* um) { TreeEdit::add_child (t.getChild (1).getChild (0), t.getChild (1), 0, um); } },
    { "remove a child", [] (auto& t, auto* um) { t.removeChild (1, um); },
      [] (auto& t, auto* um) { TreeEdit::remove_child (t, 1, um); } },
    { "remove a child by tree", [] (auto& t, auto* um) { t.removeChild (t.getChild (2), um); },
      [] (auto& t, auto* um) { TreeEdit::remove_child (t, t.getChild (2), um); } },
    { "remove a child that is not there", [] (auto& t, auto* um) { t.removeChild (7, um); },
      [] (auto& t, auto* um) { TreeEdit::remove_child (t, 7, um); } },
    { "move a child", [] (auto& t, auto* um) { t.moveChild (0, 2, um); },
      [] (auto& t, auto* um) { TreeEdit::move_child (t, 0, 2, um); } },
    { "move a child past the end", [] (auto& t, auto* um) { t.moveChild (0, 8, um); },
      [] (auto& t, auto* um) { TreeEdit::move_child (t, 0, 8, um); } },
    { "drag a child along in one step",
      [] (auto& t, auto* um)
      {
          // A goes from 0 to 1 and on to 2, leaving B, C, A. The second move starts where the
          // first ended, which lets both merge into one move from 0 to 2.
          t.moveChild (0, 1, um);
          t.moveChild (1, 2, um);
      },
      [] (auto& t, auto* um)
      {
          TreeEdit::move_child (t, 0, 1, um);
          TreeEdit::move_child (t, 1, 2, um);
      } },
    { "remove then re-add children in one step",
      [] (auto& t, auto* um)
      {
          // B slides to index 0 when A goes, so the same call twice removes A and then B; X then
          // lands before C. Undo has to take these back in reverse order to get A, B, C.
          t.removeChild (0, um);
          t.removeChild (0, um);
          t.addChild (juce::ValueTree ("X"), 0, um);
      },
      [] (auto& t, auto* um)
      {
          TreeEdit::remove_child (t, 0, um);
          TreeEdit::remove_child (t, 0, um);
          TreeEdit::add_child (t, juce::ValueTree ("X"), 0, um);
      } },
};

struct Outcome
{
    juce::String after, undone, redone;
    juce::StringArray events;
    int num_actions = 0;
};

// The undo manager exists in both modes, but without undo the edit gets null. Then undo() and
// redo() find nothing to do, the three XML texts are equal and the action count is 0.
Outcome run (const std::function<void (juce::ValueTree&, juce::UndoManager*)>& edit, bool with_undo)
{
    auto tree = make_tree();
    Journal journal (tree);
    juce::UndoManager um;
    um.beginNewTransaction ("edit");
    edit (tree, with_undo ? &um : nullptr);

    Outcome outcome;
    outcome.after = tree.toXmlString();
    // Has to be read before undo(), after which this transaction is no longer the current one.
    outcome.num_actions = um.getNumActionsInCurrentTransaction();
    um.undo();
    outcome.undone = tree.toXmlString();
    um.redo();
    outcome.redone = tree.toXmlString();
    // Taken last, so the notifications sent by undo and redo are compared as well.
    outcome.events = journal.events;
    return outcome;
}

TEST (TreeEdit, EditsBehaveLikeTheTreesOwnSettersWithAndWithoutUndo)
{
    const auto original = make_tree().toXmlString();

    for (const auto& edit : edits)
        for (bool with_undo : { true, false })
        {
            SCOPED_TRACE (juce::String (edit.name) + (with_undo ? " with undo" : " without undo"));
            const auto own = run (edit.own, with_undo);
            const auto ours = run (edit.ours, with_undo);

            EXPECT_EQ (ours.after, own.after);
            EXPECT_EQ (ours.undone, own.undone);
            EXPECT_EQ (ours.redone, own.redone);
            EXPECT_EQ (ours.events, own.events) << "the same notifications in the same order";
            EXPECT_EQ (ours.num_actions, own.num_actions) << "repeated changes merge as the tree's own do";
            if (with_undo)
                EXPECT_EQ (ours.undone, original);
        }
}

TEST (TreeEdit, ActionsReportTheBytesOfTheValuesAndSubtreesTheyHold)
{
    constexpr size_t mb = 1 << 20;
    const juce::var one_mb { juce::MemoryBlock (mb, true) };
    const juce::var two_mb { juce::MemoryBlock (2 * mb, true) };
    const juce::var half_mb_text { juce::String::repeatedString ("x", int (mb / 2)) };

    juce::ValueTree subtree ("SUB");
    // One megabyte here and half of one in the leaf below: a size that stopped at the top node
    // would miss a third of the 1.5 MB.
    subtree.setProperty ("data", one_mb, nullptr);
    subtree.appendChild (juce::ValueTree ("LEAF", { { "text", half_mb_text } }), nullptr);

    struct Case
    {
        const char* name;
        std::function<void (juce::ValueTree&, juce::UndoManager&)> edit;
        size_t bytes; // what the step holds
    };

    // Every case starts with 1 MB in "big", the 1.5 MB subtree at child 0 and OTHER at 1.
    // Replacing "big" by 2 MB therefore holds 1 + 2 = 3 MB, the old value for undo and the new one
    // for redo.
    const Case cases[] = {
        { "a value replacing another holds both", [&] (auto& t, auto& um) { TreeEdit::set_property (t, "big", two_mb, &um); },
          3 * mb },
        { "a removed value", [&] (auto& t, auto&um) { TreeEdit::remove_property (t, "big", &um); }, mb },
        { "a text", [&] (auto& t, auto& um) { TreeEdit::set_property (t, "t", half_mb_text, &um); }, mb / 2 },
        { "an array of blocks", [&] (auto& t, auto& um)
          { TreeEdit::set_property (t, "a", juce::Array<juce::var> { one_mb, juce::Array<juce::var> { two_mb } }, &um); },
          3 * mb },
        { "an added subtree", [&] (auto& t, auto& um) { TreeEdit::append_child (t, subtree.createCopy(), &um); },
          mb + mb / 2 },
        { "a removed subtree", [&] (auto& t, auto& um) { TreeEdit::remove_child (t, 0, &um); }, mb + mb / 2 },
        { "a drag of one value merges into first old and last new",
          [&] (auto& t, auto& um)
          {
              // The sizes grow from mb to mb + 4, so the values differ. Merged, the step holds the
              // old mb and the last mb + 4 bytes, 4 more than expected and well inside the
              // allowance; unmerged actions would hold several times that.
              for (int i = 0; i < 5; ++i)
                  TreeEdit::set_property (t, "big", juce::var (juce::MemoryBlock (mb + size_t (i), true)), &um);
          },
          2 * mb },
        { "a move holds nothing", [&] (auto& t, auto& um) { TreeEdit::move_child (t, 0, 1, &um); }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ValueTree tree ("ROOT");
        tree.setProperty ("big", one_mb, nullptr);
        tree.appendChild (subtree.createCopy(), nullptr);
        tree.appendChild (juce::ValueTree ("OTHER"), nullptr);

        // The limit of 1 << 30 units is far above the largest case, so no stored step is dropped
        // before it is counted.
        juce::UndoManager um (1 << 30, 1);
        um.beginNewTransaction();
        c.edit (tree, um);

        const auto units = size_t (um.getNumberOfUnitsTakenUpByStoredCommands());
        EXPECT_GE (units, c.bytes);
        EXPECT_LT (units, c.bytes + 4096) << "no more than a small overhead per action";

        juce::Array<const juce::UndoableAction*> actions;
        um.getActionsInCurrentTransaction (actions);
        // An edit passed on to the tree's own setter would leave one of JUCE's actions here, which
        // the cast tells apart.
        for (const auto* action : actions)
            EXPECT_NE (dynamic_cast<const TreeEdit::SizedAction*> (action), nullptr);
    }
}

TEST (TreeEdit, ValueSizesEndOnSelfReferenceAndCountNestedObjects)
{
    auto* object = new juce::DynamicObject();
    juce::var value (object);
    // The object now holds a reference to itself; a walk without a depth limit would not end.
    object->setProperty ("self", value);
    object->setProperty ("text", juce::String::repeatedString ("y", 1000));
    EXPECT_GT (TreeEdit::bytes_held (value), size_t (1000));
    EXPECT_LT (TreeEdit::bytes_held (value), size_t (1000) * 100) << "the nesting limit bounds a cycle";
    object->removeProperty ("self"); // breaks the cycle, so the object is freed

    EXPECT_EQ (TreeEdit::bytes_held (juce::ValueTree()), size_t (0));
}

} // namespace
} // namespace tlvn
