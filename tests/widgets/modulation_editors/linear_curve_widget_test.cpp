/*
 * Exercises LinearCurveWidget, which edits a curve stored as one property of a ValueTree. Tests
 * call its press, drag, release and double_click directly with pixel positions, then read the
 * curve back from the tree and count the undo steps. Between them they pin down how a gesture maps
 * to one named step, when nothing may be written, how an unreadable value is treated, and that
 * writes happen under the state lock.
 */
#include "state/lock_with_counter.h"
#include "state/tlvn_undo_manager.h"
#include "widgets/modulation_editors/linear_curve_widget.h"

#include <gtest/gtest.h>

#include <vector>

namespace tlvn
{
namespace linear_curve_widget_test
{

// Builds the stored form: the marker, the number of points, then x and y of each point in turn.
// For { 0, 0, 1, 1 } that is the marker, 2, 0, 0, 1, 1. The values must come in pairs, because the
// count is the number of floats divided by 2.
juce::var curve_form (std::initializer_list<float> xy)
{
    juce::Array<juce::var> stored;
    stored.add (LinearCurveData::stored_form_marker);
    stored.add ((int) xy.size() / 2);
    for (const float v : xy)
        stored.add (double (v));
    return stored;
}

/** A curve property on a tree, edited by a 200 × 100 widget (margin 5) with its own undo
    manager. */
struct CurveOnATree
{
    explicit CurveOnATree (juce::var stored, TlvnUndoManager* undo = nullptr)
    {
        // Written with a null undo manager, so the starting curve is not a step and steps() begins
        // at 0.
        tree.setProperty (id, stored, nullptr);
        widget = std::make_unique<LinearCurveWidget> (nullptr, tree, id, undo != nullptr ? undo : &um);
        widget->setSize (200, 100);
    }

    juce::Point<float> at (float x, float y) const { return widget->frame().to_pixels (x, y); }
    LinearCurveData curve() const { return LinearCurveData (tree[id]); }
    // Counts steps in the fixture's own manager, so edits sent to one passed to the constructor do
    // not appear here.
    int steps() const { return um.getUndoDescriptions().size(); }

