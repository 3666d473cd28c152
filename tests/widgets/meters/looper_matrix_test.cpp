/*
 * Checks a LooperMatrix through the positions its callback returns, reading back either its cell
 * rectangles or the colours it paints. Grid owns the list that the callback hands out, so a test
 * changes that list and then lets the matrix ask again, by refresh or by its timer. Painting into
 * an image turns the dots into a short string to compare. The last test counts paints in a real
 * window and is skipped where there is no display.
 */
#include "support/colour_table.h"
#include "support/repaint_count.h"
#include "support/test_environment.h"
#include "support/virtual_display.h"
#include "widgets/meters/looper_matrix.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace looper_matrix_test
{

// These must stay equal to the two values in the table text of add_test_colours, since lit_columns
// compares painted pixels with them exactly.
constexpr juce::uint32 on_argb = 0xff00ff00;
constexpr juce::uint32 off_argb = 0xff0000ff;

void add_test_colours()
{
    test::add_colours ("matrix_test_on = FF00FF00\nmatrix_test_off = FF0000FF\n");
}

/** A grid whose positions are whatever `positions` holds when it asks. */
struct Grid
{
    Grid()
    {
        add_test_colours();
        grid._on_clr._name = "matrix_test_on";
        grid._off_clr._name = "matrix_test_off";
    }

    // Declared before grid because its callback captures this and uses both: they are initialised
    // before the matrix exists and outlive it.
    juce::Array<int> positions;
    int asked_columns = -1;
    LooperMatrix grid { nullptr, [this] (int columns) {
                           asked_columns = columns;
                           return positions;
                       } };
};

/** Per row, the column whose dot centre shows the on colour ("." for none), rows joined by
    " ". */
juce::String lit_columns (LooperMatrix& grid)
{
    // Starts fully transparent, so a dot that was not painted at all matches neither colour and
    // fails the check below.
    juce::Image image (juce::Image::ARGB, grid.getWidth(), grid.getHeight(), true);
    {
        juce::Graphics g (image);
        grid.paintEntireComponent (g, false);
    }
    juce::StringArray rows;
    for (int i = 0; i < grid._rows; ++i)
    {
        juce::String row = ".";
        for (int j = 0; j < grid._columns; ++j)
        {
            // Cells are stored row by row: with 6 columns, row 1, column 2 is index 8.
            const auto centre = grid._cells[i * grid._columns + j].getCentre().toInt();
            const auto pixel = image.getPixelAt (centre.x, centre.y);
            if (pixel.getARGB() == on_argb)
                row = juce::String (j);
            else
                EXPECT_EQ (pixel.getARGB(), off_argb) << i << "," << j;
        }
        rows.add (row);
    }
    return rows.joinIntoString (" ");
}

TEST (LooperMatrix, PlacesOneCentredDotPerCellSizedByTheSmallerCellSide)
{
    struct Case
    {
        int w, h;
        float size;
        int row, column;
        juce::Rectangle<float> cell;
    };
    // First case: 60 × 120 over 6 × 6 cells gives 10 × 20 each. Half the smaller side is a dot of
    // 5, and the spare 5 and 15 are split evenly, giving the offset 2.5, 7.5. Row 1, column 2 adds
    // 20 to both.
    const Case cases[] = {
        { 60, 120, 0.5f, 0, 0, { 2.5f, 7.5f, 5.0f, 5.0f } },   // cells 10 × 20
        { 60, 120, 0.5f, 1, 2, { 22.5f, 27.5f, 5.0f, 5.0f } },
        { 60, 120, 1.0f, 5, 5, { 50.0f, 105.0f, 10.0f, 10.0f } },
        { 120, 60, 0.7f, 3, 4, { 80.0f + 6.5f, 30.0f + 1.5f, 7.0f, 7.0f } }, // cells 20 × 10
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h) + " size " + juce::String (c.size));
        Grid f;
        f.grid._size = c.size;
        // Resizing lays out the cells, so the dot size has to be set before it.
        f.grid.setSize (c.w, c.h);
        ASSERT_EQ (f.grid._cells.size(), 36);
        const auto cell = f.grid._cells[c.row * 6 + c.column];
        EXPECT_NEAR (cell.getX(), c.cell.getX(), 1e-4f);
        EXPECT_NEAR (cell.getY(), c.cell.getY(), 1e-4f);
        EXPECT_NEAR (cell.getWidth(), c.cell.getWidth(), 1e-4f);
        EXPECT_NEAR (cell.getHeight(), c.cell.getHeight(), 1e-4f);
    }

    Grid none;
    none.grid._rows = 0;
    none.grid.setSize (60, 60);
    EXPECT_TRUE (none.grid._cells.isEmpty());
}

