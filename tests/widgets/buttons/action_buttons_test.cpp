/*
 * Checks what three drawn buttons, a text command, a remove cross and a burger menu, paint and how
 * their text settings reach them. Painting is checked two ways: the geometry helpers cross() and
 * bars() are called with plain sizes, and a button is drawn into an image whose pixels are
 * compared with known colours. add_test_colours() registers those colours first, in the fixture's
 * constructor or at the top of a painting test, and the buttons then refer to them by name.
 */
#include "widgets/buttons/action_buttons.h"

#include "widgets/widget_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tlvn
{
namespace action_buttons_test
{

using widget_window::count_pixels;
using widget_window::is_blank;
using widget_window::bright;
using widget_window::pixel;
using widget_window::snapshot;
using State = juce::Button::ButtonState;

// These repeat the values in add_test_colours(), so a change has to be made in both places.
const juce::Colour caption_clr (0xff406080);
const juce::Colour disabled_clr (0xff303030);
const juce::Colour back_clr (0xff101010);


void add_test_colours()
{
    test::add_colours ("t_act_text = ff406080\nt_act_dis = ff303030\nt_act_back = ff101010\n"
                       "t_act_a = ff00a000\nt_act_b = ff0000b0\nt_act_c = ffc00000\n");
}

/** A 100 × 40 command button with a caption of thick strokes, so that whole pixels take the
    caption colour. */
struct CommandButton : ::testing::Test
{
    CommandButton()
    {
        add_test_colours();
        button._named_strings.set_value ("text", "HH");
        button._named_strings.set_value ("text_clr", "t_act_text");
        button._named_strings.set_value ("disabled_clr", "t_act_dis");
        button._named_strings.set_value ("back_clr", "t_act_back");
        button.setVisible (true);
        // The caption is taken from the text key at a resize, so the bounds are set after the
        // text; the other way round the button would not show "HH".
        button.setBounds (0, 0, 100, 40);
    }

    TextActionButton button { nullptr };
};

TEST_F (CommandButton, TheCaptionBrightensOnceWhenHoveredTwiceWhenPressedAndNeverWhileDisabled)
{
    struct Case
    {
        State state;
        bool enabled;
        juce::Colour expected;
    };
    for (const auto& c : { Case { State::buttonNormal, true, caption_clr }, Case { State::buttonOver, true, bright (caption_clr) },
                           Case { State::buttonDown, true, bright (bright (caption_clr)) },
                           Case { State::buttonNormal, false, disabled_clr } })
    {
        SCOPED_TRACE (testing::Message() << "state " << int (c.state) << ", enabled " << c.enabled);
        button.setEnabled (c.enabled);
        button.setState (c.state);
        const auto image = snapshot (button);
        // Edge pixels are blended with the background, so the test counts exact matches instead of
        // relying on one position.
        EXPECT_GT (count_pixels (image, c.expected), 20);
        EXPECT_EQ (image.getPixelAt (1, 1), back_clr) << "the background fills the button";
    }

    // A disabled button keeps the disabled colour whatever the mouse does.
    button.setEnabled (false);
    // Asked for directly with hovered and pressed both set, so the result does not hang on the
    // state the button accepts while disabled.
    EXPECT_EQ (button.caption_colour (true, true), disabled_clr);
}

TEST_F (CommandButton, TheCaptionFollowsTheTextKeyOnlyAtTheNextResize)
{
    EXPECT_EQ (button.getButtonText(), "HH");

    button._named_strings.set_value ("text", "SAVE");
    EXPECT_EQ (button.getButtonText(), "HH");
    // One pixel taller, because JUCE calls resized() only when the size really changes; the same
    // bounds would leave the old caption.
    button.setBounds (0, 0, 100, 41);
    EXPECT_EQ (button.getButtonText(), "SAVE");
}

TEST_F (CommandButton, TheBorderKeysDrawAnOutline)
{
    EXPECT_EQ (pixel (button, 0, 20), back_clr);
    button._draw_border = 1.0f;
    // The outline grows inwards from the edge: by default column 2 still has the caption colour
    // and column 3 shows the background, and at strength 8 it reaches column 7.
    EXPECT_EQ (pixel (button, 2, 20), caption_clr) << "3 px inside the edge by default";
    EXPECT_EQ (pixel (button, 3, 20), back_clr);
    button._border_strength = 8.0f;
    EXPECT_EQ (pixel (button, 7, 20), caption_clr);
}

TEST (TextActionButtonKeyword, TheLayoutScriptBuildsACommandButtonWithItsKeys)
{
    widget_window::ScriptedPage page ("NL=page\n"
                                "    VL\n"
                                "        TextActionBtn = undo text=\"UNDO\" text_h=0.5 draw_border=1 border_strength=2 "
                                "text_clr=\"a\" disabled_clr=\"b\" back_clr=\"c\" sync_to=\"limiter_on\"\n");
    auto* button = page.get<TextActionButton> ("undo");
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->_text, "UNDO");
    EXPECT_FLOAT_EQ (button->_text_h, 0.5f);
    EXPECT_FLOAT_EQ (button->_draw_border, 1.0f);
    EXPECT_FLOAT_EQ (button->_border_strength, 2.0f);
    // Joining the three names compares them at once and in order, so two swapped keys would give
    // another string than "abc".
    EXPECT_EQ (button->_text_clr._name + button->_disabled_clr._name + button->_back_clr._name, "abc");
    EXPECT_EQ (button->_sync_to, "limiter_on");
}

TEST (DrawnButtons, NoneOfThemCanBeDraggedOffAStrip)
{
    TextActionButton text (nullptr);
    RemoveActionButton remove (nullptr);
    BurgerMenuButton burger (nullptr);
    EXPECT_FALSE (text.is_dragable());
    EXPECT_FALSE (remove.is_dragable());
    EXPECT_FALSE (burger.is_dragable());
    EXPECT_FALSE (remove.getClickingTogglesState());
    EXPECT_FALSE (burger.getClickingTogglesState());
}

//==============================================================================
TEST (RemoveActionButton, TheCrossSitsInTheSquareTheJustificationChooses)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        int w, h;
        float h_just, v_just, thick;
        juce::Rectangle<int> box;
        float stroke;
    };
    // The square's side is the shorter edge. For 30 x 20 it is 20, which leaves 10 px: centred
    // puts x at 5, -1 at 0 and 1 at 10; for 31 x 20 the spare 11 halves to 5. The stroke is the
    // box width times thick over 100, so 20 * 20 / 100 = 4, and 6 once the box is stretched to 30
    // wide. The height does not enter: the 20 x 30 box still gives 4.
    const Case cases[] = {
        { 30, 20, 0.0f, 0.0f, 20.0f, { 5, 0, 20, 20 }, 4.0f },     // the default: centred
        { 31, 20, 0.0f, 0.0f, 20.0f, { 5, 0, 20, 20 }, 4.0f },     // the odd pixel rounds down
        { 30, 20, -1.0f, 0.0f, 20.0f, { 0, 0, 20, 20 }, 4.0f },
        { 30, 20, -3.0f, 0.0f, 20.0f, { 0, 0, 20, 20 }, 4.0f },
        { 30, 20, 1.0f, 0.0f, 20.0f, { 10, 0, 20, 20 }, 4.0f },
        { 30, 20, 0.5f, 0.0f, 20.0f, { 0, 0, 30, 20 }, 6.0f },     // any other value stretches
        { 30, 20, nan, 0.0f, 20.0f, { 0, 0, 30, 20 }, 6.0f },
        { 30, 20, 0.0f, 0.0f, 10.0f, { 5, 0, 20, 20 }, 2.0f },     // half the thickness
        { 20, 30, 0.0f, 1.0f, 20.0f, { 0, 10, 20, 20 }, 4.0f },
        { 20, 30, 0.0f, -1.0f, 20.0f, { 0, 0, 20, 20 }, 4.0f },
        { 20, 30, 0.0f, 0.5f, 20.0f, { 0, 0, 20, 30 }, 4.0f },
        { 0, 0, 0.0f, 0.0f, 20.0f, { 0, 0, 0, 0 }, 0.0f },
    };

    // One button serves all rows: cross() gets the size as arguments, and the three fields are set
    // anew in each round.
    RemoveActionButton button (nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.w << " x " << c.h << ", h_just " << c.h_just << ", v_just " << c.v_just
                                         << ", thick " << c.thick);
        button._h_just = c.h_just;
        button._v_just = c.v_just;
        button._thick = c.thick;
        const auto cross = button.cross (c.w, c.h);
        EXPECT_EQ (cross.box, c.box);
        EXPECT_FLOAT_EQ (cross.stroke, c.stroke);
    }
}

