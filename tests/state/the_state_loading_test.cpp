/*
 * Loads stored states through a fixture's state owner and then compares the live tree, setups,
 * host parameters, undo history, log and user messages. Most tests start from one edited copy of
 * the live state, which reaches the owner as a binary blob or directly as a tree. The table-driven
 * tests build a new fixture per case, so no live state carries over from one case to the next.
 * Within a case the order matters: stored state, arrangement, journal, log capture, load, check. A
 * load can settle its unsaved mark later on the message loop, so some checks pump that loop before
 * they look.
 */
#include "state/checked_tree_reader.h"
#include "state/host_blob.h"
#include "state/ids.h"
#include "state/the_state.h"
#include "support/log_capture.h"
#include "support/state_fixture.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <functional>

namespace tlvn
{
namespace the_state_loading_test
{

// Puts the tree into the byte form a host would keep, so that tests using it also pass through the
// blob reader.
juce::MemoryBlock binary (const juce::ValueTree& tree)
{
    juce::MemoryBlock blob;
    HostBlob::write_binary (tree, blob);
    return blob;
}

// JUCE's getValue() is in the range 0 to 1, while the stored trees hold plain values such as
// -12.0. Comparing the two needs convertTo0to1 or convertFrom0to1.
float normalised (test::StateFixture& fixture, const juce::String& id)
{
    return fixture.model.processor.parameter (id).getValue();
}

// What the state owner tells its listeners and signals during a load, in order.
struct LoadJournal : Receiver, TheState::Listener
{
    // Signals and listener callbacks write into the same array, so their order relative to each
    // other can be checked as one string.
    explicit LoadJournal (TheState& state)
    {
        state._on_before_setting_state.connect (this, [this] { events.add ("before signal"); });
        state._on_load_transaction_end.connect (this, [this] { events.add ("transaction end"); });
        state._on_state_has_been_set.connect (this, [this] { events.add ("set signal"); });
        state.add_listener (this);
    }
    // The connected lambdas hold this. The destructor body runs before events is destroyed, so
    // unlinking here means no signal can reach a dead array.
    ~LoadJournal() override { unlink_from_all(); }

    void before_setting_state() override { events.add ("before"); }
    void state_has_been_set() override { events.add ("set"); }

    juce::String text() const { return events.joinIntoString (" | "); }

