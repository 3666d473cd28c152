/*
 * Checks what an image button paints, when it asks for a repaint, which tooltip it gives and how
 * it copes with images that cannot be loaded. The fixture registers named colours and supplies two
 * small images. The painting tests put a button into a state and read single pixels back from a
 * snapshot, so a wrong tint, opacity or layer order shows as a wrong colour at a known point.
 * States are set directly on the button, without pointer events.
 */
#include "widgets/buttons/image_action_button.h"

#include "support/log_capture.h"
#include "widgets/widget_window.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace image_action_button_test
{

using widget_window::pixel;
using widget_window::snapshot;
using State = juce::Button::ButtonState;

// These four must match the hex values the fixture registers by name, since the buttons get the
// names and the checks compare with these.
const juce::Colour off_tint (0xff102030);
const juce::Colour on_tint (0xff405060);
const juce::Colour hover_tint (0xff708090);
const juce::Colour frame_clr (0xff00ff00);

/** A screen repaint request made of the button, counted: the framework hands every request to a
    component's cached image before anything else. */
struct RepaintCounter : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    // Counts and returns true in one expression; true lets JUCE carry the request on to the parent
    // or window.
    bool invalidateAll() override { return ++requests > 0; }
    bool invalidate (const juce::Rectangle<int>&) override { return ++requests > 0; }
    void releaseResources() override {}

    int requests = 0;
};

/** The test dot (3 × 2: red, green, blue over white, black, transparent) as the off image, and an
    on image that is opaque everywhere, in a 30 × 20 button: each image pixel covers 10 × 10. The
    middle of the top left block is (5, 5); the transparent block of the dot is around (25, 15). */
class ImageButtonTest : public ::testing::Test
{
protected:
    ImageButtonTest()
    {
        test::add_colours ("t_img_off = ff102030\nt_img_on = ff405060\nt_img_hover = ff708090\nt_img_frame = ff00ff00\n"
                           "invisible = 00000000\n");
        // The shape is opaque everywhere, so the on tint also reaches (25, 15), where the dot
        // leaves a hole. That point tells the two images apart.
        on_image.clear (on_image.getBounds(), juce::Colours::white);
    }

    template <typename B>
    void prepare (B& button)
    {
        button._off_clr._name = "t_img_off";
        button._on_clr._name = "t_img_on";
        button.setVisible (true);
        button.setBounds (0, 0, 30, 20);
    }

    // Declared before the dot because members are constructed in declaration order, so this exists
    // when the image is created.
    widget_window::TestResources resources;
    const juce::Image dot = BinaryImage::create ("test_dot_png");
    juce::Image on_image { juce::Image::ARGB, 3, 2, true };
};

TEST_F (ImageButtonTest, OneImageIsTintedWithTheOffColourInBothStates)
{
    ImageActionButton button (nullptr, dot);
    prepare (button);

    EXPECT_EQ (pixel (button, 5, 5), off_tint);
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (pixel (button, 5, 5), off_tint);
    EXPECT_EQ (pixel (button, 25, 15).getAlpha(), 0) << "only the image's shape takes the tint";
}

TEST_F (ImageButtonTest, TwoImagesFollowTheToggleAndAHoverColourWinsUnlessInvisible)
{
    ImageActionButton button (nullptr, dot, on_image);
    prepare (button);
    ASSERT_TRUE (button._named_strings.contains ("hoover_clr"));

    struct Case
    {
        bool on;
        bool hovered;
        const char* hover_name;
        juce::Colour at_5_5;
        juce::Colour at_25_15;
    };
    // A default colour is transparent black, which is what an untouched snapshot pixel reads as.
    const juce::Colour none;
    // Hovering while off tints (5, 5) but leaves (25, 15) empty, as the dot is still the image. In
    // the last case the hover colour has zero alpha, so the on tint stays.
    for (const auto& c : { Case { false, false, "t_img_hover", off_tint, none }, Case { true, false, "t_img_hover", on_tint, on_tint },
                           Case { true, true, "t_img_hover", hover_tint, hover_tint },
                           Case { false, true, "t_img_hover", hover_tint, none },
                           Case { true, true, "invisible", on_tint, on_tint } })
    {
        SCOPED_TRACE (testing::Message() << "on " << c.on << ", hovered " << c.hovered << ", " << c.hover_name);
        button._named_strings.set_value ("hoover_clr", c.hover_name);
        button.setToggleState (c.on, juce::dontSendNotification);
        button._observer._hoover_state.set (c.hovered);
        const auto image = snapshot (button);
        EXPECT_EQ (image.getPixelAt (5, 5), c.at_5_5);
        EXPECT_EQ (image.getPixelAt (25, 15), c.at_25_15);
    }

    ImageActionButton single (nullptr, dot);
    EXPECT_FALSE (single._named_strings.contains ("hoover_clr")) << "one image has no hover colour";
}

