/*
 * Tests how one section of a patch is written to a preset file and merged back into a running
 * state. The first tests work on hand-built value trees and call FreezeUix::merge_section
 * directly, with a predicate that tells which parameter ids the section owns. The others open a
 * real editor, save with write_section, change the instance and load with load_section, then read
 * the outcome from parameters, the parts tree, the undo history and the shown messages. Presets of
 * numbered sections carry "$" in place of the number, so that a file saved from OSC1 also fits
 * OSC2. The fixture deletes the section preset folder before each window test, so file counts and
 * suggested names start from nothing.
 */
#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "core/file_helper.h"
#include "core/the_log.h"
#include "core/the_vst.h"
#include "params/float_value.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "state/ids.h"
#include "state/the_state.h"
#include "state/vt_helpers.h"
#include "support/editor_fixture.h"
#include "support/log_capture.h"
#include "support/page_test_layout.h"
#include "support/scoped_conditions.h"
#include "the_editor/sound_pages/freeze_uix.h"
#include "the_plugin/the_model.h"
#include "ui_kit/look_and_feel.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <functional>

namespace tlvn
{
namespace freeze_uix_test
{

// Pins down the naming rules that saving, loading and folder lookup depend on. The numbered
// sections of a kind share one label, one state name with "$" and one folder, and differ in strip
// and number: OSC2 gives "OSC", "OSC$", "osc2", "2" and folder "OSC". ARP is the odd one, as its
// state name and strip are both "midi". A section without presets, such as MOD, still has a label
// and a strip but no folder.
TEST (SectionRules, EverySectionNameGivesItsLabelStateNameStripNumberAndFolder)
{
    struct Case
    {
        const char* section;
        const char* label;
        const char* state_name;
        const char* strip;
        const char* number;
        const char* folder; // empty: none
        bool rozo;
        bool chain;
    };
    const Case cases[] = {
        { "OSC1", "OSC", "OSC$", "osc1", "1", "OSC", false, true },
        { "OSC2", "OSC", "OSC$", "osc2", "2", "OSC", false, true },
        { "ROZO1", "ROZO", "ROZO$", "rozo1", "1", "ROZO", true, false },
        { "ROZO2", "ROZO", "ROZO$", "rozo2", "2", "ROZO", true, false },
        { "FIL", "FIL", "FIL", "fil", "", "FIL", false, true },
        { "FX1", "FX", "FX$", "fx1", "1", "FX", false, true },
        { "FX2", "FX", "FX$", "fx2", "2", "FX", false, true },
        { "ARP", "ARP", "midi", "midi", "", "ARP", false, true },
        { "MOD", "MOD", "MOD", "mod", "", "", false, false },
        { "", "", "", "", "", "", false, false },
    };

    // createTempFile only picks an unused name, so the directory has to be made before sections
    // can get folders below it.
    const auto base = juce::File::createTempFile ("sections");
    ASSERT_TRUE (base.createDirectory());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.section);
        EXPECT_EQ (FreezeUix::get_label (c.section), c.label);
        EXPECT_EQ (FreezeUix::get_state_name (c.section), c.state_name);
        EXPECT_EQ (FreezeUix::get_strip_in_state (c.section), c.strip);
        EXPECT_EQ (FreezeUix::get_number (c.section), c.number);
        EXPECT_EQ (FreezeUix::is_rozo_section (c.section), c.rozo);
        EXPECT_EQ (FreezeUix::is_chain_section (c.section), c.chain);

        const auto dir = FreezeUix::get_section_dir (base, c.section);
        // A section without a folder must yield an invalid File rather than the base folder
        // itself, or its presets would be looked for among the folders of the other sections.
        if (juce::String (c.folder).isEmpty())
            EXPECT_EQ (dir, juce::File());
        else
        {
            // OSC1 runs the case where the folder has to be made, and OSC2 then runs the case
            // where it is already there; both must return the same directory.
            EXPECT_EQ (dir, base.getChildFile (c.folder));
            EXPECT_TRUE (dir.isDirectory()) << "made on demand";
        }
    }
    base.deleteRecursively();
}

