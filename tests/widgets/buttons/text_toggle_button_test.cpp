/*
 * Checks the text switches: their caption, colours, circle and underline, tooltip, radio group,
 * signals and parameter binding. Most tests force a state on a `Switch` without a window and count
 * pixels of a colour in a snapshot, as the shape of the letters depends on the font. Clicks from
 * `triggerClick` arrive later, so those tests run the message loop until the effect shows. The
 * window fixture sends real mouse events instead, and the last test builds a button from layout
 * script text.
 */
#include "widgets/buttons/text_toggle_button.h"

#include "widgets/widget_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace tlvn
{
namespace text_toggle_button_test
{

using widget_window::bright;
using widget_window::count_pixels;
using widget_window::is_blank;
using widget_window::pixel;
using widget_window::snapshot;
using Events = std::vector<std::string>;
using State = juce::Button::ButtonState;

// These repeat the colour text in `Switch`. Pixels are counted by exact value, so both have to
// change together.
const juce::Colour on_clr (0xffe0e0e0);
const juce::Colour off_clr (0xff707070);
const juce::Colour disabled_clr (0xff303030);
const juce::Colour text_clr (0xff00a0ff);

/** A switch with test colours, 100 × 30 unless told. */
template <typename B = TextToggleButton>
struct Switch : B
{
    explicit Switch (juce::Rectangle<int> bounds = { 0, 0, 100, 30 })
        : B (nullptr)
    {
        test::add_colours ("t_tt_on = ffe0e0e0\nt_tt_off = ff707070\nt_tt_dis = ff303030\nt_tt_text = ff00a0ff\n");
        // The base class depends on the template parameter, so its members are found only through
        // `this->`.
        this->_on_clr._name = "t_tt_on";
        this->_off_clr._name = "t_tt_off";
        this->_disabled_clr._name = "t_tt_dis";
        this->_text_clr._name = "t_tt_text";
        this->setVisible (true);
        this->setBounds (bounds);
    }
};

TEST (TextToggleButton, TheCaptionIsOnOrOffUnlessAFixedTextIsSet)
{
    Switch<> button;
    EXPECT_EQ (button.getButtonText(), "OFF");
    // Edge pixels of letters are blended with what lies behind them, so only fully covered ones
    // match. More than 10 is enough to prove the colour without tying the test to a font.
    EXPECT_GT (count_pixels (snapshot (button), off_clr), 10);

    button.triggerClick();
    EXPECT_TRUE (test::run_message_loop_until ([&] { return button.getToggleState(); }));
    EXPECT_EQ (button.getButtonText(), "ON");
    button.setState (State::buttonNormal); // a click flashes the pressed state until painted
    EXPECT_GT (count_pixels (snapshot (button), on_clr), 10);

    button._named_strings.set_value ("text", "LIM");
    button.updated_named_params();
    EXPECT_EQ (button.getButtonText(), "LIM");
    // A flip with notifications would normally change the caption between ON and OFF; a fixed text
    // has to survive it.
    button.setToggleState (false, juce::sendNotification);
    EXPECT_EQ (button.getButtonText(), "LIM");
}

TEST (TextToggleButton, APressPreviewsTheComingStateAndDisabledIsDisabledInBothStates)
{
    Switch<> button;
    juce::Component parent;
    parent.addAndMakeVisible (button);
    struct Case
    {
        bool on;
        State state;
        bool enabled;
        juce::Colour expected;
    };
    for (const auto& c : {
             Case { false, State::buttonNormal, true, off_clr },
             Case { false, State::buttonOver, true, bright (off_clr) },
             Case { false, State::buttonDown, true, bright (on_clr) },
             Case { true, State::buttonNormal, true, on_clr },
             Case { true, State::buttonOver, true, bright (on_clr) },
             Case { true, State::buttonDown, true, bright (off_clr) },
             Case { false, State::buttonNormal, false, disabled_clr },
             Case { true, State::buttonNormal, false, disabled_clr },
         })
    {
        SCOPED_TRACE (testing::Message() << "on " << c.on << ", state " << int (c.state) << ", enabled " << c.enabled);
        // Disabling goes through the parent, so the button's own flag stays on. It comes before
        // `setState`, because a change of enablement makes JUCE work out the button state afresh
        // and would overwrite the forced one.
        parent.setEnabled (c.enabled);
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setState (c.state);
        EXPECT_GT (count_pixels (snapshot (button), c.expected), 10);
    }
}

// Only the exact lower-case "on" counts. "ON", "off" and an empty text leave the button off and
// send nothing.
TEST (TextToggleButton, TheScriptsStateStartsTheButtonOnlyWhenItReadsOn)
{
    for (const auto& [state, on] : { std::pair { "on", true }, std::pair { "ON", false }, std::pair { "off", false },
                                     std::pair { "", false } })
    {
        Switch<> button;
        int heard = 0;
        // JUCE calls `onClick` for a `setToggleState` with notifications too, so the count tells
        // whether the script's state was applied loudly: once for "on", not at all for the others.
        button.onClick = [&heard] { ++heard; };
        button._named_strings.set_value ("state", state);
        button.updated_named_params();
        EXPECT_EQ (button.getToggleState(), on) << "'" << state << "'";
        EXPECT_EQ (heard, on ? 1 : 0) << "switched on with notifications";
        EXPECT_EQ (button.getButtonText(), on ? "ON" : "OFF");
    }
}

TEST (TextToggleButton, CircleModeShowsADiscAndARing)
{
    // 100 × 40 with a ring 4 px thick: the ring's square is (4, 4, 32, 32), the disc 22.4 wide.
    Switch<> button ({ 0, 0, 100, 40 });
    button._draw_circle = 1.0f;
    button._circle_thick = 0.1f;
    button._draw_text = 0.0f;

    // The disc's radius is 11.2, so above its centre at y 20 it begins at y 8.8. Row 7 therefore
    // lies above the disc, and it must also be clear of the ring, which shows at row 4.
    const juce::Point<int> disc_centre { 20, 20 }, on_ring { 20, 4 }, between { 20, 7 };
    auto image = snapshot (button);
    EXPECT_EQ (image.getPixelAt (disc_centre.x, disc_centre.y), off_clr);
    EXPECT_EQ (image.getPixelAt (on_ring.x, on_ring.y), off_clr);
    EXPECT_EQ (image.getPixelAt (between.x, between.y).getAlpha(), 0);

    button.setToggleState (true, juce::dontSendNotification);
    image = snapshot (button);
    EXPECT_EQ (image.getPixelAt (disc_centre.x, disc_centre.y), on_clr);
    EXPECT_EQ (image.getPixelAt (on_ring.x, on_ring.y), off_clr) << "the ring of an on button is in the off colour";

    // The caption beside the circle, in the state colour or, fixed, in the text colour.
    button._draw_text = 1.0f;
    EXPECT_GT (count_pixels (snapshot (button).getClippedImage ({ 42, 0, 58, 40 }), on_clr), 10);
    // The button is still on, so the caption would be in the on colour without this. Only the
    // caption may change: the area left of x 41, with disc and ring, must hold no pixel of the
    // text colour.
    button._fix_text_clr = 1.0f;
    image = snapshot (button);
    EXPECT_GT (count_pixels (image.getClippedImage ({ 42, 0, 58, 40 }), text_clr), 10);
    EXPECT_EQ (count_pixels (image.getClippedImage ({ 0, 0, 41, 40 }), text_clr), 0);
}

TEST (TextToggleButton, TheUnderlineShowsWhileOnAndIsTenPercentOfTheWidthWiderThanTheCaption)
{
    Switch<> button ({ 0, 0, 200, 40 });
    button._underline = 1.0f;
    button._named_strings.set_value ("text", "SYNC");
    button.updated_named_params();

    // The underline fills the last 10 % of the height: rows 36 to 39.
    const auto underline_width = [&button] {
        const auto image = snapshot (button);
        int n = 0;
        // Counts fully opaque pixels along row 38, inside the underline. The count of 0 while off
        // also shows that no letter reaches down to this row, so later counts are of the underline
        // alone.
        for (int x = 0; x < 200; ++x)
            n += image.getPixelAt (x, 38).getAlpha() == 255 ? 1 : 0;
        return n;
    };
    EXPECT_EQ (underline_width(), 0);

    button.setToggleState (true, juce::dontSendNotification);
    // The font is asked for at the button's height of 40, to measure the caption as it is drawn.
    // The expected line is that width plus a tenth of the button's 200 pixels, which is 20.
    const float caption = button.caption_font (40).getStringWidthFloat ("SYNC");
    EXPECT_NEAR (underline_width(), caption + 20.0f, 2.0f) << "edge pixels are partly covered";
    EXPECT_EQ (pixel (button, 100, 36), on_clr);
}

TEST (TextToggleButton, TheTooltipFallsBackToTheCaption)
{
    struct Case
    {
        bool on;
        const char* tooltip_off;
        const char* tooltip;
        const char* expected;
    };
    // A set off tooltip is used while off, then the ordinary tooltip, and with neither the
    // sentence built from the caption. In the fourth row the button is on, so "switch on" is
    // passed over for "limiter".
    for (const auto& c : { Case { false, "", "", "Button state is set to: OFF" }, Case { true, "", "", "Button state is set to: ON" },
                           Case { false, "switch on", "", "switch on" }, Case { true, "switch on", "limiter", "limiter" },
                           Case { false, "", "limiter", "limiter" } })
    {
        Switch<> button;
        button.setToggleState (c.on, juce::sendNotification);
        button._tooltip_off = c.tooltip_off;
        button.set_tooltip (c.tooltip);
        EXPECT_EQ (button.get_tooltip(), c.expected);
    }
}

TEST (TextToggleButton, TwoButtonsOfOneGroupSwitchEachOtherOff)
{
    Switch<> a, b;
    juce::Component parent; // radio groups are siblings
    parent.addAndMakeVisible (a);
    parent.addAndMakeVisible (b);
    // Neither button has a group yet, so both can be on at the same time. That is the starting
    // point for the join below.
    a.setToggleState (true, juce::dontSendNotification);
    b.setToggleState (true, juce::dontSendNotification);

    // The group comes at the next resize; joining it while on turns the other member off.
    a._group_id = 3.7f;
    b._group_id = 3.2f;
    b.setBounds (0, 40, 100, 32);
    EXPECT_EQ (b.getRadioGroupId(), 3);
    // The heights of 32 and 31 differ from the initial 30 to force a resize. `b` joins first and
    // stays on, being alone; `a` joins second while on, and JUCE then turns off the other members
    // of its group.
    a.setBounds (0, 0, 100, 31);
    EXPECT_TRUE (a.getToggleState());
    EXPECT_FALSE (b.getToggleState());

    int clicks = 0;
    b.onClick = [&clicks] { ++clicks; };
    b.triggerClick();
    // Waits for the click count and not for the toggle state, since the second click below hits a
    // button that is already on and changes no state to wait for.
    EXPECT_TRUE (test::run_message_loop_until ([&] { return clicks == 1; }));
    EXPECT_TRUE (b.getToggleState());
    EXPECT_FALSE (a.getToggleState());

    b.triggerClick(); // an on member stays on
    EXPECT_TRUE (test::run_message_loop_until ([&] { return clicks == 2; }));
    EXPECT_TRUE (b.getToggleState());

    // None of these fits into an int, and converting such a float is undefined in C++. The key
    // gives 0 for them, which JUCE takes as no radio group.
    for (const float odd : { std::numeric_limits<float>::quiet_NaN(), 1e12f, -1e12f })
    {
        a._group_id = odd;
        EXPECT_EQ (a.group_from_key(), 0) << odd;
    }
}

TEST (RoundedTextButton, APillWhileOnAndOnlyTheCaptionWhileOff)
{
    Switch<RoundedTextButton> button ({ 0, 0, 100, 30 });
    auto image = snapshot (button);
    EXPECT_EQ (image.getPixelAt (50, 2).getAlpha(), 0) << "no fill while off";
    EXPECT_GT (count_pixels (image, off_clr), 10);

    button.setToggleState (true, juce::dontSendNotification);
    image = snapshot (button);
    // Row 2 lies above the letters, so this pixel shows the fill. The pill's corner radius is 15,
    // which leaves (1, 1) outside the curve while (15, 15) is inside it.
    EXPECT_EQ (image.getPixelAt (50, 2), on_clr);
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0) << "corners of half the height";
    EXPECT_EQ (image.getPixelAt (15, 15), on_clr);
    EXPECT_GT (count_pixels (image, text_clr), 10) << "the caption in the text colour";

    button.setState (State::buttonDown);
    // Unlike the plain text switch, a pressed pill that is on keeps its on colour, brightened, and
    // does not preview the off colour.
    EXPECT_EQ (pixel (button, 50, 2), bright (on_clr)) << "pressed brightens once";

    button._frame_type = "fill";
    // The disabled colour serves as a marker: the button is enabled, so a pixel of it could only
    // come from a frame.
    button._frame_clr._name = "t_tt_dis";
    button.setToggleState (false, juce::dontSendNotification);
    button.setState (State::buttonNormal);
    EXPECT_EQ (count_pixels (snapshot (button), disabled_clr), 0) << "no frame";
}

//==============================================================================
class TextToggleWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! screen.open (button, { 20, 20, 100, 30 }))
            GTEST_SKIP() << "no display";
        recorder.record (button.on_state_changed, "on_state_changed");
        recorder.record (button.on_new_state, "on_new_state");
        recorder.record (button.on_toggle_state_change, "on_toggle_state_change");
    }

    widget_window::BoundInstance bound; // first in, last out: bindings leave it before it goes
    widget_window::ScreenWindow screen;
    Switch<> button;
    widget_window::Recorder recorder;
    const juce::Point<float> inside { 50.0f, 30.0f };
};

