/*
 * Changes the value trees under TheState directly and checks who hears of it: listeners and parts
 * of the touched subtree, the state's own signals, the dirty flag and the log. Recorders turn each
 * call into a short text, and comparing the joined texts checks content and order at once. Undo
 * and redo settle later through the message loop, so those tests run the loop and wait. Further
 * tests cover patch names, objects that die while registered, attached setups and the counting
 * lock.
 */
#include "state/ids.h"
#include "state/setup.h"
#include "state/the_state.h"
#include "support/log_capture.h"
#include "support/model_fixture.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <regex>
#include <thread>

namespace tlvn
{
namespace the_state_test
{

// Writes down every call it gets, as "what type-of-node detail".
template <typename Base>
struct Recording : Base
{
    using Base::Base;

    // The constructors come from Base, so the same recorder works as a listener with or without a
    // subtree name and as a state part. An entry reads, for example, "added CHILD CFO".
    void state_change_child_added (juce::ValueTree& parent, juce::ValueTree& child) override
    {
        calls.add ("added " + parent.getType().toString() + " " + child.getType().toString());
    }
    void state_change_child_removed (juce::ValueTree& parent, juce::ValueTree& child, int index) override
    {
        calls.add ("removed " + parent.getType().toString() + " " + child.getType().toString() + " "
                   + juce::String (index));
    }
    void state_change_child_reordered (juce::ValueTree& parent, int from, int to) override
    {
        calls.add ("reordered " + parent.getType().toString() + " " + juce::String (from) + " " + juce::String (to));
    }
    void state_change_property_changed (juce::ValueTree& tree, const juce::Identifier& property) override
    {
        // Notes the property's name and not its value, so two changes of one property give two
        // equal entries.
        calls.add ("property " + tree.getType().toString() + " " + property.toString());
    }

    juce::String text() const { return calls.joinIntoString (" | "); }

    juce::StringArray calls;
};

using RecordingListener = Recording<TheState::Listener>;

// A state part of its own node type: a root with one property and one child.
struct FakePartBase : test::TreePart
{
    explicit FakePartBase (juce::Identifier type)
        : test::TreePart (type)
    {
        // Set before the part is attached, so both are in the copy of the defaults taken then, and
        // a later change of "level" counts as a known property.
        tree.setProperty ("level", 1, nullptr);
        tree.appendChild (juce::ValueTree ("CHILD"), nullptr);
    }
};

using FakePart = Recording<FakePartBase>;

// What the state owner announces.
struct StateEar : Receiver
{
    // Hears what is announced from here on, so a test creates it after the set-up steps it wants
    // left out.
    explicit StateEar (TheState& state)
    {
        state._on_unsaved_state_change.connect (this, [this] (bool v) { events.add (v ? "dirty" : "clean"); });
        state._on_patch_name_change.connect (this, [this] { events.add ("name"); });
        state._on_patch_filename_change.connect (this, [this] { events.add ("filename"); });
        state._on_child_added.connect (this,
                                       [this] (juce::ValueTree c) { events.add ("added " + c.getType().toString()); });
        state._on_child_removed.connect (this, [this] (juce::ValueTree c)
                                         { events.add ("removed " + c.getType().toString()); });
    }
    // Disconnects while `events` still exists, since the lambdas write into it.
    ~StateEar() override { unlink_from_all(); }

    juce::String text() const { return events.joinIntoString (" | "); }

    juce::StringArray events;
};

// The texts of the lines written at the fixture's instance number.
juce::StringArray instance_texts (const test::LogCapture& log)
{
    // Keeps what follows the first "(3) " of a line, so the tests can compare the bare message.
    // Lines without that mark are left out.
    juce::StringArray texts;
    for (const auto& line : log.new_lines())
        if (line.contains ("(3) "))
            texts.add (line.fromFirstOccurrenceOf ("(3) ", false, false));
    return texts;
}

class TheStateTest : public ::testing::Test
{
protected:
    TheStateTest()
    {
        // The order of attaching fixes the order under PARTS: `strip` is child 0 and `mods` is
        // child 1.
        model.state->attach_part (&strip);
        model.state->attach_part (&mods);
    }

