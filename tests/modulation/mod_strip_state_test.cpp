/*
 * Tests the state behind the list of modulation sources: where an appended source lands, what is
 * selected afterwards and how a loaded tree is repaired. A fixture registers five kinds and writes
 * the strip's select, insert and remove signals into one list of strings, so a test can check the
 * order across signals as well as their content. The tests drive the strip through its user
 * actions or by editing its tree directly, and clear the list between steps to compare just the
 * lines of the step at hand.
 */
#include "state/ids.h"
#include "support/log_capture.h"
#include "support/mod_fixture.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace mod_strip_state_test
{

/** A mod fixture with the product's five kinds (no factories): ADSR carries two dynamic
    parameters, EXP is the one kind the source strip does not show. */
struct StripFixture : test::ModFixture
{
    StripFixture()
    {
        // The first element spells out std::tuple so that the plain braces after it convert to the
        // same type.
        for (auto [type, name, shown] : { std::tuple { "MAIN_ADSR", "MAIN_ADSR", true }, { "EXP", "EXPRESSION", false },
                                          { "CFO", "CFO", true }, { "KEYTRACK", "KEYTRACK", true }, { "ADSR", "ADSR", true } })
        {
            juce::ValueTree tree (type);
            if (juce::String (type) == "ADSR")
                for (auto dyn : { "A", "D" })
                    PluginParam::add_param (tree, dyn);
            // A kind is asked for by its type, while the name turns up in undo descriptions: EXP
            // gives "Add ModSrc EXPRESSION".
            kinds.register_kind (type, { tree, name, {}, shown });
        }
        strip._selected_mod_src_uuid._on_change.connect (&updater, [this] (juce::String id) { events.add ("select " + id); });
        strip._on_fx_inserted.connect (&updater, [this] (juce::ValueTree& c, int i) { events.add ("insert " + c.getType().toString() + " " + juce::String (i)); });
        strip._on_fx_removed.connect (&updater, [this] (juce::ValueTree& c, int i) { events.add ("remove " + c.getType().toString() + " " + juce::String (i)); });
    }

    juce::StringArray types() const
    {
        juce::StringArray t;
        for (const auto& child : strip.get_value_tree())
            t.add (child.getType().toString());
        return t;
    }

    juce::String id_at (int i) const { return strip.get_value_tree().getChild (i)[ID::OBJECT_ID].toString(); }

    juce::StringArray events;
};

TEST (ModStripState, AppendPlacesShownKindsBeforeHiddenOnesAndSelectsAfterTheSignal)
{
    StripFixture f;
    for (auto kind : { "MAIN_ADSR", "CFO", "EXP" })
        f.strip.user_action_append_mod_src (kind);
    EXPECT_EQ (f.types(), juce::StringArray ({ "MAIN_ADSR", "CFO", "EXP" }));

    f.events.clear();
    const auto adsr = f.strip.user_action_append_mod_src ("ADSR");
    EXPECT_EQ (f.types(), juce::StringArray ({ "MAIN_ADSR", "CFO", "ADSR", "EXP" }));
    EXPECT_EQ (f.undo_manager.getUndoDescription(), "Add ModSrc ADSR");
    EXPECT_EQ (f.events, juce::StringArray (juce::String ("insert ADSR 2"), "select " + adsr[ID::OBJECT_ID].toString()));
    EXPECT_EQ (adsr.getNumChildren(), 2) << "its dynamic parameters, with fresh ids";

    // A second EXP is accepted and goes behind the first, to index 4.
    f.strip.user_action_append_mod_src ("EXP");
    EXPECT_EQ (f.types()[4], "EXP");
    EXPECT_EQ (f.undo_manager.getUndoDescription(), "Add ModSrc EXPRESSION");
    EXPECT_FALSE (f.strip.user_action_append_mod_src ("LFO").isValid());

    // Shown positions skip the expression sources.
    EXPECT_EQ (f.strip.find_wid_idx_from_mod_idx (2), 2);
    // The tree now holds MAIN_ADSR, CFO, ADSR, EXP, EXP: index 3 is hidden and has no shown
    // position, and the shown positions end at 2. In both directions -1 means none.
    EXPECT_EQ (f.strip.find_wid_idx_from_mod_idx (3), -1);
    EXPECT_EQ (f.strip.find_wid_idx_from_mod_idx (-1), -1);
    EXPECT_EQ (f.strip.find_mod_idx_from_wid_idx (2), 2);
    EXPECT_EQ (f.strip.find_mod_idx_from_wid_idx (3), -1);
    EXPECT_FALSE (f.strip.appears_in_strip (9));
}

TEST (ModStripState, RemovalMovesTheSelectionBeforeTheSignal)
{
    StripFixture f;
    for (auto kind : { "MAIN_ADSR", "CFO", "ADSR" })
        f.strip.user_action_append_mod_src (kind);
    // A ValueTree is a handle to shared data, so removals through this copy reach the strip.
    auto tree = f.strip.get_value_tree();

    // Not the selected one: the selection stays.
    f.strip._selected_mod_src_uuid.set (f.id_at (2));
    f.events.clear();
    tree.removeChild (1, &f.undo_manager);
    EXPECT_EQ (f.events, juce::StringArray ({ "remove CFO 1" }));

    // The selected one of a strip that keeps sources: the last one is selected, then the signal.
    f.events.clear();
    // MAIN_ADSR and ADSR are left, so once ADSR goes, the last one is the source at index 0.
    const auto first = f.id_at (0);
    tree.removeChild (1, &f.undo_manager);
    EXPECT_EQ (f.events, juce::StringArray ("select " + first, juce::String ("remove ADSR 1")));

    f.events.clear();
    // With the strip empty there is no id to select, and the text NOSRC takes its place.
    tree.removeChild (0, &f.undo_manager);
    EXPECT_EQ (f.events, juce::StringArray ({ "select NOSRC", "remove MAIN_ADSR 0" }));

    // Reordering announces the move and leaves the selection.
    for (auto kind : { "CFO", "KEYTRACK" })
        f.strip.user_action_append_mod_src (kind);
    int moved_from = -1, moved_to = -1;
    f.strip._on_order_changed.connect (&f.updater, [&] (int a, int b) { moved_from = a; moved_to = b; });
    const auto selected = f.strip._selected_mod_src_uuid.get();
    // No undo manager is passed: the signal comes from the change to the tree, not from a user
    // action.
    tree.moveChild (0, 1, nullptr);
    EXPECT_EQ (moved_from, 0);
    EXPECT_EQ (moved_to, 1);
    EXPECT_EQ (f.strip._selected_mod_src_uuid.get(), selected);
}

TEST (ModStripState, SanitizeRepairsKindsAndDynamicParameters)
{
    StripFixture f;
    f.strip.add_sanitizer (new MainAdsrSanitizer());

    juce::ValueTree incoming (ID::MOD_SRC_TREE);
    juce::ValueTree adsr ("ADSR");
    adsr.setProperty (ID::OBJECT_ID, "adsr1", nullptr);
    PluginParam::add_param (adsr, "A");
    PluginParam::add_param (adsr, "Z"); // a type id the kind does not have
    PluginParam::add_param (adsr, "A"); // a second of one type
    incoming.appendChild (adsr, nullptr);
    incoming.appendChild (juce::ValueTree ("WOBBLE"), nullptr);

    const test::LogCapture log;
    EXPECT_FALSE (f.strip.sanitize (juce::ValueTree (ID::MODULATIONS_TREE)));
    ASSERT_TRUE (f.strip.sanitize (incoming));
    // The comparison is exact: the dropped Z and the second A leave no line here.
    EXPECT_EQ (log.static_errors(), juce::StringArray ({ "Removed unknown mod source: WOBBLE" }));

    // WOBBLE is gone and a MAIN_ADSR has come in: 2 - 1 + 1.
    ASSERT_EQ (incoming.getNumChildren(), 2);
    EXPECT_EQ (incoming.getChild (0).getType().toString(), "MAIN_ADSR") << "a main envelope is put first";
    const auto repaired = incoming.getChild (1);
    juce::StringArray dyn_types;
    for (const auto& child : repaired)
    {
        dyn_types.add (child[ID::PARAM_TYPE_ID].toString());
        EXPECT_TRUE (child[ID::OBJECT_ID].toString().isNotEmpty());
    }
    // A, Z, A becomes A, D: the stray and the repeated type go, the missing D is added.
    EXPECT_EQ (dyn_types, juce::StringArray ({ "A", "D" }));

    // A strip that has a main envelope anywhere keeps its order.
    juce::ValueTree ordered (ID::MOD_SRC_TREE);
    ordered.appendChild (juce::ValueTree ("CFO"), nullptr);
    ordered.appendChild (juce::ValueTree ("MAIN_ADSR"), nullptr);
    f.strip.sanitize (ordered);
    EXPECT_EQ (ordered.getChild (1).getType().toString(), "MAIN_ADSR");
    // Still two: no second main envelope was put in front.
    EXPECT_EQ (ordered.getNumChildren(), 2);
}

} // namespace
} // namespace tlvn