// The text switch flips on the release, not on the press, so the press still reports off.
// `on_new_state` follows hovering as well, while `on_toggle_state_change` skips the hover state;
// after a release inside, it brings the new value only once the mouse leaves.
TEST_F (TextToggleWindow, AClickReleasedInsideReportsTheNewStateAtOnceAndTheToggleChangeWhenLeaving)
{
    screen.move (inside);
    EXPECT_EQ (recorder.take(), (Events { "on_state_changed", "on_new_state off" })) << "hover changes report too";

    screen.press (inside);
    EXPECT_EQ (recorder.take(), (Events { "on_state_changed", "on_new_state off", "on_toggle_state_change off" }));

    screen.release (inside);
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (button.getButtonText(), "ON");
    // Looks for the two events that matter instead of comparing the whole list, so other reports
    // during the release do not fail the test.
    const auto released = recorder.take();
    EXPECT_TRUE (std::find (released.begin(), released.end(), "on_new_state on") != released.end());
    EXPECT_TRUE (std::find (released.begin(), released.end(), "on_toggle_state_change on") == released.end())
        << "the flip happens in the hover state";

    screen.move (screen.outside);
    EXPECT_EQ (recorder.take(), (Events { "on_state_changed", "on_new_state on", "on_toggle_state_change on" }));
}

