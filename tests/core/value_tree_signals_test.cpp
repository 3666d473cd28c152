/*
 * Checks which signals ValueTreeSignals sends when the tree it watches, or a node below it,
 * changes. Recorder connects to the signals and writes each emission as one line that names the
 * nodes by their "name" property, so order and number of emissions can be compared as a list. The
 * table test makes one change per fresh tree; the other test covers an invalid tree and a sender
 * destroyed before its receiver.
 */
#include "core/value_tree_signals.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace value_tree_signals_test
{

// Records every signal of a ValueTreeSignals as one line of text.
struct Recorder : Receiver
{
    explicit Recorder (ValueTreeSignals& s)
    {
        // Captured by value below, because this local is gone once the constructor returns and the
        // callbacks run later.
        auto name = [] (const juce::ValueTree& t) { return t.getProperty ("name").toString(); };

        s._on_any_property_changed.connect (this, [this, name] (juce::ValueTree& n, const juce::Identifier& p) {
            events.add ("any " + name (n) + "." + p.toString());
        });
        s._on_property_changed.connect (this, [this, name] (juce::ValueTree& n, const juce::Identifier& p) {
            events.add ("prop " + name (n) + "." + p.toString());
        });
        s._on_child_added.connect (this, [this, name] (juce::ValueTree& parent, juce::ValueTree& child) {
            events.add ("added " + name (child) + " to " + name (parent));
        });
        s._on_child_removed.connect (this, [this, name] (juce::ValueTree& parent, juce::ValueTree& child, int index) {
            events.add ("removed " + name (child) + " from " + name (parent) + " at " + juce::String (index));
        });
        s._on_child_order_changed.connect (this, [this, name] (juce::ValueTree& parent, int from, int to) {
            events.add ("moved in " + name (parent) + " " + juce::String (from) + ">" + juce::String (to));
        });
        s._on_parent_changed.connect (this, [this, name] (juce::ValueTree& t) { events.add ("parent of " + name (t)); });
        s._on_redirected.connect (this, [this, name] (juce::ValueTree& t) { events.add ("redirected " + name (t)); });
    }
    ~Recorder() override { unlink_from_all(); }

    juce::StringArray events;
};

juce::ValueTree node (const char* type, const char* name)
{
    // The type decides whether a property change also reaches _on_property_changed, while the name
    // only tells the nodes apart in the recorded lines.
    return juce::ValueTree (type, { { "name", name } });
}

// root (SETUP) > [a (ITEM) > [deep (SETUP)], b (ITEM), c (ITEM)]
juce::ValueTree make_tree()
{
    auto root = node ("SETUP", "root");
    auto a = node ("ITEM", "a");
    // Has the root's type two levels down, which shows that the type and not the depth selects the
    // narrower signal.
    a.appendChild (node ("SETUP", "deep"), nullptr);
    root.appendChild (a, nullptr);
    root.appendChild (node ("ITEM", "b"), nullptr);
    root.appendChild (node ("ITEM", "c"), nullptr);
    return root;
}

TEST (ValueTreeSignals, EachTreeChangeReachesItsSignals)
{
    struct Case
    {
        const char* what;
        std::function<void (juce::ValueTree&)> change;
        juce::StringArray expected;
    };

    // Declared before the cases because one of them captures it by reference and gives the tree
    // this parent.
    juce::ValueTree outer ("OUTER");

    // A change on b, an ITEM, gives only the "any" line; the same change on the root or on deep,
    // both SETUP, gives "any" and then "prop".
    const std::vector<Case> cases {
        { "property of the watched tree: broad signal first",
          [] (juce::ValueTree& t) { t.setProperty ("x", 1, nullptr); }, { "any root.x", "prop root.x" } },
        { "property of a child of another type",
          [] (juce::ValueTree& t) { t.getChild (1).setProperty ("x", 1, nullptr); }, { "any b.x" } },
        { "property of a grandchild of the watched type",
          [] (juce::ValueTree& t) { t.getChild (0).getChild (0).setProperty ("x", 1, nullptr); },
          { "any deep.x", "prop deep.x" } },
        { "child added below a child",
          [] (juce::ValueTree& t) { t.getChild (1).appendChild (node ("ITEM", "new"), nullptr); },
          { "added new to b" } },
        { "third child removed", [] (juce::ValueTree& t) { t.removeChild (2, nullptr); }, { "removed c from root at 2" } },
        { "child moved from 0 to 2", [] (juce::ValueTree& t) { t.moveChild (0, 2, nullptr); }, { "moved in root 0>2" } },
        { "watched tree gets a parent",
          [&outer] (juce::ValueTree& t) { outer.appendChild (t, nullptr); }, { "parent of root" } },
    };

    for (const auto& c : cases)
    {
        auto tree = make_tree();
        ValueTreeSignals signals (tree);
        Recorder recorder (signals);

        c.change (tree);
        EXPECT_EQ (recorder.events, c.expected) << c.what << ": " << recorder.events.joinIntoString (" | ");
    }
}

TEST (ValueTreeSignals, SilentOnAnInvalidTreeAndAfterDestruction)
{
    {
        ValueTreeSignals signals ({});
        Recorder recorder (signals);
        EXPECT_TRUE (recorder.events.isEmpty());
    }

    auto tree = make_tree();
    // On the heap so that it can go first, while the recorder and the tree live on.
    auto signals = std::make_unique<ValueTreeSignals> (tree);
    Recorder recorder (*signals);
    signals.reset();

    // With the sender alive, these two edits would give "any root.x", "prop root.x" and "removed a
    // from root at 0".
    tree.setProperty ("x", 1, nullptr);
    tree.removeChild (0, nullptr);
    EXPECT_TRUE (recorder.events.isEmpty());
}

} // namespace
} // namespace tlvn
