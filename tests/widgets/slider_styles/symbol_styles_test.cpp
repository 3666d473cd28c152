/*
 * Checks that the style factory turns a key into a style that draws the right symbol inside a real
 * slider. The table from families() holds a row per symbol with its keys, default values and a
 * painter that calls the shape function directly. The tests build a slider for each row, paint it
 * into an image and compare it with what the painter gives for the same area and value. Named
 * numbers and colours are reached through an Owner, to which the style adds its keys. Colours are
 * looked up by name, so the colour table has to be filled before a slider is built.
 */
#include "support/colour_table.h"
#include "support/same_pixels.h"
#include "widgets/slider_styles/symbol_styles.h"
#include "widgets/slider_widget.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace tlvn
{
namespace symbol_styles_test
{

using Painter = std::function<void (juce::Graphics&, juce::Rectangle<float>, float, float)>;

// These repeat the values that add_slider_colours() puts into the table. The style finds its
// colours there by name while the painters use these constants, so changing one side alone breaks
// the pixel comparisons.
const juce::Colour bar (0xff30c0f0);
const juce::Colour grab (0xffffffff);
const juce::Colour selected (0xffff8000);

// Registers the names that the styles under test look up, each as alpha, red, green and blue in
// hex. The last entry is a colour that no symbol uses by default, which lets a test count
// background pixels by exact match.
void add_slider_colours()
{
    test::add_colours ("bar_slider_val = FF30C0F0\n"
                       "bar_slider_grab = FFFFFFFF\n"
                       "slider_selected = FFFF8000\n"
                       "invisible = 00000000\n"
                       "red = FFFF0000\n"
                       "green = FF00FF00\n"
                       "shade3 = FF333333\n"
                       "rozo_pos_ring_clr = FFE0E0E0\n"
                       "symbol_test_back = FF102030\n");
}

/** A 60 x 80 slider with the style of `key`, not bound, at `value`. */
struct StyledSlider
{
    // The style comes first so that it can set the slider's attributes, then the range, because
    // juce::Slider keeps a value within its current range, and then the value. A key without a
    // style leaves _style null, and the tests can report that instead of crashing here.
    explicit StyledSlider (const juce::String& key, float value = 0.3f)
    {
        slider._style = SliderStyleFactory::the_factory().create (key);
        if (slider._style != nullptr)
            slider._style->set_slider_attributes (slider);
        slider.setRange (0.0, 1.0);
        slider.setValue (value, juce::dontSendNotification);
        slider.setSize (60, 80);
    }

    // Calls the slider's paint() directly, so no window or message loop is needed. The size
    // matches paint_directly(), which same_pixels() needs for a meaningful comparison.
    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, 60, 80, true);
        juce::Graphics g (image);
        slider.paint (g);
        return image;
    }

    // A named colour keeps what it first looked up: the table comes before the slider.
    const bool colours_added = (add_slider_colours(), true);
    // Members are initialised in the order they are declared, so moving this above colours_added
    // would build the slider before the colours exist.
    SliderWidget slider { nullptr };
};

// The same number serves as the value and as the modulated value, because a slider that is not
// bound has no modulation to set them apart.
juce::Image paint_directly (const Painter& painter, juce::Rectangle<float> area, float v)
{
    juce::Image image (juce::Image::ARGB, 60, 80, true);
    juce::Graphics g (image);
    painter (g, area, v, v);
    return image;
}

/** The element that owns a style's keys, as the labeled slider does. */
struct Owner : juce::Component, Layoutable
{
    // Component is the first base and so is already constructed when Layoutable is handed *this.
    Owner()
        : Layoutable (nullptr, *this, SizeHints())
    {
    }
};

struct Family
{
    // Used twice: to ask the factory for the style and as the name the style must report.
    const char* key;
    std::map<juce::String, float> numbers;        // number keys and their defaults
    std::map<juce::String, juce::String> colours; // colour keys and their default names
    Painter painter;                              // the shape the style draws with defaults
    bool inset = false;                           // the inset rectangle instead of the centred square
};

// Must equal the table's entry of the same name, which is the default background name of the
// symbols other than the moon.
const juce::Colour invisible (0x00000000);