//==============================================================================
/** A small instance state with both oscillator and effect strips, and the product's part. */
juce::ValueTree small_state()
{
    juce::ValueTree state ("Kelb_Plugin");
    state.setProperty (ID::PATCH_FILENAME, "/patches/kept.gravok", nullptr);
    // Parameters start at 0.25 and presets bring 0.75. Both are exact in single and double
    // precision, so the tests can compare values with EXPECT_EQ and tell a kept value from a
    // loaded one.
    for (const auto* id : { "osc1_gain", "osc2_gain", "fx1_wet", "fx2_wet", "master_gain" })
        state.appendChild (juce::ValueTree (ID::APVTS_PARAM, { { ID::PARAM_ID, id }, { ID::VALUE, 0.25 } }), nullptr);

    juce::ValueTree parts (ID::PARTS);
    for (const auto* strip : { "osc1", "osc2", "fx1", "fx2", "fil" })
    {
        juce::ValueTree node (strip);
        // Each strip gets its own object id, property and block id, so a merge that lands in the
        // wrong strip, or takes over the id from the file, shows up in a comparison.
        node.setProperty (ID::OBJECT_ID, juce::String ("id_") + strip, nullptr);
        node.setProperty (juce::String (strip) + "_mode", "old", nullptr);
        node.appendChild (juce::ValueTree ("BLOCK", { { ID::BLOCK_IID, juce::String ("old_") + strip } }), nullptr);
        parts.appendChild (node, nullptr);
    }
    // Holds one set per resynthesis oscillator, plus a property that belongs to no section and
    // must survive each merge.
    parts.appendChild (juce::ValueTree ("KELB_SPECIFIC_STATE", { { "NMFSET_1", "set one" }, { "NMFSET_2", "set two" },
                                                                 { "AUTHOR_NAME", "KEPT" } }),
                       nullptr);
    state.appendChild (parts, nullptr);
    return state;
}

/** A preset file's tree for a numbered kind: one parameter, and the strip node. */
juce::ValueTree numbered_preset (const juce::String& kind)
{
    // For "OSC" this builds the root "OSC$" with parameter "osc$_gain", and strip "osc$" with
    // property "osc$_mode". The placeholder thus sits in parameter ids, node types and property
    // names, and a merge has to fill in the number in all three places.
    const auto lower = kind.toLowerCase();
    juce::ValueTree root (kind + "$");
    root.appendChild (juce::ValueTree (ID::APVTS_PARAM, { { ID::PARAM_ID, lower + "$_" + (kind == "OSC" ? "gain" : "wet") },
                                                          { ID::VALUE, 0.75 } }),
                      nullptr);
    juce::ValueTree strip (lower + "$");
    strip.setProperty (ID::OBJECT_ID, "from_file", nullptr);
    strip.setProperty (lower + "$_mode", "new", nullptr);
    strip.appendChild (juce::ValueTree ("BLOCK", { { ID::BLOCK_IID, "new_a" } }), nullptr);
    strip.appendChild (juce::ValueTree ("BLOCK", { { ID::BLOCK_IID, "new_b" } }), nullptr);
    root.appendChild (strip, nullptr);
    return root;
}

juce::StringArray blocks_of (const juce::ValueTree& strip)
{
    // Keeps the order of the strip, so comparing two results also checks the sequence of blocks. A
    // strip that does not exist gives an empty list, the same as a strip without blocks.
    juce::StringArray ids;
    for (const auto& child : strip)
        ids.add (child[ID::BLOCK_IID].toString());
    return ids;
}

double value_of (const juce::ValueTree& state, const juce::String& id)
{
    // Looks only at direct children of the state. An unknown id reads as 0.0, because an invalid
    // tree returns a void var; the merge tests expect no zero, so a lost parameter cannot pass
    // there.
    return (double) state.getChildWithProperty (ID::PARAM_ID, id)[ID::VALUE];
}

// Merges the same kind of file into number 1 and number 2 for both numbered kinds, then compares
// the whole state with a copy in which just the target parameter and strip were changed.
TEST (SectionMerge, ANumberedPresetLandsInEitherNumberAndTouchesNothingElse)
{
    for (const juce::String kind : { "OSC", "FX" })
        for (const juce::String number : { "1", "2" })
        {
            const auto section = kind + number;
            const auto other = number == "1" ? juce::String ("2") : juce::String ("1");
            const auto lower = kind.toLowerCase();
            SCOPED_TRACE (section);

            auto state = small_state();
            // A ValueTree is a handle to shared data, so a plain assignment would change along
            // with the merge; the deep copy keeps the old content.
            const auto before = state.createCopy();
            // The predicate accepts ids such as "osc1_gain" but not "osc$_gain", so merge_section
            // must ask it about ids that already carry the number.
            FreezeUix::merge_section (state, numbered_preset (kind), section,
                                      [&] (const juce::String& id) { return id.startsWith (lower + number); });

            const auto param = lower + number + (kind == "OSC" ? "_gain" : "_wet");
            EXPECT_EQ (value_of (state, param), 0.75);
            const auto strip = state.getChildWithName (ID::PARTS).getChildWithName (lower + number);
            EXPECT_EQ (blocks_of (strip), (juce::StringArray { "new_a", "new_b" }));
            EXPECT_EQ (strip[lower + number + "_mode"].toString(), "new");
            EXPECT_EQ (strip[ID::OBJECT_ID].toString(), "id_" + lower + number) << "the strip keeps its own id";

            // The other number, every other strip and parameter, the product part and the root.
            auto expected = before.createCopy();
            expected.getChildWithProperty (ID::PARAM_ID, param).setProperty (ID::VALUE, 0.75, nullptr);
            // The strip's blocks, mode and id were checked one by one above, so taking the merged
            // strip into the expected state leaves the next comparison to judge the rest.
            // isEquivalentTo also compares the order of children, so a merge may not reorder
            // parameters or strips.
            expected.getChildWithName (ID::PARTS).getChildWithName (lower + number).copyPropertiesAndChildrenFrom (strip, nullptr);
            EXPECT_TRUE (state.isEquivalentTo (expected)) << state.toXmlString();
            EXPECT_TRUE (state.getChildWithName (ID::PARTS).getChildWithName (lower + other)
                             .isEquivalentTo (before.getChildWithName (ID::PARTS).getChildWithName (lower + other)));
        }
}

