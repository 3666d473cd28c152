/*
 * Checks how a list box sizes its rows, turns clicks into signals, picks row colours and scrolls.
 * Most tests call the list's callbacks directly with synthetic mouse events; the last fixture
 * opens a window, works it with a pointer, and is skipped without a display. A Recorder writes the
 * signals it is attached to into one sequence of texts, so the expected lists also fix the order
 * in which different signals arrive, and take() starts a new sequence.
 */
#include "widgets/simple_list_box.h"

#include "widgets/widget_window.h"

#include <gtest/gtest.h>

#include <limits>

namespace tlvn
{
namespace simple_list_box_test
{

using widget_window::count_pixels;
using widget_window::is_blank;
using widget_window::Mods;
using Events = std::vector<std::string>;

juce::StringArray numbered_rows (int n)
{
    juce::StringArray rows;
    for (int i = 0; i < n; ++i)
        rows.add ("ROW " + juce::String (i));
    return rows;
}

/** A synthetic press on a row, at `x` in the row, with the event's own buttons and keys. */
juce::MouseEvent press_on (juce::Component& row, float x, Mods mods, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, 5.0f }, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &row, &row, now, { x, 5.0f }, now, clicks, false);
}

TEST (SimpleListBoxRows, RowsAreTheHeightOverWholeRowsPlusOneAndNeverBelowOnePixel)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        int height;
        float n_rows;
        int row_height;
    };
    // The height is divided by the whole part of n_rows plus one, cut to whole pixels and held at
    // 1 or more. 270 with 8.9 gives 270 / 9 = 30. Height 1 with 8 would give 0 and becomes 1.
    // Negative values and NaN count as no rows, so -1 gives 270 where the plain formula would
    // divide by zero.
    const Case cases[] = {
        { 270, 8.0f, 30 }, { 270, 8.9f, 30 }, { 270, 0.0f, 270 }, { 270, 0.5f, 270 }, { 1, 8.0f, 1 },
        { 0, 8.0f, 1 },    { 270, -1.0f, 270 }, { 270, -7.5f, 270 }, { 270, nan, 270 }, { 270, 1e9f, 1 },
        { 270, inf, 1 },   { 600, 19.0f, 30 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SimpleListBox::row_height_for (c.height, c.n_rows), c.row_height) << c.height << " px, n_rows " << c.n_rows;

    // The key reaches the list at the next resize.
    SimpleListBox list (nullptr);
    list.setBounds (0, 0, 100, 270);
    EXPECT_EQ (list.list_box.getRowHeight(), 30);
    ASSERT_TRUE (list._named_floats.set_value ("n_rows", 2.0f));
    // One pixel more than before, because setBounds with an unchanged size does not call resized()
    // and the new key would go unread. 271 / (2 + 1) is cut to 90.
    list.setBounds (0, 0, 100, 271);
    EXPECT_EQ (list.list_box.getRowHeight(), 90);
    EXPECT_EQ (list.list_box.getBounds(), list.getLocalBounds());
}

/** A list of five rows with its signals recorded in one list. */
class SimpleListBoxClicks : public ::testing::Test
{
protected:
    SimpleListBoxClicks()
    {
        list.set_items (numbered_rows (5));
        list.setBounds (0, 0, 100, 270);
        recorder.record (list._on_row_clicked, "clicked");
        recorder.record (list._on_row_right_clicked, "right");
        recorder.record (list._on_row_left_clicked, "left");
        recorder.record (list._on_row_left_clicked_at, "left_at");
        recorder.record (list._on_row_double_clicked, "double");
    }

    ~SimpleListBoxClicks() override { Mods::currentModifiers = {}; }

    SimpleListBox list { nullptr };
    // Gives the synthetic events a component to refer to; it is not one of the list's rows.
    juce::Component row;
    widget_window::Recorder recorder;
};

