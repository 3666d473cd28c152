// The LFO page of the shipped editor, used through the window's peer: its flip buttons turn the
// shape over in time and in level, its snap menus set the editing grid and show it, and a drag
// on the shape editor adds a point where the pointer pressed, which one UNDO takes away.

#include "modulation/mseg.h"
#include "support/product_editor_pages.h"
#include "the_editor/modulation_page/mod_src_cfo_uix.h"
#include "widgets/modulation_editors/mseg_display.h"
#include "widgets/text_label.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace product_editor_lfo_page_walk_test
{

class LfoPageWalk : public test::PagesWalk
{
protected:
    void SetUp() override
    {
        PagesWalk::SetUp();
        if (IsSkipped())
            return;
        ASSERT_NE (fixture.open(), nullptr);
        page = show_source_page (ID::CFO_TYPE_ID);
        ASSERT_NE (page, nullptr);
        tree = strip_state()._tree.getChildWithName (ID::CFO_TYPE_ID);
    }

    juce::String shape() const { return juce::JSON::toString (MSEGData (tree[ID::MSEG_TYPE_ID]).as_var(), true); }

    juce::Component* page = nullptr;
    juce::ValueTree tree;
};

TEST_F (LfoPageWalk, TheFlipButtonsTurnTheShapeOverInTimeAndInLevel)
{
    struct Case
    {
        const char* button;
        MSEGData (*turned) (const MSEGData&);
    };
    // The default sine is its own mirror in neither way; each button turns the shape it finds.
    const Case cases[] = { { "flip", &ModSrcCfoUix::flipped_in_time },
                           { "flop", &ModSrcCfoUix::flipped_in_level },
                           { "flip", &ModSrcCfoUix::flipped_in_time } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.button);
        auto* button = named_below (*page, c.button);
        ASSERT_NE (button, nullptr);
        const auto before = shape();
        const auto expected = juce::JSON::toString (c.turned (MSEGData (tree[ID::MSEG_TYPE_ID])).as_var(), true);
        ASSERT_NE (expected, before);
        click (*button);
        EXPECT_TRUE (test::run_message_loop_until ([&] { return shape() == expected; })) << shape();
    }
}

TEST_F (LfoPageWalk, TheSnapMenusSetTheEditingGridInTheSourceAndShowIt)
{
    struct Case
    {
        const char* opener;
        const char* shown;
        const char* item;
        juce::Identifier id;
        juce::var stored;
    };
    const Case cases[] = {
        { "hsnap_val", "hsnap_val", "12", ID::SNAP_TYPE_ID, 12 },
        { "vsnap", "vsnap_val", "24", ID::VSNAP_TYPE_ID, 24 },
        { "hsnap", "hsnap_val", "OFF", ID::SNAP_TYPE_ID, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.opener);
        auto* opener = named_below (*page, c.opener);
        auto* shown = dynamic_cast<TextLabel*> (named_below (*page, c.shown));
        ASSERT_NE (opener, nullptr);
        ASSERT_NE (shown, nullptr);
        click (*opener);
        ASSERT_TRUE (pick_when_shown (c.item)) << menu_when_shown().joinIntoString (" | ");
        EXPECT_TRUE (test::run_message_loop_until ([&] { return tree[c.id] == c.stored; })) << tree[c.id].toString();
        EXPECT_TRUE (test::run_message_loop_until ([&] { return shown->getText() == c.item; }))
            << "the grid reads \"" << shown->getText() << "\"";
        close_menus();
    }
}

TEST_F (LfoPageWalk, ADragOnTheShapeEditorAddsAPointWhereItPressedAndOneUndoTakesItAway)
{
    auto* editor = dynamic_cast<MSEGDisplay*> (named_below (*page, "mseg"));
    ASSERT_NE (editor, nullptr);
    const auto before = shape();
    const int points = MSEGData (tree[ID::MSEG_TYPE_ID]).points.size();

    // Low on the left, where the default sine runs high: empty ground, no point or handle.
    const auto w = (float) editor->getWidth(), h = (float) editor->getHeight();
    drag (*editor, { 0.15f * w, 0.85f * h }, { 0.15f * w, 0.7f * h });
    ASSERT_TRUE (test::run_message_loop_until ([&] { return MSEGData (tree[ID::MSEG_TYPE_ID]).points.size() == points + 1; }))
        << shape();
    const MSEGData drawn (tree[ID::MSEG_TYPE_ID]);
    bool near = false;
    for (const auto& p : drawn.points)
        near = near || (std::abs (p.x - 0.15f) < 0.06f && p.y < 0.5f);
    EXPECT_TRUE (near) << "no new point low near the left: " << shape();

    auto* undo = find ("undo");
    ASSERT_NE (undo, nullptr);
    click (*undo);
    EXPECT_TRUE (test::run_message_loop_until ([&] { return shape() == before; })) << shape();
}

} // namespace product_editor_lfo_page_walk_test
} // namespace tlvn