TEST (SectionMerge, OnlyTheSectionsOwnPartsOfAFileAreApplied)
{
    // A file that holds more than its section: root properties, a parameter of another section,
    // another strip, the product part's other properties and a value that is no number.
    auto file = numbered_preset ("OSC");
    file.setProperty (ID::PATCH_FILENAME, "/elsewhere.gravok", nullptr);
    file.appendChild (juce::ValueTree (ID::APVTS_PARAM, { { ID::PARAM_ID, "master_gain" }, { ID::VALUE, 1.0 } }), nullptr);
    // A second entry for an id that the preset already sets to 0.75. The first one wins, so 0.5
    // must not arrive.
    file.appendChild (juce::ValueTree (ID::APVTS_PARAM, { { ID::PARAM_ID, "osc$_gain" }, { ID::VALUE, 0.5 } }), nullptr);
    file.appendChild (juce::ValueTree ("fil", { { "fil_mode", "new" } }), nullptr);
    file.appendChild (juce::ValueTree ("KELB_SPECIFIC_STATE", { { "NMFSET_$", "file set" }, { "AUTHOR_NAME", "FILE" } }),
                      nullptr);

    auto state = small_state();
    FreezeUix::merge_section (state, file, "OSC1", [] (const juce::String& id) { return id.startsWith ("osc1"); });

    EXPECT_EQ (state[ID::PATCH_FILENAME].toString(), "/patches/kept.gravok");
    EXPECT_EQ (value_of (state, "master_gain"), 0.25);
    EXPECT_EQ (value_of (state, "osc1_gain"), 0.75) << "the first value of an id counts";
    const auto parts = state.getChildWithName (ID::PARTS);
    EXPECT_EQ (parts.getChildWithName ("fil")["fil_mode"].toString(), "old");
    // The file offers "NMFSET_$", yet a load into OSC1 ignores it: the product part is read for
    // resynthesis sections, not for chain sections.
    EXPECT_EQ (parts.getChildWithName ("KELB_SPECIFIC_STATE")["NMFSET_1"].toString(), "set one");

    // A resynthesis oscillator takes only its own set from the product's part.
    FreezeUix::merge_section (state, file, "ROZO2", [] (const juce::String&) { return false; });
    const auto product = parts.getChildWithName ("KELB_SPECIFIC_STATE");
    EXPECT_EQ (product["NMFSET_2"].toString(), "file set");
    EXPECT_EQ (product["NMFSET_1"].toString(), "set one");
    EXPECT_EQ (product["AUTHOR_NAME"].toString(), "KEPT");
    EXPECT_EQ (parts.getChildWithName ("osc2")[juce::Identifier ("osc2_mode")].toString(), "old");
}

// Stored values pass through float on their way into the state: 0.1 arrives as (double) 0.1f,
// which is slightly more than the double 0.1. Integers and numeric strings are converted too. NaN,
// infinity, a void var and an array leave the old value of 0.25 in place.
TEST (SectionMerge, ValuesArriveInSinglePrecisionAndOddValuesAreSkipped)
{
    struct Case
    {
        juce::var stored;
        double expected;
    };
    const Case cases[] = {
        { 0.1, (double) 0.1f },
        { 1.0 / 3.0, (double) (1.0f / 3.0f) },
        { 1, 1.0 },
        { "0.6", (double) 0.6f },
        { std::numeric_limits<double>::quiet_NaN(), 0.25 },
        { std::numeric_limits<double>::infinity(), 0.25 },
        { juce::var(), 0.25 },
        { juce::Array<juce::var> { 1, 2 }, 0.25 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored.toString().toStdString());
        juce::ValueTree file ("OSC$");
        file.appendChild (juce::ValueTree (ID::APVTS_PARAM, { { ID::PARAM_ID, "osc$_gain" }, { ID::VALUE, c.stored } }),
                          nullptr);
        auto state = small_state();
        // The predicate accepts all ids here, so an unchanged 0.25 can only mean that the value
        // itself was refused.
        FreezeUix::merge_section (state, file, "OSC1", [] (const juce::String&) { return true; });
        EXPECT_EQ (value_of (state, "osc1_gain"), c.expected);
    }
}

