/*
 * Tests BlockStripState, which keeps the ordered blocks of one strip in a ValueTree that the block
 * chains follow. Edits come in through the user_action methods and stored trees through sanitize,
 * and the tests then compare the ids in the tree with the sequence of the chains. Appends, swaps
 * and removals are also followed through the undo manager, which must bring tree and chains back
 * together. The fixture's modulation registry records what a removal asks of it, and the last test
 * puts a real ModulationRegistry in its place.
 */
#include "blocks/block_strip_state.h"
#include "modulation/mod_src_provider.h"
#include "modulation/modulation_registry.h"
#include "support/fake_mod_src.h"
#include "state/checked_tree_reader.h"
#include "state/host_blob.h"
#include "support/log_capture.h"
#include "support/test_blocks.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace block_strip_state_test
{

using test::StripFixture;

// The least that counts as a stored block: the right node type and an id. No undo manager is
// passed, so building test trees leaves no undo step.
juce::ValueTree block_node (const juce::String& iid)
{
    return juce::ValueTree (ID::BLOCK_VT).setProperty (ID::BLOCK_IID, iid, nullptr);
}

juce::StringArray iids_of (const juce::ValueTree& strip)
{
    juce::StringArray iids;
    for (const auto& child : strip)
        iids.add (BlockBase (child)._iid);
    return iids;
}

// A load or repair may log other errors too, so only lines that speak of pedals are compared, in
// the order they were logged.
juce::StringArray pedal_errors (const test::LogCapture& log)
{
    juce::StringArray lines;
    for (const auto& line : log.static_errors())
        if (line.contains ("pedal"))
            lines.add (line);
    return lines;
}

// Sanitize edits the given tree in place. It returns true even when it had to repair something,
// and false only for a tree of another type, which it does not touch.
TEST (BlockStripState, SanitizeDropsUnknownAndRepeatedBlocksAndRestoresTheSortOrder)
{
    StripFixture f (true);

    // The errors are compared in order, so they also fix the sequence of the repairs: first the
    // removals, then the insertions.
    struct Case
    {
        const char* what;
        juce::StringArray stored;
        juce::StringArray repaired;
        juce::StringArray errors;
    };

    // Blocks are compared with the highest sort order kept so far. In "0 5 3 7", 0 and 5 stay, 3
    // is lower than 5 and is taken out, 7 stays, and then 3 goes back in between 0 and 5. Behind
    // End, both Pass_2 and Front are too low, so both leave before either returns.
    const Case cases[] = {
        { "0 5 3 7", { "Pass_1", "S5", "S3", "S7" }, { "Pass_1", "S3", "S5", "S7" },
          { "Removed pedal with wrong sorting order: S3", "Inserted pedal with wrong sorting order: S3" } },
        { "5 7 3: to the front", { "S5", "S7", "S3" }, { "S3", "S5", "S7" },
          { "Removed pedal with wrong sorting order: S3", "Inserted pedal with wrong sorting order: S3" } },
        { "the end group before the middle", { "End", "Pass_2", "Front" }, { "Front", "Pass_2", "End" },
          { "Removed pedal with wrong sorting order: Pass_2", "Removed pedal with wrong sorting order: Front",
            "Inserted pedal with wrong sorting order: Pass_2", "Inserted pedal with wrong sorting order: Front" } },
        { "unknown, without id, twice", { "Pass_1", "Nope_1", "", "Pass_2", "Pass_1" }, { "Pass_1", "Pass_2" },
          { "Removed unavailable pedal: Nope_1", "Removed unavailable pedal: INVALID",
            "Removed duplicate pedal: Pass_1" } },
        { "already sound", { "Front", "Pass_1", "S3", "End" }, { "Front", "Pass_1", "S3", "End" }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::ValueTree stored ("fx1");
        // An empty id in the table stands for a node with no id property at all, which the log
        // names INVALID.
        for (const auto& iid : c.stored)
            stored.appendChild (iid.isEmpty() ? juce::ValueTree (ID::BLOCK_VT) : block_node (iid), nullptr);

        test::LogCapture log;
        EXPECT_TRUE (f.strip->sanitize (stored));
        EXPECT_EQ (iids_of (stored), c.repaired);
        EXPECT_EQ (pedal_errors (log), c.errors);
    }

    // A node of another kind is not a block, whatever it names.
    juce::ValueTree odd ("fx1");
    // The id is one the chain offers, so only the node type can be the reason for its removal.
    odd.appendChild (juce::ValueTree ("FOO").setProperty (ID::BLOCK_IID, "Pass_1", nullptr), nullptr);
    EXPECT_TRUE (f.strip->sanitize (odd));
    EXPECT_EQ (odd.getNumChildren(), 0);

    // Another strip's tree is left alone.
    juce::ValueTree other ("fil");
    other.appendChild (block_node ("Nope"), nullptr);
    EXPECT_FALSE (f.strip->sanitize (other));
    EXPECT_EQ (other.getNumChildren(), 1);
}

// Bounds the log as well as the strip: past max_logged_repairs, further repairs are only counted
// and reported in one closing line.
TEST (BlockStripState, AHugeStoredStripIsCutToItsBlocksWithABoundedLog)
{
    StripFixture f (true);
    juce::ValueTree stored ("fx1");
    // Even numbers give Pass_1 10000 times and odd ones 10000 unknown ids. The first Pass_1 stays,
    // so 9999 repeats and 10000 unknown blocks go, 19999 repairs in all. With 64 of them logged
    // singly, the closing line reports 19935.
    for (int i = 0; i < 20000; ++i)
        stored.appendChild (block_node (i % 2 == 0 ? juce::String ("Pass_1") : "Nope_" + juce::String (i)), nullptr);
    stored.appendChild (block_node ("S3"), nullptr);

    test::LogCapture log;
    EXPECT_TRUE (f.strip->sanitize (stored));
    EXPECT_EQ (iids_of (stored), juce::StringArray ({ "Pass_1", "S3" }));
    const auto errors = log.static_errors();
    EXPECT_EQ (errors.size(), BlockStripState::max_logged_repairs + 1);
    EXPECT_EQ (errors[0], "Removed unavailable pedal: Nope_1");
    EXPECT_EQ (errors[errors.size() - 1], "Repaired " + juce::String (19999 - 64) + " more pedals of fx1");
}

// Takes a broken strip through the whole path of a saved state, from bytes to tree and back, to
// show that loading repairs it before the chains are built from it.
TEST (BlockStripState, ALoadedStripIsRepairedAndTheChainsFollowIt)
{
    StripFixture f (true);
    // A second chain for the same strip, so the test sees that a load reaches each chain and not
    // only the reference.
    auto voice_chain = f.def->create_block_chain (*f.strip, nullptr, &f.block_model);
    EXPECT_NE (f.strip->_reference_chain, voice_chain); // the first chain stays the reference

    juce::MemoryBlock blob;
    f.model.state->get_plugin_state (blob, false);
    juce::String why;
    auto stored = CheckedTreeReader::read (blob.getData(), blob.getSize(), why);
    // A ValueTree is a handle to shared data, so the nodes appended to strip below are part of
    // stored when it is written back.
    auto strip = stored.getChildWithName (ID::PARTS).getChildWithName ("fx1");
    ASSERT_TRUE (strip.isValid());
    for (auto iid : { "Pass_1", "S5", "Nope_1", "S3", "S7", "Pass_1" })
        strip.appendChild (block_node (iid), nullptr);
    HostBlob::write_binary (stored, blob);

    test::LogCapture log;
    ASSERT_TRUE (f.model.state->set_plugin_state (blob.getData(), int (blob.getSize()), false, {}));
    const juce::StringArray expected { "Pass_1", "S3", "S5", "S7" };
    EXPECT_EQ (f.strip_iids(), expected);
    EXPECT_EQ (StripFixture::sequence_iids (*f.chain), expected);
    EXPECT_EQ (StripFixture::sequence_iids (*voice_chain), expected);
    // The repeated Pass_1 is stored last, yet its line comes before those of S3. Unknown and
    // repeated blocks are therefore cleared out before the order is repaired.
    EXPECT_EQ (pedal_errors (log),
               juce::StringArray ({ "Removed unavailable pedal: Nope_1", "Removed duplicate pedal: Pass_1",
                                    "Removed pedal with wrong sorting order: S3",
                                    "Inserted pedal with wrong sorting order: S3" }));

    // The load's settling ends before the state goes.
    test::run_message_loop_for (TheState::load_settling_ms + 100);
}

TEST (BlockStripState, AppendPlacesByTheSortOrderAndResetsTheBlock)
{
    StripFixture f (true);
    // Set away from its default before the block is in the strip, so that the reset done by the
    // append can be seen at the end.
    f.set_01 ("fx1_Pass_2_Amt", 0.9f);

    const auto append = [&] (const char* iid) { return f.append (iid).isValid(); };
    EXPECT_TRUE (append ("S5"));  // empty strip: at 0
    EXPECT_TRUE (append ("Pass_1"));
    EXPECT_TRUE (append ("S3"));
    EXPECT_TRUE (append ("Pass_2")); // behind the other block of its sort order
    EXPECT_TRUE (append ("End"));
    EXPECT_TRUE (append ("S7"));
    EXPECT_TRUE (append ("Front"));
    // A new block goes behind those of equal or lower sort order and before the higher ones. S5
    // comes first into the empty strip, Pass_1 goes in front of it, S3 between the two, Pass_2
    // behind Pass_1, and S7 before End.
    const juce::StringArray expected { "Front", "Pass_1", "Pass_2", "S3", "S5", "S7", "End" };
    EXPECT_EQ (f.strip_iids(), expected);
    EXPECT_EQ (StripFixture::sequence_iids (*f.chain), expected);
    // The 0.9 from before is gone. Appending returns the parameters of the block to their
    // defaults.
    EXPECT_FLOAT_EQ (f.param ("fx1_Pass_2_Amt")->value->get_value_01(), 0.25f);

    // Blocks the chain does not offer, or the strip holds already, are refused.
    test::LogCapture log;
    BlockBase unknown;
    unknown._iid = "Nope_1";
    EXPECT_FALSE (f.strip->user_action_append_block (unknown).isValid());
    EXPECT_FALSE (append ("Pass_1"));
    EXPECT_EQ (log.static_errors(), juce::StringArray ({ "Can't add pedal Nope_1", "Can't add pedal Pass_1" }));
    EXPECT_EQ (f.strip_iids(), expected);

    // The caller's undo step takes the whole append back.
    const test::LogCapture add_log;
    // The append opens no step of its own here, so the caller has to start and stop the
    // transaction for a single undo to cover it.
    f.model.undo_manager.start_new_transaction ("Add module");
    append ("Pass_3");
    f.model.undo_manager.stop_transaction();
    EXPECT_TRUE (add_log.texts().contains ("Add Module Pass_3 to fx1"));
    EXPECT_EQ (f.strip_iids().size(), 8);
    f.model.undo_manager.undo();
    EXPECT_EQ (f.strip_iids(), expected);
    EXPECT_EQ (StripFixture::sequence_iids (*f.chain), expected);
}

TEST (BlockStripState, AFullStripRefusesAppendsAndCutsIncomingStripsAsALoadDoes)
{
    StripFixture f (true);
    // The same limit governs both ways in: user_action_append_block refuses a block when the strip
    // is full, while sanitize shortens the stored tree.
    f.strip->set_block_limit (3);
    for (const auto* iid : { "Pass_1", "S5", "End" })
        ASSERT_TRUE (f.append (iid).isValid()) << iid;
    const juce::StringArray full { "Pass_1", "S5", "End" };
    EXPECT_TRUE (f.strip->is_full());

    // Refused with a log line, whatever the block's place would have been, and no step left.
    for (const auto* iid : { "Front", "Pass_2", "S7" })
    {
        SCOPED_TRACE (iid);
        test::LogCapture log;
        // Counted before the transaction starts, because one in which nothing changes must leave
        // no empty step in the history.
        const auto steps = f.model.undo_manager.getUndoDescriptions().size();
        f.model.undo_manager.start_new_transaction ("Add module");
        EXPECT_FALSE (f.append (iid).isValid());
        f.model.undo_manager.stop_transaction();
        EXPECT_EQ (log.static_errors(), juce::StringArray ("Can't add pedal " + juce::String (iid)
                                                           + ": fx1 holds 3 blocks at most"));
        EXPECT_EQ (f.strip_iids(), full);
        EXPECT_EQ (StripFixture::sequence_iids (*f.chain), full);
        EXPECT_EQ (f.model.undo_manager.getUndoDescriptions().size(), steps);
    }

    // A place that comes free takes a block again; undo and redo walk the same counts back.
    f.model.undo_manager.start_new_transaction ("Remove");
    // Takes out S5 at index 1. The false leaves the undo step to the caller, so the removal falls
    // into the transaction opened above.
    f.strip->user_action_remove (f.strip->get_value_tree().getChild (1), false);
    f.model.undo_manager.stop_transaction();
    f.model.undo_manager.start_new_transaction ("Add module");
    EXPECT_TRUE (f.append ("S7").isValid());
    f.model.undo_manager.stop_transaction();
    const juce::StringArray exchanged { "Pass_1", "S7", "End" };
    EXPECT_EQ (f.strip_iids(), exchanged);
    // The first undo takes S7 out and leaves two blocks, the second brings S5 back to its old
    // place. The redo loop runs through the same two changes in the other direction.
    for (const auto& expected : { juce::StringArray { "Pass_1", "End" }, full })
    {
        f.model.undo_manager.undo();
        EXPECT_EQ (f.strip_iids(), expected);
    }
    for (const auto& expected : { juce::StringArray { "Pass_1", "End" }, exchanged })
    {
        f.model.undo_manager.redo();
        EXPECT_EQ (f.strip_iids(), expected);
    }

    // A strip that comes in longer (a section preset) keeps its first blocks in stored order,
    // as the load of a patch keeps them; the repairs that follow still apply.
    struct Case
    {
        const char* what;
        juce::StringArray stored;
        juce::StringArray kept;
        juce::StringArray cut;
    };
    // The limit applies after unknown and repeated blocks are gone but before sorting. In the
    // second case S7, S3, Pass_4 and Front remain, so Front is cut as the fourth, although it
    // would sort first, and the other three are then put in order.
    const Case cases[] = {
        { "five", { "Pass_1", "Pass_2", "S3", "S5", "End" }, { "Pass_1", "Pass_2", "S3" }, { "S5", "End" } },
        { "unknown and repeated ones first go", { "Nope_1", "S7", "S7", "S3", "Pass_4", "Front" },
          { "Pass_4", "S3", "S7" }, { "Front" } },
        { "three", { "S3", "S5", "S7" }, { "S3", "S5", "S7" }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::ValueTree stored ("fx1");
        for (const auto& iid : c.stored)
            stored.appendChild (block_node (iid), nullptr);
        test::LogCapture log;
        // Only the blocks in stored count towards the limit. The three that the fixture's own
        // strip holds at this point play no part.
        EXPECT_TRUE (f.strip->sanitize (stored));
        juce::StringArray kept = iids_of (stored);
        juce::StringArray cut;
        // Lines about unknown, repeated or misplaced blocks are passed over, and the rest of a
        // matching line after its prefix is the id that was cut.
        for (const auto& line : pedal_errors (log))
            if (line.startsWith ("Removed pedal past the limit of 3: "))
                cut.add (line.fromFirstOccurrenceOf (": ", false, false));
        EXPECT_EQ (cut, c.cut);
        EXPECT_EQ (kept, c.kept);
    }
}

// Without a chain there is no list of offered blocks and no sort order to check against, so
// appends and swaps are taken as they come and an unknown id stays in a stored tree.
TEST (BlockStripState, WithoutAChainAppendsGoToTheEndAndSanitizeOnlyChecksTheType)
{
    test::ModelFixture model;
    BlockStripState strip ("midi", model.lock, &model.undo_manager, nullptr);
    BlockBase a, b;
    // The ids run against the alphabet, so the order B_1, A_1 can only come from the order of the
    // appends.
    a._iid = "B_1", b._iid = "A_1";
    EXPECT_TRUE (strip.user_action_append_block (a).isValid());
    EXPECT_TRUE (strip.user_action_append_block (b).isValid());
    EXPECT_EQ (iids_of (strip.get_value_tree()), juce::StringArray ({ "B_1", "A_1" }));
    strip.user_action_swap (0, 1, false);
    EXPECT_EQ (iids_of (strip.get_value_tree()), juce::StringArray ({ "A_1", "B_1" }));
    strip.user_action_remove (strip.get_value_tree().getChild (0), false); // no registry: no modulations
    EXPECT_EQ (iids_of (strip.get_value_tree()), juce::StringArray ({ "B_1" }));

    juce::ValueTree stored ("midi");
    stored.appendChild (block_node ("Whatever_9"), nullptr);
    EXPECT_TRUE (strip.sanitize (stored));
    EXPECT_EQ (stored.getNumChildren(), 1);
    EXPECT_TRUE (strip.get_value_tree()[ID::OBJECT_ID].toString().isNotEmpty());
}

// A swap is really a move: the block at the first index goes to the second, and those between
// shift by one place. It is refused when the result would break the sort order.
TEST (BlockStripState, SwapsAreOneUndoStepAndKeepTheSortOrder)
{
    StripFixture f (true);
    for (auto iid : { "Pass_1", "Pass_2", "Pass_3", "Pass_4" })
        f.append (iid);
    // With the history empty, canUndo returning false after one undo proves that the swap made
    // exactly one step.
    f.model.undo_manager.clearUndoHistory();

    // Pass_1 goes from 0 to 3 and the others move up. A plain exchange would have put Pass_4 in
    // front instead.
    f.strip->user_action_swap (0, 3, true);
    const juce::StringArray moved { "Pass_2", "Pass_3", "Pass_4", "Pass_1" };
    EXPECT_EQ (f.strip_iids(), moved);
    EXPECT_EQ (StripFixture::sequence_iids (*f.chain), moved);
    EXPECT_EQ (f.model.undo_manager.getUndoDescription(), "Swap Modules 0 and 3 in fx1");

    f.model.undo_manager.undo();
    const juce::StringArray original { "Pass_1", "Pass_2", "Pass_3", "Pass_4" };
    EXPECT_EQ (f.strip_iids(), original);
    EXPECT_EQ (StripFixture::sequence_iids (*f.chain), original);
    EXPECT_FALSE (f.model.undo_manager.canUndo());
    f.model.undo_manager.redo();
    EXPECT_EQ (StripFixture::sequence_iids (*f.chain), moved);

    // Refused moves change nothing and open no step.
    f.append ("S5");
    f.append ("S7");
    f.model.undo_manager.clearUndoHistory();
    f.strip->user_action_swap (1, 1, true);
    f.strip->user_action_swap (4, 5, true);  // 5 and 7 would turn round
    f.strip->user_action_swap (3, 4, true);  // a 0 behind the 5
    // The strip holds six blocks, at 0 to 5, so 9 and the -1 below are out of range and are
    // ignored.
    f.strip->user_action_swap (0, 9, true);
    f.strip->user_action_swap (-1, 0, true);
    EXPECT_FALSE (f.model.undo_manager.canUndo());
    EXPECT_EQ (f.strip_iids(), juce::StringArray ({ "Pass_2", "Pass_3", "Pass_4", "Pass_1", "S5", "S7" }));

    const test::LogCapture log;
    f.strip->user_action_swap (2, 3, false); // neighbours of equal sort order; the caller's step
    EXPECT_TRUE (log.texts().contains ("Swap Modules 2 and 3 in fx1"));
    EXPECT_EQ (f.strip_iids(), juce::StringArray ({ "Pass_2", "Pass_3", "Pass_1", "Pass_4", "S5", "S7" }));
    EXPECT_EQ (StripFixture::sequence_iids (*f.chain), f.strip_iids());
}

// The connections of a block must go in the same step as the block, and under the lock, so that
// undo restores the strip and processing does not meet a half-finished change.
TEST (BlockStripState, RemovingABlockTakesItsModulationsUnderTheLockInTheSameStep)
{
    StripFixture f;
    for (auto iid : { "Pass_1", "GainTest_1", "Pass_2" })
        f.append (iid);
    f.model.undo_manager.clearUndoHistory();

    // A reference to the recorder's own list, so later removals show up in it and clearing it
    // starts a new count.
    auto& removed = f.block_model.modulations->removed;
    int holders_seen = 0;
    // Reads the number of lock holders at the moment a connection is removed. If the hook never
    // ran, holders_seen would stay 0 and the check below would fail.
    f.block_model.modulations->on_remove = [&] (const juce::String&) { holders_seen = f.model.lock->get_num_holders(); };

    f.strip->user_action_remove (f.strip->get_value_tree().getChild (1), true);
    EXPECT_EQ (f.strip_iids(), juce::StringArray ({ "Pass_1", "Pass_2" }));
    EXPECT_EQ (StripFixture::sequence_iids (*f.chain), f.strip_iids());
    // The target id is made of strip, block and parameter: fx1, GainTest_1 and Gain. The other two
    // blocks must not appear.
    EXPECT_EQ (removed, juce::StringArray ({ "fx1_GainTest_1_Gain" }));
    EXPECT_GT (holders_seen, 0);
    EXPECT_EQ (f.model.lock->get_num_holders(), 0);
    EXPECT_EQ (f.model.undo_manager.getUndoDescription(), "Remove Module GainTest_1 from fx1");

    f.model.undo_manager.undo();
    EXPECT_EQ (StripFixture::sequence_iids (*f.chain), juce::StringArray ({ "Pass_1", "GainTest_1", "Pass_2" }));

    // A tree that is no child of the strip changes nothing.
    f.strip->user_action_remove (block_node ("Pass_1"), true);
    EXPECT_EQ (f.strip_iids().size(), 3);

    removed.clear();
    // Removing everything relies on the caller's transaction, so the single undo below brings back
    // all three blocks at once.
    f.model.undo_manager.start_new_transaction ("Reset section");
    f.strip->user_action_remove_all();
    f.model.undo_manager.stop_transaction();
    EXPECT_TRUE (f.strip_iids().isEmpty());
    EXPECT_TRUE (StripFixture::sequence_iids (*f.chain).isEmpty());
    // Connections are removed block by block, in strip order.
    EXPECT_EQ (removed, juce::StringArray ({ "fx1_Pass_1_Amt", "fx1_GainTest_1_Gain", "fx1_Pass_2_Amt" }));
    f.model.undo_manager.undo();
    EXPECT_EQ (StripFixture::sequence_iids (*f.chain), juce::StringArray ({ "Pass_1", "GainTest_1", "Pass_2" }));
}

// A ValueTree listener also hears property changes of the children, so the strip has to tell its
// own properties from those of its blocks before it announces a name.
TEST (BlockStripState, OnlyTheStripsOwnPropertiesAreAnnounced)
{
    StripFixture f;
    auto child = f.append ("Pass_1");
    juce::StringArray heard;
    Receiver listener;
    f.strip->_on_property_changed.connect (&listener, [&] (juce::String name) { heard.add (name); });

    f.strip->get_value_tree().setProperty ("fx1_Pass_1_thing", 1, &f.model.undo_manager);
    child.setProperty ("INSTANCE", 4, &f.model.undo_manager);
    EXPECT_EQ (heard, juce::StringArray ({ "fx1_Pass_1_thing" }));
    EXPECT_TRUE (f.block_model.strips.contains (f.strip.get()));
}

} // namespace
} // namespace tlvn

namespace tlvn
{
namespace block_strip_state_test
{

// Repeats the removal with real connections, since the recorder used so far keeps none that an
// undo could bring back.
TEST (BlockStripState, WithTheRealConnectionsABlocksModulationsGoAndComeBackWithIt)
{
    StripFixture f;
    ModSrcProvider provider (f.model.mod_sys);
    // Works on the fixture's own undo manager, which is what lets one undo cover the strip and the
    // connections together.
    auto connections = std::make_shared<ModulationRegistry> (&f.model.undo_manager, f.model.mod_sys, f.model.lock);
    f.model.state->attach_part (connections.get());
    f.strip->set_modulation_registry (connections);

    // The connections below refer to this source by its id, lfo.
    auto src = std::make_shared<test::FakeModSrc>();
    src->_object_id = "lfo";
    provider.add_mod_src (src);
    for (auto iid : { "Pass_1", "GainTest_1" })
        f.append (iid);
    // Both connections share one source, so the removal has to choose by target: the one to
    // GainTest_1 goes and the one to Pass_1 stays.
    connections->user_action_create_modulation ("lfo", "fx1_GainTest_1_Gain", 0.5f, true);
    connections->user_action_create_modulation ("lfo", "fx1_Pass_1_Amt", 0.5f, true);
    f.model.undo_manager.clearUndoHistory();

    f.strip->user_action_remove (f.strip->get_value_tree().getChild (1), true);
    EXPECT_EQ (connections->get_modulation ("lfo", "fx1_GainTest_1_Gain"), nullptr);
    EXPECT_NE (connections->get_modulation ("lfo", "fx1_Pass_1_Amt"), nullptr);

    f.model.undo_manager.undo(); // one step brings back the block and its connection
    EXPECT_EQ (f.strip_iids(), juce::StringArray ({ "Pass_1", "GainTest_1" }));
    EXPECT_NE (connections->get_modulation ("lfo", "fx1_GainTest_1_Gain"), nullptr);
}

} // namespace
} // namespace tlvn