    juce::StringArray events;
};

/** A stored state that differs from the fresh live one everywhere a load looks. */
juce::ValueTree stored_state (test::StateFixture& fixture)
{
    // Writing the live state out and reading it back gives a tree of its own, so the edits below
    // never reach the live state.
    juce::MemoryBlock blob;
    fixture.state().get_plugin_state (blob, false);
    juce::String why;
    auto state = CheckedTreeReader::read (blob.getData(), blob.getSize(), why);

    // Passing nullptr as the undo manager keeps these edits out of any history; the undo tests
    // rely on finding only their own transactions there.
    test::find_param (state, "master_gain").setProperty ("value", -12.0, nullptr);
    test::find_param (state, "z00_main_adsr_A").setProperty ("value", 5.0, nullptr);

    auto parts = state.getChildWithName (ID::PARTS);
    // Name and file name are both set because loads treat them differently: the blob load in the
    // first case takes over the name but leaves the file name empty.
    parts.setProperty (ID::PATCH_NAME_ID, "Bright Pad", nullptr);
    parts.setProperty (ID::PATCH_FILENAME, "/stored/elsewhere.gravok", nullptr);

    auto strip = parts.getChildWithName (ID::MOD_SRC_TREE);
    // The live strip starts with level 1 and has no property not_a_default. One edit therefore
    // tests an update and the other tests that an unknown property is dropped.
    strip.setProperty ("level", 5, nullptr);
    strip.setProperty ("not_a_default", 1, nullptr);
    strip.removeAllChildren (nullptr);
    strip.appendChild (juce::ValueTree ("LOADED_SOURCE"), nullptr);

    auto mods = parts.getChildWithName (ID::MODULATIONS_TREE);
    // The opposite of the strip: here the stored part lacks a property the live one has, so the
    // load has to supply the default of 1.
    mods.removeProperty ("level", nullptr);
    mods.removeAllChildren (nullptr);
    mods.appendChild (juce::ValueTree ("LOADED_MOD"), nullptr);

    // The setups sit beside PARTS under the root and have owners of their own, so checks read them
    // from the fixture's setup objects and not from the parts.
    auto setup = state.getChildWithName ("TlvnSynthSetup");
    setup.setProperty ("SetupName", "Stage", nullptr);
    setup.setProperty ("MasterTune", 442.0, nullptr);
    state.getChildWithName ("KelbInstanceVals").setProperty ("PolyCap", 4, nullptr);
    return state;
}

TEST (TheStateLoading, LoadsStoredStates)
{
    struct Record
    {
        juce::ValueTree reduced; // what the reducer was given
        juce::StringArray log;
        // Borrowed from the loop body below; it is valid while check runs, not longer.
        LoadJournal* journal;
        // Copied after arrange and before load, so it includes what the arrangement changed. The
        // undo case needs exactly that.
        juce::ValueTree parts_before;
    };

    struct Case
    {
        const char* name;
        // The tree is passed by non-const reference so that a case can replace it altogether, as
        // the equal-value case does.
        std::function<void (test::StateFixture&, juce::ValueTree& stored)> arrange;
        std::function<void (test::StateFixture&, const juce::ValueTree& stored)> load;
        std::function<void (test::StateFixture&, const Record&)> check;
    };

    // Builds the load step for a given ignore list. The inner lambda has to capture the list by
    // value, because it runs long after this call has returned.
    const auto load_blob = [] (const juce::StringArray& ignored)
    {
        return [ignored] (test::StateFixture& f, const juce::ValueTree& stored)
        {
            const auto blob = binary (stored);
            // Acceptance is expected in every case that uses this step, even the one whose reducer
            // drops the parts: the bytes were readable, and that later failure shows only in the
            // log and the error message.
            EXPECT_TRUE (f.state().set_plugin_state (blob.getData(), int (blob.getSize()), false, ignored));
        };
    };

    const auto nothing = [] (test::StateFixture&, juce::ValueTree&) {};

    const Case cases[] = {
        { "the setups are restored and the loaded tree no longer holds them",
          [] (test::StateFixture& f, juce::ValueTree&) { f.synth_setup->set_var ("MasterTune", 441.0); },
          load_blob ({}),
          [] (test::StateFixture& f, const Record& r)
          {
              EXPECT_EQ (f.synth_setup->get_value_tree()["SetupName"].toString(), "Stage");
              // The arrangement had set 441.0, so 442.0 proves that the stored value replaced an
              // edited one; is_modified() must also be false again.
              EXPECT_EQ (double (f.synth_setup->get_value_tree()["MasterTune"]), 442.0);
              EXPECT_FALSE (f.synth_setup->is_modified());
              EXPECT_EQ (int (f.instance_vals->get_value_tree()["PolyCap"]), 4);
              EXPECT_TRUE (r.log.contains ("Received setup 'Stage'"));
              EXPECT_TRUE (r.log.contains ("Received instance vals"));

              // Parameters come first, so the type list reads like "PARAM,PARAM,PARTS". Cutting
              // after the last "PARAM," leaves "PARTS"; a setup still in the tree behind it would
              // show up as a further name.
              EXPECT_EQ (
                  test::child_types (r.reduced).joinIntoString (",").fromLastOccurrenceOf ("PARAM,", false, false),
                  "PARTS");

              // The parts and the names follow the stored state, the file name does not.
              EXPECT_EQ (f.state().get_patch_name(), "Bright Pad");
              EXPECT_EQ (f.state().get_patch_file_name(), "");
              EXPECT_EQ (int (f.strip.tree["level"]), 5);
              EXPECT_FALSE (f.strip.tree.hasProperty ("not_a_default")) << "only what the part had at first";
              EXPECT_EQ (test::child_types (f.strip.tree).joinIntoString (","), "LOADED_SOURCE");
              EXPECT_EQ (int (f.mods.tree["level"]), 1) << "a default the stored part lacks comes back";
              EXPECT_EQ (test::child_types (f.mods.tree).joinIntoString (","), "LOADED_MOD");
              // The parameter is read back normalised and converted to its plain range; the
              // tolerance covers rounding on the way there and back.
              EXPECT_NEAR (f.model.processor.parameter ("master_gain").convertFrom0to1 (normalised (f, "master_gain")),
                           -12.0f, 0.05f);

              // The signal once per listener, right after that listener; this journal listens last.
              EXPECT_EQ (r.journal->text(), "before signal | before signal | before signal | before | before signal | "
                                            "transaction end | set | set signal");
              EXPECT_FALSE (f.state()._is_setting_state);
          } },

        { "host parameters of the ignore list keep their values",
          [] (test::StateFixture& f, juce::ValueTree&)
          { f.model.processor.parameter ("master_gain").setValueNotifyingHost (0.9f); },
          load_blob ({ "master_gain" }),
          [] (test::StateFixture& f, const Record&)
          {
              // The stored value is -12.0, so a load that ignored the list would move the
              // parameter away from 0.9.
              EXPECT_FLOAT_EQ (normalised (f, "master_gain"), 0.9f) << "neither loaded nor reset to the default";
              // The stored value is 5.0. Comparing with the normalised form of 4.9 proves that the
              // parameters off the list were loaded, with some room for rounding.
              EXPECT_GT (normalised (f, "z00_main_adsr_A"),
                         f.model.processor.parameter ("z00_main_adsr_A").convertTo0to1 (4.9f));
          } },

        { "loading what is there counts every parameter as equal",
          [] (test::StateFixture& f, juce::ValueTree& stored)
          {
              // Takes a fresh snapshot in place of the edited tree, so that not one parameter
              // differs from the live state.
              juce::MemoryBlock blob;
              f.state().get_plugin_state (blob, false);
              juce::String why;
              stored = CheckedTreeReader::read (blob.getData(), blob.getSize(), why);
          },
          load_blob ({}),
          [] (test::StateFixture& f, const Record& r)
          {
              const auto count = f.model.processor.getParameters().size();
              // StringArray::contains compares whole entries, so the count and the wording both
              // have to match exactly.
              EXPECT_TRUE (
                  r.log.contains ("Ignored " + juce::String (count) + " many parameters because of equal value."))
                  << r.log.joinIntoString ("\n");
          } },

        { "a part that refuses a property keeps it, and the state is dirty after settling",
          [] (test::StateFixture& f, juce::ValueTree&) { f.strip.refused.add ("level"); }, load_blob ({}),
          [] (test::StateFixture& f, const Record& r)
          {
              // The refused property stays at its live value of 1 although the stored strip says
              // 5.
              EXPECT_EQ (int (f.strip.tree["level"]), 1);
              EXPECT_TRUE (r.log.contains ("property not updated: level"));
              EXPECT_TRUE (r.log.contains ("_any_property_not_updated 1: true"));
              EXPECT_FALSE (f.state().has_unsaved_changes()) << "not before the message thread is free";

              // The counter reaches 0 when the load has settled. Only then does the unsaved mark
              // reflect the property that was not taken over.
              ASSERT_TRUE (test::run_message_loop_until ([&] { return f.state()._dirty_flag_counter == 0; }));
              EXPECT_TRUE (f.state().has_unsaved_changes());
          } },

        { "a part that refuses the children ends up with none, its properties still copied",
          [] (test::StateFixture& f, juce::ValueTree&) { f.strip.accept_children = false; }, load_blob ({}),
          [] (test::StateFixture& f, const Record&)
          {
              // Neither the old children nor the stored ones may remain. The refusal concerns this
              // part alone, so the modulations below still load.
              EXPECT_EQ (f.strip.tree.getNumChildren(), 0);
              EXPECT_EQ (int (f.strip.tree["level"]), 5);
              EXPECT_EQ (test::child_types (f.mods.tree).joinIntoString (","), "LOADED_MOD");
          } },

        { "one undo step brings back the name and the parts",
          [] (test::StateFixture& f, juce::ValueTree&) { f.state().set_and_validate_patch_name ("Before", false); },
          load_blob ({}),
          [] (test::StateFixture& f, const Record& r)
          {
              ASSERT_EQ (f.model.undo_manager.getUndoDescription(), "switch sound");
              // The mode flag has to be up before undo() runs, and the closing call has to follow
              // it; together they bracket the step.
              f.state()._undo_redo_mode = true;
              ASSERT_TRUE (f.model.undo_manager.undo());
              f.state().end_undo_redo_transaction();

              EXPECT_EQ (f.state().get_patch_name(), "Before");
              // Compared with the copy made just before the load, so properties and children both
              // have to come back.
              EXPECT_TRUE (f.strip.tree.isEquivalentTo (r.parts_before.getChildWithName (ID::MOD_SRC_TREE)));
              EXPECT_TRUE (f.mods.tree.isEquivalentTo (r.parts_before.getChildWithName (ID::MODULATIONS_TREE)));
          } },

        { "a state that has lost its parts on the way in changes nothing",
          [] (test::StateFixture& f, juce::ValueTree&)
          { f.state()._state_reducer = [] (juce::ValueTree) { return juce::ValueTree ("Kelb_Plugin"); }; },
          load_blob ({}),
          [] (test::StateFixture& f, const Record& r)
          {
              // The reducer set by the arrangement returns a bare root. Without parts nothing may
              // be written, not even partly.
              EXPECT_TRUE (f.model.parts().isEquivalentTo (r.parts_before));
              EXPECT_TRUE (r.log.contains ("ERROR - can't set new plugin state - format error"));
              EXPECT_EQ (f.messages->errors, juce::StringArray ("Can't load - invalid format!"));
              // Listeners still get the closing events after a failed load, so whoever paused work
              // on "before" can resume.
              EXPECT_TRUE (r.journal->text().endsWith ("before | before signal | transaction end | set | set signal"));
              // A failed load leaves no settling behind, so there is nothing to wait for here.
              EXPECT_EQ (f.state()._dirty_flag_counter, 0);
          } },

        { "a section preset leaves the state unsaved at once", nothing,
          [] (test::StateFixture& f, const juce::ValueTree& stored)
          { f.state().set_plugin_state (stored, "load section", {}, true); },
          [] (test::StateFixture& f, const Record&)
          {
              // The last argument of the load is true here, and the unsaved mark is up on return
              // with no settling pending. The file name also follows the stored tree, unlike in
              // the blob load of the first case.
              EXPECT_TRUE (f.state().has_unsaved_changes());
              EXPECT_EQ (f.state()._dirty_flag_counter, 0);
              EXPECT_EQ (f.model.undo_manager.getUndoDescription(), "load section");
              EXPECT_EQ (f.state().get_patch_file_name(), "/stored/elsewhere.gravok");
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::StateFixture fixture;
        // Removes whatever building the fixture put into the history, so the undo descriptions
        // seen later come from the case itself.
        fixture.model.undo_manager.clearUndoHistory();
        // Taken before arrange runs, so changes made to the live state by the arrangement are
        // differences the load has to deal with.
        auto stored = stored_state (fixture);
        c.arrange (fixture, stored);

        Record record;
        // A reducer installed by the arrangement takes precedence; record.reduced then stays an
        // invalid tree. Otherwise this one records its input and passes it on unchanged.
        if (! fixture.state()._state_reducer)
            fixture.state()._state_reducer = [&record] (juce::ValueTree tree)
            {
                // A copy, because a ValueTree is a handle on shared data and later steps of the
                // load could change what it shows.
                record.reduced = tree.createCopy();
                return tree;
            };
        // Created after the arrangement, so it joins the listeners last. Declared after the
        // fixture, it is also destroyed first and can unlink while the state still exists.
        LoadJournal journal (fixture.state());
        record.journal = &journal;
        record.parts_before = fixture.model.parts().createCopy();
        const test::LogCapture log;

        c.load (fixture, stored);
        // Read before check runs, so log entries caused by an undo or by pumping the loop in a
        // check do not count as the load's.
        record.log = log.texts();
        c.check (fixture, record);

        EXPECT_TRUE (fixture.messages->all_on_message_thread);
    }
}

TEST (TheStateLoading, AnUndoRightAfterALoadKeepsItsUnsavedWorkAndItsRedo)
{
    test::StateFixture f;
    auto& undo = f.model.undo_manager;
    // Made before the edit below, so three values of level can be told apart: 1 at first, 9 after
    // the edit, 5 from the load.
    const auto stored = stored_state (f);

    // Unsaved work, then a load, then an undo before the load has settled.
    undo.start_new_transaction ("Edit");
    // Passes the undo manager, unlike the edits in stored_state, so that this change becomes a
    // transaction of its own.
    f.strip.tree.setProperty ("level", 9, &undo);
    undo.stop_transaction();
    ASSERT_TRUE (f.state().has_unsaved_changes());

    f.state().set_plugin_state (stored, "switch sound", {}, false);
    // Runs the loop briefly without waiting for the load to settle; the undo has to fall into that
    // interval.
    test::run_message_loop_for (50);
    EXPECT_FALSE (f.state().has_unsaved_changes());

    f.state()._undo_redo_mode = true;
    ASSERT_TRUE (undo.undo());
    f.state().end_undo_redo_transaction();
    // The value of the edit is back, not the loaded 5 and not the initial 1.
    ASSERT_EQ (int (f.strip.tree["level"]), 9);

    // Waits until the suppression is over, because a late settling step is what could wipe out the
    // unsaved mark.
    ASSERT_TRUE (test::run_message_loop_until ([&] { return ! f.state().changes_are_suppressed(); }));
    EXPECT_TRUE (f.state().has_unsaved_changes()) << "the work the undo brought back is unsaved";
    // A JUCE undo manager drops its redo steps when a new action is performed, so settling must
    // not write through it after an undo.
    EXPECT_TRUE (undo.canRedo());
    EXPECT_EQ (undo.getRedoDescription(), "switch sound");
    EXPECT_EQ (undo.getUndoDescription(), "Edit");

    // A load that settles undisturbed sets the flag outside the history.
    test::StateFixture g;
    g.model.undo_manager.clearUndoHistory();
    g.strip.refused.add ("level"); // so the flag settles to true
    g.state().set_plugin_state (stored_state (g), "switch sound", {}, false);
    // Counted after the load but before it settles, so an equal count at the end proves that
    // settling added no action.
    const int actions = g.model.undo_manager.getNumActionsInCurrentTransaction();
    ASSERT_TRUE (test::run_message_loop_until ([&] { return g.state()._dirty_flag_counter == 0; }));
    EXPECT_TRUE (g.state().has_unsaved_changes());
    EXPECT_EQ (g.model.undo_manager.getNumActionsInCurrentTransaction(), actions);
}

// A host loads on a thread of its own while the message thread runs its loop: the load takes the
// message thread's rights and is applied, setups included, when the call returns.
TEST (TheStateLoading, ALoadFromAnotherThreadIsAppliedWhenItReturns)
{
    test::StateFixture fixture;
    const auto blob = binary (stored_state (fixture));

    struct SetupEar : Receiver
    {
        // The ear is declared after the fixture and is destroyed first, so it unlinks while the
        // signal still exists.
        ~SetupEar() override { unlink_from_all(); }
        // Starts true and is only ever and-ed, so a single change without the rights makes it
        // false for good. The changes counter rules out a pass in which nothing was called.
        bool with_rights = true;
        int changes = 0;
    } ear;
    fixture.synth_setup->_on_var_changed.connect (
        &ear,
        [&ear] (juce::String, juce::var)
        {
            ++ear.changes;
            // True on the message thread itself and on a thread that holds its lock, which is the
            // case a loading host thread needs.
            ear.with_rights = ear.with_rights && juce::MessageManager::existsAndIsLockedByCurrentThread();
        });

    bool accepted = false;
    juce::String name_on_return, setup_on_return;
    ASSERT_TRUE (test::run_off_message_thread (
        [&]
        {
            // The results are read on the worker thread directly after the call. Reading them
            // later would also pass if the load had merely been queued for the message loop.
            accepted = fixture.state().set_plugin_state (blob.getData(), int (blob.getSize()), false, {});
            name_on_return = fixture.state().get_patch_name();
            setup_on_return = fixture.synth_setup->get_value_tree()["SetupName"].toString();
        }));

    EXPECT_TRUE (accepted);
    EXPECT_EQ (name_on_return, "Bright Pad");
    EXPECT_EQ (setup_on_return, "Stage");
    EXPECT_GT (ear.changes, 0);
    EXPECT_TRUE (ear.with_rights) << "the setups change only with the message thread's rights";
    EXPECT_EQ (test::child_types (fixture.strip.tree).joinIntoString (","), "LOADED_SOURCE");
}

TEST (TheStateLoading, ALoadFromAnotherThreadKeepsTheIgnoreListAndTheUnsavedMark)
{
    test::StateFixture fixture;
    // Taken before the gain is changed, so the stored -12.0 and the live 0.9 differ and the ignore
    // list has something to protect.
    const auto stored = stored_state (fixture);
    fixture.model.processor.parameter ("master_gain").setValueNotifyingHost (0.9f);

    ASSERT_TRUE (test::run_off_message_thread (
        [&] { fixture.state().set_plugin_state (stored, "load section", { "master_gain" }, true); }));

    EXPECT_EQ (fixture.state().get_patch_name(), "Bright Pad");
    EXPECT_FLOAT_EQ (normalised (fixture, "master_gain"), 0.9f);
    EXPECT_TRUE (fixture.state().has_unsaved_changes());
}

TEST (TheStateLoading, AnXmlHostBlobLoadsBackWithoutItsSetups)
{
    test::StateFixture fixture;
    fixture.state().set_and_validate_patch_name ("Xml Saved", false);
    fixture.strip.tree.setProperty ("level", 3, nullptr);
    juce::MemoryBlock blob;
    // The second argument selects the XML form; the changes below come after the snapshot so that
    // loading it has something to bring back.
    fixture.state().get_plugin_state (blob, true);

    fixture.state().set_and_validate_patch_name ("Changed", false);
    fixture.strip.tree.setProperty ("level", 4, nullptr);
    fixture.synth_setup->set_var ("SetupName", "Kept");

    EXPECT_TRUE (fixture.state().set_plugin_state (blob.getData(), int (blob.getSize()), true, {}));

    EXPECT_EQ (fixture.state().get_patch_name(), "Xml Saved");
    // XML attributes are text, so the level may return as a string; comparing as text works for
    // either type.
    EXPECT_EQ (fixture.strip.tree["level"].toString(), "3");
    // The setup name was changed after saving and must survive, because this form carries no
    // setups that could replace it.
    EXPECT_EQ (fixture.synth_setup->get_value_tree()["SetupName"].toString(), "Kept");
}

TEST (TheStateLoading, BadBlobsChangeNothing)
{
    // Writes magic, length, text and a closing zero byte. The length is a separate argument so
    // that a case can state one that does not fit the text.
    const auto xml_blob = [] (const juce::String& text, int stored_length)
    {
        juce::MemoryOutputStream out;
        out.writeInt (int (HostBlob::xml_magic));
        out.writeInt (stored_length);
        out << text;
        out.writeByte (0);
        return out.getMemoryBlock();
    };
    // The stored length counts UTF-8 bytes plus the closing zero: "<kelb_plugin/>" has 14 bytes,
    // so 15 is written.
    const auto xml_text = [&] (const juce::String& text)
    { return xml_blob (text, int (text.getNumBytesAsUTF8()) + 1); };

    juce::MemoryBlock random_bytes (4096);
    // A fixed seed yields the same bytes on every run, so a failure can be repeated.
    juce::Random random (42);
    for (size_t i = 0; i < random_bytes.getSize(); ++i)
        random_bytes[i] = char (random.nextInt (256));

    // 100000 opening tags without one closing tag, which would take an unbounded recursive parser
    // very deep into the stack.
    const auto nested = juce::String::repeatedString ("<a>", 100000);

    const juce::String empty_error = "ERROR - can't load plugin state as it is empty";
    const juce::String format_error = "ERROR - can't load plugin state as the format is incorrect.";

    struct Case
    {
        const char* name;
        bool use_xml;
        std::function<juce::MemoryBlock (const juce::MemoryBlock& good)> bytes;
        juce::String logged;
        // Empty means that no message may reach the user, not that the message is left unchecked.
        juce::String shown;
    };

    // The expected texts show how far each blob gets. Unreadable XML counts as empty, another root
    // has its own wording, and a root without parts gives the format error. The lower-case root
    // reaches that last stage, so the root name is matched without regard to case.
    const Case cases[] = {
        { "an XML blob of 8 bytes", true, [] (const auto&) { return juce::MemoryBlock ("VC2!\x05\0\0\0", 8); },
          empty_error, "Can't load - invalid format!" },
        { "a wrong magic", true,
          [&] (const auto&)
          {
              auto b = xml_text ("<Kelb_Plugin><PARTS/></Kelb_Plugin>");
              // Changes the last of the four magic bytes only; length and text stay valid, so
              // nothing else can cause the rejection.
              static_cast<char*> (b.getData())[3] = '?';
              return b;
          },
          empty_error, "Can't load - invalid format!" },
        { "a stored length of 0", true,
          [&] (const auto&) { return xml_blob ("<Kelb_Plugin><PARTS/></Kelb_Plugin>", 0); }, empty_error,
          "Can't load - invalid format!" },
        { "text that is no XML", true, [&] (const auto&) { return xml_text ("just some words"); }, empty_error,
          "Can't load - invalid format!" },
        { "a document type with entities", true,
          [&] (const auto&)
          { return xml_text ("<!DOCTYPE x [<!ENTITY a \"<PARTS/>\">]><Kelb_Plugin>&a;</Kelb_Plugin>"); },
          empty_error, "Can't load - invalid format!" },
        { "elements nested beyond reason", true, [&] (const auto&) { return xml_text ("<Kelb_Plugin>" + nested); },
          empty_error, "Can't load - invalid format!" },
        { "XML of another root", true, [&] (const auto&) { return xml_text ("<Other_Plugin><PARTS/></Other_Plugin>"); },
          "ERROR - con't load plugin state as it has wrong type - no tag 'Kelb_Plugin'",
          "Can't load - invalid format" },
        { "XML without parts", true, [&] (const auto&) { return xml_text ("<kelb_plugin/>"); }, format_error, "" },
        { "random bytes", false, [&] (const auto&) { return random_bytes; }, format_error, "" },
        { "no bytes", false, [&] (const auto&) { return juce::MemoryBlock(); }, format_error, "" },
        { "a truncated binary blob", false,
          [&] (const juce::MemoryBlock& good) { return juce::MemoryBlock (good.getData(), good.getSize() - 10); },
          format_error, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::StateFixture fixture;
        const auto good = binary (stored_state (fixture));
        const auto bytes = c.bytes (good);
        // Copies the whole live root, not just the parts, so a partly applied load shows up
        // wherever it wrote.
        const auto live_before = fixture.model.root().createCopy();
        const auto setup_before = fixture.synth_setup->get_value_tree().createCopy();
        const test::LogCapture log;

        EXPECT_FALSE (fixture.state().set_plugin_state (bytes.getData(), int (bytes.getSize()), c.use_xml, {}));

        EXPECT_TRUE (log.texts().contains (c.logged)) << log.texts().joinIntoString ("\n");
        EXPECT_EQ (fixture.messages->errors, c.shown.isEmpty() ? juce::StringArray() : juce::StringArray (c.shown));
        EXPECT_TRUE (fixture.model.root().isEquivalentTo (live_before));
        EXPECT_TRUE (fixture.synth_setup->get_value_tree().isEquivalentTo (setup_before));
    }
}

TEST (TheStateLoading, AStateThatRepeatsAFaultLogsItABoundedNumberOfTimes)
{
    test::StateFixture fixture;
    auto stored = stored_state (fixture);
    // Placed directly under the root instead of inside PARTS, which is where the older layout
    // keeps its strip.
    auto old_strip = juce::ValueTree (ID::MOD_SRC_TREE);
    auto old_envelope = juce::ValueTree (ID::MAIN_ADSR_TYPE_ID);
    old_strip.appendChild (old_envelope, nullptr);
    stored.appendChild (old_strip, nullptr);

    // Adds one unknown host parameter and one unknown envelope setting per round. The envelope is
    // already in the tree, but its handle still refers to the same node, so later children arrive
    // there too.
    for (int i = 0; i < 1000; ++i)
    {
        juce::ValueTree unknown (ID::APVTS_PARAM);
        unknown.setProperty (ID::PARAM_ID, "no_such_param", nullptr);
        stored.addChild (unknown, 0, nullptr);

        juce::ValueTree setting (ID::DYN_PARAM);
        setting.setProperty (ID::PARAM_TYPE_ID, "X", nullptr);
        old_envelope.appendChild (setting, nullptr);
    }

    const test::LogCapture log;
    const auto blob = binary (stored);
    EXPECT_TRUE (fixture.state().set_plugin_state (blob.getData(), int (blob.getSize()), false, {}));

    // The repair removes one of the 1000 unknown nodes; each of the others is skipped.
    const auto texts = log.texts();
    // Two kinds of fault occur 1000 times each, so one log line per fault would come to about 2000
    // entries.
    EXPECT_LE (texts.size(), 300);
    EXPECT_TRUE (texts.contains ("ERROR: ignored param_id=no_such_param"));
    // 1000 nodes less the one removed leaves 999 skipped; 100 are logged singly and the remaining
    // 899 are summed up here.
    EXPECT_TRUE (texts.contains ("ERROR: ignored 899 more unknown param_ids"));
    // No setting is removed beforehand, so 1000 less the 100 logged singly gives 900.
    EXPECT_TRUE (texts.contains ("Ignored 900 more DYN PARAMs"));
    EXPECT_EQ (fixture.state().get_patch_name(), "Bright Pad");
}

} // namespace
} // namespace tlvn
