/*
 * Tests how named binary resources become images and drawables, and what is logged when that
 * fails. The fixture swaps the resource lookup for one that serves the test images and counts its
 * calls, then takes it out again after the test. The cases compare decoded pixels, the name an
 * image reports, the lookup count and the captured error lines.
 */
#include "core/binary_image.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <TestBinaryData.h>

namespace tlvn
{
namespace binary_image_test
{

// Lives outside the fixture because the free function below has no object to count in; the
// fixture's constructor zeroes it before each test.
int lookups = 0;

// The test images, counted so that a decode can be told from no work.
const char* counted_test_resource (const char* name, int& size)
{
    ++lookups;
    return TestBinaryData::getNamedResource (name, size);
}

class BinaryImageTest : public ::testing::Test
{
protected:
    BinaryImageTest()
    {
        lookups = 0;
        BinaryResources::set_lookup (&counted_test_resource);
    }

    // Without this, later tests in the same process would still find the test images, and the last
    // test here expects none.
    ~BinaryImageTest() override { BinaryResources::set_lookup (nullptr); }

    test::LogCapture log;
};

void expect_test_dot (const juce::Image& image)
{
    // A failed ASSERT leaves only this helper, so the calling test still runs its remaining
    // checks.
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 3);
    EXPECT_EQ (image.getHeight(), 2);
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xffff0000));
    EXPECT_EQ (image.getPixelAt (2, 0), juce::Colour (0xff0000ff));
    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colour (0xff000000));
    EXPECT_EQ (image.getPixelAt (2, 1).getAlpha(), 0);
}

TEST_F (BinaryImageTest, DecodesANameOnceAndKeepsItsImageWhenAMissingNameFollows)
{
    BinaryImage image;
    image.load ("test_dot_png");
    image.load ("test_dot_png");

    EXPECT_EQ (lookups, 1) << "the second load of the same name does no work";
    expect_test_dot (image.get_image());

    image.load ("missing_png");
    expect_test_dot (image.get_image());
    EXPECT_EQ (image.get_resource_name(), "test_dot_png");
    EXPECT_EQ (log.static_errors(), juce::StringArray ("Can't access binary image 'missing_png'"));

    // A resource that is there but no image replaces the old one: the name is what was asked for.
    image.load ("test_arrow_svg");
    EXPECT_TRUE (image.get_image().isNull());
    EXPECT_EQ (image.get_resource_name(), "test_arrow_svg");
    // Errors add up over the test: the line for the missing name stays first, the decode failure
    // follows.
    EXPECT_EQ (log.static_errors(), juce::StringArray ({ "Can't access binary image 'missing_png'",
                                                         "Can't decode binary image 'test_arrow_svg'" }));
}

TEST_F (BinaryImageTest, CreateMakesImagesAndDrawablesAndLogsMissingNames)
{
    expect_test_dot (BinaryImage::create ("test_dot_png"));

    const auto arrow = BinarySvg::create ("test_arrow_svg");
    ASSERT_NE (arrow, nullptr);
    EXPECT_EQ (arrow->getDrawableBounds().getSmallestIntegerContainer(), juce::Rectangle<int> (2, 2, 12, 12));

    EXPECT_TRUE (BinaryImage::create ("nothing_png").isNull());
    EXPECT_EQ (BinarySvg::create ("nothing_svg"), nullptr);
    EXPECT_EQ (log.static_errors(), juce::StringArray ({ "Can't access binary image 'nothing_png'",
                                                         "Can't access binary svg 'nothing_svg'" }));
}

TEST (BinaryResources, WithoutResourcesOfItsOwnTheProductFindsNothing)
{
    // Starts at -1 so that the 0 below proves the failed lookup wrote the size.
    int size = -1;
    EXPECT_EQ (BinaryResources::get_named_resource ("test_dot_png", size), nullptr);
    EXPECT_EQ (size, 0);
}

} // namespace
} // namespace tlvn