//==============================================================================
/** The product editor of a real instance; the section folders lie in the test's own home. */
class SectionPresetsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and the test body does not run, so page stays null without
        // being used.
        if (! test::has_display())
            GTEST_SKIP() << "no display";

        // The tests of one process share their home: each starts without section presets.
        TheVST::section_preset_user_dir().deleteRecursively();

        editor.use_layout_script (test::page_test_layout());
        ASSERT_NE (editor.open(), nullptr);
        page = editor.page<FreezeUix>();
        ASSERT_NE (page, nullptr);
        // Tests read and undo the history, so they start once the instance has left its undo/redo
        // mode. The flag is cleared while messages are handled, hence the running message loop
        // instead of a plain wait.
        ASSERT_TRUE (test::run_message_loop_until ([this] { return ! state()._undo_redo_mode; }));
    }

    void TearDown() override
    {
        // googletest calls TearDown even after a skip or a failed SetUp, so this must work without
        // a page. Dialogs that a test left open are ended with -1, not with the 1 that confirms a
        // save, and the message loop then runs so that their callbacks arrive while the editor
        // member still exists.
        while (auto* modal = juce::Component::getCurrentlyModalComponent())
        {
            modal->exitModalState (-1);
            test::run_message_loop_for (20);
        }
    }

    // These accessors reach into the instance held by the editor fixture; the references they
    // return must not outlive it.
    TheModel& model() { return editor.instance.model(); }
    TheState& state() { return *model()._state; }
    TlvnUndoManager& history() { return *editor.instance.processor->_undo_manager; }
    std::shared_ptr<PluginParam> param (const juce::String& id) { return model()._param_registry->get_param (id); }

    /** The host parameters of a section, by the registry's labels. */
    juce::StringArray params_of (const juce::String& section)
    {
        // Ids come in the registry's order, and move_params derives each offset from the position
        // in the list.
        juce::StringArray ids;
        for (const auto& id : model()._param_registry->get_all_host_param_ids())
            if (param (id)->description.section == section)
                ids.add (id);
        return ids;
    }

    /** Every parameter of the list moved to its own new place, as one named step. */
    void move_params (const juce::StringArray& ids, float offset)
    {
        history().start_new_transaction ("Move params");
        // Each parameter gets its own distance, so values swapped between two parameters are
        // noticed. With offset 0.3, index 2 at 0.5 aims for 0.826, and index 0 at 0.8 wraps from
        // 1.1 to 0.1, before the value is put on the parameter's steps.
        for (int i = 0; i < ids.size(); ++i)
        {
            auto& value = *param (ids[i])->value;
            // A place the parameter can hold: on its steps, as a slider would put it.
            const float v = value.convert_to_01 (
                value.convert_from_01 (std::fmod (value.get_value_01() + offset + 0.013f * (float) i, 1.0f)));
            value.begin_gesture();
            value.set_value_01_as_part_of_gesture (v);
            value.end_gesture();
        }
        history().stop_transaction();
    }

    std::map<juce::String, float> values_of (const juce::StringArray& ids)
    {
        // Values are normalised to 0..1 and keyed by id, so two maps are equal only when both the
        // set of parameters and their values agree.
        std::map<juce::String, float> values;
        for (const auto& id : ids)
            values[id] = param (id)->value->get_value_01();
        return values;
    }

    juce::ValueTree strip (const juce::String& id) { return state().get_parts_tree().getChildWithName (id); }

    /** The strip holds exactly the first `count` blocks its chain offers that it can take. */
    void fill_strip (BlockStripState& strip_state, int skip, int count)
    {
        // Clearing and filling form one named undo step. `skip` counts pool entries before they
        // are tried, while `count` counts blocks that the strip accepted: with a pool of A, B, C,
        // D and a skip of 2, C is the first one offered. Blocks the strip refuses are passed over
        // without counting.
        history().start_new_transaction ("Fill strip");
        strip_state.user_action_remove_all();
        int added = 0;
        for (const auto& block : strip_state._reference_chain->_pool)
        {
            if (added == count)
                break;
            if (skip > 0)
            {
                --skip;
                continue;
            }
            if (strip_state.user_action_append_block (*block).isValid())
                ++added;
        }
        history().stop_transaction();
        // Too few usable blocks in the chain end up here. A fatal assertion returns from this
        // helper only, so the calling test records the failure and goes on.
        ASSERT_EQ (added, count);
    }

    juce::File user_dir (const juce::String& section)
    {
        // Asking for the folder also creates it, so a test can put files there before anything has
        // been saved.
        return FreezeUix::get_section_dir (TheVST::section_preset_user_dir(), section);
    }

    juce::String last_message() { return editor.messages.isEmpty() ? juce::String() : editor.messages.getLast().text; }

    test::EditorFixture editor;
    // Points into the open editor, which owns the page; it is set in SetUp and must not be deleted
    // here.
    FreezeUix* page = nullptr;
};

