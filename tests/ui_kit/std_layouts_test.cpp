/*
 * Checks how the layout containers place their children and how element frames are painted,
 * comparing integer bounds in the first case and pixels of rendered images in the second. In the
 * layout tests, bare elements carry size hints into a container; giving the container its size
 * runs the placement, so the children have to be added first. The frame tests set a frame type and
 * colour names on an element, paint it straight into an image without a window and read single
 * pixels back. Those names resolve through a colour registry shared by the whole process, which
 * the fixture fills before each test body runs.
 */
#include "ui_kit/named_colour.h"
#include "ui_kit/std_layouts.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tlvn
{
namespace std_layouts_test
{

// The smallest thing a layout can place: a component that hands itself to its Layoutable part.
// juce::Component stands first in the base list, so it is already constructed when Layoutable
// receives the reference to it.
struct Element
    : juce::Component
    , Layoutable
{
    explicit Element (const SizeHints& hints = SizeHints())
        : Layoutable (nullptr, *this, hints)
    {
    }
};

/** Where a child stands when its layout never placed it. */
const juce::Rectangle<int> untouched { 1, 2, 3, 4 };

// One row of the placement table. `size` is the extent along the stacking direction, and
// `expected` needs one rectangle per weight, because the check loop indexes both by the same child
// number.
struct LayoutCase
{
    const char* what;
    bool vertical;
    int size;
    std::vector<float> weights;
    std::vector<juce::Rectangle<int>> expected;
};

// The expected bounds follow from handing out the room child by child. A height of 10 over three
// equal weights gives 3, then 3 of the remaining 7, then the last 4. In 1-0-1 vertical the pixel
// for the middle child comes out of the last one: 100 - 50 - 1 = 49. Height 2 with four children
// has used 3 pixels before the last, which would leave -1, hence the clamp to 0. Weights 1 and -1
// sum to 0 and so get equal shares, as a row of zeros does.
TEST (StdLayouts, WeightedLayoutsShareTheRoomThatIsLeft)
{
    // The other dimension is 20 everywhere.
    const LayoutCase cases[] = {
        { "three equal children, height 10", true, 10, { 1, 1, 1 }, { { 0, 0, 20, 3 }, { 0, 3, 20, 3 }, { 0, 6, 20, 4 } } },
        { "1-0-1 vertical: the middle child gets a pixel", true, 100, { 1, 0, 1 },
          { { 0, 0, 20, 50 }, { 0, 50, 20, 1 }, { 0, 51, 20, 49 } } },
        { "1-0-1 horizontal: the middle child gets none", false, 100, { 1, 0, 1 },
          { { 0, 0, 50, 20 }, { 50, 0, 0, 20 }, { 50, 0, 50, 20 } } },
        { "1-0 vertical: the trailing child is not placed", true, 100, { 1, 0 }, { { 0, 0, 20, 100 }, untouched } },
        { "1-0 horizontal: the trailing child gets width 0 at the edge", false, 100, { 1, 0 },
          { { 0, 0, 100, 20 }, { 100, 0, 0, 20 } } },
        { "height 2, four children: minimum pixels, the last clamped to 0", true, 2, { 1, 1, 1, 1 },
          { { 0, 0, 20, 1 }, { 0, 1, 20, 1 }, { 0, 2, 20, 1 }, { 0, 3, 20, 0 } } },
        { "all weights 0 vertical: equal shares", true, 90, { 0, 0, 0 },
          { { 0, 0, 20, 30 }, { 0, 30, 20, 30 }, { 0, 60, 20, 30 } } },
        { "all weights 0 horizontal: equal shares", false, 90, { 0, 0, 0 },
          { { 0, 0, 30, 20 }, { 30, 0, 30, 20 }, { 60, 0, 30, 20 } } },
        { "weights cancelling out horizontal", false, 40, { 1, -1 }, { { 0, 0, 20, 20 }, { 20, 0, 20, 20 } } },
        { "one child takes everything", false, 33, { 0.25f }, { { 0, 0, 33, 20 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::unique_ptr<juce::Component> layout;
        if (c.vertical)
            layout = std::make_unique<V_Layout> (nullptr, SizeHints());
        else
            layout = std::make_unique<H_Layout> (nullptr, SizeHints());

        // Held by pointer because a juce::Component can be neither copied nor moved, and the
        // layout refers to its children by address while the vector grows.
        std::vector<std::unique_ptr<Element>> children;
        for (const float weight : c.weights)
        {
            // The weight goes into the hint for the stacking direction only; the other one keeps
            // its default, so the children fill the 20 pixels across.
            SizeHints hints;
            (c.vertical ? hints.H : hints.W) = weight;
            children.push_back (std::make_unique<Element> (hints));
            // Set before the layout runs, so a child that is skipped still shows these bounds and
            // can be told from one placed with size 0.
            children.back()->setBounds (untouched);
            layout->addAndMakeVisible (*children.back());
        }

        // The change from the initial empty size makes JUCE call resized() at once, so the bounds
        // can be read right after this without a message loop.
        if (c.vertical)
            layout->setBounds (0, 0, 20, c.size);
        else
            layout->setBounds (0, 0, c.size, 20);

        for (size_t k = 0; k < children.size(); ++k)
        {
            EXPECT_EQ (children[k]->getBounds(), c.expected[k]) << "child " << k;
            EXPECT_GE (children[k]->getWidth(), 0);
            EXPECT_GE (children[k]->getHeight(), 0);
        }
    }
}

TEST (StdLayouts, EveryChildIsCutOnlyByItsOwnMargins)
{
    // Both children get an equal half of 100 x 50. The margin of 0.1 is taken per dimension from
    // the child's own share: 10 pixels left and right, 5 above and below, which leaves 80 x 40 at
    // (10, 55). The neighbour keeps its full half.
    V_Layout layout (nullptr, SizeHints());
    SizeHints margin;
    margin.A = 0.1f;
    Element plain, with_margin (margin);
    layout.addAndMakeVisible (plain);
    layout.addAndMakeVisible (with_margin);
    layout.setBounds (0, 0, 100, 100);
    EXPECT_EQ (plain.getBounds(), juce::Rectangle<int> (0, 0, 100, 50));
    EXPECT_EQ (with_margin.getBounds(), juce::Rectangle<int> (10, 55, 80, 40));

    // Layers do not share the room: each child starts from the full 200 x 50, and only the one
    // with the margin shrinks, by 20 and 5 pixels a side.
    Layered_Layout layers (nullptr, SizeHints());
    Element back, front (margin);
    layers.addAndMakeVisible (back);
    layers.addAndMakeVisible (front);
    layers.setBounds (0, 0, 200, 50);
    EXPECT_EQ (back.getBounds(), juce::Rectangle<int> (0, 0, 200, 50));
    EXPECT_EQ (front.getBounds(), juce::Rectangle<int> (20, 5, 160, 40));
}

TEST (StdLayouts, FixedPositionsAreFractionsAndXMinusOneCentres)
{
    FixedPosLayout layout (nullptr, SizeHints());

    SizeHints centred;
    centred.pos_hint_x = -1.0f;
    centred.pos_hint_y = 0.1f;
    centred.W = 0.5f;
    centred.H = 0.25f;
    SizeHints placed = centred;
    placed.pos_hint_x = 0.2f;
    placed.pos_hint_y = -1.0f; // no centring vertically: -1 is a plain fraction there

    Element a (centred), b (placed);
    layout.addAndMakeVisible (a);
    layout.addAndMakeVisible (b);
    layout.setBounds (0, 0, 200, 100);

    // The size is 0.5 x 200 by 0.25 x 100. Centring gives x = (200 - 100) / 2 = 50, and the
    // fraction 0.1 gives y = 10.
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (50, 10, 100, 25));
    // Here x = 0.2 x 200 = 40, while y = -1 x 100 = -100 puts the element wholly above the layout.
    EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (40, -100, 100, 25));
}

TEST (StdLayouts, EveryLayoutOffersItsBackgroundColourByKey)
{
    V_Layout v (nullptr, SizeHints());
    H_Layout h (nullptr, SizeHints());
    Layered_Layout l (nullptr, SizeHints());
    FixedPosLayout f (nullptr, SizeHints());
    for (auto* strings : { &v._named_strings, &h._named_strings, &l._named_strings, &f._named_strings })
    {
        // An assertion rather than an expectation, since the next line dereferences the pointer.
        ASSERT_NE (strings->get ("back_clr"), nullptr);
        EXPECT_EQ (*strings->get ("back_clr"), "invisible");
    }
    // Setting by key has to reach the layout's own colour field, not just an entry in the list of
    // strings.
    EXPECT_TRUE (v._named_strings.set_value ("back_clr", "acc_2"));
    EXPECT_EQ (v._back_clr._name, "acc_2");
}

//==============================================================================
/** Frames are drawn into an opaque black image with colours of a known table. */
class FrameTest : public ::testing::Test
{
protected:
    // Loads the table into the one global registry, so these entries outlast the test that loaded
    // them. The values are ARGB: `test_faint` has an alpha of 1 out of 255 and leaves no visible
    // trace.
    FrameTest()
    {
        const juce::String table = "invisible = 0x00000000\n"
                                   "test_white = 0xFFFFFFFF\n"
                                   "test_orange = 0xFFFF8000\n"
                                   "test_faint = 0x01FF8000\n"
                                   "block_disabled_frame_clr = 0xFF00FF00\n";
        // The final `false` makes the stream read the string's memory in place, so `table` has to
        // outlive it.
        juce::MemoryInputStream in (table.toRawUTF8(), table.getNumBytesAsUTF8(), false);
        ColourRegistry::the_registry()._read_from_stream (in);
    }

    // The element needs a size beforehand, because the image takes its dimensions from the
    // component. Each call starts from a new black image, so repeated paints do not blend into
    // each other.
    static juce::Image paint (Layoutable& element)
    {
        auto& component = element.get_component();
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        element.paint_frame (g);
        return image;
    }

    // Takes the strongest channel, so 0 means pure black and a pixel of any single colour still
    // counts as drawn.
    static int brightness (const juce::Image& image, int x, int y)
    {
        const auto c = image.getPixelAt (x, y);
        return juce::jmax (c.getRed(), c.getGreen(), c.getBlue());
    }

    /** Equal but for the rounding of blending premultiplied pixels. */
    static void expect_near (juce::Colour actual, juce::Colour expected)
    {
        EXPECT_NEAR (actual.getRed(), expected.getRed(), 3);
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 3);
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 3);
    }

    static bool all_black (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (brightness (image, x, y) != 0)
                    return false;
        return true;
    }

    /** A 100 x 40 block frame with a band of a quarter of its height in opaque orange and an
        outline too faint to show. */
    static void make_block (Element& element)
    {
        // The band is 0.25 x 40 = 10 pixels high and so covers rows 30 to 39.
        element.setSize (100, 40);
        element._frame_type = "block";
        element._frame_clr._name = "test_faint";
        element._frame_back_clr._name = "invisible";
        element._with_header = 1.0f;
        element._header_h = 0.25f;
        element._header_alpha = 1.0f;
    }
};

TEST_F (FrameTest, FovalOutlineIsInsetByItsThickness)
{
    Element element;
    element.setSize (100, 20);
    element._frame_type = "foval";
    // With this colour invisible, the outline found below has to come from `_frame_clr2`.
    element._frame_clr._name = "invisible";
    element._frame_clr2._name = "test_white";
    element._frame_thick = 1.5f;
    element._round_corners = 1.0f;
    const auto image = paint (element);

    // The outline rectangle (1.5, 1.5, 97, 17) stroked 1.5 wide covers 0.75 to 2.25 across each
    // edge: pixel 1 fully, pixels 0 and 2 a quarter, pixel 3 not at all.
    for (const auto& [x, y] : { std::pair (50, 1), std::pair (50, 18), std::pair (1, 10), std::pair (98, 10) })
        EXPECT_GT (brightness (image, x, y), 240) << x << ", " << y;
    // A quarter of 255 is about 64; the limits of 30 and 100 leave room for differences in
    // antialiasing.
    for (const auto& [x, y] : { std::pair (50, 0), std::pair (50, 2), std::pair (50, 17), std::pair (50, 19) })
    {
        EXPECT_GT (brightness (image, x, y), 30) << x << ", " << y;
        EXPECT_LT (brightness (image, x, y), 100) << x << ", " << y;
    }
    // The last point is the centre of the element, which shows that the pill is not filled.
    for (const auto& [x, y] : { std::pair (50, 3), std::pair (50, 16), std::pair (3, 10), std::pair (50, 10) })
        EXPECT_EQ (brightness (image, x, y), 0) << x << ", " << y;

    // The pill's ends are round: the corners stay dark.
    EXPECT_EQ (brightness (image, 1, 1), 0);
}

TEST_F (FrameTest, BlockBandRunsAlongTheBottomWithSquareUpperCorners)
{
    Element element;
    make_block (element);
    const auto image = paint (element);

    const auto orange = juce::Colour (0xFFFF8000);
    // Row 29 is the last one above the band. The points (0, 30) and (99, 30) below are its upper
    // corners, where rounding would let black through.
    EXPECT_EQ (brightness (image, 50, 29), 0);
    for (const auto& [x, y] : { std::pair (50, 30), std::pair (50, 39), std::pair (0, 30), std::pair (99, 30) })
    {
        SCOPED_TRACE (juce::String (x) + ", " + juce::String (y));
        expect_near (image.getPixelAt (x, y), orange);
    }

    // The lower corners follow the frame's rounding of 0.05 x 40 = 2 pixels.
    EXPECT_LT (brightness (image, 0, 39), 128);
    EXPECT_LT (brightness (image, 99, 39), 128);

    // Half the header alpha gives half the colour over black.
    element._header_alpha = 0.5f;
    // Halving 0xFF and 0x80 gives about 0x80 and 0x40; blending may round, hence the tolerant
    // comparison.
    expect_near (paint (element).getPixelAt (50, 35), juce::Colour (0xFF804000));
}

TEST_F (FrameTest, BlockBandTakesTheDisabledColourUnderAGreyedElement)
{
    const auto green = juce::Colour (0xFF00FF00);
    const auto orange = juce::Colour (0xFFFF8000);

    V_Layout parent (nullptr, SizeHints());
    Element element;
    make_block (element);
    parent.add_child (element, true);
    EXPECT_EQ (paint (element).getPixelAt (50, 35), orange);

    // Greyed above: the band greys although the element itself is not greyed out.
    parent.set_grayed_out (true);
    // Greying the parent does not set the child's own flag, so the colour has to be found by
    // looking up through the parents when painting.
    EXPECT_FALSE (element._grayed_out);
    EXPECT_EQ (paint (element).getPixelAt (50, 35), green);

    // The search stops at the first component that is no element.
    juce::Component plain;
    parent.addAndMakeVisible (plain);
    // Adding the element here takes it out of `parent`. The chain is now element, plain component,
    // greyed layout, and the band turns orange because the search does not get past the plain one.
    plain.addAndMakeVisible (element);
    EXPECT_EQ (paint (element).getPixelAt (50, 35), orange);

    // Clearing the parent leaves the element's own flag as the sole reason for the green band.
    parent.set_grayed_out (false);
    element.set_grayed_out (true);
    EXPECT_EQ (paint (element).getPixelAt (50, 35), green);
}

TEST_F (FrameTest, FrameTypesAreComparedExactly)
{
    struct Case
    {
        const char* type;
        bool draws;
    };
    // The rows that draw nothing differ from a valid name by case, a trailing space or an extra
    // letter. "ovals" contains "oval" but does not end in it.
    const Case cases[] = {
        { "oval", true }, { "foval", true }, { "inner", true }, { "flat", true }, { "round", true }, { "fill", true },
        { "block", true }, { "xoval", true }, // anything ending in "oval" is a pill
        { "", false }, { "Oval", false }, { "FLAT", false }, { "ovals", false }, { "block ", false }, { "fills", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        Element element;
        element.setSize (60, 30);
        element._frame_type = c.type;
        // All three colours are visible, so a type shows up whichever of them it draws with.
        element._frame_clr._name = "test_white";
        element._frame_clr2._name = "test_white";
        element._frame_back_clr._name = "test_white";
        EXPECT_EQ (! all_black (paint (element)), c.draws);
    }
}

TEST_F (FrameTest, DebugOutlinesDrawWhateverTheFrame)
{
    Element element;
    element.setSize (30, 30);
    // The flags are static and affect every element painted afterwards, so each is cleared again.
    // The checks are expectations, not assertions, so a failure does not skip the resets.
    Layoutable::_debug_draw_outer_borders = true;
    EXPECT_EQ (paint (element).getPixelAt (0, 15), juce::Colours::green);
    Layoutable::_debug_draw_outer_borders = false;
    Layoutable::_debug_draw_inner_borders = true;
    EXPECT_EQ (paint (element).getPixelAt (15, 0), juce::Colours::yellow);
    Layoutable::_debug_draw_inner_borders = false;
    // Also shows that an element with an untouched frame type draws nothing by itself.
    EXPECT_TRUE (all_black (paint (element)));
}

TEST_F (FrameTest, LayoutsPaintTheirBackgroundUnderTheFrame)
{
    H_Layout layout (nullptr, SizeHints());
    layout.setSize (40, 20);
    layout._back_clr._name = "test_orange";
    layout._frame_type = "flat";
    layout._frame_clr._name = "test_white";

    // Starts transparent, unlike the fixture's black images, and goes through paint() instead of
    // paint_frame(), since the background belongs to the layout's own painting.
    juce::Image image (juce::Image::ARGB, 40, 20, true);
    {
        juce::Graphics g (image);
        layout.paint (g);
    }
    EXPECT_EQ (image.getPixelAt (20, 10), juce::Colour (0xFFFF8000));
    // The edge pixel lies within the background too; white there means the frame was drawn after
    // it.
    EXPECT_EQ (image.getPixelAt (0, 10), juce::Colours::white);
}

} // namespace std_layouts_test
} // namespace tlvn
