/*
 * Checks dial and bar styles first by their geometry and texts, then by probing pixels of their
 * pictures. The painting fixture gives a slider four strong colours; paint() lays the style out
 * for the slider's current size and draws it into a fresh transparent image, with the plain and
 * the modulated value passed separately. bind() attaches a parameter and decides whether values
 * are drawn from the middle, so a test that needs an unbound slider has to paint before calling
 * it.
 */
#include "widgets/slider_styles/bar_dial_styles.h"
#include "widgets/slider_widget.h"

#include "support/colour_table.h"
#include "support/fixed_value.h"

#include <gtest/gtest.h>

#include <memory>

namespace tlvn
{
namespace bar_dial_styles_test
{

constexpr float pi = juce::MathConstants<float>::pi;

TEST (DialSweep, ValueArcsStartAtTheSweepOrAtTwelveWhenCentred)
{
    // JUCE measures arc angles clockwise from twelve o'clock. A sweep of 0.8 runs from 1.2 pi to
    // 2.8 pi, a track of 1.6 pi with a gap of 0.4 pi at the bottom.
    const DialSweep sweep { 0.8f };
    EXPECT_FLOAT_EQ (sweep.start(), 2.0f * pi - 0.8f * pi);
    EXPECT_FLOAT_EQ (sweep.end(), 2.0f * pi + 0.8f * pi);

    struct Case
    {
        float value;
        bool centred;
        float from, to;
    };
    // Without centring the arc grows from the start: 0.5 gives 1.2 pi + 0.5 * 1.6 pi = 2 pi,
    // twelve o'clock. Centred arcs start at 0, the same point one turn earlier, so they end
    // between -0.8 pi and 0.8 pi.
    const Case cases[] = {
        { 0.0f, false, sweep.start(), sweep.start() }, // empty
        { 1.0f, false, sweep.start(), sweep.end() },   // the whole track
        { 0.5f, false, sweep.start(), 2.0f * pi },
        { 0.5f, true, 0.0f, 0.0f },                    // empty
        { 0.0f, true, 0.0f, -0.8f * pi },              // anticlockwise to the start of the sweep
        { 1.0f, true, 0.0f, 0.8f * pi },
    };
    for (const auto& c : cases)
    {
        const auto [from, to] = sweep.value_arc (c.value, c.centred);
        EXPECT_NEAR (from, c.from, 1e-5f) << c.value << " " << c.centred;
        EXPECT_NEAR (to, c.to, 1e-5f) << c.value << " " << c.centred;
    }
}

TEST (FlatBarStyle, ValueBarAndGrabStayInsideTheBar)
{
    FlatBarSliderStyle bar;
    bar.use_full_bounds ({ 10, 20, 100, 40 });
    using R = juce::Rectangle<float>;

    struct Case
    {
        bool vertical, centred;
        float u;
        R expected;
    };
    // The bar spans x 10 to 110 and y 20 to 60. Vertical values grow upwards: 0.25 takes 10 of 40
    // pixels and starts at 60 - 10 = 50. Centred bars run between the middle and the value:
    // horizontally 0.25 lies at x = 35 and the middle at 60, which gives a width of 25.
    const Case cases[] = {
        { false, false, 0.25f, R (10, 20, 25, 40) },
        { false, false, 0.0f, R (10, 20, 0, 40) },
        { true, false, 0.25f, R (10, 50, 100, 10) },
        { false, true, 0.5f, R (60, 20, 0, 40) },
        { false, true, 0.25f, R (35, 20, 25, 40) },
        { false, true, 1.0f, R (60, 20, 50, 40) },
        { true, true, 0.25f, R (10, 40, 100, 10) },
        { true, true, 0.75f, R (10, 30, 100, 10) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (bar.value_bar (c.vertical, c.centred, c.u), c.expected) << c.vertical << c.centred << c.u;

    // The grab is 0.1 of the length, 10 pixels, and its near edge travels over the other 90, so at
    // 1 it ends exactly at x = 110.
    EXPECT_EQ (bar.grab (0.0f, 0.1f), R (10, 20, 10, 40));
    EXPECT_EQ (bar.grab (1.0f, 0.1f), R (100, 20, 10, 40));
    bar.use_full_bounds ({ 0, 0, 20, 100 });
    // grab() is not told a direction; a box taller than wide makes it move vertically, with 1 at
    // the top.
    EXPECT_EQ (bar.grab (1.0f, 0.1f), R (0, 0, 20, 10));
    EXPECT_EQ (bar.grab (0.0f, 0.1f), R (0, 90, 20, 10));
}

TEST (TuningStyle, ShowsSignedWholeNumbersRoundedAwayFromZero)
{
    struct Case
    {
        float ranged;
        const char* text;
    };
    // Halves round away from zero, so 0.5 gives +1 and -0.5 gives -1. What rounds to zero shows as
    // +-0, so -0.4 does not become -0.
    for (const auto c : { Case { 0.0f, "+-0" }, Case { -0.4f, "+-0" }, Case { 0.4f, "+-0" }, Case { 0.5f, "+1" },
                          Case { -0.5f, "-1" }, Case { 7.0f, "+7" }, Case { -3.0f, "-3" }, Case { 6.6f, "+7" },
                          Case { -24.0f, "-24" } })
        EXPECT_EQ (TuningStyle::text_of (c.ranged), c.text) << c.ranged;
}

/** A 60 × 60 slider in fixed colours: background blue, value green, grab red, selected yellow. */
class StylePaintTest : public ::testing::Test
{
protected:
    StylePaintTest()
    {
        test::add_colours ("paint_test_back = ff0000ff\npaint_test_bar = ff00ff00\npaint_test_grab = ffff0000\n"
                           "paint_test_sel = ffffff00\n");
        slider._back_clr._name = "paint_test_back";
        slider._bar_clr._name = "paint_test_bar";
        slider._grab_clr._name = "paint_test_grab";
        slider._selected_clr._name = "paint_test_sel";
        slider.setBounds (0, 0, 60, 60);
    }

    /** Paints with the style through the two-value call and returns the picture. */
    juce::Image paint (ISliderStyle& style, float value, float modulated)
    {
        // Repeated before each paint, because a test may have changed the slider's size and the
        // style has to learn the new area first.
        style.resized (slider, { 0, 0, (float) slider.getWidth(), (float) slider.getHeight() });
        juce::Image image (juce::Image::ARGB, slider.getWidth(), slider.getHeight(), true);
        juce::Graphics g (image);
        style.paint_slider (g, value, modulated, slider);
        return image;
    }

    /** Binds the slider to a stand-in parameter drawn from the middle or not. */
    void bind (bool centred)
    {
        ParamDescription description;
        description.bipolar = centred;
        slider._bound_param = std::make_shared<PluginParam> (description, value, 1);
    }

    // The tolerance leaves room for blended pixels, while the pure colours of the fixture differ
    // by 255 in at least one channel. Alpha is not compared.
    static bool near (juce::Colour a, juce::Colour b) { return std::abs (a.getGreen() - b.getGreen()) < 40 && std::abs (a.getBlue() - b.getBlue()) < 40 && std::abs (a.getRed() - b.getRed()) < 40; }

    SliderWidget slider { nullptr };
    std::shared_ptr<test::FixedValue> value = std::make_shared<test::FixedValue>();
};

TEST_F (StylePaintTest, TheValueArcOrBarFollowsTheModulatedValue)
{
    const juce::Colour back (0xff0000ff), bar (0xff00ff00);
    // A point on each style's track at three o'clock (the bar's middle), and the modulated
    // values at which it shows the value colour.
    struct Case
    {
        const char* style;
        juce::Point<int> probe;
        float modulated;
        bool centred;
        juce::Colour expected;
    };
    // x = 58 is 2 pixels inside the right edge, on the ring. A plain arc covers that point at 1
    // but not at 0, and a centred arc has no length at 0.5. The centred bar at 0 fills the half
    // from the middle to the low end, where its probe lies.
    const Case cases[] = {
        { "dial", { 58, 30 }, 0.0f, false, back },     { "dial", { 58, 30 }, 1.0f, false, bar },
        { "dial", { 58, 30 }, 0.5f, true, back },      { "dial", { 58, 30 }, 0.9f, true, bar },
        { "elegant_dial", { 58, 30 }, 0.0f, false, back }, { "elegant_dial", { 58, 30 }, 1.0f, false, bar },
        { "elegant_dial", { 58, 30 }, 0.5f, true, back },
        { "full_dial", { 58, 30 }, 0.0f, false, bar }, // a closed ring, no modulation shown
        { "bar", { 30, 40 }, 0.0f, false, back },      { "bar", { 30, 40 }, 1.0f, false, bar },
        { "bar", { 30, 40 }, 0.5f, true, back },       { "bar", { 20, 40 }, 0.0f, true, bar },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.style) + " " + juce::String (c.modulated) + (c.centred ? " centred" : ""));
        bind (c.centred);
        auto style = SliderStyleFactory::the_factory().create (c.style);
        ASSERT_NE (style, nullptr);
        // The plain value 0 keeps pointers and grabs away from the probes.
        const auto image = paint (*style, 0.0f, c.modulated);
        const auto pixel = image.getPixelAt (c.probe.x, c.probe.y);
        EXPECT_TRUE (near (pixel, c.expected)) << pixel.toDisplayString (true);
    }
}

TEST_F (StylePaintTest, TheBarFramesOnlyAboveOneHalfAndTheGrabFollowsThePlainValue)
{
    FlatBarSliderStyle bar;
    slider.setBounds (0, 0, 60, 20);
    for (const auto [frame, black] : { std::pair { 0.5f, false }, std::pair { 0.51f, true } })
    {
        slider._frame = frame;
        const auto image = paint (bar, 0.5f, 0.5f);
        EXPECT_EQ (image.getPixelAt (10, 0) == juce::Colours::black, black) << frame;
    }
    slider._frame = 0.0f;
    slider._grab_size = 0.1f;
    // The two values are pulled apart to show which part follows which. The grab is 0.1 * 60 = 6
    // pixels wide and at 1 covers x 54 to 60, with the probe in its middle.
    const auto image = paint (bar, 1.0f, 0.0f);
    EXPECT_TRUE (near (image.getPixelAt (57, 10), juce::Colour (0xffff0000))); // the grab at the right end
    EXPECT_TRUE (near (image.getPixelAt (30, 10), juce::Colour (0xff0000ff))); // no value bar at 0
}

TEST_F (StylePaintTest, TuningDrawsOnlyForABoundSliderInTheSelectedColourWhileSelected)
{
    TuningStyle tuning;
    // Takes a plain function pointer, so the tests passed in must be lambdas without captures.
    const auto count = [] (const juce::Image& image, bool (*test) (juce::Colour)) {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += test (image.getPixelAt (x, y)) ? 1 : 0;
        return n;
    };
    const auto drawn = [] (juce::Colour c) { return c.getAlpha() > 0; };
    const auto yellow = [] (juce::Colour c) { return c.getAlpha() > 200 && c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() < 60; };

    // Has to come before bind(): without a parameter the style draws nothing at all.
    EXPECT_EQ (count (paint (tuning, 0.5f, 0.5f), drawn), 0);

    bind (false);
    EXPECT_GT (count (paint (tuning, 0.5f, 0.5f), drawn), 10);
    EXPECT_EQ (count (paint (tuning, 0.5f, 0.5f), yellow), 0);
    slider._selected = true;
    EXPECT_GT (count (paint (tuning, 0.5f, 0.5f), yellow), 10);
}

} // namespace bar_dial_styles_test
} // namespace tlvn
