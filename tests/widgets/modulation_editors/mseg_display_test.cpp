/*
 * Drives MSEGDisplay without a window, except for one paint into an image, and checks its static
 * snapping, grid and path functions on plain numbers. The gesture tests put a shape on a
 * ValueTree, feed a list of Steps through run(), then compare the shape in the tree, the display's
 * own copy and the undo history. The tree is what both sides share: an edit reaches it through the
 * undo manager, and after an undo the display's copy must match it again. Starting shapes are set
 * before the display is built and outside the undo manager, so step counts begin at 0.
 */
#include "core/tree_edit.h"
#include "state/ids.h"
#include "state/tlvn_undo_manager.h"
#include "widgets/modulation_editors/mseg_display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tlvn
{
namespace mseg_display_test
{

// Replaces the points a default MSEGData already has (a ramp from 0 to 1), so the result holds
// exactly the given ones.
MSEGData shape (std::initializer_list<MSEGPoint> points)
{
    MSEGData data;
    data.points = juce::Array<MSEGPoint> (points);
    return data;
}

/** An LFO tree whose shape a 406 × 300 display edits (margin 6: the area is 400 × 294), with
    its own undo manager; grids 8 × 12 unless a case changes them. */
struct ShapeOnATree
{
    // A void `stored` leaves the property absent. Otherwise it is set with a null undo manager, so
    // that the starting shape is not itself a step that undo could take back.
    explicit ShapeOnATree (const juce::var& stored)
    {
        if (! stored.isVoid())
            tree.setProperty (ID::MSEG_TYPE_ID, stored, nullptr);
        display = std::make_unique<MSEGDisplay> (nullptr, tree, &um);
        display->setSize (406, 300);
    }

    // Takes the frame anew on each call, so positions stay right after a test has resized the
    // display.
    juce::Point<float> at (float time, float level) const
    {
        const auto f = display->frame();
        return { f.X (time), f.Y (level) };
    }

    MSEGData stored() const { return MSEGData (tree[ID::MSEG_TYPE_ID]); }
    // Counts the steps that can be undone now, whatever their names.
    int steps() const { return um.getUndoDescriptions().size(); }

    juce::ValueTree tree { "CFO" };
    // Declared before the display, which is given its address, so that it is destroyed after the
    // display.
    TlvnUndoManager um;
    std::unique_ptr<MSEGDisplay> display;
};

/** One mouse step: press ('p', or 'b' for a bar press), drag, release, double click. */
struct Step
{
    char kind;
    // Unused by 'r', which is why the cases give it an empty point.
    juce::Point<float> where;
};

// Keeps the position of the latest press, because drag() wants both the current point and the one
// where the gesture began. A list that drags before it presses would pass the origin instead. An
// unknown kind fails the test and returns, leaving the remaining steps undone.
void run (MSEGDisplay& display, const std::vector<Step>& steps)
{
    juce::Point<float> down;
    for (const auto& s : steps)
        switch (s.kind)
        {
            case 'p':
            case 'b':
                down = s.where;
                display.press (s.where, s.kind == 'b');
                break;
            case 'd': display.drag (s.where, down); break;
            case 'r': display.release(); break;
            case 'c': display.double_click (s.where); break;
            default: FAIL() << "unknown step " << s.kind;
        }
}

void expect_points (const MSEGData& actual, const MSEGData& expected)
{
    // Stops before an index could run past the shorter list. The return leaves only this helper,
    // so the calling test goes on.
    ASSERT_EQ (actual.points.size(), expected.points.size());
    for (int i = 0; i < expected.points.size(); ++i)
    {
        const auto& a = actual.points.getReference (i);
        const auto& e = expected.points.getReference (i);
        EXPECT_NEAR (a.x, e.x, 1e-5f) << "x" << i;
        EXPECT_NEAR (a.y, e.y, 1e-5f) << "y" << i;
        EXPECT_NEAR (a.curvature, e.curvature, 1e-5f) << "curvature" << i;
    }
}

// Every case starts from a fresh tree and display. Besides the shape it checks that a gesture,
// however many drags it has, leaves one step with the expected name, and that a single undo takes
// it back completely.
TEST (MSEGDisplay, EachGestureIsOneNamedUndoStepOnTheTree)
{
    const auto ramp = MSEGData().as_var();
    const auto zigzag = shape ({ { 0, 0, 0 }, { 0.25f, 0.8f, 0 }, { 0.5f, 0.2f, 0 }, { 1, 1, 0 } }).as_var();
    const auto falling = shape ({ { 0, 1, 0 }, { 1, 0, 0 } }).as_var();
    // The last level, 0.5, is the one to catch: a drag to 0.53 is 0.03 away from it, beyond the
    // level grid's reach of 0.2 / 12 = 0.017, so the grid alone would leave 0.53.
    const auto ends = shape ({ { 0, 0.2f, 0 }, { 0.5f, 0.9f, 0 }, { 1, 0.5f, 0 } }).as_var();

    // Positions from a frame like the display's.
    const MSEGFrame f { 406.0f, 300.0f, 0.02f, 1.0f };
    // Built from constants because the table of cases exists before any display does. The numbers
    // must match the 406 × 300 of ShapeOnATree, or the presses miss their points.
    const auto at = [&f] (float t, float v) { return juce::Point<float> (f.X (t), f.Y (v)); };
    // Offsets in pixels, and positive is downwards. With a height of 300, 50 pixels are the h/6
    // that bend by 1; 2000 pixels would bend by 40 and so reach the limit of 4.
    const auto below = [&at] (float t, float v, float pixels) { return at (t, v) + juce::Point<float> (0, pixels); };

    // For the bar cases: with 8 cells, time 0.3 lies in the cell from 0.25 to 0.375. The ramp's
    // own levels stay at both edges and the bar's 0.5 is added beside them, giving two points at
    // one time. When the drag goes on to the cell ending at 0.5, that edge needs no second point,
    // as the ramp is at 0.5 there already.
    const struct
    {
        const char* why;
        juce::var start;
        // Cells of the time grid, 0 for none. The level grid keeps its 12 in all cases, which is
        // why 0.51 becomes 0.5 even where this is 0.
        int hsnap;
        std::vector<Step> steps;
        MSEGData expected;
        const char* step_name; // null: no step
    } cases[] = {
        { "a click adds a point, the level snapped, the time not", ramp, 8, { { 'p', at (0.3f, 0.51f) }, { 'r', {} } },
          shape ({ { 0, 0, 0 }, { 0.3f, 0.5f, 0 }, { 1, 1, 0 } }), "Add MSEG-point" },
        { "the added point follows the drag", ramp, 0,
          { { 'p', at (0.3f, 0.51f) }, { 'd', at (0.35f, 0.9f) }, { 'd', at (0.4f, 0.7f) }, { 'r', {} } },
          shape ({ { 0, 0, 0 }, { 0.4f, 0.7f, 0 }, { 1, 1, 0 } }), "Add MSEG-point" },
        { "a modifier click without a time grid is a plain click", ramp, 0, { { 'b', at (0.3f, 0.51f) }, { 'r', {} } },
          shape ({ { 0, 0, 0 }, { 0.3f, 0.5f, 0 }, { 1, 1, 0 } }), "Add MSEG-point" },
        { "a bar click paints its cell", ramp, 8, { { 'b', at (0.3f, 0.51f) }, { 'r', {} } },
          shape ({ { 0, 0, 0 }, { 0.25f, 0.25f, 0 }, { 0.25f, 0.5f, 0 }, { 0.375f, 0.5f, 0 }, { 0.375f, 0.375f, 0 }, { 1, 1, 0 } }),
          "Set MSEG-bars" },
        { "a bar drag paints every cell it crosses", ramp, 8,
          { { 'b', at (0.3f, 0.51f) }, { 'd', at (0.45f, 0.51f) }, { 'r', {} } },
          shape ({ { 0, 0, 0 }, { 0.25f, 0.25f, 0 }, { 0.25f, 0.5f, 0 }, { 0.375f, 0.5f, 0 }, { 0.5f, 0.5f, 0 }, { 1, 1, 0 } }),
          "Set MSEG-bars" },
        { "onto the neighbour's time makes a jump", zigzag, 0,
          { { 'p', at (0.5f, 0.2f) }, { 'd', at (0.1f, 0.6f) }, { 'r', {} } },
          shape ({ { 0, 0, 0 }, { 0.25f, 0.8f, 0 }, { 0.25f, 0.6f, 0 }, { 1, 1, 0 } }), "Drag MSEG-point in MSEG" },
        { "onto the neighbour itself merges", zigzag, 0,
          { { 'p', at (0.5f, 0.2f) }, { 'd', at (0.1f, 0.8f) }, { 'r', {} } },
          shape ({ { 0, 0, 0 }, { 0.25f, 0.8f, 0 }, { 1, 1, 0 } }), "Drag MSEG-point in MSEG" },
        { "and moving on brings the point back", zigzag, 0,
          { { 'p', at (0.5f, 0.2f) }, { 'd', at (0.1f, 0.8f) }, { 'd', at (0.4f, 0.3f) }, { 'r', {} } },
          shape ({ { 0, 0, 0 }, { 0.25f, 0.8f, 0 }, { 0.4f, 0.3f, 0 }, { 1, 1, 0 } }), "Drag MSEG-point in MSEG" },
        { "the first point keeps its time and catches the last level", ends, 0,
          { { 'p', at (0, 0.2f) }, { 'd', at (0.3f, 0.53f) }, { 'r', {} } },
          shape ({ { 0, 0.5f, 0 }, { 0.5f, 0.9f, 0 }, { 1, 0.5f, 0 } }), "Drag MSEG-point in MSEG" },
        { "a drag of h/6 down bends a rising segment by 1", ramp, 8,
          { { 'p', at (0.5f, 0.5f) }, { 'd', below (0.5f, 0.5f, 50.0f) }, { 'r', {} } },
          shape ({ { 0, 0, 1 }, { 1, 1, 0 } }), "Move MSEG-curvature point" },
        { "and a falling one by -1", falling, 8,
          { { 'p', at (0.5f, 0.5f) }, { 'd', below (0.5f, 0.5f, 50.0f) }, { 'r', {} } },
          shape ({ { 0, 1, -1 }, { 1, 0, 0 } }), "Move MSEG-curvature point" },
        { "bending stops at 4", ramp, 8, { { 'p', at (0.5f, 0.5f) }, { 'd', below (0.5f, 0.5f, 2000.0f) }, { 'r', {} } },
          shape ({ { 0, 0, 4 }, { 1, 1, 0 } }), "Move MSEG-curvature point" },
        { "and at -4", ramp, 8, { { 'p', at (0.5f, 0.5f) }, { 'd', below (0.5f, 0.5f, -2000.0f) }, { 'r', {} } },
          shape ({ { 0, 0, -4 }, { 1, 1, 0 } }), "Move MSEG-curvature point" },
        { "a double click on the first point of a ramp levels it", ramp, 8,
          { { 'p', at (0, 0) }, { 'r', {} }, { 'c', at (0, 0) } }, shape ({ { 0, 1, 0 }, { 1, 1, 0 } }),
          "Remove MSEG-point" },
        { "a double click removes an inner point", zigzag, 8,
          { { 'p', at (0.25f, 0.8f) }, { 'r', {} }, { 'c', at (0.25f, 0.8f) } },
          shape ({ { 0, 0, 0 }, { 0.5f, 0.2f, 0 }, { 1, 1, 0 } }), "Remove MSEG-point" },
        { "a double click that misses opens no step", zigzag, 8, { { 'c', at (0.7f, 0.1f) } }, MSEGData (zigzag),
          nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        ShapeOnATree t (c.start);
        t.display->hsnap = c.hsnap;
        run (*t.display, c.steps);
        expect_points (t.stored(), c.expected);
        // The display's working copy must agree with what it wrote, or the next gesture would
        // start from another shape.
        expect_points (t.display->_mseg, c.expected);

        if (c.step_name == nullptr)
        {
            EXPECT_EQ (t.steps(), 0);
            continue;
        }
        // Exactly one also means that the press and release ahead of a double click, which move
        // nothing, leave no step of their own. A failure here ends the whole test, not just the
        // case.
        ASSERT_EQ (t.steps(), 1);
        EXPECT_EQ (t.um.getUndoDescription(), c.step_name);
        t.um.undo();
        EXPECT_TRUE (t.tree[ID::MSEG_TYPE_ID].equalsWithSameType (c.start)) << "one undo restores the shape";
        // The undo changes the tree only from outside the display, so this shows that the display
        // follows it.
        expect_points (t.display->_mseg, MSEGData (c.start));
    }
}

// The tolerance is 0.2 / count but at most 0.05: with 12 cells 0.51 is 0.01 from 0.5 and within
// 0.0167, while 0.52 is outside. With 2 cells a fifth would be 0.1, so the cap applies. The two
// functions differ only when the distance equals the tolerance.
TEST (MSEGDisplay, SnapsWithinAFifthOfACellAtMostAndTimesOnlyStrictly)
{
    const struct
    {
        float value;
        int count;
        float level, time;
    } cases[] = {
        { 0.51f, 12, 0.5f, 0.5f },        // tolerance 0.2 / 12
        { 0.52f, 12, 0.52f, 0.52f },
        { 0.04f, 2, 0.0f, 0.0f },         // tolerance 0.05
        { 0.3f, 1, 0.3f, 0.3f },          // no grid
        { 0.126f, 8, 0.125f, 0.125f },
        { 0.5f / 64.0f + 0.001f, 1000000000, 0.5f / 64.0f + 0.001f, 0.5f / 64.0f + 0.001f },
        { 1.0f / 64.0f + 0.001f, 1000000000, 1.0f / 64.0f, 1.0f / 64.0f }, // counts above 64 act as 64
    };
    // The billion cells show the limit of 64, whose tolerance is 0.2 / 64 = 0.0031. A value 0.001
    // past the first line snaps; one near the middle of a cell, about 0.0068 from the line, does
    // not. Without the limit neither would.
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (MSEGGrid::snap_level (c.value, c.count), c.level) << c.value << " of " << c.count;
        EXPECT_FLOAT_EQ (MSEGGrid::snap_time (c.value, c.count), c.time) << c.value << " of " << c.count;
    }
    // The nearest line is 0, so the distance is 0.05f itself with no rounding, and the case really
    // sits on the boundary.
    EXPECT_EQ (MSEGGrid::snap_level (0.05f, 2), 0.0f) << "a level exactly at the tolerance snaps";
    EXPECT_EQ (MSEGGrid::snap_time (0.05f, 2), 0.05f) << "a time exactly at the tolerance does not";
}

TEST (MSEGDisplay, GridLinesOfTheMainDivisionsAreThicker)
{
    // Eight cells: the whole and the half bar 3×, the quarters 2×, the eighths 1×.
    const float expected[] = { 3, 1, 2, 1, 3, 1, 2, 1, 3 };
    // Eight cells have nine lines, both borders included.
    for (int k = 0; k <= 8; ++k)
    {
        EXPECT_FLOAT_EQ (MSEGDisplay::grid_line_thickness (k, 8, 0.5f, true), expected[k] * 0.5f) << k;
        // Even the thickest line would be 3 × 0.2 = 0.6 here, so every level line is raised to 1.
        // The time lines above have no such floor: k = 1 gives 0.5.
        EXPECT_FLOAT_EQ (MSEGDisplay::grid_line_thickness (k, 8, 0.2f, false), 1.0f) << "level lines are never below a pixel";
    }
    EXPECT_FLOAT_EQ (MSEGDisplay::grid_line_thickness (9, 27, 1.0f, true), 3.0f);
    EXPECT_FLOAT_EQ (MSEGDisplay::grid_line_thickness (5, 7, 1.0f, true), 1.0f) << "a count without divisions";

    const MSEGFrame f { 406.0f, 300.0f, 0.02f, 1.0f };
    EXPECT_TRUE (MSEGDisplay::make_grid_lines (f, 1, 0.5f, true).isEmpty());
    const auto capped = MSEGDisplay::make_grid_lines (f, 1000000000, 0.5f, true);
    // Compares the bounding boxes only, not the single lines.
    EXPECT_EQ (capped.getBounds(), MSEGDisplay::make_grid_lines (f, 64, 0.5f, true).getBounds());
}

// Pixel rows grow downwards, so an area's bottom is its lowest level: 0 for unipolar, 0.5 for
// bipolar. A flat shape at 0.8 keeps the other edge known.
TEST (MSEGDisplay, ABipolarAreaGrowsFromTheMiddle)
{
    const MSEGFrame f { 406.0f, 300.0f, 0.02f, 1.0f };
    const auto flat = shape ({ { 0, 0.8f, 0 }, { 1, 0.8f, 0 } });
    const auto uni = MSEGDisplay::make_paths (flat, f, false, 20).area.getBounds();
    const auto bi = MSEGDisplay::make_paths (flat, f, true, 20).area.getBounds();
    EXPECT_FLOAT_EQ (uni.getBottom(), f.Y (0.0f));
    EXPECT_FLOAT_EQ (bi.getBottom(), f.Y (0.5f));
    EXPECT_FLOAT_EQ (bi.getY(), f.Y (0.8f));
}

/** A zigzag of `n` points whose every segment is bent. */
MSEGData bent_zigzag (int n)
{
    MSEGData data;
    // Without this the default ramp's points would stand in front of the zigzag.
    data.points.clearQuick();
    // `n` must be at least 2, since the time divides by n - 1. Levels alternate 0 and 1, so points
    // with an even index are the low ones.
    for (int i = 0; i < n; ++i)
        data.points.add ({ float (i) / float (n - 1), float (i % 2), i % 3 == 0 ? 2.0f : -1.5f });
    return data;
}

TEST (MSEGDisplay, CurvedSegmentsTakeSamplesByTheirSizeWithinTheWidth)
{
    const MSEGFrame f { 806.0f, 300.0f, 0.02f, 1.0f };

    // A segment over the whole area: (20·3 + 1)·(20 + 1) samples.
    EXPECT_EQ (MSEGDisplay::make_paths (shape ({ { 0, 0, 1 }, { 1, 1, 0 } }), f, false, 20).samples, 61 * 21);
    // A straight segment needs no samples, only its end points.
    EXPECT_EQ (MSEGDisplay::make_paths (shape ({ { 0, 0, 0 }, { 1, 1, 0 } }), f, false, 20).samples, 0);

    // The most points a shape may have: near two samples per pixel plus one per segment.
    const auto many = MSEGDisplay::make_paths (bent_zigzag (MSEGData::max_points), f, false, 20);
    EXPECT_LE (many.samples, 2 * MSEGData::max_points + 2 * 800);
    // At least one sample for each segment, and n points make n - 1 segments.
    EXPECT_GE (many.samples, MSEGData::max_points - 1);
}

TEST (MSEGDisplay, AShapeDenserThanItsDotsIsDrawnColumnByColumn)
{
    const MSEGFrame f { 806.0f, 300.0f, 0.02f, 1.0f };
    // 33 points over 800 pixels leave 25 pixels for a segment, plenty for separate dots.
    EXPECT_FALSE (MSEGDisplay::make_paths (bent_zigzag (33), f, false, 20).dense);

    // A zigzag of the most points: every column spans the whole height, the area reaches the base.
    const auto many = MSEGDisplay::make_paths (bent_zigzag (MSEGData::max_points), f, false, 20);
    ASSERT_TRUE (many.dense);
    // A dense shape fills the span lists in place of the paths, so the paths have to stay empty or
    // both forms would be drawn.
    EXPECT_TRUE (many.line.isEmpty() && many.dots.isEmpty() && many.crv_dots.isEmpty());
    EXPECT_LE (many.line_spans.getNumRectangles(), 806);
    EXPECT_GE (many.line_spans.getNumRectangles(), 799);
    // A smaller y is a higher level: each column has to start above 0.9 and end below 0.1.
    for (const auto& span : many.line_spans)
    {
        EXPECT_LT (span.getY(), f.Y (0.9f)) << span.toString();
        EXPECT_GT (span.getBottom(), f.Y (0.1f)) << span.toString();
    }
    EXPECT_FLOAT_EQ (many.area_spans.getBounds().getBottom(), f.Y (0.0f));
    // The dots at level 1 reach 3 pixels above the curve.
    EXPECT_NEAR (many.dot_spans.getBounds().getY(), f.Y (1.0f) - 3.0f, 1e-3f);

    // Bipolar: a flat dense shape's area runs from the curve to the middle.
    MSEGData flat;
    flat.points.clearQuick();
    // 1000 points over 800 pixels are more than one per pixel, enough to count as dense even
    // though the curve is flat.
    for (int i = 0; i < 1000; ++i)
        flat.points.add ({ float (i) / 999.0f, 0.8f, 0.0f });
    const auto bipolar = MSEGDisplay::make_paths (flat, f, true, 20);
    ASSERT_TRUE (bipolar.dense);
    EXPECT_NEAR (bipolar.area_spans.getBounds().getY(), f.Y (0.8f), 1e-3f);
    EXPECT_NEAR (bipolar.area_spans.getBounds().getBottom(), f.Y (0.5f), 1e-3f);
}

TEST (MSEGDisplay, AStoredShapeItWouldNotMakeStaysUntilTheFirstEdit)
{
    const double nan = std::nan ("");
    // Writes the stored form by hand (tag, number of points, then one array per point), so the
    // values reach the tree without passing through an MSEGData.
    const auto form = [] (std::initializer_list<juce::var> points) {
        juce::Array<juce::var> stored { MSEGData::shape_tag, (int) points.size() };
        for (const auto& p : points)
            stored.add (p);
        return juce::var (stored);
    };
    const auto point = [] (double x, double y, double c) {
        return juce::var (juce::Array<juce::var> { MSEGData::point_tag, x, y, c });
    };

    const struct
    {
        const char* why;
        juce::var stored;
        int hsnap;
    } cases[] = {
        { "not numbers", form ({ point (0, nan, 0), point (nan, 0.5, nan), point (1, 1, 0) }), 8 },
        { "out of range", form ({ point (-3, 7, 99), point (0.5, -2, -99), point (4, 0.5, 0) }), 8 },
        { "out of order", form ({ point (0, 0, 0), point (0.8, 0.2, 0), point (0.3, 0.9, 1), point (1, 1, 0) }), 8 },
        { "one point", form ({ point (0.4, 0.6, 0) }), 8 },
        { "a huge time grid", MSEGData().as_var(), 1000000000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        ShapeOnATree t (c.stored);
        t.display->hsnap = c.hsnap;
        // Follows the change of hsnap, so that the grid lines, the layout and the paint all meet
        // the odd shape and the huge count before any edit.
        t.display->_update_hsnap_lines();
        t.display->resized();

        juce::Image image (juce::Image::ARGB, 406, 300, true);
        juce::Graphics g (image);
        t.display->paint (g);
        // getArray() gives a pointer, so this asks whether the tree still holds the very same
        // array. Comparing values would not do, because NaN is unequal even to itself.
        EXPECT_EQ (t.tree[ID::MSEG_TYPE_ID].getArray(), c.stored.getArray()) << "left as stored";

        // A press and a bar drag over the whole width, then a point drag.
        run (*t.display, { { 'b', t.at (0.01f, 0.3f) }, { 'd', t.at (0.99f, 0.7f) }, { 'r', {} } });
        run (*t.display, { { 'p', t.at (0.6f, 0.05f) }, { 'd', t.at (0.62f, 0.95f) }, { 'r', {} } });
        EXPECT_EQ (t.steps(), 2);

        const auto written = t.stored();
        // Even the shape stored with one point has to come out of an edit with both ends, at
        // exactly 0 and 1.
        ASSERT_GE (written.points.size(), 2);
        EXPECT_EQ (written.points.getFirst().x, 0.0f);
        EXPECT_EQ (written.points.getLast().x, 1.0f);
        for (int i = 0; i < written.points.size(); ++i)
        {
            const auto& p = written.points.getReference (i);
            // Phrased as what must hold, so a NaN fails too. Equal times are allowed below, since
            // a jump is two points at one time.
            EXPECT_TRUE (p.y >= 0.0f && p.y <= 1.0f && std::abs (p.curvature) <= 4.0f) << i;
            if (i > 0)
                EXPECT_LE (written.points.getReference (i - 1).x, p.x) << i;
        }

        // Undoing both edits gives back exactly what was stored.
        t.um.undo();
        t.um.undo();
        EXPECT_EQ (t.tree[ID::MSEG_TYPE_ID].getArray(), c.stored.getArray());
    }
}

TEST (MSEGDisplay, TakesNoEditWithoutAnUndoManagerOrAnArea)
{
    const auto ramp = MSEGData().as_var();
    juce::ValueTree tree ("CFO");
    tree.setProperty (ID::MSEG_TYPE_ID, ramp, nullptr);
    // This display has a proper area, so the null undo manager alone is what keeps the tree
    // unchanged.
    MSEGDisplay read_only (nullptr, tree, nullptr);
    read_only.setSize (406, 300);
    run (read_only, { { 'p', { 100, 100 } }, { 'd', { 150, 50 } }, { 'r', {} }, { 'c', { 6, 294 } } });
    EXPECT_EQ (tree[ID::MSEG_TYPE_ID].getArray(), ramp.getArray());

    // No height, no width, and a width of 5 that is less than the margin of 6, which would make
    // the area's width negative.
    for (const auto size : { juce::Point<int> (406, 0), juce::Point<int> (0, 300), juce::Point<int> (5, 300) })
    {
        ShapeOnATree t (ramp);
        t.display->setSize (size.x, size.y);
        run (*t.display, { { 'p', { 1, 1 } }, { 'd', { 2, 2 } }, { 'r', {} }, { 'b', { 1, 1 } }, { 'd', { 3, 3 } },
                           { 'r', {} }, { 'c', { 1, 1 } } });
        EXPECT_EQ (t.tree[ID::MSEG_TYPE_ID].getArray(), ramp.getArray()) << size.toString();
        EXPECT_EQ (t.steps(), 0) << size.toString();
    }

    // Without a live LFO there are no phases: the timer adds nothing.
    ShapeOnATree t (ramp);
    // Called directly in place of the timer, so the test need not wait for a tick.
    t.display->update_phase_dots();
    EXPECT_EQ (t.display->getNumChildComponents(), 0);
}

TEST (MSEGDisplay, ALongDragOfTheLargestShapeKeepsOneCompactStep)
{
    const auto stored = bent_zigzag (MSEGData::max_points).as_var();
    ShapeOnATree t (stored);
    t.display->setSize (806, 300);
    // Both grids are off so that each drag lands where the pointer is and really changes the
    // shape.
    t.display->hsnap = 0;
    t.display->vsnap = 0;

    // Grab a low point in the middle and drag it up and down 500 times.
    const int middle = MSEGData::max_points / 2;
    const auto& p = t.display->_mseg.points.getReference (middle);
    // Worked out before the press, because `p` refers into the display's own points, which the
    // gesture then changes.
    const auto grab = t.at (p.x, p.y);
    t.display->press (grab, false);
    ASSERT_EQ (t.display->_drag_idx, middle);
    // Moves 1 to 100 pixels upwards, then starts again at 1, five times over.
    for (int i = 0; i < 500; ++i)
        t.display->drag (grab - juce::Point<float> (0.0f, float (1 + i % 100)), grab);
    t.display->release();

    EXPECT_EQ (t.steps(), 1);
    // Leaves room for the shape before and after the drag with some overhead, but not for a copy
    // from each of the 500 moves.
    EXPECT_LT ((size_t) t.um.getNumberOfUnitsTakenUpByStoredCommands(), 3 * TreeEdit::bytes_held (stored));
    t.um.undo();
    EXPECT_TRUE (t.tree[ID::MSEG_TYPE_ID].equalsWithSameType (stored));
}

} // namespace mseg_display_test
} // namespace tlvn
