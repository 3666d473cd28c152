/*
 * Checks what the slider styles have in common: creation by key, cloning, the drawing area,
 * state-dependent colours and the hand-over from the slider widget. A small recording style stands
 * in where real painting would get in the way. It notes the two values it is given, so a test can
 * see what the slider passed on without reading pixels.
 */
#include "widgets/slider_styles/bar_dial_styles.h"
#include "widgets/slider_styles/slider_style.h"
#include "widgets/slider_widget.h"

#include "support/colour_table.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace slider_style_test
{

/** A style of a family outside the factory's own file. */
struct Plain : ISliderStyle
{
    using ISliderStyle::paint_slider;
    // Declaring this override would hide the base's other overloads of the name; the
    // using-declaration above keeps them visible.
    void paint_slider (juce::Graphics&, float v, float m, SliderWidget&) override
    {
        painted_value = v;
        painted_modulated = m;
    }
    juce::String get_style_name() const override { return "moon"; }
    std::unique_ptr<ISliderStyle> clone() const override { return std::make_unique<Plain> (*this); }

    // −1 lies outside the 0 to 1 range of slider values, so a style that was not painted can be
    // told apart.
    float painted_value = -1.0f, painted_modulated = -1.0f;
};

// First checks the shared factory, then a separate one that starts out empty.
TEST (SliderStyleFactory, MakesTheRegisteredStylesOfTheFixedKeysOnly)
{
    // The positions are checked as well as the count, so reordering the keys fails here too.
    const auto& keys = SliderStyleFactory::style_keys();
    ASSERT_EQ (keys.size(), 19);
    EXPECT_EQ (keys[0], "bar");
    EXPECT_EQ (keys[4], "ferol");
    EXPECT_EQ (keys[18], "tuning");

    auto& factory = SliderStyleFactory::the_factory();
    for (const auto* key : { "bar", "dial", "elegant_dial", "full_dial", "tuning" })
    {
        auto style = factory.create (key);
        ASSERT_NE (style, nullptr) << key;
        EXPECT_EQ (style->get_style_name(), key);
    }
    // Keys must match exactly: a capital letter or a trailing space already gives null.
    for (const auto* key : { "", "Bar", "dial ", "nonsense" })
        EXPECT_EQ (factory.create (key), nullptr) << key;

    // Another family registers from its own file; a key outside the fixed ones is refused.
    SliderStyleFactory own;
    // Registrations belong to one factory object, so even "bar" is unknown to a new one.
    EXPECT_EQ (own.create ("bar"), nullptr);
    EXPECT_TRUE (own.add ("moon", [] { return std::make_unique<Plain>(); }));
    EXPECT_FALSE (own.add ("sun", [] { return std::make_unique<Plain>(); }));
    EXPECT_TRUE (own.has ("moon"));
    EXPECT_FALSE (own.has ("sun"));
    EXPECT_EQ (own.create ("moon")->get_style_name(), "moon");
}

// Clones through the base interface; the cast then proves that the copy kept its concrete type and
// was not cut down to the base.
TEST (SliderStyle, CloneCopiesEveryKeyValueAndTheArea)
{
    ElegantDialStyle style;
    style.knob_alpha = 0.9f;
    style.thick = 0.3f;
    style.area = { 1, 2, 3, 4 };
    style.vertical = true;

    const auto copy = style.clone();
    auto* elegant = dynamic_cast<ElegantDialStyle*> (copy.get());
    ASSERT_NE (elegant, nullptr);
    EXPECT_NE (elegant, &style);
    EXPECT_EQ (elegant->knob_alpha, 0.9f);
    EXPECT_EQ (elegant->thick, 0.3f);
    EXPECT_EQ (elegant->area, style.area);
    EXPECT_TRUE (elegant->vertical);
}

TEST (SliderStyle, DrawingAreaRules)
{
    Plain style;
    const juce::Rectangle<float> wide (10, 20, 200, 100), tall (0, 0, 40, 80);

    style.use_full_bounds (wide);
    EXPECT_EQ (style.area, wide);
    EXPECT_FALSE (style.vertical);
    style.use_full_bounds (tall);
    EXPECT_TRUE (style.vertical);

    style.use_centred_square (wide);
    // The largest centred square has side 100, so it starts (200 − 100) / 2 = 50 px further right.
    // An inset of 2.5 % on each side then leaves 95.
    EXPECT_EQ (style.area, juce::Rectangle<float> (10 + 50 + 2.5f, 20 + 2.5f, 95, 95));

    style.use_inset_rectangle (wide);
    // Here each axis has its own inset: 2.5 % of 200 is 5 and of 100 is 2.5, giving 190 × 95.
    EXPECT_EQ (style.area, juce::Rectangle<float> (15, 22.5f, 190, 95));
}

TEST (SliderStyle, ValueAndBackgroundColoursFollowSelectionAndDisabledParents)
{
    // Added before the slider exists, because a named colour keeps the value it finds on its first
    // lookup.
    test::add_colours ("bar_slider_val = ff4080c0\nslider_selected = ff00ff00\nbar_slider_back = ff706050\n");
    juce::Component parent;
    SliderWidget slider (nullptr);
    parent.addAndMakeVisible (slider);

    EXPECT_EQ (ISliderStyle::value_colour (slider), juce::Colour (0xff4080c0));
    EXPECT_EQ (ISliderStyle::dimmed_background (slider), juce::Colour (0xff706050));
    slider._selected = true;
    EXPECT_EQ (ISliderStyle::value_colour (slider), juce::Colour (0xff00ff00));

    // A JUCE component counts as disabled when its parent is, so the slider itself is left
    // untouched. The selection stays set, which shows that disabling takes precedence over it.
    parent.setEnabled (false);
    const auto dim = ISliderStyle::value_colour (slider);
    const auto bar = juce::Colour (0xff4080c0);
    EXPECT_LT (dim.getSaturation(), bar.getSaturation()); // the bar colour, desaturated, not the selected one
    EXPECT_LT (dim.getBrightness(), bar.getBrightness());
    EXPECT_EQ (dim.getAlpha(), 0xff);
    const auto back = ISliderStyle::dimmed_background (slider);
    // The background is darkened by a factor of 1.4: 0x70 is 112, and 112 / 1.4 = 80, or about
    // 0.314. The tolerance of 0.005 is little more than one 8-bit step.
    EXPECT_NEAR (back.getFloatRed(), 0x70 / 255.0f / 1.4f, 0.005f);
    EXPECT_NEAR (back.getFloatBlue(), 0x50 / 255.0f / 1.4f, 0.005f);
}

TEST (SliderStyle, AttributesMakeADragBothWaysKnobWithoutTextBoxAndAnUnboundSliderShowsOneValue)
{
    SliderWidget slider (nullptr);
    auto style = std::make_shared<Plain>();
    style->set_slider_attributes (slider);
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (slider.getTextBoxWidth(), 0);

    // Attached before the bounds are set, so that the resize reaches the style and gives it its
    // area.
    slider._style = style;
    slider.setRange (0.0, 10.0);
    slider.setValue (2.5);
    slider.setBounds (0, 0, 30, 30);
    EXPECT_EQ (style->area, juce::Rectangle<float> (0, 0, 30, 30));
    juce::Image image (juce::Image::ARGB, 30, 30, true);
    juce::Graphics g (image);
    slider.paint (g);
    // 2.5 in the range 0 to 10 is 0.25. Without a parameter there is no modulation, so both values
    // are the same.
    EXPECT_FLOAT_EQ (style->painted_value, 0.25f);
    EXPECT_FLOAT_EQ (style->painted_modulated, 0.25f);
}

} // namespace slider_style_test
} // namespace tlvn
