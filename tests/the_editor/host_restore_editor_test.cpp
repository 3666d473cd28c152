// A host's state restore with the editor open: the editor's strips and source pages are rebuilt
// once on the message thread after the restore, never inside it, and then show the restored patch.

#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "blocks/voice_block.h"
#include "modulation/mod_strip_state.h"
#include "state/ids.h"
#include "state/vt_helpers.h"
#include "support/editor_fixture.h"
#include "support/test_environment.h"
#include "support/virtual_display.h"
#include "the_editor/sound_pages/block_strip_uix.h"
#include "the_editor/sound_pages/block_strip_widget.h"
#include "the_editor/the_ui.h"
#include "ui_kit/tabbed_layout.h"
#include "widgets/buttons/strip_widget.h"

#include <functional>

namespace tlvn
{
namespace host_restore_editor_test
{

class HostRestoreEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";

        fixture.instance.processor->getStateInformation (fresh);

        // The project: two effects more and an envelope fewer than a fresh instance has (an
        // instance holds every source it can).
        test::Instance other;
        auto& strip = *other.model()._fx1_strip;
        int added = 0;
        for (const auto& block : strip._reference_chain->_pool)
            if (added < 2 && ! block->_in_use.load() && strip.user_action_append_block (*block).isValid())
                ++added;
        ASSERT_EQ (added, 2);
        auto& sources = other.model()._mod_strip_state->_tree;
        const auto envelope = sources.getChildWithName (ID::ADSR_TYPE_ID);
        ASSERT_TRUE (envelope.isValid());
        sources.removeChild (envelope, nullptr);
        other.processor->getStateInformation (project);

        ASSERT_NE (fixture.open(), nullptr);
        fx1 = find_strip ("fx1");
        ASSERT_NE (fx1, nullptr);
        expect_shows_the_state ("after opening");
        shown_before = shown();
    }

    BlockStripUix* find_strip (const juce::String& id) const
    {
        for (const auto& uix : fixture.ui()->_uixset->_uixes)
            if (auto* strip = dynamic_cast<BlockStripUix*> (uix.get()); strip != nullptr && strip->strip_id() == id)
                return strip;
        return nullptr;
    }

    StripWidget* mod_strip() const { return component_as<StripWidget> (fixture.kit()->_try_get_as_component ("mod_strip")); }
    TabbedLayout* mod_tab() const { return component_as<TabbedLayout> (fixture.kit()->_try_get_as_component ("mod_tab")); }

    /** What the editor shows: the effect strip's entries, the mod strip's items and the source
        pages, by the names they carry. */
    juce::StringArray shown() const
    {
        juce::StringArray names;
        names.add ("fx1 entries " + juce::String (fx1->find_strip_widget()->index_map.size()));
        for (int i = 0; i < mod_strip()->num_items(); ++i)
            names.add ("item " + mod_strip()->get_item (i)->getComponentID());
        for (const auto& page : mod_tab()->getTabNames())
            names.add ("page " + page);
        return names;
    }

    /** What the editor should show of the live state. */
    juce::StringArray expected() const
    {
        juce::StringArray names;
        names.add ("fx1 entries " + juce::String (fixture.instance.model()._fx1_strip->_tree.getNumChildren()));
        const auto& sources = fixture.instance.model()._mod_strip_state;
        for (int i = 0; i < sources->_tree.getNumChildren(); ++i)
            if (sources->appears_in_strip (i))
                names.add ("item " + VTHelpers::get_object_id_as_string (sources->_tree.getChild (i)));
        names.add ("page " + ModStripState::NO_SRC);
        for (const auto& source : sources->_tree)
            names.add ("page " + VTHelpers::get_object_id_as_string (source));
        return names;
    }

    void expect_shows_the_state (const char* when)
    {
        EXPECT_EQ (shown(), expected()) << when;
        const auto& selected = fixture.instance.model()._mod_strip_state->_selected_mod_src_uuid.get();
        EXPECT_EQ (mod_tab()->_tab_name.get(), selected) << when << ": the selected source's page shows";
    }

    void restore (const juce::MemoryBlock& blob)
    {
        fixture.instance.processor->setStateInformation (blob.getData(), (int) blob.getSize());
    }

    test::EditorFixture fixture;
    juce::MemoryBlock fresh, project;
    BlockStripUix* fx1 = nullptr;
    juce::StringArray shown_before;
};

TEST_F (HostRestoreEditor, TheEditorIsRebuiltOnceAfterARestoreOnTheMessageThreadNotInsideIt)
{
    restore (project);
    EXPECT_EQ (shown(), shown_before) << "nothing of the editor was rebuilt inside the restore";
    ASSERT_NE (expected(), shown_before) << "the project differs from the fresh patch";

    // Two restores before the message thread comes round: one rebuild shows the last.
    restore (fresh);
    restore (project);
    EXPECT_EQ (shown(), shown_before);

    ASSERT_TRUE (test::run_message_loop_until ([&] { return shown() == expected(); }));
    expect_shows_the_state ("after the rebuild");

    // The user's own edits reach the rebuilt editor at once again.
    auto& strip = *fixture.instance.model()._fx1_strip;
    strip.user_action_remove (strip._tree.getChild (0), true);
    expect_shows_the_state ("after the user removed an effect");
}

TEST_F (HostRestoreEditor, ARestoreOnAHostThreadEndsWithTheEditorShowingIt)
{
    for (const auto* blob : { &project, &fresh, &project })
    {
        ASSERT_TRUE (test::run_off_message_thread ([&] { restore (*blob); }));
        ASSERT_TRUE (test::run_message_loop_until ([&] { return shown() == expected(); }))
            << shown().joinIntoString (", ") << "\n" << expected().joinIntoString (", ");
        expect_shows_the_state ("after the restore");
    }
}

} // namespace host_restore_editor_test
} // namespace tlvn