TEST (RemoveActionButton, PaintsTheCrossInTheStateColourAndNothingWhileDisabled)
{
    add_test_colours();
    // The button is disabled through this parent further down, since a JUCE component counts as
    // disabled when its parent is.
    juce::Component parent;
    RemoveActionButton button (nullptr);
    parent.addAndMakeVisible (button);
    button._named_strings.set_value ("cross_clr", "t_act_a");
    button._hovered_clr._name = "t_act_b";
    button._clicked_clr._name = "t_act_c";
    button.setBounds (0, 0, 30, 20);

    // The crossing point, and a point left of the centred square.
    EXPECT_EQ (pixel (button, 15, 10), juce::Colour (0xff00a000));
    // In 30 x 20 the square runs from x = 5 to 25, so x = 2 lies outside it while x = 15 is its
    // middle.
    EXPECT_EQ (pixel (button, 2, 10).getAlpha(), 0);
    button.setState (State::buttonOver);
    EXPECT_EQ (pixel (button, 15, 10), juce::Colour (0xff0000b0));
    button.setState (State::buttonDown);
    EXPECT_EQ (pixel (button, 15, 10), juce::Colour (0xffc00000));

    // Stretched, the stroke passes through the left edge.
    button._h_just = 0.5f;
    // The diagonal of the full 30 x 20 box passes y = 1.3 at x = 2, so (2, 1) is now on the cross.
    EXPECT_NE (pixel (button, 2, 1).getAlpha(), 0);

    // Disabled, not even the frame shows.
    button._frame_type = "fill";
    button._frame_clr._name = "t_act_a";
    EXPECT_FALSE (is_blank (snapshot (button)));
    parent.setEnabled (false);
    EXPECT_TRUE (is_blank (snapshot (button)));
}

