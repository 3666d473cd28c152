/*
 * Paints the picture-bar slider styles into off-screen images and reads single pixels back, so
 * geometry, colours and picture placement are checked together. The fixture registers the colours,
 * builds the slider and then installs a resource lookup that can serve a generated picture. A test
 * calls `use` first, which attaches a style and registers its keys with `owner`, then `set` to
 * change keys, then `paint`. Calling `set` before `use` fails, because the style's keys do not
 * exist yet.
 */
#include "core/binary_image.h"
#include "modulation/mod_src_provider.h"
#include "modulation/modulation_registry.h"
#include "params/param_registry.h"
#include "support/colour_table.h"
#include "support/instance_fixture.h"
#include "support/log_capture.h"
#include "support/same_pixels.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_processor.h"
#include "widgets/slider_styles/image_bar_styles.h"
#include "widgets/slider_widget.h"

#include <gtest/gtest.h>

#include <TestBinaryData.h>

namespace tlvn
{
namespace image_bar_styles_test
{

// These must equal the values in `add_bar_colours`, since the tests compare painted pixels with
// them.
const juce::Colour cover_clr (0xff404040);
const juce::Colour back_clr (0xff101010);
const juce::Colour grab_clr (0xffffffff);
const juce::Colour orb_clr (0xffff8000);
const juce::Colour bar_clr (0xff30c0f0);

/** A 120 x 400 picture made in the test: orange at the top to navy at the bottom. */
const juce::Image& gradient_picture()
{
    // Built on the first call and kept for the whole run, so the PNG and the expected pixels come
    // from the same image.
    static const juce::Image image = []
    {
        juce::Image picture (juce::Image::RGB, 120, 400, false);
        juce::Graphics g (picture);
        g.setGradientFill (juce::ColourGradient (juce::Colours::orange, 0, 0, juce::Colours::navy, 0, 400, false));
        g.fillAll();
        return picture;
    }();
    return image;
}

const char* test_resource (const char* name, int& size)
{
    // PNG is lossless, so a decoded picture can be compared exactly with `gradient_picture()`. The
    // block is static because callers receive a bare pointer into it.
    static const juce::MemoryBlock png = []
    {
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (gradient_picture(), out);
        return out.getMemoryBlock();
    }();
    if (juce::String (name) == "gradient_png")
    {
        size = (int)png.getSize();
        return static_cast<const char*> (png.getData());
    }
    return TestBinaryData::getNamedResource (name, size);
}

/** The element that owns a style's keys, as the labeled slider does. */
struct Owner : juce::Component, Layoutable
{
    Owner()
        : Layoutable (nullptr, *this, SizeHints())
    {
    }
};

/** A 50 x 200 slider with a picture-bar style whose keys the test sets. */
class ImageBarStyleTest : public ::testing::Test
{
protected:
    // The lookup is installed by a static call and outlives the fixture object, so the destructor
    // sets it back to null for the tests that follow.
    ImageBarStyleTest() { BinaryResources::set_lookup (&test_resource); }

    // Returns a value merely so that a member initialiser can call it, ahead of the members
    // declared after it.
    static bool add_bar_colours()
    {
        test::add_colours ("ferol_cover = FF404040\n"
                           "ferol_back = FF101010\n"
                           "bar_slider_grab = FFFFFFFF\n"
                           "slider_selected = FFFF8000\n"
                           "bar_slider_val = FF30C0F0\n"
                           "shade0 = FF000000\n");
        return true;
    }

    ~ImageBarStyleTest() override { BinaryResources::set_lookup (nullptr); }

    // The returned reference points to the style held by `slider._style` and is good until that is
    // replaced.
    ISliderStyle& use (const juce::String& key)
    {
        slider._style = SliderStyleFactory::the_factory().create (key);
        EXPECT_NE (slider._style, nullptr);
        slider._style->set_slider_attributes (slider);
        slider._style->add_named_parameters (owner);
        slider.setSize (50, 200);
        // JUCE skips `resized()` when `setSize` changes nothing, so the direct call gives a newly
        // attached style its area even then.
        slider.resized();
        return *slider._style;
    }

    // Writes straight through the stored pointer without notifying the style, unlike the text
    // overload. A missing key ends this helper, not the calling test.
    void set (const juce::String& key, float value)
    {
        ASSERT_TRUE (owner._named_floats.get (key) != nullptr) << key;
        *owner._named_floats.get (key) = value;
    }