TEST_F (TextToggleWindow, BindingOverridesTheScriptsStateAndAClickIsOneUndoStep)
{
    const auto minus_6db = bound.param ("minus_6db");
    minus_6db->value->set_value_01_wo_um (0.0f);
    button._named_strings.set_value ("state", "on");
    button.updated_named_params();
    ASSERT_TRUE (button.getToggleState());

    // The parameter is at 0 and the script's state is on. The parameter wins, and the button turns
    // off without writing anything, so the undo count stays 0.
    button.sync_to (minus_6db, &bound.undo_manager());
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (bound.undo_steps(), 0);

    screen.move (inside);
    screen.press (inside);
    screen.release (inside);
    EXPECT_EQ (minus_6db->value->get_value_01(), 1.0f);
    EXPECT_EQ (bound.undo_steps(), 1);

    bound.undo_manager().undo();
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (button.getButtonText(), "OFF");
    EXPECT_EQ (bound.undo_steps(), 0);

    button._button_syncer.reset();
    button._param.reset();
}

TEST (TextButtonKeyword, TheLayoutScriptBuildsASwitchWithItsKeysAndState)
{
    widget_window::ScriptedPage page ("NL=page\n"
                                "    VL\n"
                                "        TextButton = lim text=\"LIM\" state=\"on\" group_id=2 underline=1 "
                                "draw_circle=1 h_just=-1 v_just=1 on_clr=\"a\" off_clr=\"b\" sync_to=\"limiter_on\"\n");
    auto* button = page.get<TextToggleButton> ("lim");
    ASSERT_NE (button, nullptr);
    EXPECT_TRUE (button->getToggleState());
    EXPECT_EQ (button->getButtonText(), "LIM");
    EXPECT_FLOAT_EQ (button->_group_id, 2.0f);
    EXPECT_FLOAT_EQ (button->_underline, 1.0f);
    EXPECT_FLOAT_EQ (button->_draw_circle, 1.0f);
    // The numbers map to sides: -1 for `h_just` is left, and 1 for `v_just` is bottom.
    EXPECT_EQ (button->justification(), juce::Justification (juce::Justification::left | juce::Justification::bottom));
    // Joining the two names checks both at once, and a swap would show as "ba".
    EXPECT_EQ (button->_on_clr._name + button->_off_clr._name, "ab");
    EXPECT_EQ (button->_sync_to, "limiter_on");
}

} // namespace text_toggle_button_test
} // namespace tlvn
