// Section and LFO presets of the shipped editor, saved through their name window and loaded back
// from their menus as a user does: the file appears under the name typed, and the pick brings
// back what was saved after the user changed it.

#include "blocks/block_strip_state.h"
#include "core/the_vst.h"
#include "modulation/mseg.h"
#include "presets/lfo_presets.h"
#include "support/product_editor_pages.h"
#include "the_editor/sound_pages/freeze_uix.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace product_editor_presets_walk_test
{

using test::PagesWalk;

/** The files in `folder` whose names start with `name`. */
juce::Array<juce::File> files_named (const juce::File& folder, const juce::String& name)
{
    juce::Array<juce::File> found;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
        if (file.getFileName().startsWith (name))
            found.add (file);
    return found;
}

TEST_F (PagesWalk, AnEffectsSectionPresetSavedThroughItsNameWindowLoadsBackFromTheSectionMenu)
{
    ASSERT_NE (fixture.open(), nullptr);
    auto* panel = add_only_block ("fx1_btn", "fx1_tab", "fx1_strip", "fx1_burger", "DELAY");
    ASSERT_NE (panel, nullptr);
    auto* strip = find ("fx1_strip");
    auto* burger = find ("fx1_burger");
    ASSERT_NE (burger, nullptr);

    click (*burger);
    ASSERT_TRUE (pick_when_shown ("SAVE FX AS PRESET ... ")) << menu_when_shown().joinIntoString (" | ");
    ASSERT_TRUE (answer_name_window ("walked echo"));
    const auto folder = FreezeUix::get_section_dir (TheVST::section_preset_user_dir(), "FX1");
    EXPECT_TRUE (test::run_message_loop_until ([&] { return files_named (folder, "WALKED ECHO").size() == 1; }))
        << "no preset file named as typed in " << folder.getFullPathName();
    close_menus();

    // The strip emptied, then the preset picked from the same menu.
    click (*burger);
    ASSERT_TRUE (pick_when_shown ("REMOVE ALL MODULES"));
    ASSERT_TRUE (test::run_message_loop_until ([&] { return test::block_panels_in (strip).empty(); }));
    close_menus();
    click (*burger);
    ASSERT_TRUE (pick_when_shown ("WALKED ECHO")) << menu_when_shown().joinIntoString (" | ");
    ASSERT_TRUE (test::run_message_loop_until ([&] { return test::block_panels_in (strip).size() == 1; }))
        << "the preset brought no panel back";
    EXPECT_EQ (test::block_panels_in (strip).front()->_block->_tid, "DelayFx");
    close_menus();
}

TEST_F (PagesWalk, AnLfoShapeSavedAsPresetThroughItsNameWindowComesBackAfterABuiltInShapeReplacedIt)
{
    ASSERT_NE (fixture.open(), nullptr);
    auto* page = show_source_page (ID::CFO_TYPE_ID);
    ASSERT_NE (page, nullptr);
    auto* burger = named_below (*page, "burger");
    ASSERT_NE (burger, nullptr);
    auto tree = strip_state()._tree.getChildWithName (ID::CFO_TYPE_ID);
    const auto shape = [&] { return juce::JSON::toString (tree[ID::MSEG_TYPE_ID], true); };
    const auto saved = shape();

    click (*burger);
    ASSERT_TRUE (pick_when_shown ("SAVE AS PRESET ... ")) << menu_when_shown().joinIntoString (" | ");
    ASSERT_TRUE (answer_name_window ("walked wave"));
    const auto folder = LFOPresets::default_folder();
    EXPECT_TRUE (test::run_message_loop_until ([&] { return files_named (folder, "WALKED WAVE").size() == 1; }))
        << "no preset file named as typed in " << folder.getFullPathName();
    close_menus();

    // Each built-in shape the menu offers puts its own points in place.
    for (const auto& built_in : LFOPresets::built_in_shapes())
    {
        SCOPED_TRACE (built_in.name);
        click (*burger);
        ASSERT_TRUE (pick_when_shown (built_in.name));
        const auto expected = juce::JSON::toString (MSEGData (built_in.mseg).as_var(), true);
        EXPECT_TRUE (test::run_message_loop_until ([&] { return shape() == expected; })) << shape();
        close_menus();
    }
    ASSERT_NE (shape(), saved);

    click (*burger);
    ASSERT_TRUE (pick_when_shown ("WALKED WAVE")) << menu_when_shown().joinIntoString (" | ");
    EXPECT_TRUE (test::run_message_loop_until ([&] { return shape() == saved; })) << shape();
    close_menus();
}

} // namespace product_editor_presets_walk_test
} // namespace tlvn