TEST_F (SimpleListBoxClicks, PopupClicksGoRightEveryOtherLeftWithThePositionAndThenEveryOneIsAClick)
{
    struct Case
    {
        int row;
        Mods event_mods;
        Mods held_now;
        Events expected;
    };
    // The event's own buttons choose between left and right, and held_now differs in two cases to
    // show that the global state has no say. The position 17.6 arrives as 18. A left click sends
    // left, left_at and clicked, in that order; a right click, or a left click with control held,
    // sends right and clicked.
    const Case cases[] = {
        { 3, Mods::leftButtonModifier, Mods::leftButtonModifier, { "left 3", "left_at 3 18", "clicked 3" } },
        { 3, Mods::rightButtonModifier, Mods::rightButtonModifier, { "right 3", "clicked 3" } },
        { 3, Mods (Mods::leftButtonModifier | Mods::ctrlModifier), Mods (Mods::leftButtonModifier | Mods::ctrlModifier), { "right 3", "clicked 3" } },
        // Reported at the release: the buttons are up by then, the event still holds them.
        { 0, Mods::rightButtonModifier, Mods(), { "right 0", "clicked 0" } },
        { 4, Mods::leftButtonModifier, Mods(), { "left 4", "left_at 4 18", "clicked 4" } },
        // Rows that do not exist.
        { 5, Mods::leftButtonModifier, Mods::leftButtonModifier, {} },
        { -1, Mods::rightButtonModifier, Mods::rightButtonModifier, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "row " << c.row << ", mods " << c.event_mods.getRawFlags() << ", held "
                                         << c.held_now.getRawFlags());
        Mods::currentModifiers = c.held_now;
        list.listBoxItemClicked (c.row, press_on (row, 17.6f, c.event_mods));
        EXPECT_EQ (recorder.take(), c.expected);
    }
}

TEST_F (SimpleListBoxClicks, ADoubleClickEmitsItsOwnSignalOnlyForRowsThatExist)
{
    list.listBoxItemDoubleClicked (2, press_on (row, 1.0f, Mods::leftButtonModifier, 2));
    list.listBoxItemDoubleClicked (7, press_on (row, 1.0f, Mods::leftButtonModifier, 2));
    // Row 7 lies past the five rows. Row 2 gives a single entry, so this callback adds no left or
    // clicked signal of its own.
    EXPECT_EQ (recorder.take(), (Events { "double 2" }));
}

TEST_F (SimpleListBoxClicks, ASlotThatClearsTheListEndsNothingAndASlotThatDeletesItEndsTheClick)
{
    // The slot empties the list during the first of three signals. The other two still arrive with
    // row 1, although that row is gone by then, so their slots cannot count on the row existing.
    list._on_row_left_clicked.connect (&recorder, [this] (int) { list.clear_all(); });
    list.listBoxItemClicked (1, press_on (row, 3.0f, Mods::leftButtonModifier));
    EXPECT_EQ (recorder.take(), (Events { "left 1", "left_at 1 3", "clicked 1" }));
    EXPECT_EQ (list.getNumRows(), 0);

    auto doomed = std::make_unique<SimpleListBox> (nullptr);
    doomed->set_items (numbered_rows (2));
    widget_window::Recorder watcher;
    watcher.record (doomed->_on_row_clicked, "clicked");
    // The slot deletes the list inside its own click handler. After this signal the handler may
    // touch no member, and the clicked signal, normally sent last, must not follow.
    doomed->_on_row_left_clicked.connect (&watcher, [&] (int) { doomed.reset(); });
    auto* raw = doomed.get();
    // raw points to freed memory once this call returns and must not be used again.
    raw->listBoxItemClicked (0, press_on (row, 3.0f, Mods::leftButtonModifier));
    EXPECT_EQ (doomed, nullptr);
    EXPECT_EQ (watcher.take(), Events {});
}

//==============================================================================
TEST (SimpleListBoxPainting, RowsTakeTheirOwnColourThenTheSelectionColourThenTheTextColour)
{
    test::add_colours ("t_lb_txt = ff00a000\nlb_select_clr = ff0000b0\n");
    const juce::Colour txt (0xff00a000), selected (0xff0000b0), own (0xffc00000);

    SimpleListBox list (nullptr);
    // The key holds the name of a colour in the table, not the colour itself.
    list._named_strings.set_value ("txt_clr", "t_lb_txt");
    list.set_items ({ "HHHH", "HHHH", "HHHH" });
    list.setBounds (0, 0, 100, 270); // 30 px rows
    list.selected_row = 1;
    list.row_colours[2] = own;
    // Row 1 is selected and also has its own colour, so both claims meet on one row; erasing the
    // entry below uncovers the selection colour.
    list.row_colours[1] = own;

    EXPECT_EQ (list.row_colour (0), txt);
    EXPECT_EQ (list.row_colour (1), own) << "a row's own colour wins over the selection";
    list.row_colours.erase (1);
    EXPECT_EQ (list.row_colour (1), selected);
    EXPECT_EQ (list.row_colour (2), own);

    // The text is drawn in that colour; a row beyond the texts draws an empty text.
    for (const auto& [row, colour] : { std::pair { 0, txt }, std::pair { 1, selected }, std::pair { 2, own } })
    {
        juce::Image image (juce::Image::ARGB, 100, 30, true);
        juce::Graphics g (image);
        list.paintListBoxItem (row, g, 100, 30, false);
        EXPECT_GT (count_pixels (image, colour), 10) << "row " << row;
        EXPECT_EQ (image.getPixelAt (1, 15).getAlpha(), 0) << "the text starts at x = 2";
    }

    juce::Image beyond (juce::Image::ARGB, 100, 30, true);
    juce::Graphics g (beyond);
    list.paintListBoxItem (7, g, 100, 30, false);
    EXPECT_TRUE (is_blank (beyond));
}

