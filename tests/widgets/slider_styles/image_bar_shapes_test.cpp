#include "core/binary_image.h"
#include "support/log_capture.h"
#include "widgets/slider_styles/image_bar_shapes.h"

#include <gtest/gtest.h>

#include <TestBinaryData.h>
#include <cmath>
#include <limits>

namespace tlvn
{
namespace image_bar_shapes_test
{

using namespace ImageBarShapes;

using Rect = juce::Rectangle<float>;

TEST (ImageBarShapes, MovingPicturesBarCoversAllButTheValue)
{
    const Rect bounds (0, 0, 50, 200);
    const auto bar = bar_area (bounds, 0.2f);
    EXPECT_EQ (bar, Rect (10, 0, 40, 200));
    EXPECT_EQ (orb_strip (bounds, 0.2f), Rect (0, 0, 10, 200));
    EXPECT_EQ (bar_area (bounds, 1.5f), Rect (75, 0, 0, 200)) << "never a negative width";

    struct Case
    {
        const char* what;
        float u;
        bool centred;
        std::vector<Rect> cover;
    };
    const Case cases[] = {
        { "plain: everything above the value", 0.25f, false, { { 10, 0, 40, 150 } } },
        { "plain at 1: nothing", 1.0f, false, { { 10, 0, 40, 0 } } },
        { "plain at 0: everything", 0.0f, false, { { 10, 0, 40, 200 } } },
        { "centred at 0.5 covers the whole bar", 0.5f, true, { { 10, 0, 40, 100 }, { 10, 100, 40, 100 } } },
        { "centred above: from the middle up to the value stays open",
          0.8f,
          true,
          { { 10, 0, 40, 40 }, { 10, 100, 40, 100 } } },
        { "centred below: from the middle down to the value", 0.2f, true, { { 10, 0, 40, 100 }, { 10, 160, 40, 40 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto parts = cover (bar, c.u, c.centred);
        ASSERT_EQ (parts.size(), c.cover.size());
        for (size_t i = 0; i < parts.size(); ++i)
        {
            EXPECT_NEAR (parts[i].getY(), c.cover[i].getY(), 1e-3f);
            EXPECT_NEAR (parts[i].getHeight(), c.cover[i].getHeight(), 1e-3f);
            EXPECT_EQ (parts[i].getX(), 10.0f);
        }
    }

    // Pictures fade in with the value, or towards both ends when centred.
    EXPECT_FLOAT_EQ (fade (0.3f, false), 0.3f);
    EXPECT_FLOAT_EQ (fade (0.5f, true), 0.0f);
    EXPECT_FLOAT_EQ (fade (0.0f, true), 1.0f);
    EXPECT_FLOAT_EQ (fade (0.75f, true), 0.5f);

    // The band follows the plain value within the bar, the orb the modulated one.
    EXPECT_EQ (grab_band (bar, 0.0f, 0.02f), Rect (10, 196, 40, 4));
    EXPECT_EQ (grab_band (bar, 1.0f, 0.02f), Rect (10, 0, 40, 4));
    EXPECT_EQ (orb (bar, 0.5f, 0.02f, 3.0f), Rect (10, 94, 12, 12));
}

TEST (ImageBarShapes, PicturesMoveTurnScaleAndFadeByTheirKeys)
{
    // With every key at its default the picture is scaled to nothing and invisible.
    const MovingImageKeys none;
    EXPECT_EQ (image_opacity (none, 1.0f), 0.0f);
    EXPECT_TRUE (image_transform (none, 0.7f, 50, 200).isSingularity());

    MovingImageKeys keys;
    keys.sx0 = keys.sy0 = 1.0f;
    keys.sx1 = keys.sy1 = 3.0f; // 0.005 × 200 = 1 pixel per unit
    keys.tx1 = 0.5f;
    keys.ty0 = 0.1f;
    keys.r1 = 180.0f;
    keys.al0 = 0.2f;
    keys.al1 = 1.4f;

    // At 0: scale 1 and 20 pixels down.
    auto p = juce::Point<float> (3, 4).transformedBy (image_transform (keys, 0.0f, 50, 200));
    EXPECT_NEAR (p.x, 3.0f, 1e-4f);
    EXPECT_NEAR (p.y, 24.0f, 1e-4f);
    // At 0.5: turned by 90 degrees about the slider's centre (25, 100), scaled by 2, shifted
    // 12.5 right and 10 down. (25, 90) turns to (35, 100).
    p = juce::Point<float> (25, 90).transformedBy (image_transform (keys, 0.5f, 50, 200));
    EXPECT_NEAR (p.x, 35.0f * 2.0f + 12.5f, 1e-3f);
    EXPECT_NEAR (p.y, 100.0f * 2.0f + 10.0f, 1e-3f);

    // The opacity follows the fade, never above 1.
    EXPECT_FLOAT_EQ (image_opacity (keys, 0.0f), 0.2f);
    EXPECT_FLOAT_EQ (image_opacity (keys, 0.5f), 0.8f);
    EXPECT_FLOAT_EQ (image_opacity (keys, 1.0f), 1.0f);

    EXPECT_TRUE (usable (keys));
    keys.tx0 = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE (usable (keys));
}

TEST (ImageBarShapes, RevealingBarPlacesItsValueLine)
{
    // 40 x 200, grab 0.02 (4 px), thickness 0.02 (4 px): the line travels 194 pixels.
    auto layout = reveal_layout ({ 0, 0, 40, 200 }, 1.0f, 0.02f, 0.02f);
    EXPECT_FLOAT_EQ (layout.level, 6.0f);
    EXPECT_FLOAT_EQ (layout.fill.getHeight(), 194.0f);
    EXPECT_FLOAT_EQ (layout.opacity, 1.0f);

    // At 0 the fill is empty and the line at the bottom of its travel; the picture below it
    // at the least opacity.
    layout = reveal_layout ({ 0, 0, 40, 200 }, 0.0f, 0.02f, 0.02f);
    EXPECT_FLOAT_EQ (layout.level, 200.0f);
    EXPECT_FLOAT_EQ (layout.fill.getHeight(), 0.0f);
    EXPECT_FLOAT_EQ (layout.opacity, 0.1f);

    // A thin line is at least one pixel.
    layout = reveal_layout ({ 0, 0, 40, 20 }, 0.5f, 0.02f, 0.02f);
    EXPECT_FLOAT_EQ (layout.thickness, 1.0f);
}

//==============================================================================================
/** PNG bytes of a picture made in the test. */
juce::MemoryBlock png_of (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** Pictures made in the test, served with the test resources: a 120 x 400 gradient and a single
    pixel. */
const juce::MemoryBlock* generated (const juce::String& name)
{
    static const juce::MemoryBlock gradient = []
    {
        juce::Image image (juce::Image::RGB, 120, 400, false);
        juce::Graphics g (image);
        g.setGradientFill (juce::ColourGradient (juce::Colours::orange, 0, 0, juce::Colours::navy, 0, 400, false));
        g.fillAll();
        return png_of (image);
    }();
    static const juce::MemoryBlock pixel = []
    {
        juce::Image image (juce::Image::ARGB, 1, 1, false);
        image.setPixelAt (0, 0, juce::Colour (0xff3080c0));
        return png_of (image);
    }();
    return name == "generated_png" ? &gradient : (name == "one_pixel_png" ? &pixel : nullptr);
}

const char* test_resource (const char* name, int& size)
{
    if (const auto* bytes = generated (name))
    {
        size = (int)bytes->getSize();
        return static_cast<const char*> (bytes->getData());
    }
    return TestBinaryData::getNamedResource (name, size);
}

class ScaledPictureTest : public ::testing::Test
{
protected:
    ScaledPictureTest() { BinaryResources::set_lookup (&test_resource); }
    ~ScaledPictureTest() override { BinaryResources::set_lookup (nullptr); }

    /** Lines that name the resource. */
    int log_lines_naming (const test::LogCapture& log, const juce::String& name) const
    {
        int n = 0;
        for (const auto& line : log.texts())
            n += line.contains ("'" + name + "'") ? 1 : 0;
        return n;
    }

    ScaledPicture picture;
};

TEST_F (ScaledPictureTest, RebuildsOncePerResizeAndOncePerSourceChange)
{
    picture.set_source_name ("generated_png");
    picture.fit_to (60, 300);
    ASSERT_TRUE (picture.get_scaled().isValid());
    EXPECT_EQ (picture.get_scaled().getBounds(), juce::Rectangle<int> (0, 0, 60, 300));
    EXPECT_EQ (picture.get_num_builds(), 1);

    // Repaints at the same size rebuild nothing; the same name again loads nothing.
    for (int i = 0; i < 5; ++i)
    {
        picture.set_source_name ("generated_png");
        picture.fit_to (60, 300);
    }
    EXPECT_EQ (picture.get_num_builds(), 1);

    picture.fit_to (61, 300);
    EXPECT_EQ (picture.get_num_builds(), 2);
    picture.fit_to (61, 300);
    EXPECT_EQ (picture.get_num_builds(), 2);

    // Another source at the same size: rebuilt once, from the new picture.
    picture.set_source_name ("test_dot_png");
    picture.fit_to (61, 300);
    picture.fit_to (61, 300);
    EXPECT_EQ (picture.get_num_builds(), 3);
    EXPECT_EQ (picture.get_source().getWidth(), 3);
    EXPECT_EQ (picture.get_scaled().getWidth(), 61);
}

TEST_F (ScaledPictureTest, MissingOrBrokenPicturesLogOnceAndLeaveNothingToDraw)
{
    struct Case
    {
        const char* name;
        bool logged;
    };
    for (const auto& c : { Case { "no_such_png", true }, Case { "test_arrow_svg", true }, Case { "", false } })
    {
        SCOPED_TRACE (c.name);
        TheLog::log_static_msg ("scaled picture " + juce::Uuid().toString()); // the log folds repeats
        const test::LogCapture log;
        ScaledPicture broken;
        for (int i = 0; i < 3; ++i)
        {
            broken.set_source_name (c.name);
            broken.fit_to (60, 300);
        }
        EXPECT_FALSE (broken.get_source().isValid());
        EXPECT_FALSE (broken.get_scaled().isValid());
        EXPECT_EQ (broken.get_num_builds(), 0);
        EXPECT_EQ (log_lines_naming (log, c.name), c.logged ? 1 : 0);
    }

    // A good name after a bad one brings the picture back; an empty one drops it.
    picture.set_source_name ("no_such_png");
    picture.set_source_name ("test_dot_png");
    picture.fit_to (10, 10);
    EXPECT_TRUE (picture.get_scaled().isValid());
    picture.set_source_name ("");
    picture.fit_to (10, 10);
    EXPECT_FALSE (picture.get_scaled().isValid());
}

TEST_F (ScaledPictureTest, SizesTheScalerRefusesLeaveNoCopyAndAreNotRetried)
{
    picture.set_source_name ("test_dot_png");
    for (const auto& size : { juce::Point<int> (0, 0), juce::Point<int> (16384, 300), juce::Point<int> (-3, 40) })
    {
        SCOPED_TRACE (size.toString());
        const int builds = picture.get_num_builds();
        picture.fit_to (size.x, size.y);
        picture.fit_to (size.x, size.y);
        EXPECT_FALSE (picture.get_scaled().isValid());
        EXPECT_EQ (picture.get_num_builds(), builds + 1);
    }

    // A 1 x 1 source fills any sensible size with its colour.
    picture.set_source_name ("one_pixel_png");
    picture.fit_to (60, 300);
    ASSERT_TRUE (picture.get_scaled().isValid());
    EXPECT_EQ (picture.get_scaled().getPixelAt (59, 299), juce::Colour (0xff3080c0));
}

} // namespace image_bar_shapes_test
} // namespace tlvn