//==============================================================================
TEST (BurgerMenuButton, ThreeBarsInASquareCentredVertically)
{
    using R = juce::Rectangle<float>;
    struct Case
    {
        float w, h;
        std::array<R, 3> bars;
    };
    // A bar is a fifth of the width high, with gaps of the same size, so the three fill a square.
    // For 20 x 40 the bar is 4 and the square starts at (40 - 20) / 2 = 10, giving 10, 18 and 26.
    // For 40 x 20 the start is (20 - 40) / 2 = -10, and only the middle bar, 6 to 14, falls inside
    // the height.
    const Case cases[] = {
        { 20.0f, 40.0f, { R (0, 10, 20, 4), R (0, 18, 20, 4), R (0, 26, 20, 4) } },
        { 20.0f, 20.0f, { R (0, 0, 20, 4), R (0, 8, 20, 4), R (0, 16, 20, 4) } },
        { 40.0f, 20.0f, { R (0, -10, 40, 8), R (0, 6, 40, 8), R (0, 22, 40, 8) } }, // partly above the top
    };
    for (const auto& c : cases)
    {
        const auto bars = BurgerMenuButton::bars (c.w, c.h);
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_FLOAT_EQ (bars[i].getY(), c.bars[i].getY()) << c.w << " x " << c.h << ", bar " << i;
            EXPECT_FLOAT_EQ (bars[i].getHeight(), c.bars[i].getHeight());
            EXPECT_FLOAT_EQ (bars[i].getWidth(), c.w);
            EXPECT_FLOAT_EQ (bars[i].getX(), 0.0f);
        }
    }
}

TEST (BurgerMenuButton, PaintsItsBarsInTheStateColourAndVanishesWhileDisabled)
{
    add_test_colours();
    BurgerMenuButton button (nullptr);
    EXPECT_EQ (button._clicked_clr._name, "burger_clicked");

    button._named_strings.set_value ("normal_clr", "t_act_a");
    button._named_strings.set_value ("hoover_clr", "t_act_b");
    EXPECT_EQ (button._hovered_clr._name, "t_act_b");
    button._named_strings.set_value ("clicked_clr", "t_act_c");
    button.setVisible (true);
    button.setBounds (0, 0, 20, 40);

    struct Case
    {
        State state;
        juce::Colour colour;
    };
    for (const auto& c : { Case { State::buttonNormal, juce::Colour (0xff00a000) }, Case { State::buttonOver, juce::Colour (0xff0000b0) },
                           Case { State::buttonDown, juce::Colour (0xffc00000) } })
    {
        button.setState (c.state);
        const auto image = snapshot (button);
        // The first and last row of each bar for 20 x 40, then the rows just outside, so a bar one
        // pixel off or too thick fails.
        for (const int y : { 10, 13, 18, 21, 26, 29 })
            EXPECT_EQ (image.getPixelAt (10, y), c.colour) << "state " << int (c.state) << ", y " << y;
        for (const int y : { 9, 14, 17, 22, 25, 30 })
            EXPECT_EQ (image.getPixelAt (10, y).getAlpha(), 0) << "state " << int (c.state) << ", y " << y;
    }

    button._named_strings.set_value ("hoovered_clr", "t_act_c");
    EXPECT_EQ (button.bar_colour (true, false), juce::Colour (0xffc00000)) << "both hover keys set the one colour";

    button.setEnabled (false);
    EXPECT_TRUE (is_blank (snapshot (button)));
}

} // namespace action_buttons_test
} // namespace tlvn