    // Declared first and so destroyed last: the parts die while the state they are attached to is
    // still there.
    test::ModelFixture model;
    FakePart strip { ID::MOD_SRC_TREE };
    FakePart mods { ID::MODULATIONS_TREE };
};

TEST (TheState, AFreshStateOwnerAddsPartsAsTheLastChildOfTheRoot)
{
    // Uses a bare fixture, because TheStateTest would already have attached two parts and the
    // default state would not be empty.
    test::ModelFixture model;
    const auto root = model.root();
    const auto parts = model.parts();

    ASSERT_GT (root.getNumChildren(), 1);
    EXPECT_EQ (root.getChild (root.getNumChildren() - 1), parts);
    EXPECT_TRUE (root.getChild (0).hasType (ID::APVTS_PARAM));
    EXPECT_TRUE (std::regex_match (parts[ID::OBJECT_ID].toString().toStdString(), std::regex ("[0-9a-f]{32}")));
    EXPECT_TRUE (parts[ID::UNSAVED_STATE].isBool());
    EXPECT_FALSE (model.state->has_unsaved_changes());
    EXPECT_EQ (model.state->get_patch_name(), "PRESET");
    EXPECT_EQ (model.state->get_patch_file_name(), "");
    EXPECT_EQ (model.state->get_default_state().getType(), ID::DEFAULT_STATE);
    EXPECT_EQ (model.state->get_default_state().getNumChildren(), 0);
    EXPECT_FALSE (model.state->changes_are_suppressed());
}

TEST (TheState, AGoneStateOwnerNoLongerListensToTheRoot)
{
    test::ModelFixture model;
    model.state->add_listener (model.registry.get());
    // This handle keeps the tree alive after its owner has gone, so it can still be changed below.
    auto root = model.root();

    model.state.reset();

    // Were it still registered, the tree would call into freed memory here.
    root.setProperty ("after", 1, nullptr);
    root.appendChild (juce::ValueTree ("LATE"), nullptr);
    EXPECT_EQ (int (root["after"]), 1);
}

TEST_F (TheStateTest, AttachingCopiesTheDefaultsAndAnnouncesNothing)
{
    StateEar ear (*model.state);
    FakePart third ("KELB_SPECIFIC_STATE");
    model.state->attach_part (&third);

    const auto parts = model.parts();
    ASSERT_EQ (parts.getNumChildren(), 3);
    EXPECT_EQ (parts.getChild (0), strip.tree);
    EXPECT_EQ (parts.getChild (2), third.tree);

    const auto defaults = model.state->get_default_state();
    ASSERT_EQ (defaults.getNumChildren(), 3);
    // isEquivalentTo compares contents while == and != compare the node itself, so the two checks
    // together prove a separate copy with the same contents.
    EXPECT_TRUE (defaults.getChild (2).isEquivalentTo (third.tree));
    EXPECT_NE (defaults.getChild (2), third.tree) << "a deep copy, not the live subtree";

    EXPECT_EQ (ear.text(), "");
    EXPECT_FALSE (model.state->has_unsaved_changes());
    EXPECT_EQ (model.state->get_part ("KELB_SPECIFIC_STATE"), &third);
    // The lock must have been released again once attaching is over.
    EXPECT_EQ (model.lock->get_num_holders(), 0);
    EXPECT_TRUE (third.calls.isEmpty());
}

TEST_F (TheStateTest, DirtyIsAnnouncedOnceAndJoinsTheOpenUndoStep)
{
    test::LogCapture log;
    StateEar ear (*model.state);
    // Without a subtree name the listener hears changes from wherever they are relayed. The one
    // below is bound to another subtree and must stay silent.
    RecordingListener everything;
    RecordingListener other ("fx_rack");
    model.state->add_listener (&everything);
    model.state->add_listener (&other);

    model.undo_manager.start_new_transaction ("Edit");
    strip.tree.setProperty ("level", 2, &model.undo_manager);
    strip.tree.setProperty ("level", 3, &model.undo_manager);
    model.undo_manager.stop_transaction();

    EXPECT_TRUE (model.state->has_unsaved_changes());
    EXPECT_EQ (ear.text(), "dirty") << "once, then silent";
    EXPECT_TRUE (instance_texts (log).contains ("unsaved state property changed to true"));
    // Both property changes are relayed one by one, although the dirty flag was announced just
    // once.
    EXPECT_EQ (strip.text(), "property mod_strip level | property mod_strip level");
    EXPECT_EQ (everything.text(), strip.text());
    EXPECT_EQ (other.text(), "");
    EXPECT_EQ (mods.text(), "");

    // Undone as one step, the flag included.
    model.state->_undo_redo_mode = true;
    // The mode is set before undo() because the undo changes the tree as well, and outside this
    // mode those changes would mark the state dirty again.
    ASSERT_TRUE (model.undo_manager.undo());
    model.state->end_undo_redo_transaction();
    // The values 2 and 3 were set in one transaction, so a single undo leads back to 1 and takes
    // the flag with it.
    EXPECT_EQ (int (strip.tree["level"]), 1);
    EXPECT_FALSE (model.state->has_unsaved_changes());
    EXPECT_EQ (ear.text(), "dirty | clean");

    // An unchanged flag is not announced.
    model.state->set_has_unsaved_changes (false);
    EXPECT_EQ (ear.text(), "dirty | clean");
}

TEST_F (TheStateTest, ADeepPropertyChangeMarksDirtyButReachesNoListener)
{
    StateEar ear (*model.state);
    RecordingListener everything;
    model.state->add_listener (&everything);

    // None of these three changes touches the top node of a part: one is a level deeper, one on
    // PARTS itself and one on the root. The flag goes up at the first, and the file name has a
    // signal of its own.
    strip.tree.getChild (0).setProperty ("deep", 1, nullptr);
    model.parts().setProperty ("PATCH_FILENAME", "/presets/a.gravok", nullptr);
    model.root().setProperty ("Q_TAGS", "pad", nullptr);

    EXPECT_TRUE (model.state->has_unsaved_changes());
    EXPECT_EQ (ear.text(), "dirty | filename");
    EXPECT_EQ (everything.text(), "");
    EXPECT_EQ (strip.text(), "");
}

TEST_F (TheStateTest, ChildChangesReachTheListenersOfTheirSubtree)
{
    StateEar ear (*model.state);
    RecordingListener sources ("mod_strip");
    model.state->add_listener (&sources);
    int tree_changes = 0;
    // A complete load would add 100 and a partial change adds 1, so the total of 4 stands for four
    // partial changes, three additions and one removal, and no load.
    model.state->_on_tree_changed = [&] (bool complete_load) { tree_changes += complete_load ? 100 : 1; };

    auto deep = strip.tree.getChild (0);
    deep.appendChild (juce::ValueTree ("CFO"), nullptr);      // inside "mod_strip", one level down
    mods.tree.appendChild (juce::ValueTree ("MOD"), nullptr); // elsewhere
    deep.appendChild (juce::ValueTree ("EXP"), nullptr);
    // The children go from CFO, EXP to EXP, CFO, so removing index 0 next takes out EXP and not
    // the CFO that was added first.
    deep.moveChild (0, 1, nullptr);
    deep.removeChild (0, nullptr);

    // The MOD added under the other part is missing here, while changes one level below
    // "mod_strip" do arrive.
    EXPECT_EQ (sources.text(), "added CHILD CFO | added CHILD EXP | reordered CHILD 0 1 | removed CHILD EXP 0");
    EXPECT_EQ (mods.text(), "added MODS MOD");
    EXPECT_EQ (ear.text(), "added CFO | dirty | added MOD | added EXP | removed EXP");
    EXPECT_EQ (tree_changes, 4) << "additions and removals, not reorders";
}

TEST_F (TheStateTest, APropertyWithoutADefaultIsLoggedAndStillRelayed)
{
    test::LogCapture log;
    // The defaults copied on attaching have no such property, and that is what the error reports.
    strip.tree.setProperty ("brand_new", 1, nullptr);

    EXPECT_TRUE (instance_texts (log).contains (
        "ERROR - TheState::valueTreePropertyChanged called with property that has no default value."
        + juce::String (TheLog::error_tail)));
    EXPECT_EQ (strip.text(), "property mod_strip brand_new");

    // A known property is no error.
    const auto errors_before = log.new_lines().size();
    strip.tree.setProperty ("level", 5, nullptr);
    EXPECT_EQ (log.new_lines().size(), errors_before);
}

TEST_F (TheStateTest, ChangesAreNotUnsavedWhileSuppressed)
{
    // Each case switches on one of the three conditions by itself, so each must be enough to hold
    // the flag back.
    const struct
    {
        const char* why;
        std::function<void (TheState&, bool)> set;
    } cases[] = {
        { "setting a state", [] (TheState& s, bool on) { s._is_setting_state = on; } },
        { "settling after a load", [] (TheState& s, bool on) { s._dirty_flag_counter = on ? 1 : 0; } },
        { "undo or redo", [] (TheState& s, bool on) { s._undo_redo_mode = on; } },
    };

    for (const auto& c : cases)
    {
        c.set (*model.state, true);
        // A ValueTree reports nothing when the value stays the same, so a random number makes a
        // real change in each round.
        strip.tree.setProperty ("level", juce::Random::getSystemRandom().nextInt(), nullptr);
        mods.tree.appendChild (juce::ValueTree ("MOD"), nullptr);
        EXPECT_FALSE (model.state->has_unsaved_changes()) << c.why;

        c.set (*model.state, false);
        // With the condition lifted, removing the child added above is an ordinary change and must
        // mark the state dirty, which shows that the suppression has ended.
        mods.tree.removeAllChildren (nullptr);
        EXPECT_TRUE (model.state->has_unsaved_changes()) << c.why;
        model.state->set_has_unsaved_changes (false);
    }
}

TEST_F (TheStateTest, ThePatchNameIsCleanedAndOneUndoStep)
{
    StateEar ear (*model.state);
    // Empties the history so that canUndo() speaks for the renames of this test alone.
    model.undo_manager.clearUndoHistory();

    // A blank name falls back to "PRESET". That is the name already set, so neither an undo step
    // nor a signal results.
    EXPECT_EQ (model.state->set_and_validate_patch_name ("  ", true), "PRESET");
    EXPECT_FALSE (model.undo_manager.canUndo()) << "the cleaned name is the current one";
    EXPECT_EQ (ear.text(), "");

    // The slash, the colon and the quotes are not legal in a file name and are dropped, which
    // leaves "BrightPad wide".
    const auto cleaned = model.state->set_and_validate_patch_name ("Bright/Pad: \"wide\"", true);
    EXPECT_EQ (cleaned, juce::File::createLegalFileName ("Bright/Pad: \"wide\"").trim());
    EXPECT_EQ (model.state->get_patch_name(), cleaned);
    EXPECT_EQ (model.undo_manager.getUndoDescription(), "Change patchname");
    EXPECT_EQ (ear.text(), "dirty | name");

    // Of the 60 characters 40 are kept.
    EXPECT_EQ (model.state->set_and_validate_patch_name (juce::String::repeatedString ("x", 60), false).length(), 40);

    // The second change joined the first undo step: it had no transaction of its own.
    model.state->_undo_redo_mode = true;
    // One undo takes back both renames, from the 40 characters straight to "PRESET".
    ASSERT_TRUE (model.undo_manager.undo());
    EXPECT_EQ (model.state->get_patch_name(), "PRESET");
    EXPECT_FALSE (model.undo_manager.canUndo());
}

TEST_F (TheStateTest, UndoAndRedoSettleHalfASecondAfterTheLastOne)
{
    test::LogCapture log;
    // Three steps in quick succession, a little apart so that their ends can be told apart.
    model.state->_undo_redo_mode = true;
    // Each call starts a delay of its own. With starts at about 0, 150 and 300 ms the ends come in
    // the same order, and the mode lasts until the final one.
    model.state->end_undo_redo_transaction();
    test::run_message_loop_for (150);
    model.state->end_undo_redo_transaction();
    test::run_message_loop_for (150);
    model.state->end_undo_redo_transaction();

    strip.tree.setProperty ("level", 9, nullptr);
    EXPECT_FALSE (model.state->has_unsaved_changes()) << "undo and redo are no unsaved change";

    const juce::String first_end = "The State: redo/undo-delay finished with count=2";
    ASSERT_TRUE (test::run_message_loop_until ([&] { return instance_texts (log).contains (first_end); }));
    EXPECT_TRUE (model.state->_undo_redo_mode) << "still settling after the first of three";

    ASSERT_TRUE (test::run_message_loop_until ([&] { return ! model.state->_undo_redo_mode; }));

    juce::StringArray settling;
    // The messages use both word orders, so both are looked for; other lines of this instance are
    // left out.
    for (const auto& text : instance_texts (log))
        if (text.contains ("undo/redo") || text.contains ("redo/undo"))
            settling.add (text);
    // The count goes up to 3 and back down. Reaching 0 is logged as leaving the mode and not as
    // another "finished" line.
    EXPECT_EQ (settling.joinIntoString (" | "),
               "initiate undo/redo delay with count=1 | initiate undo/redo delay with count=2 | "
               "initiate undo/redo delay with count=3 | The State: redo/undo-delay finished with count=2 | "
               "The State: redo/undo-delay finished with count=1 | The State: is no longer in undo/redo mode");
    EXPECT_EQ (model.state->_undo_redo_count, 0);
}

TEST (TheState, ASettlingThatOutlivesTheStateOwnerDoesNothing)
{
    test::LogCapture log;
    {
        // The inner scope destroys the fixture while the delay is still pending.
        test::ModelFixture model;
        model.state->_undo_redo_mode = true;
        model.state->end_undo_redo_transaction();
    }
    // Waits 300 ms beyond the settling time, so a callback that was still alive would have run and
    // logged by then.
    test::run_message_loop_for (TheState::undo_redo_settling_ms + 300);

    for (const auto& line : log.new_lines())
        EXPECT_FALSE (line.contains ("The State: ")) << line;
}

TEST_F (TheStateTest, AListenerOrPartThatDiedIsNotCalled)
{
    auto listener = std::make_unique<RecordingListener>();
    auto part = std::make_unique<FakePart> ("KELB_SPECIFIC_STATE");
    model.state->add_listener (listener.get());
    model.state->attach_part (part.get());
    // Keeps the node alive after its part is gone. It still hangs under PARTS, so changes to it
    // still reach the state.
    auto part_tree = part->tree;
    const int before = model.state->get_listeners().size();

    listener.reset();
    part.reset();
    // Two fewer, because a part counts as a listener as well once it is attached.
    EXPECT_EQ (model.state->get_listeners().size(), before - 2);
    EXPECT_EQ (model.state->get_part ("KELB_SPECIFIC_STATE"), nullptr);

    // Changes where they would have been told.
    part_tree.setProperty ("level", 7, nullptr);
    part_tree.appendChild (juce::ValueTree ("X"), nullptr);
    model.parts().removeChild (part_tree, nullptr);
    EXPECT_TRUE (model.state->has_unsaved_changes());
}

TEST_F (TheStateTest, SetupsAreAttachedForTheHostState)
{
    auto synth_setup = std::make_shared<tlvn::Setup> ("TlvnSynthSetup");
    synth_setup->set_var ("MasterTune", 442.0);
    // The state gets two functions and not the setup itself. Each captures the shared pointer, so
    // the setup lives at least as long as they do.
    model.state->attach_setup (
        "TlvnSynthSetup", [synth_setup] { return synth_setup->get_value_tree(); },
        [synth_setup] (bool m) { synth_setup->set_modified (m); });

    const auto& attached = model.state->get_setup();
    EXPECT_EQ (attached._name, "TlvnSynthSetup");
    EXPECT_EQ (attached._get_tree(), synth_setup->get_value_tree()) << "the live tree, not a copy";
    attached._set_modified (false);
    EXPECT_FALSE (synth_setup->is_modified());
    EXPECT_EQ (model.state->get_instance_vals()._name, "") << "nothing attached yet";
}

TEST (LockWithCounter, CountsItsHoldersAndExcludesOtherThreads)
{
    LockWithCounter lock;
    EXPECT_EQ (lock.get_num_holders(), 0);

    std::atomic<bool> other_inside { false };
    // Declared outside the locked scope on purpose: the destructor of a future from std::async
    // waits for its task. Inside the scope it would wait while the lock is held, and the task
    // could never get in.
    std::future<void> other;
    {
        const LockWithCounter::ScopedLock outer (lock);
        {
            const LockWithCounter::ScopedLock inner (lock); // recursive
            // The same thread holds the lock twice and counts as 2, so the number stands for holds
            // and not for threads.
            EXPECT_EQ (lock.get_num_holders(), 2);
        }
        EXPECT_EQ (lock.get_num_holders(), 1);

        other = std::async (std::launch::async,
                            [&]
                            {
                                const LockWithCounter::ScopedLock sl (lock);
                                other_inside = true;
                            });
        // Gives the other thread time to reach the lock. It has to stay outside until the scope
        // ends.
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        EXPECT_FALSE (other_inside.load()) << "the other thread waits while this one holds the lock";
    }
    other.wait();
    EXPECT_TRUE (other_inside.load());
    EXPECT_EQ (lock.get_num_holders(), 0);
}

} // namespace
} // namespace tlvn
