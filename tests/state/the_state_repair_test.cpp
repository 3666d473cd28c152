/*
 * Gives hand-built incoming trees to modify_state and checks the repaired tree together with the
 * log. The cases cover fixed object ids, missing and unknown host parameters, envelope settings of
 * the older layout, and a state without parts. Two switches per case decide whether ids are
 * enforced and whether the strip accepts its children. After every case the loop also checks that
 * the repair worked on the tree it was given and left the live state alone.
 */
#include "state/ids.h"
#include "state/the_state.h"
#include "support/log_capture.h"
#include "support/state_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace tlvn
{
namespace the_state_repair_test
{

// Properties and children are added in the order listed, which matters because the checks compare
// by position.
juce::ValueTree node (const juce::Identifier& type, std::initializer_list<std::pair<const char*, juce::var>> properties,
                      std::initializer_list<juce::ValueTree> children = {})
{
    juce::ValueTree tree (type);
    for (const auto& [name, value] : properties)
        tree.setProperty (name, value, nullptr);
    for (const auto& child : children)
        tree.appendChild (child, nullptr);
    return tree;
}

juce::ValueTree param (const juce::String& id, double value)
{
    return node (ID::APVTS_PARAM, { { "id", id }, { "value", value } });
}

// A state of the current layout as the live one stands: every host parameter, and the parts.
juce::ValueTree current_state (const juce::ValueTree& live_root, juce::ValueTree parts)
{
    juce::ValueTree state ("Kelb_Plugin");
    // A tree node can have only one parent, so the live parameters have to be copied; appending
    // them directly would interfere with the live root.
    for (const auto& child : live_root)
        if (child.hasType (ID::APVTS_PARAM))
            state.appendChild (child.createCopy(), nullptr);
    state.appendChild (parts, nullptr);
    return state;
}

// Contains letters as well as digits, so its upper-case form differs and can test matching in any
// letter case.
const juce::String uuid = "0123456789abcdef0123456789abcdef";

TEST (TheStateRepair, RepairsIncomingStates)
{
    struct Case
    {
        const char* name;
        // Copied to the state's _enforce_eternal_object_ids before the repair; strip_accepts
        // likewise sets the strip's accept_children.
        bool enforce_ids;
        bool strip_accepts;
        std::function<juce::ValueTree (const juce::ValueTree& live_root)> incoming;
        std::function<void (const juce::ValueTree& repaired, const juce::StringArray& log)> check;
    };

    // Each source tests a different rule. The first has a random-looking id and index 2 and
    // becomes CFO_2; index 4.0 must give MAC_4 without decimals; EXP_7 stays although its index is
    // 1; k-1 belongs to a kind without fixed ids. The modulations refer to three of them, two in
    // changed letter case.
    const auto sources_and_mods = [] (const juce::ValueTree& live_root)
    {
        return current_state (
            live_root,
            node (ID::PARTS, {},
                  { node (ID::MOD_SRC_TREE, {},
                          { node (ID::CFO_TYPE_ID, { { "object_id", uuid }, { "MOD_SRC_INDEX", 2 } }),
                            node (ID::EXPRESSION_TYPE_ID, { { "object_id", "EXP_7" }, { "MOD_SRC_INDEX", 1 } }),
                            node (ID::MACRO_TYPE_ID, { { "object_id", "m-4" }, { "MOD_SRC_INDEX", 4.0 } }),
                            node (ID::KEYTRACK_TYPE_ID, { { "object_id", "k-1" }, { "MOD_SRC_INDEX", 1 } }) }),
                    node (ID::MODULATIONS_TREE, {},
                          { node (ID::MODULATION_TYPE_ID, { { "mod_src_uuid", uuid.toUpperCase() } }),
                            node (ID::MODULATION_TYPE_ID, { { "mod_src_uuid", "M-4" } }),
                            node (ID::MODULATION_TYPE_ID, { { "mod_src_uuid", "k-1" } }) }) }));
    };

    // Flattens the result into one line: first the ids of the four sources, then those the three
    // modulations refer to. A modulation left behind by a renamed source is easy to spot there.
    const auto source_ids = [] (const juce::ValueTree& repaired)
    {
        juce::StringArray ids;
        for (const auto& source : repaired.getChildWithName (ID::PARTS).getChildWithName (ID::MOD_SRC_TREE))
            ids.add (source["object_id"].toString());
        for (const auto& mod : repaired.getChildWithName (ID::PARTS).getChildWithName (ID::MODULATIONS_TREE))
            ids.add (mod["mod_src_uuid"].toString());
        return ids.joinIntoString (",");
    };

    // In the older layout the strip and the modulations sit beside PARTS under the root. The
    // setting of type X is there to have no matching parameter.
    const auto old_layout_envelopes = [] (const juce::ValueTree& live_root)
    {
        auto state = current_state (live_root, node (ID::PARTS, {}));
        state.appendChild (
            node (ID::MOD_SRC_TREE, {},
                  { node (ID::MAIN_ADSR_TYPE_ID, {},
                          { node (ID::DYN_PARAM, { { "object_id", "dyn-s" }, { "type_id", "S" }, { "value", 0.35 } }),
                            node (ID::DYN_PARAM, { { "object_id", "dyn-x" }, { "type_id", "X" }, { "value", 0.9 } }) }),
                    node (ID::ADSR_TYPE_ID, { { "MOD_SRC_INDEX", 2 } },
                          { node (ID::DYN_PARAM,
                                  { { "object_id", "dyn-r" }, { "type_id", "R" }, { "value", 3.25 } }) }) }),
            nullptr);
        state.appendChild (node (ID::MODULATIONS_TREE, {},
                                 { node (ID::MODULATION_TYPE_ID, { { "mod_dest_uuid", "DYN-S" } }),
                                   node (ID::MODULATION_TYPE_ID, { { "mod_dest_uuid", "other" } }) }),
                           nullptr);
        return state;
    };

    // The second and third cases expect the same untouched ids for different reasons. The
    // modulations must stay as they are too, or they would refer to sources that do not exist.
    const Case cases[] = {
        { "sources of fixed-id kinds get kind and index, modulations follow in any letter case", true, true,
          sources_and_mods,
          [&] (const juce::ValueTree& repaired, const juce::StringArray&)
          { EXPECT_EQ (source_ids (repaired), "CFO_2,EXP_7,MAC_4,k-1,CFO_2,MAC_4,k-1"); } },

        { "a strip its part refuses keeps its ids", true, false, sources_and_mods,
          [&] (const juce::ValueTree& repaired, const juce::StringArray&)
          { EXPECT_EQ (source_ids (repaired), uuid + ",EXP_7,m-4,k-1," + uuid.toUpperCase() + ",M-4,k-1"); } },

        { "ids are left alone unless the model asks for fixed ones", false, true, sources_and_mods,
          [&] (const juce::ValueTree& repaired, const juce::StringArray&)
          { EXPECT_EQ (source_ids (repaired), uuid + ",EXP_7,m-4,k-1," + uuid.toUpperCase() + ",M-4,k-1"); } },

        { "unknown parameters leave, missing ones come first in reverse key order with their defaults", true, true,
          [] (const juce::ValueTree& live_root)
          {
              auto state = current_state (live_root, node (ID::PARTS, {}));
              // One parameter from each end of the key order is removed, so the order in which
              // they return can be seen.
              state.removeChild (test::find_param (state, "master_gain"), nullptr);
              state.removeChild (test::find_param (state, "z00_main_adsr_S"), nullptr);
              state.appendChild (param ("no_such_param", 1.0), nullptr);
              return state;
          },
          [] (const juce::ValueTree& repaired, const juce::StringArray&)
          {
              EXPECT_FALSE (test::find_param (repaired, "no_such_param").isValid());
              // In key order master_gain precedes z00_main_adsr_S, so in reverse the latter is
              // child 0. These are assertions because the next checks read the value of child 1.
              ASSERT_EQ (repaired.getChild (0)["id"].toString(), "z00_main_adsr_S");
              ASSERT_EQ (repaired.getChild (1)["id"].toString(), "master_gain");
              EXPECT_TRUE (repaired.getChild (1)["value"].isDouble());
              EXPECT_FLOAT_EQ (float (repaired.getChild (1)["value"]),
                               ParamDescription::get_all_param_descriptions()["master_gain"].get_ranged_default());
          } },

        { "old-layout envelope settings move into the envelope host parameters", true, true, old_layout_envelopes,
          [] (const juce::ValueTree& repaired, const juce::StringArray& log)
          {
              // The value passes through a float, so 0.35 returns as the nearest float and the
              // expectation needs the same rounding. 3.25 is exact in a float and needs no cast.
              EXPECT_EQ (double (test::find_param (repaired, "z00_main_adsr_S")["value"]), double (0.35f));
              // The envelope's index 2 becomes the 02 in the parameter name, and its setting type
              // R becomes the ending.
              EXPECT_EQ (double (test::find_param (repaired, "z01_ADSR_02_R")["value"]), 3.25);
              const auto mods = repaired.getChildWithName (ID::MODULATIONS_TREE);
              // The modulation says DYN-S while the setting is called dyn-s, so the match ignores
              // letter case. A target that belongs to no moved setting keeps its name.
              EXPECT_EQ (mods.getChild (0)["mod_dest_uuid"].toString(), "z00_main_adsr_S");
              EXPECT_EQ (mods.getChild (1)["mod_dest_uuid"].toString(), "other");
              EXPECT_TRUE (log.contains ("Switched modulation dest_uid DYN-S to z00_main_adsr_S"));
              EXPECT_TRUE (log.contains ("Ignored DYN PARAM ")) << "an unknown envelope setting names no parameter";
          } },

        { "a state without parts is still repaired", true, true,
          [] (const juce::ValueTree&) { return node ("Kelb_Plugin", {}, { param ("no_such_param", 1.0) }); },
          [] (const juce::ValueTree& repaired, const juce::StringArray& log)
          {
              // Without parts the id step gives up with this entry, but the parameter repair still
              // has to run.
              EXPECT_TRUE (log.contains ("ERROR - cant enforce eternal object ids as value tree is no valid state"));
              EXPECT_FALSE (test::find_param (repaired, "no_such_param").isValid());
              EXPECT_TRUE (test::find_param (repaired, "master_gain").isValid());
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::StateFixture fixture;
        fixture.state()._enforce_eternal_object_ids = c.enforce_ids;
        fixture.strip.accept_children = c.strip_accepts;
        // The incoming tree is built from the live root, so this copy would reveal a node that was
        // shared or moved instead of copied.
        const auto live_before = fixture.model.root().createCopy();
        auto incoming = c.incoming (fixture.model.root());
        const test::LogCapture log;

        const auto repaired = fixture.state().modify_state (incoming);

        // Equality of two ValueTrees means the same underlying node, not equal contents, so a
        // repaired copy would fail here.
        EXPECT_EQ (repaired, incoming) << "repaired in place";
        EXPECT_TRUE (fixture.model.root().isEquivalentTo (live_before)) << "the live state is not touched";
        EXPECT_FALSE (fixture.state().has_unsaved_changes());

        c.check (repaired, log.texts());
    }
}

} // namespace
} // namespace tlvn
