#include "support/colour_table.h"
#include "ui_kit/layout_reader.h"
#include "ui_kit/ui_kit.h"
#include "widgets/meters/simple_led.h"
#include "widgets/widget_keywords.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace simple_led_test
{

const juce::Colour lamp_green (0xff20c040);
const juce::Colour rim_white (0xffffffff);

void add_lamp_colours()
{
    test::add_colours ("led_on_clr = FF20C040\n"
                       "led_shine_clr = FFFFFFFF\n"
                       "led_test_blue = FF0000FF\n");
}

/** A plain element the script's page hangs from. */
struct Root : juce::Component, Layoutable
{
    Root()
        : Layoutable (nullptr, *this, SizeHints())
    {
    }
};

/** The lamp painted into a transparent image of its size. */
juce::Image paint (SimpleLed& led, int w, int h)
{
    led.setSize (w, h);
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    led.paint (g);
    return image;
}

TEST (SimpleLed, IsACircleTwoPixelsSmallerThanTheShorterSideCentredInItsArea)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<float> lamp;
    };
    const Case cases[] = {
        { 30, 20, { 6, 1, 18, 18 } }, // wide: centred horizontally
        { 20, 30, { 1, 6, 18, 18 } }, // tall: centred vertically
        { 31, 20, { 6, 1, 18, 18 } }, // the odd spare pixel goes right (integer halves)
        { 21, 21, { 1, 1, 19, 19 } },
        { 3, 40, { 1, 19, 1, 1 } }, // the smallest lamp
        { 2, 40, {} },              // no room for a lamp inside its rim
        { 0, 0, {} },
        { -5, 10, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        EXPECT_EQ (SimpleLed::lamp_bounds (c.w, c.h), c.lamp);
    }

    // Painted: nothing outside the lamp's box, its colour in the middle.
    add_lamp_colours();
    SimpleLed led (nullptr);
    led._pseudo_3d = 0.0f;
    const auto image = paint (led, 30, 20);
    EXPECT_EQ (image.getPixelAt (15, 10), lamp_green);
    for (const auto& outside :
         { juce::Point<int> (4, 10), juce::Point<int> (25, 10), juce::Point<int> (7, 2), juce::Point<int> (6, 1) })
        EXPECT_EQ (image.getPixelAt (outside.x, outside.y).getAlpha(), 0) << outside.toString();
    // The rim: the left edge of the circle is drawn in the rim colour, brighter than the lamp.
    EXPECT_GT (image.getPixelAt (6, 10).getRed(), lamp_green.getRed());

    // A box too small for a lamp paints nothing at all.
    const auto tiny = paint (led, 2, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 2; ++x)
            ASSERT_EQ (tiny.getPixelAt (x, y).getAlpha(), 0);
}

TEST (SimpleLed, IsFlatUpToHalfA3DLookAndShadedTowardsFiveNinthsAboveIt)
{
    add_lamp_colours();
    SimpleLed led (nullptr);

    // 100 x 100: the lamp spans 1..99; sample the upper left and lower right inside the rim.
    led._pseudo_3d = 0.5f;
    auto image = paint (led, 100, 100);
    EXPECT_EQ (image.getPixelAt (30, 30), lamp_green);
    EXPECT_EQ (image.getPixelAt (70, 70), lamp_green);

    led._pseudo_3d = 0.51f;
    image = paint (led, 100, 100);
    const auto upper_left = image.getPixelAt (20, 20);
    const auto lower_right = image.getPixelAt (80, 80);
    const auto dark = SimpleLed::shaded (lamp_green);
    // The gradient runs along the diagonal of the lamp's box: 20 % and 80 % of the way.
    EXPECT_NEAR (upper_left.getGreen(), lamp_green.getGreen() + (dark.getGreen() - lamp_green.getGreen()) * 0.19f, 3);
    EXPECT_NEAR (lower_right.getGreen(), lamp_green.getGreen() + (dark.getGreen() - lamp_green.getGreen()) * 0.81f, 3);
    EXPECT_EQ (lower_right.getAlpha(), 255);

    // Five ninths of each colour channel, truncated; the alpha stays.
    EXPECT_EQ (SimpleLed::shaded (juce::Colour::fromRGBA (255, 100, 10, 128)),
               juce::Colour::fromRGBA (141, 55, 5, 128));
    EXPECT_EQ (SimpleLed::shaded (juce::Colour::fromRGBA (8, 9, 0, 255)), juce::Colour::fromRGBA (4, 5, 0, 255));
}

TEST (SimpleLed, TheLayoutKeywordBuildsALampThatTakesItsKeys)
{
    add_lamp_colours();
    LayoutReader reader (0);
    register_widget_keywords (reader);
    const juce::String script = "NL=page\n"
                                "    LED = lamp pseudo_3D=0.25 on_clr=\"led_test_blue\" shine_clr=\"led_on_clr\"\n";
    juce::MemoryInputStream in (script.toRawUTF8(), script.getNumBytesAsUTF8(), false);
    reader._preprocess (in);
    UiKit kit ("page");
    kit.add_initial_component ("page", new Root(), true);
    reader.add (kit);

    auto* led = dynamic_cast<SimpleLed*> (kit._try_get_as_component ("lamp"));
    ASSERT_NE (led, nullptr);
    EXPECT_EQ (led->_pseudo_3d, 0.25f);
    EXPECT_EQ (led->_on_clr.get_clr(), juce::Colour (0xff0000ff));
    EXPECT_EQ (led->_shine_clr.get_clr(), lamp_green);
}

} // namespace simple_led_test
} // namespace tlvn