TEST (LooperMatrix, LightsTheDotOfEachRowsPositionAndNoneForLinesOutsideTheirSlice)
{
    Grid f;
    f.grid._size = 1.0f;
    f.grid.setSize (120, 120);

    struct Case
    {
        juce::Array<int> positions;
        const char* lit;
    };
    // Columns run from 0 to 5, so both -1 and 6 leave their row dark. A list of three lights
    // nothing, although each of its entries is a valid column.
    const Case cases[] = {
        { { 0, 5, -1, 6, 2, 3 }, "0 5 . . 2 3" },
        { {}, ". . . . . ." },                            // no looper
        { { 1, 1, 1 }, ". . . . . ." },                   // not one per row
        { { 5, 4, 3, 2, 1, 0 }, "5 4 3 2 1 0" },
    };
    for (const auto& c : cases)
    {
        f.positions = c.positions;
        f.grid.refresh();
        EXPECT_EQ (f.asked_columns, 6);
        EXPECT_EQ (lit_columns (f.grid), c.lit);
    }
}

TEST (LooperMatrix, TheScriptsOptionsPlaceAndColourTheDotsAgain)
{
    Grid f;
    f.grid.setSize (60, 60);
    // A copy, since the cells are laid out again below.
    const auto before = f.grid._cells[0];
    f.grid._named_floats.set_value ("size", 1.0f);
    f.grid._named_strings.set_value ("on_clr", juce::String ("matrix_test_off"));
    f.grid.updated_named_params();
    EXPECT_GT (f.grid._cells[0].getWidth(), before.getWidth());
    EXPECT_EQ (f.grid._on_clr._name, "matrix_test_off");
}

TEST (LooperMatrixWindow, TheTimerRepaintsOnlyWhenAPositionChanges)
{
    if (! test::has_display())
        GTEST_SKIP() << "no display";

    Grid f;
    EXPECT_TRUE (f.grid.isTimerRunning());
    EXPECT_EQ (f.grid.getTimerInterval(), LooperMatrix::timer_interval_ms);
    f.positions = { 0, 1, 2, 3, 4, 5 };

    juce::Component window;
    window.setBounds (100, 100, 60, 60);
    f.grid.setBounds (0, 0, 60, 60);
    window.addAndMakeVisible (f.grid);
    window.addToDesktop (0);
    window.setVisible (true);
    // Wait for the opening paint, so that it is not counted as an answer to a changed list.
    ASSERT_TRUE (test::run_message_loop_until ([&] { return f.grid._paints.load() > 0; }));

    // The timer itself ticks; a changed list paints once, an equal one not at all.
    const auto paints_after = [&] (juce::Array<int> next, bool change) {
        return test::paints_after_tick (
            f.grid, f.grid._paints, [&] { f.positions = next; }, change);
    };
    EXPECT_EQ (paints_after ({ 1, 1, 2, 3, 4, 5 }, true), 1);
    // Only the length differs here, and that counts as a change too.
    EXPECT_EQ (paints_after ({ 1, 1, 2, 3, 4 }, true), 1);
    EXPECT_EQ (paints_after ({ 1, 1, 2, 3, 4 }, false), 0);
    window.removeFromDesktop();
}

} // namespace looper_matrix_test
} // namespace tlvn