// Saves OSC1, changes it and all other sections, loads it back, and then undoes the load. Each
// stage checks both what must change and what must not.
TEST_F (SectionPresetsWindow, AnOscillatorPresetComesBackExactlyAndLeavesEverythingElseAsItIs)
{
    const auto osc = params_of ("OSC1");
    // All host parameters outside OSC1, including those of sections without presets, so that a
    // stray write anywhere among them is caught.
    const auto others = [&] {
        juce::StringArray ids;
        for (const auto& id : model()._param_registry->get_all_host_param_ids())
            if (! osc.contains (id))
                ids.add (id);
        return ids;
    }();
    ASSERT_FALSE (osc.isEmpty());

    fill_strip (*model()._osc1_strip, 0, 2);
    move_params (osc, 0.3f);
    const auto saved_values = values_of (osc);
    const auto saved_blocks = blocks_of (strip ("osc1"));
    ASSERT_TRUE (page->write_section ("OSC1", "my osc"));
    ASSERT_TRUE (user_dir ("OSC1").getChildFile ("MY OSC").existsAsFile());

    // Another strip content, other values here and in every other section.
    fill_strip (*model()._osc1_strip, 2, 1);
    fill_strip (*model()._fil_strip, 0, 1);
    move_params (osc, 0.2f);
    move_params (others, 0.1f);
    const auto other_values = values_of (others);
    const auto fil_blocks = blocks_of (strip ("fil"));
    const auto before_load = model()._apvts->copyState();
    // Earlier steps may have raised the flag, so it is cleared right before the load; if it is set
    // afterwards, the load did it.
    model()._panic_requested.store (false);

    ASSERT_TRUE (page->load_section (user_dir ("OSC1"), "OSC1", "MY OSC"));

    // Loaded values went through conversion and a file, so a small tolerance applies. Values of
    // the other sections must not have been written at all and are compared exactly.
    for (const auto& [id, value] : saved_values)
        EXPECT_NEAR (param (id)->value->get_value_01(), value, 1e-5f) << id;
    for (const auto& [id, value] : other_values)
        EXPECT_EQ (param (id)->value->get_value_01(), value) << id;
    EXPECT_EQ (blocks_of (strip ("osc1")), saved_blocks);
    EXPECT_EQ (blocks_of (strip ("fil")), fil_blocks);
    EXPECT_FALSE (model()._panic_requested.load()) << "a section load cuts no notes";
    EXPECT_EQ (history().getUndoDescription(), "Restored section OSC1 with MY OSC");

    // The mode flag is set before the undo and closed by end_undo_redo_transaction after it. A
    // single undo has to bring back strip and parameters together, which holds only if the whole
    // load is one transaction.
    state()._undo_redo_mode = true;
    history().undo();
    state().end_undo_redo_transaction();
    const auto after_undo = model()._apvts->copyState();
    EXPECT_TRUE (after_undo.getChildWithName (ID::PARTS).isEquivalentTo (before_load.getChildWithName (ID::PARTS)));
    for (const auto& id : osc)
        EXPECT_EQ (value_of (after_undo, id), value_of (before_load, id)) << id;
    // The step before the load moved these same parameters. If they still hold their moved values,
    // the undo took back the load and nothing more.
    for (const auto& [id, value] : other_values)
        EXPECT_EQ (param (id)->value->get_value_01(), value) << id;
}