TEST_F (ImageButtonTest, WithoutTintTheImageShowsAtTheStatesOpacity)
{
    // The shared setup is not used here, so no tint colour is named.
    ImageActionButton button (nullptr, dot);
    button.setVisible (true);
    button.setBounds (0, 0, 30, 20);
    juce::Component parent;
    parent.addAndMakeVisible (button);

    struct Case
    {
        State state;
        bool enabled;
        float opacity;
    };
    for (const auto& c : { Case { State::buttonNormal, true, 0.8f }, Case { State::buttonOver, true, 0.9f },
                           Case { State::buttonDown, true, 1.0f }, Case { State::buttonNormal, false, 0.24f } })
    {
        // Disabling the parent disables the button too. This comes before the state is set,
        // because JUCE recomputes a button's state when its enablement changes.
        parent.setEnabled (c.enabled);
        button.setState (c.state);
        const auto red = pixel (button, 5, 5);
        // For example, opacity 0.24 expects 61.2, so alpha values from 60 to 63 pass.
        EXPECT_NEAR (red.getAlpha(), 255.0f * c.opacity, 2.0f) << "state " << int (c.state) << ", enabled " << c.enabled;
        EXPECT_GT (red.getRed(), 200) << "the image keeps its own colours";
        EXPECT_LT (red.getGreen(), 60);
    }
}

TEST_F (ImageButtonTest, TheFrameLiesBeneathTheImage)
{
    ImageActionButton button (nullptr, dot);
    prepare (button);
    button._frame_type = "fill";
    button._frame_clr._name = "t_img_frame";

    EXPECT_EQ (pixel (button, 5, 5), off_tint);
    EXPECT_EQ (pixel (button, 25, 15), frame_clr);
}

TEST_F (ImageButtonTest, AnUnchangedImageAndTintRequestNoRepaint)
{
    ImageActionButton button (nullptr, dot, on_image);
    prepare (button);
    // Drawn before the counter goes in, so nothing the first paint sets off is counted.
    snapshot (button);
    auto* counter = new RepaintCounter();
    button.setCachedComponentImage (counter); // the button owns it from here
    counter->requests = 0;                     // installing it repaints

    button.setImage();
    button.setImage();
    EXPECT_EQ (counter->requests, 0);

    button.setToggleState (true, juce::dontSendNotification);
    // Reset after the toggle, so only requests from the next call count. The check passes only if
    // the toggle alone has not already applied the new image.
    counter->requests = 0;
    button.setImage();
    EXPECT_GT (counter->requests, 0) << "a new image";

    counter->requests = 0;
    // The button is on, so this is the tint in use; the image stays the same and only the colour
    // differs.
    button._on_clr._name = "t_img_hover";
    button.setImage();
    EXPECT_GT (counter->requests, 0) << "a new tint";

    counter->requests = 0;
    button.setImage();
    EXPECT_EQ (counter->requests, 0);
}

TEST_F (ImageButtonTest, TheOffTooltipShowsWhileOff)
{
    ImageActionButton button (nullptr, dot);
    button.set_tooltip ("freeze");
    EXPECT_EQ (button.get_tooltip(), "freeze");
    // Until this text is set, the ordinary tooltip serves the off state as well.
    button._named_strings.set_value ("tooltip_off", "frozen no more");
    EXPECT_EQ (button.get_tooltip(), "frozen no more");
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (button.get_tooltip(), "freeze");
}

TEST_F (ImageButtonTest, MissingOrBrokenImagesLeaveAButtonThatDrawsItsFrameWithOneLogLineEach)
{
    test::LogCapture log;
    for (const auto* name : { "nothing_png", "broken_png" })
    {
        ImageActionButton button (nullptr, BinaryImage::create (name));
        prepare (button);
        button._frame_type = "fill";
        button._frame_clr._name = "t_img_frame";
        EXPECT_EQ (pixel (button, 5, 5), frame_clr) << name;
        // Pressing, toggling and redrawing give the failed image further chances to be reported
        // again.
        button.setState (State::buttonDown);
        snapshot (button);
        button.setToggleState (true, juce::sendNotification);
        snapshot (button);
    }
    // The whole list is compared, so a repeated line or a different order fails as well.
    EXPECT_EQ (log.static_errors_but_missing_colours(), juce::StringArray ({ "Can't access binary image 'nothing_png'",
                                                         "Can't decode binary image 'broken_png'" }));
}

} // namespace image_action_button_test
} // namespace tlvn