// The painters take the value and the modulated value in that order. Those that leave the third
// parameter unnamed draw the modulated value alone. They pass {} for the keys, so a style matches
// them just when its own defaults agree with those of the key structs.
std::vector<Family> families()
{
    using namespace SymbolShapes;
    // The moon's painter captures this by copy, since the lambda is returned in the table and
    // outlives this local. It has to match the shade3 entry of the colour table.
    const auto c3 = juce::Colour (0xff333333);
    return {
        { "clr_dot",
          { { "ring_thick", 0.04f }, { "min_r", 0.15f }, { "alpha0", 1.0f }, { "alpha1", 1.0f } },
          { { "back", "invisible" } },
          [] (auto& g, auto a, float v, float m) { paint_clr_dot (g, a, v, m, {}, invisible, bar); } },
        { "spread",
          { { "line_thick", 0.02f }, { "radius", 0.7f } },
          { { "back", "invisible" } },
          [] (auto& g, auto a, float, float m) { paint_spread (g, a, m, {}, invisible, bar); } },
        { "pan",
          { { "line_thick", 0.05f }, { "radius", 0.7f }, { "dist", 0.7f } },
          { { "back", "invisible" } },
          [] (auto& g, auto a, float, float m) { paint_pan (g, a, m, {}, invisible, bar); } },
        { "gain",
          { { "line_thick", 0.05f }, { "db0", 0.7f } },
          { { "top_clr", "red" }, { "bot_clr", "green" }, { "back", "invisible" } },
          [] (auto& g, auto a, float v, float m)
          { paint_gain (g, a, v, m, {}, juce::Colour (0xffff0000), juce::Colour (0xff00ff00), bar); },
          true },
        { "rozopos",
          { { "line_thick", 0.01f }, { "radius", 0.2f } },
          { { "back", "invisible" } },
          [] (auto& g, auto a, float v, float m)
          { paint_rozo_pos (g, a, v, m, {}, invisible, juce::Colour (0xffe0e0e0)); } },
        { "tilt",
          { { "line_thick", 0.05f } },
          { { "back", "invisible" } },
          [] (auto& g, auto a, float v, float m) { paint_tilt (g, a, v, m, {}, invisible, bar, grab); } },
        { "moire_lines",
          { { "n_lines", 8.0f }, { "line_thick", 0.04f } },
          { { "back", "invisible" } },
          [] (auto& g, auto a, float, float m) { paint_moire (g, a, m, {}, invisible, bar); } },
        { "spiral",
          { { "n_circles", 8.0f }, { "n_points", 100.0f }, { "line_thick", 0.02f } },
          { { "back", "invisible" } },
          [] (auto& g, auto a, float, float m) { paint_spiral (g, a, m, {}, invisible, bar); } },
        { "star",
          { { "line_thick", 0.02f } },
          { { "back", "invisible" } },
          [] (auto& g, auto a, float, float m) { paint_star (g, a, m, {}, invisible, bar); } },
        { "rose",
          { { "n_points", 100.0f },
            { "line_thick", 0.02f },
            { "max_phi", 10.0f },
            { "min_fact", 1.0f },
            { "max_fact", 2.0f } },
          { { "back", "invisible" } },
          [] (auto& g, auto a, float, float m) { paint_rose (g, a, m, {}, invisible, bar); } },
        { "smooth",
          { { "thick", 0.1f } },
          { { "back", "invisible" } },
          [] (auto& g, auto a, float, float m) { paint_smooth (g, a, m, {}, invisible, bar); } },
        { "moon",
          { { "excursion", 0.5f }, { "darken", 0.7f } },
          { { "moon_back", "shade3" } },
          [c3] (auto& g, auto a, float, float m) { paint_moon (g, a, m, {}, c3, bar); } },
    };
}