    void set (const juce::String& key, const juce::String& text)
    {
        ASSERT_TRUE (owner._named_strings.get (key) != nullptr) << key;
        *owner._named_strings.get (key) = text;
        // Tells the style that its texts changed; without this a new picture name would not be
        // picked up before the next check.
        slider._style->named_paremters_have_been_updated();
    }

    /** The style's two-value painting, as a bound slider paints. */
    juce::Image paint (float value, float modulated)
    {
        // Cleared to transparent, so a pixel the style leaves alone reads as alpha 0.
        juce::Image image (juce::Image::ARGB, slider.getWidth(), slider.getHeight(), true);
        juce::Graphics g (image);
        slider._style->paint_slider (g, value, modulated, slider);
        return image;
    }

    // A named colour keeps what it first looked up: the table comes before the slider.
    const bool colours_added = add_bar_colours();
    SliderWidget slider { nullptr };
    Owner owner;
};

// Paints once without and once with picture names and expects identical images, then samples one
// pixel from each zone of the bar.
TEST_F (ImageBarStyleTest, FerolWithDefaultKeysShowsNoPictureOnlyCoverBandAndStrip)
{
    auto& style = use ("ferol");
    EXPECT_EQ (style.get_style_name(), "ferol");
    const Owner bare;                                                       // the keys every element has
    // Subtracting a bare owner's keys leaves the ones the style added, so new keys common to all
    // elements do not upset the count.
    EXPECT_EQ (owner._named_floats.size() - bare._named_floats.size(), 26); // 24 picture keys, the strip and the orb
    EXPECT_EQ (owner._named_strings.size() - bare._named_strings.size(), 5);
    set ("non_bar_clr", "ferol_cover");
    set ("img_back_clr", "ferol_back");
    // The slider is 50 px wide; the left 10 px are the orb strip and the bar takes the other 40.
    EXPECT_EQ (style.area, juce::Rectangle<float> (10, 0, 40, 200));

    const auto without = paint (0.25f, 0.25f);
    set ("file_a", "gradient_png");
    set ("file_b", "test_dot_png");
    const auto with = paint (0.25f, 0.25f);
    EXPECT_TRUE (test::same_pixels (with, without)) << "pictures scaled to nothing stay invisible";

    EXPECT_EQ (with.getPixelAt (30, 100), cover_clr); // above the value
    EXPECT_EQ (with.getPixelAt (30, 180), back_clr);  // the value part, without picture
    // The numbers fit a 4 px band travelling over the other 196 px: 0.75 × 196 = 147, so row 148
    // lies inside it.
    EXPECT_EQ (with.getPixelAt (30, 148), grab_clr);  // the band at 0.25: 147 to 151
    EXPECT_EQ (with.getPixelAt (5, 100), back_clr);   // the orb strip
    EXPECT_EQ (with.getPixelAt (15, 190), back_clr) << "no orb without modulation";
}

// Row numbers can be compared directly because a picture at its own size lines up with the slider:
// slider pixel (30, 180) shows picture pixel (30, 180).
TEST_F (ImageBarStyleTest, FerolPicturesShowInTheValuePartAndFadeTowardsACentredMiddle)
{
    // The concrete type is needed for `draw_value_bar`; a wrong type from the factory throws here.
    auto& style = dynamic_cast<FerolSliderStyle&> (use ("ferol"));
    set ("non_bar_clr", "ferol_cover");
    set ("img_back_clr", "ferol_back");
    set ("file_a", "gradient_png");
    for (const char* key : { "SX_a0", "SX_a1", "SY_a0", "SY_a1", "AL_a0", "AL_a1" })
        set (key, 1.0f); // the picture at its own size (0.005 × 200 = 1), fully opaque

    const auto image = paint (0.25f, 0.25f);
    EXPECT_EQ (image.getPixelAt (30, 100), cover_clr);
    EXPECT_EQ (image.getPixelAt (30, 180), gradient_picture().getPixelAt (30, 180));

    // Moved by its keys: half the slider's width to the right at 1.
    set ("TX_a1", 0.5f);
    // Painted at value 1, where the shift is 0.5 × 50 = 25 px, so slider column 40 shows picture
    // column 15.
    const auto moved = paint (1.0f, 1.0f);
    EXPECT_EQ (moved.getPixelAt (40, 60), gradient_picture().getPixelAt (15, 60));

    // A centred bar at 0.5 covers everything; at 1 the band from the middle up is open.
    const auto draw_centred = [&] (float u)
    {
        // Draws the value bar alone with the centred flag set, past the normal painting, so the
        // middle is at row 100 of 200.
        juce::Image out (juce::Image::ARGB, 50, 200, true);
        juce::Graphics g (out);
        style.draw_value_bar (g, true, u, slider);
        return out;
    };
    auto centred = draw_centred (0.5f);
    for (int y = 0; y < 200; y += 10)
        EXPECT_EQ (centred.getPixelAt (30, y), cover_clr) << y;
    // Takes the 25 px shift back, so that slider and picture columns match again for the
    // comparison below.
    set ("TX_a1", 0.0f);
    centred = draw_centred (1.0f);
    // At 1 the open part runs from row 100 upwards: row 60 shows the picture and row 150 is
    // covered.
    EXPECT_EQ (centred.getPixelAt (30, 60), gradient_picture().getPixelAt (30, 60));
    EXPECT_EQ (centred.getPixelAt (30, 150), cover_clr);
}

// Covers a name without a resource and a resource that does not load as a picture. Each is set
// three times, and each `set` notifies the style again, yet one log line is expected.
TEST_F (ImageBarStyleTest, FerolLogsAMissingOrBrokenPictureOnce)
{
    use ("ferol");
    for (const char* name : { "no_such_png", "test_arrow_svg" })
    {
        // A fresh UUID makes this line differ from the last one logged, so the first failure
        // message cannot be folded into an earlier equal one.
        TheLog::log_static_msg ("ferol " + juce::Uuid().toString()); // the log folds repeats
        const test::LogCapture log;
        for (int i = 0; i < 3; ++i)
            set ("file_b", juce::String (name));
        int lines = 0;
        // Counts just the lines naming the picture, so unrelated messages do not disturb the
        // result.
        for (const auto& text : log.texts())
            lines += text.contains (name) ? 1 : 0;
        EXPECT_EQ (lines, 1) << name;
    }
}

// Goes through the slider's own `paint` with a real parameter, adding a modulation and removing it
// again, and looks at the pixel in the middle of the orb.
TEST_F (ImageBarStyleTest, FerolShowsTheOrbOnlyWhileTheParameterIsModulated)
{
    test::Instance instance;
    auto& model = instance.model();
    const auto id = model._param_registry->get_all_host_param_ids()[3];
    const auto param = model._param_registry->get_param (id);
    ASSERT_NE (param, nullptr);

    use ("ferol");
    set ("img_back_clr", "ferol_back");
    set ("non_bar_clr", "ferol_cover");
    slider.sync_to (param, nullptr);
    const float v = param->value->get_value_01();
    // The orb (12 px) at the value, at the bar's left edge.
    const int orb_y = (int)((1.0f - v) * 188.0f) + 6;
    const auto paint_bound = [&]
    {
        juce::Image out (juce::Image::ARGB, 50, 200, true);
        juce::Graphics g (out);
        slider.paint (g);
        return out;
    };
    EXPECT_NE (paint_bound().getPixelAt (16, orb_y), orb_clr);

    const auto sources = model._mod_src_provider->get_newest_list();
    // Stops here on an empty list, because `getFirst()` would then give a null pointer that the
    // next line dereferences.
    ASSERT_TRUE (sources != nullptr && ! sources->isEmpty());
    model._modulation_registry->user_action_create_modulation (sources->getFirst()->_object_id, id, 0.5f, true);
    // Called by hand so the slider takes in the new modulation state at once, without waiting for
    // a running timer.
    slider.timerCallback();
    EXPECT_TRUE (slider.shown_has_modulations());
    EXPECT_EQ (paint_bound().getPixelAt (16, orb_y), orb_clr);

    model._modulation_registry->user_action_remove_modulation (sources->getFirst()->_object_id, id);
    slider.timerCallback();
    EXPECT_NE (paint_bound().getPixelAt (16, orb_y), orb_clr);
}

// Uses the build counter to show when rescaling happens: one build for the first picture, one for
// a new size, one for a new source.
TEST_F (ImageBarStyleTest, OctopusRebuildsItsPictureOncePerResizeAndPerSourceChange)
{
    auto& style = dynamic_cast<OctopusStyle&> (use ("octopus"));
    EXPECT_EQ (style._picture.get_num_builds(), 0) << "nothing to scale without a picture";

    set ("image", "gradient_png");
    EXPECT_EQ (style._picture.get_num_builds(), 1);
    EXPECT_EQ (style._picture.get_scaled().getBounds(), juce::Rectangle<int> (0, 0, 50, 200));
    for (int i = 0; i < 3; ++i)
    {
        paint (0.5f, 0.5f);
        set ("image", "gradient_png");
        // Calls the handler directly, as `setSize` with an unchanged size would not reach it; the
        // style itself has to notice that nothing changed.
        slider.resized();
    }
    EXPECT_EQ (style._picture.get_num_builds(), 1) << "paints and unchanged keys rebuild nothing";

    slider.setSize (50, 260);
    EXPECT_EQ (style._picture.get_num_builds(), 2);
    EXPECT_EQ (style._picture.get_scaled().getHeight(), 260);
    slider.setSize (50, 260);
    EXPECT_EQ (style._picture.get_num_builds(), 2);

    set ("image", "test_dot_png");
    EXPECT_EQ (style._picture.get_num_builds(), 3);
    EXPECT_EQ (style._picture.get_source().getWidth(), 3);
}

// Samples above and below the value line at 0, 1 and one half. The canvas starts transparent, so
// alpha 0 means that nothing was painted there.
TEST_F (ImageBarStyleTest, OctopusRevealsThePictureBelowTheValueLine)
{
    use ("octopus");
    set ("image", "gradient_png");

    // At 0: no fill, the value line at the bottom; nothing above it.
    auto image = paint (0.0f, 0.0f);
    EXPECT_EQ (image.getPixelAt (25, 100).getAlpha(), 0);
    // `withAlpha` drops the painted alpha, so the colour alone is compared, whatever the line's
    // opacity.
    EXPECT_EQ (image.getPixelAt (2, 199).withAlpha (1.0f), bar_clr);

    // At 1: the line near the top, the picture fully opaque below it, over the dark fill.
    image = paint (1.0f, 1.0f);
    const auto inside = image.getPixelAt (25, 120);
    EXPECT_EQ (inside.getAlpha(), 255);
    // Red exceeds blue in the upper two thirds of the gradient: 255 × (1 − t) meets 128 × t near t
    // = 0.67.
    EXPECT_GT (inside.getRed(), inside.getBlue()) << "the orange top of the picture shows";

    // Half way: the picture at half opacity over the fill and sheen.
    image = paint (0.5f, 0.5f);
    EXPECT_EQ (image.getPixelAt (25, 40).getAlpha(), 0);
    // A picture at half opacity cannot reach alpha 255 by itself, so this also requires an opaque
    // fill beneath it.
    EXPECT_EQ (image.getPixelAt (25, 160).getAlpha(), 255);
}

TEST_F (ImageBarStyleTest, OctopusSurvivesEmptyHugeAndPictureLessSliders)
{
    use ("octopus");
    set ("image", "");
    EXPECT_EQ (paint (0.5f, 0.5f).getPixelAt (2, 103).withAlpha (1.0f), bar_clr) << "all but the picture";

    set ("image", "test_dot_png");
    auto& style = dynamic_cast<OctopusStyle&> (*slider._style);
    struct Case
    {
        int w, h;
        bool scaled;
    };
    // An empty slider and one 16384 px wide must end up without a scaled picture; a single pixel
    // is the smallest size that gets one.
    for (const auto& c : { Case { 0, 0, false }, Case { 16384, 300, false }, Case { 1, 1, true } })
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        slider.setSize (c.w, c.h);
        EXPECT_EQ (style._picture.get_scaled().isValid(), c.scaled);
        // A fixed small canvas serves all cases, so the huge slider needs no huge image. Painting
        // just has to return, with or without a scaled picture.
        juce::Image out (juce::Image::ARGB, 64, 64, true);
        juce::Graphics g (out);
        style.paint_slider (g, 0.5f, 0.5f, slider);
    }
}

} // namespace image_bar_styles_test
} // namespace tlvn