TEST (SimpleListBoxPainting, ClearAllLeavesNoRows)
{
    SimpleListBox list (nullptr);
    list.set_items (numbered_rows (40));
    list.setBounds (0, 0, 100, 270);
    list.scroll_to_ensure_row_is_visible (30);
    // 40 rows of 30 pixels are 1200 high, so bringing row 30 into view must scroll. Without this
    // check the zero position after clear_all() would prove nothing.
    ASSERT_GT (list.list_box.getViewport()->getViewPositionY(), 0);

    list.clear_all();
    EXPECT_EQ (list.getNumRows(), 0);
    EXPECT_EQ (list.list_box.getViewport()->getViewPositionY(), 0);
    EXPECT_TRUE (list.items.isEmpty());
}

//==============================================================================
/** 5,000 rows of 30 px in a 270 px list on the screen: nine whole rows show. */
class SimpleListBoxWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        list.set_items (numbered_rows (5000));
        // Skipping from SetUp keeps the test body from running, so the tests may take an open
        // window for granted.
        if (! screen.open (list, { 0, 0, 200, 270 }, { 300, 300 }))
            GTEST_SKIP() << "no display";
    }

    int top() { return list.list_box.getViewport()->getViewPositionY(); }

    SimpleListBox list { nullptr };
    widget_window::ScreenWindow screen;
};

TEST_F (SimpleListBoxWindow, ScrollingMovesOnlyAsFarAsTheRowNeeds)
{
    ASSERT_EQ (list.list_box.getRowHeight(), 30);
    struct Case
    {
        int row;
        int top;
    };
    // The cases run in order, and after the first each starts from the position the one before
    // left. Row 9 ends at 300, and 300 - 270 = 30 brings it just into view. Row 95 spans 2850 to
    // 2880, inside the view of 2760 to 3030, so nothing moves. Row 4999 gives 149730, the lowest
    // position, and the rows that do not exist leave it there.
    const Case cases[] = {
        { 8, 0 },                       // the ninth row shows whole already
        { 9, 30 },                      // its bottom edge to the bottom of the view
        { 100, 101 * 30 - 270 },
        { 95, 101 * 30 - 270 },         // whole already: nothing moves
        { 92, 92 * 30 },                // above the first whole row: to the top
        { 4999, 5000 * 30 - 270 },
        { 5000, 5000 * 30 - 270 },      // rows that do not exist move nothing
        { -1, 5000 * 30 - 270 },
        { 0, 0 },
    };
    for (const auto& c : cases)
    {
        list.scroll_to_ensure_row_is_visible (c.row);
        EXPECT_EQ (top(), c.top) << "row " << c.row;
    }
}

TEST_F (SimpleListBoxWindow, ClicksOnTheScreenReachTheRowUnderThePointer)
{
    // The plain left signal is not recorded here, so it is absent from the expected texts.
    widget_window::Recorder recorder;
    recorder.record (list._on_row_left_clicked_at, "left_at");
    recorder.record (list._on_row_right_clicked, "right");
    recorder.record (list._on_row_clicked, "clicked");

    list.scroll_to_ensure_row_is_visible (100); // the view starts 2760 px down: row 94 at 60 .. 90
    // In an unscrolled list y = 85 would hit row 2, so the test also shows that the scroll
    // position is taken into account.
    const juce::Point<float> on_row_94 { 17.0f, 85.0f };
    screen.move (on_row_94);
    screen.press (on_row_94);
    screen.release (on_row_94);
    EXPECT_EQ (recorder.take(), (Events { "left_at 94 17", "clicked 94" }));

    screen.press (on_row_94, Mods::rightButtonModifier);
    screen.release (on_row_94);
    EXPECT_EQ (recorder.take(), (Events { "right 94", "clicked 94" }));
}

} // namespace simple_list_box_test
} // namespace tlvn
