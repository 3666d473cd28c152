/*
 * Checks the strip that shows a chain's block panels in three parts: a left container, a middle
 * strip with a plus button, and a right container, which divide the width by the places each one
 * holds. The first test works on a bare container; the later ones mostly use StripFixture, which
 * adds plain panels and records what the strip's signals report. After a panel goes in, index_map
 * must learn its part and split_space() must run before widths or positions are read. Emitting a
 * middle strip signal then shows how its own positions become positions in the strip tree. The
 * last test opens a real editor and is skipped without a display.
 */
#include "the_editor/sound_pages/block_strip_widget.h"

#include "blocks/block_strip_state.h"
#include "support/bound_widgets.h"
#include "support/editor_fixture.h"
#include "the_plugin/the_model.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tlvn
{
namespace block_strip_widget_test
{

/** A plain element standing for a block panel, telling when it goes. */
struct Panel
    : juce::Component
    , Layoutable
{
    // The Component base is built before Layoutable, so Layoutable gets a reference to a component
    // that already exists.
    explicit Panel (const juce::String& name, bool* gone = nullptr)
        : Layoutable (nullptr, *this, SizeHints())
        , _gone (gone)
    {
        setName (name);
    }
    // Writes through `_gone`, so a watched flag has to outlive its panel; panels built without one
    // leave it null.
    ~Panel() override
    {
        if (_gone != nullptr)
            *_gone = true;
    }
    bool* _gone = nullptr;
};

// Reads the component's children, not the owned `_components`, so it shows what is displayed:
// three children A, B and C give "ABC".
juce::String names (const WidContainer_H& c)
{
    juce::String text;
    for (auto* child : c.getChildren())
        text << child->getName();
    return text;
}

TEST (WidContainer_H, InsertAndOwnTakesPositionsUpToTheCountOnly)
{
    WidContainer_H c (nullptr);
    c.setBounds (0, 0, 300, 50);
    // An empty container keeps a tiny width weight instead of zero.
    EXPECT_FLOAT_EQ (c._hints.W, 0.001f);

    EXPECT_TRUE (c.insert_and_own (new Panel ("B"), 0));
    EXPECT_TRUE (c.insert_and_own (new Panel ("C"), 1)); // the count appends
    // Position 0 pushes the others along: B, C becomes A, B, C.
    EXPECT_TRUE (c.insert_and_own (new Panel ("A"), 0));
    EXPECT_EQ (names (c), "ABC");
    // The weight is one per panel, and 300 px shared by three gives 100 px each, so index 1 starts
    // at x = 100.
    EXPECT_FLOAT_EQ (c._hints.W, 3.0f);
    EXPECT_EQ (c.getChildComponent (1)->getBounds(), juce::Rectangle<int> (100, 0, 100, 50));
    EXPECT_TRUE (c.getChildComponent (2)->isVisible());

    // Refused: neither shown nor owned, the caller keeps it.
    for (const int pos : { -1, 4, 99 })
    {
        bool gone = false;
        // insert_and_own() takes a raw pointer, so the test keeps its own unique_ptr for a call
        // that must be refused. With three panels inside, 3 would still append and 4 is the first
        // position too far.
        auto kept = std::make_unique<Panel> ("X", &gone);
        EXPECT_FALSE (c.insert_and_own (kept.get(), pos)) << pos;
        EXPECT_EQ (kept->getParentComponent(), nullptr);
        EXPECT_EQ (c.size(), 3);
        // Deleting the panel here is right only because the container did not take it; owned
        // twice, it would be deleted twice.
        kept.reset();
        EXPECT_TRUE (gone);
    }
    EXPECT_EQ (names (c), "ABC");

    // An owner that takes components out rebuilds; the last one out leaves 0.001, not 0.
    bool b_gone = false;
    // B was built without a flag, so it gets one now; the cast to a reference throws if the
    // element is no Panel.
    dynamic_cast<Panel&> (*c._components[1])._gone = &b_gone;
    c._components.erase (c._components.begin() + 1);
    c.rebuild();
    EXPECT_TRUE (b_gone);
    EXPECT_EQ (names (c), "AC");
    EXPECT_FLOAT_EQ (c._hints.W, 2.0f);
    c._components.clear();
    c.rebuild();
    EXPECT_EQ (c.getNumChildComponents(), 0);
    EXPECT_FLOAT_EQ (c._hints.W, 0.001f);
}

/** A strip of `slots` places, 600 px wide, with what its signals report. */
struct StripFixture
{
    // The slots capture `this`, so a fixture must stay where it was built, and they write to
    // `orders` and `removed` in the order the signals fire.
    explicit StripFixture (int slots)
        : strip (nullptr, slots, "Click to add a MODULE for FX.", nullptr)
    {
        strip.setBounds (0, 0, 600, 100);
        strip._on_item_changed_order.connect (&owner, [this] (int from, int to) { orders.emplace_back (from, to); });
        strip._on_item_removed.connect (&owner, [this] (int at) { removed.push_back (at); });
    }

    /** Puts the next block of the strip tree into its part as the page does: -1 left, 0 middle,
        1 right, or `no_panel`. */
    void add (int where, const juce::String& name)
    {
        // A failing ASSERT_TRUE returns from add() only: the block then gets no entry in
        // index_map, and the calling test runs on.
        if (where == -1)
            ASSERT_TRUE (strip._left.insert_and_own (new Panel (name), strip._left.size()));
        else if (where == 1)
            ASSERT_TRUE (strip._right.insert_and_own (new Panel (name), strip._right.size()));
        else if (where == 0)
            ASSERT_TRUE (strip._strip.insert_item (std::make_unique<Panel> (name), -1));
        // Each block gets an entry, also one with `no_panel` for which nothing was inserted above.
        // That keeps the map in step with the tree: parts -1, 0, no_panel, 0 give four entries but
        // three panels.
        strip.index_map.add (where);
        strip.split_space();
    }

    BlockStripWidget strip;
    test::ConnectionOwner owner;
    std::vector<std::pair<int, int>> orders;
    std::vector<int> removed;
};

TEST (BlockStripWidget, StartsAsOneMiddlePartWithItsPlusButton)
{
    StripFixture f (3);
    // With weights 0.001, 3 and 0.001, each empty end gets about 0.2 of the 600 px, so the middle
    // has practically the whole strip.
    EXPECT_FLOAT_EQ (f.strip._left._hints.W, 0.001f);
    EXPECT_FLOAT_EQ (f.strip._right._hints.W, 0.001f);
    EXPECT_FLOAT_EQ (f.strip._strip._hints.W, 3.0f);
    EXPECT_EQ (f.strip._strip.get_max_items(), 3);
    EXPECT_TRUE (f.strip._strip._remove_on_drag_out);
    EXPECT_EQ (f.strip._strip.get_plus_button().get_tooltip(), "Click to add a MODULE for FX.");
    EXPECT_EQ (f.strip.getChildComponent (0), &f.strip._left);
    EXPECT_EQ (f.strip.getChildComponent (1), &f.strip._strip);
    EXPECT_EQ (f.strip.getChildComponent (2), &f.strip._right);
    EXPECT_EQ (f.strip.block_name_clr, "block_name");
    EXPECT_EQ (f.strip.block_acc_clr, "block_acc");
}

// Every block place gets the same width whichever part holds the block.
TEST (BlockStripWidget, EachPartTakesItsShareOfThePlaces)
{
    StripFixture f (3);
    f.add (-1, "L");
    f.add (0, "M");
    f.add (1, "R");

    // The ends took two of the three places, which leaves the middle one: weights 1, 1 and 1 make
    // 200 px each.
    EXPECT_FLOAT_EQ (f.strip._strip._hints.W, 1.0f);
    EXPECT_EQ (f.strip._strip.get_max_items(), 1);
    EXPECT_FALSE (f.strip._strip.get_plus_button().isVisible()); // the one middle place is taken
    EXPECT_EQ (f.strip._left.getBounds(), juce::Rectangle<int> (0, 0, 200, 100));
    EXPECT_EQ (f.strip._strip.getBounds(), juce::Rectangle<int> (200, 0, 200, 100));
    EXPECT_EQ (f.strip._right.getBounds(), juce::Rectangle<int> (400, 0, 200, 100));
    // Item bounds are relative to the middle strip, hence x = 0 although that strip starts at 200.
    EXPECT_EQ (f.strip._strip.get_item (0)->getBounds(), juce::Rectangle<int> (0, 0, 200, 100));

    // Four places, one fixed block on the left: a quarter for it, three quarters in the middle.
    StripFixture g (4);
    g.add (-1, "L");
    // 600 px over weights 1, 3 and 0.001 give about 149.96 and 449.89, so a pixel of rounding is
    // allowed.
    EXPECT_NEAR (g.strip._left.getWidth(), 150, 1);
    EXPECT_NEAR (g.strip._strip.getWidth(), 450, 1);
    EXPECT_LE (g.strip._right.getWidth(), 1); // the empty right part keeps a sliver
    EXPECT_EQ (g.strip._strip.get_max_items(), 3);
    EXPECT_TRUE (g.strip._strip.get_plus_button().isVisible());
    EXPECT_EQ (g.strip._strip.get_plus_button().getX(), 0);
}

TEST (BlockStripWidget, MiddlePositionsShiftByTheLeftBlocksOnly)
{
    const struct
    {
        const char* what;
        std::vector<int> parts; // in strip-tree order
        // `drag` and `dropped_outside` count the middle strip's own items; `order` and `removed`
        // are the same places counted in the strip tree. With parts -1, 0, no_panel, 0 the middle
        // items 0 and 1 are tree places 1 and 3. A drop at 2 in a middle of two items is one past
        // the last and becomes the tree's size, 3.
        std::pair<int, int> drag;
        int dropped_outside;
        std::pair<int, int> order;
        int removed;
    } cases[] {
        { "one left block", { -1, 0, 0 }, { 0, 1 }, 1, { 1, 2 }, 2 },
        { "no left block", { 0, 0, 0 }, { 2, 0 }, 1, { 2, 0 }, 1 },
        { "right blocks shift nothing", { 0, 0, 1 }, { 1, 0 }, 0, { 1, 0 }, 0 },
        { "both ends", { -1, -1, 0, 0, 1 }, { 0, 1 }, 1, { 2, 3 }, 3 },
        // A block shown without a panel keeps its tree place; the strip skips it.
        { "a block without panel", { -1, 0, BlockStripWidget::no_panel, 0 }, { 0, 1 }, 1, { 1, 3 }, 3 },
        { "drop past the last item", { 0, BlockStripWidget::no_panel, 0 }, { 0, 2 }, 0, { 0, 3 }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Five places are enough for the longest row, which has five blocks.
        StripFixture f (5);
        int n = 0;
        for (const int where : c.parts)
            f.add (where, juce::String (n++));

        // Emitting by hand stands in for a mouse drag, so just the translation of positions is
        // tested.
        f.strip._strip._on_item_changed_order.emit (c.drag.first, c.drag.second);
        f.strip._strip._on_item_dropped_outside.emit (c.dropped_outside);
        // Guards the access to `orders[0]` below; `removed` is compared as a whole vector, which
        // checks its length too.
        ASSERT_EQ (f.orders.size(), 1u);
        EXPECT_EQ (f.orders[0], c.order);
        EXPECT_EQ (f.removed, std::vector<int> { c.removed });
    }
}

TEST (BlockStripWidget, APressOnThePlusButtonIsReported)
{
    StripFixture f (3);
    int presses = 0;
    f.strip._on_plus_clicked.connect (&f.owner, [&presses] { ++presses; });

    auto& plus = f.strip._strip.get_plus_button();
    const auto now = juce::Time::getCurrentTime();
    // A left press at (5, 5) with the button as both event and original component. Passing it
    // straight to mouseDown() needs no window, and the signal is expected on the press, without a
    // release.
    const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f },
                                  juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                  juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                  juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &plus, &plus,
                                  now, { 5.0f, 5.0f }, now, 1, false);
    plus.mouseDown (press);
    EXPECT_EQ (presses, 1);
}

// The layout script reaches the middle strip's settings through the strip's own element.
TEST (BlockStripWidget, ForwardsTheMiddleStripsSettings)
{
    StripFixture f (3);
    auto& strip = f.strip;
    auto& plus = strip._strip.get_plus_button();

    // Each name is set on the outer strip and read back below where it must arrive: the middle
    // strip, its plus button, or the outer strip itself for the two block colours. A false result
    // would mean that the name is not known there.
    EXPECT_TRUE (strip._named_floats.set_value ("plus_size", 0.5f));
    EXPECT_TRUE (strip._named_floats.set_value ("plus_L", 0.1f));
    EXPECT_TRUE (strip._named_floats.set_value ("plus_R", 0.05f));
    EXPECT_TRUE (strip._named_floats.set_value ("plus_T", 0.2f));
    EXPECT_TRUE (strip._named_floats.set_value ("allow_drag", 0.0f));
    EXPECT_TRUE (strip._named_strings.set_value ("plus_clr", "acc_2"));
    EXPECT_TRUE (strip._named_strings.set_value ("block_name_clr", "fx_name"));
    EXPECT_TRUE (strip._named_strings.set_value ("block_acc_clr", "fx_acc"));

    EXPECT_FLOAT_EQ (strip._strip._plus_size, 0.5f);
    EXPECT_FLOAT_EQ (plus._hints.L, 0.1f);
    EXPECT_FLOAT_EQ (plus._hints.R, 0.05f);
    EXPECT_FLOAT_EQ (plus._hints.T, 0.2f);
    EXPECT_FLOAT_EQ (strip._strip._allow_drag, 0.0f);
    EXPECT_EQ (plus._off_clr._name, "acc_2");
    EXPECT_EQ (strip.block_name_clr, "fx_name");
    EXPECT_EQ (strip.block_acc_clr, "fx_acc");
}

// A strip with a middle panel goes with everything it holds.
TEST (BlockStripWidget, DestroysThePanelsOfAllParts)
{
    // The flags are declared outside the inner scope because the panels write to them while the
    // strip is being destroyed.
    bool left = false, mid = false, right = false;
    {
        BlockStripWidget strip (nullptr, 3, {}, nullptr);
        strip._left.insert_and_own (new Panel ("L", &left), 0);
        // The middle strip takes a unique_ptr while the two ends take raw pointers, so both ways
        // of handing over ownership are covered.
        strip._strip.insert_item (std::make_unique<Panel> ("M", &mid), 0);
        strip._right.insert_and_own (new Panel ("R", &right), 0);
        strip.split_space();
    }
    EXPECT_TRUE (left && mid && right);
}

// The editor builds one strip per module chain, each showing the chain its strip state drives.
TEST (BlockStripWindow, TheEditorBuildsAStripPerModuleChain)
{
    if (! test::has_display())
        GTEST_SKIP() << "no display";
    test::EditorFixture fixture;
    // Must hold before product() is used, since the model and the kit are reached through the open
    // editor.
    ASSERT_NE (fixture.open(), nullptr);
    auto* ui = fixture.product();
    auto& model = *ui->_model;

    const struct
    {
        const char* name;
        int slots;
        const char* hint;
        std::shared_ptr<BlockStripState> state;
    } rows[] {
        { "midi_strip", 4, "Click to add a MODULE for midi processing.", model._midi_strip },
        { "osc1_strip", 3, "Click to add a MODULE for OSC Chain.", model._osc1_strip },
        { "fil_strip", 3, "Click to add a MODULE for the Filter.", model._fil_strip },
        { "fx1_strip", 3, "Click to add a MODULE for FX.", model._fx1_strip },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Gives null both when the script has no element of that name and when the element is of
        // another type.
        auto* strip = dynamic_cast<BlockStripWidget*> (ui->_uikit._try_get_as_component (row.name));
        ASSERT_NE (strip, nullptr);
        EXPECT_EQ (strip->n_slots, row.slots);
        EXPECT_EQ (strip->_strip.get_plus_button().get_tooltip(), row.hint);
        ASSERT_NE (strip->_chain, nullptr);
        // Compares the pointers: the strip has to show the very chain its state drives, not an
        // equal one.
        EXPECT_EQ (strip->_chain, row.state->_reference_chain);
        EXPECT_EQ (strip->_strip._name, "mid" + row.state->_strip_type.toString());
    }
}

} // namespace block_strip_widget_test
} // namespace tlvn