TEST (SymbolStyles, EachKeyMakesItsStyleWithItsKeysAndDrawsItsShapeInItsArea)
{
    // The square has side 0.95 * 60 = 57, taken from the shorter dimension, which leaves (60 - 57)
    // / 2 = 1.5 at the sides and (80 - 57) / 2 = 11.5 above and below. The inset one loses 1.5 and
    // 2 per side and follows the slider's shape.
    const juce::Rectangle<float> square (1.5f, 11.5f, 57.0f, 57.0f); // 0.95 of 60, centred in 60 x 80
    const juce::Rectangle<float> inset (1.5f, 2.0f, 57.0f, 76.0f);   // 2.5 % in from every side

    for (const auto& f : families())
    {
        SCOPED_TRACE (f.key);
        StyledSlider s (f.key);
        // A missing style ends the test here, as the lines below dereference it.
        ASSERT_NE (s.slider._style, nullptr);
        EXPECT_EQ (s.slider._style->get_style_name(), f.key);
        EXPECT_EQ (s.slider._style->area, f.inset ? inset : square);

        Owner owner;
        const Owner bare; // the keys every element has
        s.slider._style->add_named_parameters (owner);
        // Subtracting the bare element's count leaves the keys added by the style. An exact match
        // means that an extra key fails as well as a missing one, which the loop over the known
        // keys would not notice.
        EXPECT_EQ (owner._named_floats.size() - bare._named_floats.size(), (int)f.numbers.size());
        for (const auto& [key, value] : f.numbers)
        {
            // The pointer is checked first because the next line reads through it.
            ASSERT_NE (owner._named_floats.get (key), nullptr) << key;
            EXPECT_EQ (*owner._named_floats.get (key), value) << key;
        }
        EXPECT_EQ (owner._named_strings.size() - bare._named_strings.size(), (int)f.colours.size());
        for (const auto& [key, name] : f.colours)
        {
            ASSERT_NE (owner._named_strings.get (key), nullptr) << key;
            EXPECT_EQ (*owner._named_strings.get (key), name) << key;
        }

        // The slider draws the style's shape, at its position, in the slider's colours.
        for (const float v : { 0.0f, 0.3f, 1.0f })
        {
            s.slider.setValue (v, juce::dontSendNotification);
            // Besides the shape this covers the area, the default keys and the colour lookup at
            // once, since a difference in any of them changes pixels.
            EXPECT_TRUE (test::same_pixels (s.paint(), paint_directly (f.painter, f.inset ? inset : square, v))) << v;
        }

        // A copy keeps the keys and draws the same; then it is on its own.
        auto* number = owner._named_floats.get (f.numbers.begin()->first);
        *number = f.numbers.begin()->second * 1.5f;
        // The clone is made after a key was set to one and a half times its default, so a copy
        // that started again from the defaults would draw differently. For the spiral the first
        // key in map order is line_thick, which goes from 0.02 to 0.03.
        const std::shared_ptr<ISliderStyle> copy = s.slider._style->clone();
        const auto before = s.paint();
        // Holds on to the first style while the copy takes its place in the slider, so that it can
        // be put back and the keys it shares with owner stay in use.
        const auto original = s.slider._style;
        s.slider._style = copy;
        EXPECT_EQ (copy->get_style_name(), f.key);
        EXPECT_TRUE (test::same_pixels (s.paint(), before));
        *number = f.numbers.begin()->second;
        // The key behind number is back at its default by now. If the copy still read the
        // original's keys, its picture would change with it.
        EXPECT_TRUE (test::same_pixels (s.paint(), before)) << "the copy has keys of its own";
        s.slider._style = original;
    }
}

TEST (SymbolStyles, AVisibleBackFillsTheCircleOfEverySymbolButGain)
{
    for (const auto& f : families())
    {
        SCOPED_TRACE (f.key);
        // The moon is all but full at 0.5: there its dark side shows the background.
        StyledSlider s (f.key, juce::String (f.key) == "moon" ? 0.0f : 0.5f);
        Owner owner;
        s.slider._style->add_named_parameters (owner);
        const juce::String back_key = juce::String (f.key) == "moon" ? "moon_back" : "back";
        // The key is changed through the owner and before the first paint, so the style has to
        // pick up the new name from there.
        owner._named_strings.set_value (back_key, "symbol_test_back");

        // Wherever no line covers it, the circle shows the background: many pixels of it.
        const auto image = s.paint();
        // Counts exact matches, so smoothed edge pixels do not add to it. A circle of diameter 57
        // covers about 2550 pixels, and the limit of 200 leaves room for the symbols that hide
        // much of it.
        int back_pixels = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                back_pixels += image.getPixelAt (x, y) == juce::Colour (0xff102030) ? 1 : 0;
        // Gain accepts the key like the others but paints no background, so not a single pixel may
        // have that colour.
        if (juce::String (f.key) == "gain")
            EXPECT_EQ (back_pixels, 0);
        else
            EXPECT_GT (back_pixels, 200);
    }
}

TEST (SymbolStyles, SymbolsIgnoreSelectionAndDisablingButTheMoonLightsInTheSelectedColour)
{
    for (const auto& f : families())
    {
        SCOPED_TRACE (f.key);
        // Declared before the slider, so the slider is destroyed first and leaves its parent while
        // that still exists.
        juce::Component parent;
        StyledSlider s (f.key, 0.7f);
        parent.addAndMakeVisible (s.slider);
        const auto plain = s.paint();

        // In JUCE a component counts as disabled when its parent is, so the slider's own flag
        // stays untouched here.
        parent.setEnabled (false);
        EXPECT_TRUE (test::same_pixels (s.paint(), plain)) << "not dimmed when disabled";
        parent.setEnabled (true);

        // The parent was enabled again before this, so that selection is the one thing that
        // differs from the plain picture.
        s.slider._selected = true;
        const auto selected_image = s.paint();
        if (juce::String (f.key) == "moon")
        {
            // The lit part, right of the dark edge: the selected colour.
            EXPECT_FALSE (test::same_pixels (selected_image, plain));
            const auto lit = selected_image.getPixelAt (45, 40);
            // The selected colour has red 255 and blue 0, the normal one red 0x30 and blue 0xf0.
            // Comparing the two channels therefore tells them apart even where shading has changed
            // the exact colour.
            EXPECT_GT (lit.getRed(), lit.getBlue());
        }
        else
        {
            EXPECT_TRUE (test::same_pixels (selected_image, plain));
        }
    }
}

} // namespace symbol_styles_test
} // namespace tlvn