TEST_F (SectionPresetsWindow, AResynthesisOscillatorPresetLoadsIntoTheOtherOscillator)
{
    const auto rozo1 = params_of ("ROZO1");
    ASSERT_FALSE (rozo1.isEmpty());
    move_params (rozo1, 0.4f);

    // The first oscillator's parameters with its number as "$"; the second's controls hold only
    // the oscillators' mix, which no preset of either oscillator takes.
    const auto first = page->get_crt_section_data ("ROZO1");
    // Counts the renamed ids, so that the check inside the loop cannot pass merely because the
    // section has no parameter nodes.
    int numbered = 0;
    for (const auto& node : first)
        if (node.getType() == ID::APVTS_PARAM)
        {
            const auto id = node[ID::PARAM_ID].toString();
            EXPECT_FALSE (id.contains ("osc1")) << id;
            numbered += id.startsWith ("osc$_") ? 1 : 0;
        }
    EXPECT_GT (numbered, 0);
    EXPECT_TRUE (first.getChildWithName ("KELB_SPECIFIC_STATE").hasProperty ("NMFSET_$"));
    EXPECT_FALSE (params_of ("ROZO2").isEmpty());
    for (const auto& node : page->get_crt_section_data ("ROZO2"))
        EXPECT_NE (node.getType(), ID::APVTS_PARAM) << node[ID::PARAM_ID].toString();

    // The second oscillator takes the first one's set; the first keeps its own controls.
    auto product = state().get_parts_tree().getChildWithName ("KELB_SPECIFIC_STATE");
    ASSERT_TRUE (page->write_section ("ROZO1", "ROZO ONE"));
    const auto set_one = product["NMFSET_1"];
    const auto osc_values = values_of (rozo1);
    const auto mix = values_of (params_of ("ROZO2"));
    // ROZO1 and ROZO2 share the folder "ROZO", so the file just saved from the first is found
    // through the second's directory.
    ASSERT_TRUE (page->load_section (user_dir ("ROZO2"), "ROZO2", "ROZO ONE"));

    // The node is fetched again, because a handle taken before the load would keep pointing at the
    // old node if the load put a new one in its place.
    product = state().get_parts_tree().getChildWithName ("KELB_SPECIFIC_STATE");
    EXPECT_TRUE (product["NMFSET_2"] == set_one);
    EXPECT_TRUE (product["NMFSET_1"] == set_one);
    EXPECT_EQ (values_of (rozo1), osc_values);
    EXPECT_EQ (values_of (params_of ("ROZO2")), mix);
}

TEST_F (SectionPresetsWindow, AnEmptyStripNodeLoadedIntoAStripEmptiesIt)
{
    fill_strip (*model()._osc1_strip, 0, 2);
    ASSERT_TRUE (page->write_section ("OSC2", "NO BLOCKS"));
    // A strip without blocks is still written as a node. The validity check is needed beside the
    // count, since a missing node would report zero children as well.
    const auto stored = page->get_crt_section_data ("OSC2").getChildWithName ("osc$");
    EXPECT_TRUE (stored.isValid());
    EXPECT_EQ (stored.getNumChildren(), 0);

    ASSERT_TRUE (page->load_section (user_dir ("OSC1"), "OSC1", "NO BLOCKS"));
    EXPECT_EQ (strip ("osc1").getNumChildren(), 0);
}

// A section preset written elsewhere may list more blocks than the strip holds: the load keeps
// what a load of the whole patch would keep, so nothing is lost at the next load.
TEST_F (SectionPresetsWindow, ASectionOfMoreBlocksThanTheStripHoldsLoadsItsFirstOnes)
{
    // Builds a preset of five blocks by hand for a strip that takes three, and expects the first
    // three in their order.
    auto& fx = *model()._fx1_strip;
    const int limit = fx.get_block_limit();
    ASSERT_EQ (limit, 3);
    fill_strip (fx, 0, limit);
    auto section = page->get_crt_section_data ("FX1");

    // Two more blocks of the chain behind the ones the strip holds.
    juce::ValueTree stored;
    // The strip node is recognised by its number of children, as parameter nodes have none.
    // `stored` shares its data with `section`, so blocks appended to it below end up in the saved
    // file.
    for (auto child : section)
        if (child.getNumChildren() == limit)
            stored = child;
    ASSERT_TRUE (stored.isValid());
    const auto first = blocks_of (stored);
    int added = 0;
    for (const auto& block : fx._reference_chain->_pool)
        if (added < 2 && ! first.contains (block->_iid))
        {
            stored.appendChild (block->to_value_tree(), nullptr);
            ++added;
        }
    ASSERT_EQ (stored.getNumChildren(), limit + 2);
    ASSERT_TRUE (user_dir ("FX1").createDirectory().wasOk());
    ASSERT_TRUE (VTHelpers::save_as_file (section, user_dir ("FX1").getChildFile ("FIVE")));

    // Leaves the strip with a single block, so the three expected blocks can only come from the
    // file.
    fill_strip (fx, 3, 1);
    const test::LogCapture log;
    ASSERT_TRUE (page->load_section (user_dir ("FX1"), "FX1", "FIVE"));
    EXPECT_EQ (blocks_of (strip ("fx1")), first);
    int cut = 0;
    for (const auto& line : log.static_errors())
        cut += line.startsWith ("Removed pedal past the limit of 3: ") ? 1 : 0;
    // One line is logged for each block that is dropped: five in the file minus the limit of three
    // makes two.
    EXPECT_EQ (cut, 2);
}