    juce::ValueTree tree { "KEYTRACK" };
    juce::Identifier id { "LINEAR_CURVE" };
    // Declared before the widget, which is given its address, so that it is destroyed after the
    // widget.
    TlvnUndoManager um;
    std::unique_ptr<LinearCurveWidget> widget;
};

/** One mouse step: a press, a drag, a release or a double click, at a pixel. */
struct Step
{
    // 'p' is press, 'd' drag, 'r' release and 'c' double click. A release ignores the position, so
    // the cases pass an empty one.
    char kind;
    juce::Point<float> where;
};

// Returns void because FAIL needs that. FAIL leaves just this function, so the calling test goes
// on to its checks.
void run (LinearCurveWidget& widget, const std::vector<Step>& steps)
{
    for (const auto& s : steps)
        switch (s.kind)
        {
            case 'p': widget.press (s.where); break;
            case 'd': widget.drag (s.where); break;
            case 'r': widget.release(); break;
            case 'c': widget.double_click (s.where); break;
            default: FAIL() << "unknown step " << s.kind;
        }
}

TEST (LinearCurveWidget, EachGestureIsOneNamedUndoStepOnTheTree)
{
    const auto identity = curve_form ({ 0, 0, 1, 1 });
    const auto three = curve_form ({ 0, 0, 0.5f, 0.5f, 1, 1 });
    const auto four = curve_form ({ 0, 0, 0.3f, 0.3f, 0.6f, 0.6f, 1, 1 });

    // Pixel positions come from a frame of the same size as the widget's.
    const CurveFrame f { 200.0f, 100.0f, 0.05f };
    const auto at = [&f] (float x, float y) { return f.to_pixels (x, y); };
    // The case names count distance as dx plus dy: 9 + 9 = 18 grabs the point and 10 + 10 = 20
    // does not. In a straight line these would be about 12.7 and 14.1 pixels. The added point
    // lands at x = 0.5 + 10 / 195, about 0.551, and y = 0.5 - 10 / 95, about 0.395, as pixel y
    // grows downward.
    const juce::Point<float> off (9.0f, 9.0f), just_off (10.0f, 10.0f);

    // Cases that remove a point send press and release before the double click, as a mouse would,
    // and still expect a single step; pressing a point without moving it must therefore record
    // nothing. The case away from the points omits the press, which would add a point.
    const struct
    {
        const char* why;
        juce::var start;
        std::vector<Step> steps;
        juce::Array<float> xs, ys;
        const char* step_name; // null: no step
    } cases[] = {
        { "a click on the default curve adds a point", identity, { { 'p', at (0.5f, 0.8f) }, { 'r', {} } },
          { 0, 0.5f, 1 }, { 0, 0.8f, 1 }, "Add map-point" },
        { "the added point follows the drag", identity,
          { { 'p', at (0.5f, 0.8f) }, { 'd', at (0.6f, 0.1f) }, { 'd', at (0.7f, 0.3f) }, { 'r', {} } },
          { 0, 0.7f, 1 }, { 0, 0.3f, 1 }, "Add map-point" },
        { "18 pixels away grabs the point", three,
          { { 'p', at (0.5f, 0.5f) + off }, { 'd', at (0.4f, 0.9f) }, { 'r', {} } }, { 0, 0.4f, 1 }, { 0, 0.9f, 1 },
          "Drag map-point" },
        { "20 pixels away adds one", three, { { 'p', at (0.5f, 0.5f) + just_off }, { 'r', {} } },
          { 0, 0.5f, 0.5f + 10.0f / 195.0f, 1 }, { 0, 0.5f, 0.5f - 10.0f / 95.0f, 1 }, "Add map-point" },
        { "a drag stops 0.001 short of the neighbour", four,
          { { 'p', at (0.3f, 0.3f) }, { 'd', at (0.9f, 0.35f) }, { 'r', {} } }, { 0, 0.599f, 0.6f, 1 },
          { 0, 0.35f, 0.6f, 1 }, "Drag map-point" },
        { "above the top pins at 1", four, { { 'p', at (0.3f, 0.3f) }, { 'd', { at (0.4f, 0).x, -60.0f } }, { 'r', {} } },
          { 0, 0.4f, 0.6f, 1 }, { 0, 1, 0.6f, 1 }, "Drag map-point" },
        { "below the bottom pins at 0", four, { { 'p', at (0.3f, 0.3f) }, { 'd', { at (0.4f, 0).x, 400.0f } }, { 'r', {} } },
          { 0, 0.4f, 0.6f, 1 }, { 0, 0, 0.6f, 1 }, "Drag map-point" },
        { "the first point moves only up and down", four, { { 'p', at (0, 0) }, { 'd', at (0.5f, 0.4f) }, { 'r', {} } },
          { 0, 0.3f, 0.6f, 1 }, { 0.4f, 0.3f, 0.6f, 1 }, "Drag map-point" },
        { "a double click removes an inner point", four,
          { { 'p', at (0.6f, 0.6f) }, { 'r', {} }, { 'c', at (0.6f, 0.6f) } }, { 0, 0.3f, 1 }, { 0, 0.3f, 1 },
          "Remove map-point" },
        { "a double click on an end point writes nothing new", four,
          { { 'p', at (1, 1) }, { 'r', {} }, { 'c', at (1, 1) } }, { 0, 0.3f, 0.6f, 1 }, { 0, 0.3f, 0.6f, 1 }, nullptr },
        { "a double click away from every point opens no step", four, { { 'c', at (0.45f, 0.95f) } },
          { 0, 0.3f, 0.6f, 1 }, { 0, 0.3f, 0.6f, 1 }, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        CurveOnATree t (c.start);
        run (*t.widget, c.steps);
        // No point may stay grabbed after a gesture, whether it added, moved or removed one.
        EXPECT_EQ (t.widget->get_drag_index(), -1);

        const auto curve = t.curve();
        // Fatal, because the loop below indexes both curves by the expected size.
        ASSERT_EQ (curve.xs.size(), c.xs.size());
        for (int i = 0; i < c.xs.size(); ++i)
        {
            EXPECT_NEAR (curve.xs[i], c.xs[i], 1e-5f) << "x" << i;
            EXPECT_NEAR (curve.ys[i], c.ys[i], 1e-5f) << "y" << i;
        }

        if (c.step_name == nullptr)
        {
            EXPECT_EQ (t.steps(), 0);
            continue;
        }
        // The count stays at one even where a gesture had a press and two drags, so its writes
        // share one transaction.
        ASSERT_EQ (t.steps(), 1);
        EXPECT_EQ (t.um.getUndoDescription(), c.step_name);
        t.um.undo();
        EXPECT_TRUE (t.tree[t.id].equalsWithSameType (c.start)) << "one undo restores the curve";
    }
}

TEST (LinearCurveWidget, WritesNothingWithoutAnUndoManagerOrAnArea)
{
    const auto identity = curve_form ({ 0, 0, 1, 1 });

    juce::ValueTree tree ("KEYTRACK");
    tree.setProperty ("LINEAR_CURVE", identity, nullptr);
    // Built directly, because CurveOnATree replaces a null undo manager with its own.
    LinearCurveWidget read_only (nullptr, tree, "LINEAR_CURVE", nullptr);
    read_only.setSize (200, 100);
    // On an editable widget this press would add a point to the identity, so an unchanged tree
    // shows that the missing manager blocks it.
    read_only.press ({ 100.0f, 20.0f });
    read_only.drag ({ 120.0f, 30.0f });
    read_only.release();
    read_only.double_click ({ 100.0f, 20.0f });
    EXPECT_TRUE (tree["LINEAR_CURVE"].equalsWithSameType (identity));

    // No height left beside the margin: every pointer would map to no number.
    for (const auto size : { juce::Point<int> (200, 0), juce::Point<int> (0, 100), juce::Point<int> (3, 100) })
    {
        CurveOnATree t (identity);
        // Replaces the 200 by 100 size set by the fixture, leaving no usable width or height to
        // map a pointer into.
        t.widget->setSize (size.x, size.y);
        run (*t.widget, { { 'p', { 1.0f, 1.0f } }, { 'd', { 2.0f, 2.0f } }, { 'r', {} }, { 'c', { 1.0f, 1.0f } } });
        EXPECT_TRUE (t.tree[t.id].equalsWithSameType (identity)) << size.toString();
        EXPECT_EQ (t.steps(), 0) << size.toString();
    }
}

TEST (LinearCurveWidget, AnUnreadableCurveShowsTheIdentityAndStaysUntilEdited)
{
    // In the order curve_form uses, the NaN is the y of the first point.
    const juce::var broken = juce::Array<juce::var> { "LINEAR_CURVE_ID", 2, 0.0, std::nan (""), 1.0, 0.5 };
    CurveOnATree t (broken);

    auto image = juce::Image (juce::Image::ARGB, 200, 100, true);
    juce::Graphics g (image);
    t.widget->paint (g);
    // Compares the array pointers, which copies of a var share. Comparing contents would not work,
    // since NaN is unequal to itself.
    EXPECT_EQ (t.tree[t.id].getArray(), broken.getArray()) << "the stored value is left as it is";
    EXPECT_EQ (t.steps(), 0);
    EXPECT_EQ (t.widget->read_curve().xs, (juce::Array<float> { 0.0f, 1.0f }));

    // The first edit writes the identity with the new point, as one step.
    t.widget->press (t.at (0.5f, 0.9f));
    t.widget->release();
    EXPECT_EQ (t.curve().xs.size(), 3);
    EXPECT_EQ (t.steps(), 1);
}

TEST (LinearCurveWidget, WritesHoldTheStateLockWhenItHasOne)
{
    CurveOnATree t (curve_form ({ 0, 0, 1, 1 }));
    auto lock = std::make_shared<LockWithCounter>();
    t.widget->_state_lock = lock;

    std::vector<int> holders;
    struct Watch : juce::ValueTree::Listener
    {
        // The tree calls its listeners synchronously from within the write, so the count recorded
        // here is the number of holders during that write.
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
        {
            seen->push_back (lock->get_num_holders());
        }
        std::vector<int>* seen;
        LockWithCounter* lock;
    } watch;
    watch.seen = &holders;
    watch.lock = lock.get();
    t.tree.addListener (&watch);

    t.widget->press (t.at (0.5f, 0.9f));
    t.widget->drag (t.at (0.6f, 0.2f));
    t.widget->release();
    // The listener is a local that is destroyed before the tree, so it is removed while both still
    // exist.
    t.tree.removeListener (&watch);

    // Two entries of 1: the press and the drag each wrote once with the lock held, and the release
    // wrote nothing. The next check shows that the lock was given back.
    EXPECT_EQ (holders, (std::vector<int> { 1, 1 }));
    EXPECT_EQ (lock->get_num_holders(), 0);
}

} // namespace linear_curve_widget_test
} // namespace tlvn
