/*
 * Draws the dial into transparent images and compares single pixels with known colours, then
 * checks how its value, its double click and its destination behave. The painting tests register
 * their colours first, because the dial finds them by name, and then sample points chosen to lie
 * in the ring, the dot or the pie. The value tests run the message loop before they look for
 * echoes, since those could arrive late. The window tests need a display and skip without one; the
 * last of them also opens an editor, in which the dial looks for a slider bound to its
 * destination.
 */
#include "support/bound_widgets.h"
#include "support/colour_table.h"
#include "support/desktop_window.h"
#include "support/editor_fixture.h"
#include "support/test_environment.h"
#include "ui_kit/plugin_ui.h"
#include "widgets/labeled_slider.h"
#include "widgets/modulation_editors/atv_slider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tlvn
{
namespace atv_slider_test
{

// These must equal the values registered in add_dial_colours(). Each is clearly different from the
// others, so a pixel tells which part of the dial drew it.
const juce::Colour pie (0xffff0000);
const juce::Colour zero (0xff00ff00);
const juce::Colour disabled (0xff0000ff);
const juce::Colour hovered (0xffffff00);
const juce::Colour none (0x00000000);

void add_dial_colours()
{
    test::add_colours ("atv_pie_clr = FFFF0000\n"
                       "atv_zero_clr = FF00FF00\n"
                       "atv_disabled_clr = FF0000FF\n"
                       "atv_hoovered = FFFFFF00\n");
}

/** Whether the pixel shows the colour: its red, green and blue exactly, at an opacity that an
    edge's antialiasing leaves mostly whole (the ring is only 1.5 pixels wide). */
bool shows (const juce::Image& image, juce::Point<int> p, juce::Colour colour)
{
    // Opacity is judged apart from the colour: more than 200 of 255, about 78 percent, passes, so
    // a faint edge pixel does not count as the ring.
    const auto pixel = image.getPixelAt (p.x, p.y);
    return pixel.withAlpha ((juce::uint8) 255) == colour && pixel.getAlpha() > 200;
}

/** The dial drawn into a transparent image of its size. */
juce::Image paint (ATVSlider& dial, int w = 41, int h = 30)
{
    // The dial takes its layout from its size, so it gets the size of the image before it paints.
    // No window is needed.
    dial.setSize (w, h);
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    dial.paint (g);
    return image;
}

// Left-over space is halved and rounded down: (41 - 30) / 2 = 5.5 gives 5. At a scale of 0.8 the
// dial is 24 wide, so x is 8.5 cut to 8 and y is 3. A side of 0 gives an empty dial and no
// negative size.
TEST (ATVSlider, TheDialIsCentredInTheShorterSideInWholePixels)
{
    EXPECT_EQ (ATVSlider::dial_bounds (41, 30, 1.0f), juce::Rectangle<float> (5, 0, 30, 30));
    EXPECT_EQ (ATVSlider::dial_bounds (30, 41, 1.0f), juce::Rectangle<float> (0, 5, 30, 30));
    EXPECT_EQ (ATVSlider::dial_bounds (41, 30, 0.8f), juce::Rectangle<float> (8, 3, 24, 24));
    EXPECT_EQ (ATVSlider::dial_bounds (0, 30, 1.0f), juce::Rectangle<float> (0, 15, 0, 0));
}

TEST (ATVSlider, PaintShowsRingDotAndAPieClockwiseFromTwelveForTheDepth)
{
    add_dial_colours();

    // Sample points of a 41 x 30 dial (centre 20, 15; ring from radius 13.5 to 15).
    const juce::Point<int> ring_right (34, 15), ring_left (5, 15), dot (20, 15);
    // The inner points lie between the dot and the ring, where the pie alone can draw. The last
    // one is left of the dial, which starts at x = 5.
    const juce::Point<int> right (27, 15), left (12, 15), upper_right (25, 9), lower_right (25, 21),
        upper_left (14, 9), lower_left (14, 21), beside (2, 15);

    struct Case
    {
        const char* name;
        // A depth of 1 sweeps 180 degrees, and the sign gives the direction. The upper right
        // sample is at about 45 degrees and the lower right one at about 140, so 0.5, which sweeps
        // 90, fills the first and leaves the second empty.
        float depth;
        bool enabled;
        juce::Colour ring;
        juce::Point<int> ring_at; // a part of the ring no pie covers
        std::vector<juce::Point<int>> pie, empty;
    };
    const Case cases[] = {
        { "zero", 0.0f, true, zero, ring_right, {}, { right, left, upper_right, beside } },
        { "negative zero", -0.0f, true, zero, ring_right, {}, { right, left, upper_right } },
        { "+1 is the right half", 1.0f, true, zero, ring_left, { right, upper_right, lower_right }, { left, upper_left } },
        { "-1 is the left half", -1.0f, true, zero, ring_right, { left, upper_left, lower_left }, { right, upper_right } },
        { "+0.5 is the upper right quarter", 0.5f, true, zero, ring_left, { upper_right }, { lower_right, left, upper_left } },
        { "-0.5 is the upper left quarter", -0.5f, true, zero, ring_right, { upper_left }, { lower_left, right, upper_right } },
        { "disabled: no pie", 1.0f, false, disabled, ring_right, {}, { right, upper_right } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ATVSlider dial (nullptr);
        // Set without a notification, so the picture must not depend on a signal having been sent.
        dial.setValue (c.depth, juce::dontSendNotification);
        dial._is_enabled.set (c.enabled);
        EXPECT_EQ (dial.isEnabled(), c.enabled);

        const auto image = paint (dial);
        EXPECT_TRUE (shows (image, c.ring_at, c.ring)) << image.getPixelAt (c.ring_at.x, c.ring_at.y).toString();
        // Negative zero compares equal to zero, so that case is checked here as well.
        if (c.depth == 0.0f)
            EXPECT_TRUE (shows (image, dot, c.ring));
        // Compared exactly, opacity included: these points are well inside the pie, away from its
        // antialiased edges.
        for (auto p : c.pie)
            EXPECT_EQ (image.getPixelAt (p.x, p.y), pie) << p.toString();
        for (auto p : c.empty)
            EXPECT_EQ (image.getPixelAt (p.x, p.y), none) << p.toString();
    }
}

TEST (ATVSlider, HoverColoursAnEnabledDialOnlyAndTheScriptChoosesTheDisabledColour)
{
    add_dial_colours();
    test::add_colours ("atv_script_grey = FF808080\n");

    ATVSlider dial (nullptr);
    dial._observer._hoover_state.set (true);
    EXPECT_TRUE (shows (paint (dial), { 34, 15 }, hovered));

    // The hover state stays on, which shows that disabled takes precedence over it.
    dial._is_enabled.set (false);
    EXPECT_TRUE (shows (paint (dial), { 34, 15 }, disabled));

    ASSERT_TRUE (dial._named_strings.set_value ("symb_clr", "atv_script_grey"));
    EXPECT_TRUE (shows (paint (dial), { 34, 15 }, juce::Colour (0xff808080)));

    // The ring key sizes the ring: a fifth of the dial reaches in to radius 9, and the dot key
    // the dot: a third of the dial reaches out to radius 5.
    EXPECT_EQ (paint (dial).getPixelAt (31, 15).getAlpha(), 0);
    ASSERT_TRUE (dial._named_floats.set_value ("ring", 0.2f));
    // A fifth of 30 is 6 pixels, so the ring now reaches in from 15 to 9 and covers this pixel,
    // about 11.5 from the centre. It was seen empty just before.
    EXPECT_TRUE (shows (paint (dial), { 31, 15 }, juce::Colour (0xff808080)));
    EXPECT_EQ (paint (dial).getPixelAt (23, 15).getAlpha(), 0);
    ASSERT_TRUE (dial._named_floats.set_value ("dot", 1.0f / 3.0f));
    // A third of 30 is a diameter of 10. The pixel is about 3.5 from the centre, inside the new
    // radius of 5 and outside the dot as it was.
    EXPECT_TRUE (shows (paint (dial), { 23, 15 }, juce::Colour (0xff808080)));
}

TEST (ATVSlider, ValueMirrorsTheSliderBothWaysWithoutEchoes)
{
    ATVSlider dial (nullptr);
    EXPECT_EQ (dial.getMinimum(), -1.0);
    EXPECT_EQ (dial.getMaximum(), 1.0);
    EXPECT_EQ (dial.getInterval(), 0.0);
    EXPECT_EQ (dial.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (dial.getTextBoxPosition(), juce::Slider::NoTextBox);

    std::vector<float> heard;
    test::ConnectionOwner owner;
    dial._value._on_change.connect (&owner, [&] (float v) { heard.push_back (v); });

    // The slider moves the value at once.
    dial.setValue (0.25, juce::sendNotificationSync);
    // 0.25 and -0.5 are exact both as float and as double, so the two sides can be compared
    // without a tolerance.
    EXPECT_EQ (dial._value.get(), 0.25f);
    EXPECT_EQ (heard, std::vector<float> { 0.25f });

    // The value moves the slider later; its notification then finds nothing to tell.
    dial._value.set (-0.5f);
    EXPECT_EQ (dial.getValue(), -0.5);
    // Lets posted notifications arrive. Without this an echo would go unnoticed, because the list
    // would be read too early.
    test::run_message_loop_for (5);
    EXPECT_EQ (heard, (std::vector<float> { 0.25f, -0.5f }));

    // The value the slider shows already changes nothing.
    dial._value.set (-0.5f);
    test::run_message_loop_for (5);
    EXPECT_EQ (heard.size(), 2u);
}

/** Double clicks through a real window: the second press of a double click starts a drag. */
class ATVSliderWindow : public ::testing::Test
{
protected:
    // Returns the signals in the order they came. The depth is set before anything is connected,
    // so setting it up is not part of the list.
    std::vector<std::string> double_click_at (float depth)
    {
        ATVSlider dial (nullptr);
        // Declared after the dial, so the window goes away while the dial it shows still exists.
        test::DesktopWindow window;
        window.add (dial, { 20, 20, 41, 30 });
        dial.setValue (depth, juce::sendNotificationSync);

        std::vector<std::string> events;
        test::ConnectionOwner owner;
        dial._value._on_change.connect (&owner, [&] (float v) { events.push_back ("value " + std::to_string (v)); });
        dial.on_double_click.connect (&owner, [&] { events.push_back ("double click"); });

        // The middle of the dial in its own coordinates, turned into a place in the window.
        window.double_click (window.at (dial, { 20.0f, 15.0f }));
        test::run_message_loop_for (5);
        EXPECT_EQ (dial.getValue(), 0.0);
        EXPECT_EQ (dial._value.get(), 0.0f);
        return events;
    }
};

TEST_F (ATVSliderWindow, ADoubleClickSetsZeroWithItsSignalsThenAnnouncesItselfEvenAtZero)
{
    if (! test::has_display())
        GTEST_SKIP() << "no display";

    // At zero there is no change and so no value signal, yet the double click is still announced.
    // From 0.6 the value signal comes first, so a listener to the click already finds zero.
    EXPECT_EQ (double_click_at (0.0f), std::vector<std::string> { "double click" });
    EXPECT_EQ (double_click_at (0.6f), (std::vector<std::string> { "value " + std::to_string (0.0f), "double click" }));
}

TEST_F (ATVSliderWindow, AMissingDestinationDrawsEverythingDisabledEvenHovered)
{
    if (! test::has_display())
        GTEST_SKIP() << "no display";

    test::EditorFixture fixture (test::EditorKind::kit);
    auto* ui = fixture.open() != nullptr ? fixture.ui() : nullptr;
    ASSERT_NE (ui, nullptr);
    add_dial_colours();

    // One parameter has a slider in the editor, the other has none.
    const auto registry = fixture.instance.model().get_param_registry();
    auto* cell = new LabeledSlider (ui, true);
    // Binding the slider to the parameter and adding it to the editor is what makes master_gain a
    // destination the dial can find.
    cell->sync_to (registry->get_param ("master_gain"), nullptr);
    ui->_uikit.add_initial_component ("shown_cell", cell, true);

    ATVSlider dial (ui);
    dial.setValue (1.0, juce::dontSendNotification);
    // Stays on for all cases, so the disabled colour has to win against it each time.
    dial._observer._hoover_state.set (true);

    struct Case
    {
        const char* destination;
        juce::Colour ring, pie_colour;
    };
    // fx1_wet is a real parameter without a slider, and no_such_parameter does not exist; both
    // count as missing. Unlike a dial switched off by _is_enabled, which draws no pie, a missing
    // destination keeps the pie and draws it in the disabled colour.
    const Case cases[] = {
        { "master_gain", hovered, pie },
        { "fx1_wet", disabled, disabled },
        { "no_such_parameter", disabled, disabled },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.destination);
        dial.check_destination (c.destination);
        const auto image = paint (dial);
        // Sampled on the left, since a depth of 1 puts the pie on the right half.
        EXPECT_TRUE (shows (image, { 5, 15 }, c.ring)) << image.getPixelAt (5, 15).toString();
        EXPECT_EQ (image.getPixelAt (27, 15), c.pie_colour);
    }

    // A slider that comes later is found by the dial's own timer.
    dial.check_destination ("fx1_wet");
    // The destination has to be missing at this point, or the wait below would succeed without the
    // timer having found anything.
    ASSERT_TRUE (dial.destination_missing());
    auto* later = new LabeledSlider (ui, true);
    later->sync_to (registry->get_param ("fx1_wet"), nullptr);
    ui->_uikit.add_initial_component ("later_cell", later, true);
    EXPECT_TRUE (test::run_message_loop_until ([&] { return ! dial.destination_missing(); }));
    EXPECT_TRUE (shows (paint (dial), { 5, 15 }, hovered));

    // Without the check the destination does not matter.
    dial.check_destination ("no_such_parameter");
    // The name still matches nothing, but once the check is stopped the dial paints as enabled
    // again.
    dial.stop_checking_destination();
    EXPECT_TRUE (shows (paint (dial), { 5, 15 }, hovered));
}

} // namespace atv_slider_test
} // namespace tlvn