TEST_F (SectionPresetsWindow, SavingUnderATakenNameReplacesThePresetAndTheSuggestionCounts)
{
    // The suggested name is the patch name in capitals. A count is added when the section's folder
    // already holds that name, so FX1 and FX2 are affected together while FIL, with its own
    // folder, is not.
    state().set_and_validate_patch_name ("Bright Pad", false);
    EXPECT_EQ (page->suggest_name ("FX1"), "BRIGHT PAD");

    fill_strip (*model()._fx1_strip, 0, 1);
    ASSERT_TRUE (page->write_section ("FX1", "BRIGHT PAD"));
    EXPECT_EQ (page->suggest_name ("FX1"), "BRIGHT PAD(2)");
    EXPECT_EQ (page->suggest_name ("FX2"), "BRIGHT PAD(2)") << "both effects share their folder";
    EXPECT_EQ (page->suggest_name ("FIL"), "BRIGHT PAD");

    fill_strip (*model()._fx1_strip, 1, 1);
    const auto replaced_blocks = blocks_of (strip ("fx1"));
    // Typed names are put in capitals before they become file names, so "bright pad" hits the
    // existing "BRIGHT PAD" and the folder still lists one preset.
    ASSERT_TRUE (page->write_section ("FX1", "bright pad"));
    EXPECT_EQ (FreezeUix::list_section_presets (user_dir ("FX1")).size(), 1);

    // Puts the first preset's content back into the strip, so that the load shows whether the file
    // holds the replacement or the original.
    fill_strip (*model()._fx1_strip, 0, 1);
    ASSERT_TRUE (page->load_section (user_dir ("FX1"), "FX1", "BRIGHT PAD"));
    EXPECT_EQ (blocks_of (strip ("fx1")), replaced_blocks);
}

TEST_F (SectionPresetsWindow, TypedNamesNeverLeaveTheSectionFolder)
{
    const auto dir = user_dir ("FIL");
    const auto home = TheVST::section_preset_user_dir();
    struct Case
    {
        const char* typed;
        const char* file; // empty: nothing written
    };
    // Separators, colons and leading dots are dropped and the rest is put in capitals:
    // "../../evil" becomes "EVIL" and "c:\windows" becomes "CWINDOWS". If nothing usable remains,
    // as with ".." or blanks, no file is written and the user is told why.
    const Case cases[] = {
        { "../../evil", "EVIL" },
        { "a/b\\c", "ABC" },
        { "c:\\windows", "CWINDOWS" },
        { "..", "" },
        { "...hidden", "HIDDEN" },
        { "/", "" },
        { "   ", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        const bool written = page->write_section ("FIL", c.typed);
        EXPECT_EQ (written, juce::String (c.file).isNotEmpty());
        if (written)
            EXPECT_TRUE (dir.getChildFile (c.file).existsAsFile());
        else
            EXPECT_EQ (last_message(), juce::String (FreezeUix::save_failed) + ": a name needs at least one letter or digit");
    }

    // Nothing anywhere in the user's folders but the presets in their own folder.
    for (const auto& file : home.getParentDirectory().findChildFiles (juce::File::findFiles, true))
        if (file.isAChildOf (home))
            EXPECT_EQ (file.getParentDirectory(), dir) << file.getFullPathName();
}

TEST_F (SectionPresetsWindow, AFailedWriteNamesThePresetAndWhy)
{
    bool written = true;
    {
        // The fault lasts for this block alone, so the checks below run with normal file access.
        // ENOSPC must reach the user as "the disk is full", together with the cleaned name "WARM".
        const test::ScopedWriteFault full_disk ("write", ENOSPC);
        written = page->write_section ("FIL", "warm");
    }

    EXPECT_FALSE (written);
    EXPECT_EQ (last_message(), juce::String (FreezeUix::save_failed) + " as \"WARM\": the disk is full");
    // A failed write may not leave a partial file, which the preset list would otherwise offer.
    EXPECT_FALSE (user_dir ("FIL").getChildFile ("WARM").exists());
}

TEST_F (SectionPresetsWindow, MissingCorruptAndForeignFilesAreReportedAndChangeNothing)
{
    const auto dir = user_dir ("OSC1");
    ASSERT_TRUE (page->write_section ("FX1", "AN EFFECT"));
    // A valid preset of another kind: its root is "FX$" where OSC1 expects "OSC$", so it is
    // reported as a wrong format, whereas unreadable content counts as corrupt. A directory is
    // treated like a missing file.
    ASSERT_TRUE (user_dir ("FX1").getChildFile ("AN EFFECT").copyFileTo (dir.getChildFile ("AN EFFECT")));
    ASSERT_TRUE (dir.getChildFile ("CORRUPT").replaceWithText ("not a tree at all"));
    ASSERT_TRUE (dir.getChildFile ("A FOLDER").createDirectory());

    struct Case
    {
        const char* name;
        juce::String message;
    };
    const Case cases[] = {
        { "GONE", "Cant read section as the file " + dir.getChildFile ("GONE").getFullPathName() + " does not exist" },
        { "A FOLDER", "Cant read section as the file " + dir.getChildFile ("A FOLDER").getFullPathName() + " does not exist" },
        { "AN EFFECT", "Cant read section as reading value tree failed. Wrong file format: "
                           + dir.getChildFile ("AN EFFECT").getFullPathName() },
        { "CORRUPT", "Cant read section as reading value tree failed. Corrupt file format: "
                         + dir.getChildFile ("CORRUPT").getFullPathName() },
    };

    const auto before = model()._apvts->copyState();
    // Adds the actions of the open transaction to the number of undo steps, so that neither a
    // stray action nor a new, empty-looking step can slip in during a failed load.
    const int steps = history().getNumActionsInCurrentTransaction() + history().getUndoDescriptions().size();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FALSE (page->load_section (dir, "OSC1", c.name));
        ASSERT_FALSE (editor.messages.isEmpty());
        EXPECT_EQ (editor.messages.getLast().text, c.message);
        EXPECT_TRUE (editor.messages.getLast().is_error);
    }
    EXPECT_TRUE (model()._apvts->copyState().isEquivalentTo (before));
    EXPECT_EQ (history().getNumActionsInCurrentTransaction() + history().getUndoDescriptions().size(), steps);
}

TEST_F (SectionPresetsWindow, TheListingOffersEveryFileDirectlyInTheFolderAndEachLoads)
{
    fill_strip (*model()._fil_strip, 0, 1);
    const auto dir = user_dir ("FIL");
    ASSERT_TRUE (page->write_section ("FIL", "50% MIX$"));
    // A name in lower case with an extension, as a user might copy it in by hand. It is listed,
    // and its label drops the extension and uses capitals. The subfolder, the file inside it and
    // the dot file made below must not appear.
    ASSERT_TRUE (dir.getChildFile ("50% MIX$").copyFileTo (dir.getChildFile ("lower case.preset")));
    ASSERT_TRUE (dir.getChildFile ("SUB").createDirectory());
    ASSERT_TRUE (dir.getChildFile ("SUB").getChildFile ("DEEPER").replaceWithText ("x"));
    ASSERT_TRUE (dir.getChildFile (".HIDDEN").replaceWithText ("x"));

    const auto files = FreezeUix::list_section_presets (dir);
    juce::StringArray labels;
    for (const auto& file : files)
        labels.add (FreezeUix::preset_label (file));
    // Sorted here because the order of the listing is not what this check is about.
    labels.sort (false);
    EXPECT_EQ (labels, (juce::StringArray { "50% MIX$", "LOWER CASE" }));

    juce::PopupMenu menu;
    EXPECT_EQ (page->add_preset_items (menu, dir, "FIL"), 2);
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
    {
        texts.add (items.getItem().text);
        // Refilling the strip makes "Fill strip" the newest undo step, so the description checked
        // below must come from this item's own action.
        fill_strip (*model()._fil_strip, 1, 1);
        items.getItem().action();
        EXPECT_EQ (strip ("fil").getNumChildren(), 1);
        // The text was added at the top of the loop, so size minus one is the index of the current
        // item; this relies on the menu keeping the order of the listing.
        EXPECT_EQ (history().getUndoDescription(),
                   "Restored section FIL with " + FreezeUix::preset_label (files[texts.size() - 1]));
    }
    EXPECT_TRUE (texts.contains (as_typed ("50% MIX$")));
    EXPECT_TRUE (texts.contains (as_typed ("LOWER CASE")));
}

TEST_F (SectionPresetsWindow, TheSaveAsksForTheNameWithTheSuggestionAndSavesTheConfirmedOne)
{
    state().set_and_validate_patch_name ("Warm Keys", false);
    // Returns while the name dialog is still open; the file is written only after the dialog has
    // been confirmed.
    page->save_section ("ARP");

    auto* window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "ARP");
    EXPECT_EQ (window->getTextEditorContents ("preset_name"), "WARM KEYS");
    window->getTextEditor ("preset_name")->setText ("arp one");
    // The result 1 confirms the dialog. Its callback arrives through the message loop, so the test
    // has to keep the loop running until the file appears.
    window->exitModalState (1);

    const auto file = user_dir ("ARP").getChildFile ("ARP ONE");
    ASSERT_TRUE (test::run_message_loop_until ([&] { return file.existsAsFile(); }));
    bool ok = false;
    juce::String message;
    // The expected root type is "midi", the state name of ARP, and the strip node inside has the
    // same name. Reading with "ARP" would not match the file.
    const auto stored = VTHelpers::read_from_file (file, "midi", ok, message);
    EXPECT_TRUE (ok) << message;
    EXPECT_TRUE (stored.getChildWithName ("midi").isValid());
}

} // namespace freeze_uix_test
} // namespace tlvn
