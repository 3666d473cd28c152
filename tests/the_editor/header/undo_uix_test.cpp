/*
 * Takes undo and redo steps through the header buttons of a real editor window and checks what
 * each press does to the history, the buttons, the model, the log and the sound. The fixture opens
 * the editor with both buttons and empties the history; its helpers then write named steps, and a
 * press emits a button's mouse-down signal. Some steps hold a probe that edits nothing and records
 * the model's state from inside the step, in a record the fixture owns. The step itself is done
 * when the press returns, but the buttons follow later through the message loop, so settle() must
 * come before anything that depends on how they look or whether they are enabled.
 */
#include "core/the_log.h"
#include "params/float_value.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "state/the_state.h"
#include "support/editor_fixture.h"
#include "support/log_capture.h"
#include "support/page_test_layout.h"
#include "support/signal_measures.h"
#include "the_editor/header/undo_uix.h"
#include "the_plugin/the_model.h"
#include "ui_kit/layoutable.h"

#include <gtest/gtest.h>

#include <vector>

namespace tlvn
{
namespace undo_uix_test
{

/** The pages' test layout with the two header buttons the undo page drives. */
const char* layout_with_undo_buttons()
{
    // Static because the caller gets a pointer into this string's own buffer; a local string would
    // leave it dangling.
    static const juce::String script = juce::String (test::page_test_layout())
                                       + "            HL = undo_row H=0.1\n"
                                         "                TextActionBtn = undo text=\"UNDO\" tooltip=\"static\"\n"
                                         "                TextActionBtn = redo text=\"REDO\" tooltip=\"static\"\n";
    return script.toRawUTF8();
}

/** An undoable step that changes nothing and notes what the instance looked like while it was
    undone or redone. */
struct ProbeAction : juce::UndoableAction
{
    // Kept outside the action, since the undo manager owns the action and may delete it while the
    // test still reads the results. The counts add up, while the other fields hold only the latest
    // step.
    struct Seen
    {
        int undos = 0;
        int redos = 0;
        bool panic_armed = false;
        bool undo_redo_mode = false;
        int lock_holders = 0;
    };

    ProbeAction (TheModel& model, Seen& seen)
        : _model (model)
        , _seen (seen)
    {
    }

    /** The framework redoes a step by performing it again. */
    bool perform() override
    {
        // The first call comes from adding the step to the history and is not a redo. A probe that
        // is added, undone and redone ends with one undo and one redo.
        if (_performed)
        {
            ++_seen.redos;
            note();
        }
        _performed = true;
        return true;
    }

    bool undo() override
    {
        ++_seen.undos;
        note();
        return true;
    }

    // Runs in the middle of a press, so it sees what was set up before the step and not yet what
    // follows it.
    void note()
    {
        // Taken, so that a panic after the step shows apart from one before it.
        _seen.panic_armed = _model._panic_requested.exchange (false);
        _seen.undo_redo_mode = _model._state->_undo_redo_mode;
        _seen.lock_holders = _model._state_lock->get_num_holders();
    }

    // The history can hold the action after the fixture's record is destroyed, as members go in
    // reverse order. A destructor added here must not touch _seen.
    TheModel& _model;
    Seen& _seen;
    bool _performed = false;
};

/** Owns the test's own slots, so they go with the test. */
struct Slots : Receiver
{
    // The slots capture locals of the test body by reference while the model lives on in the
    // fixture, so the connections have to end with the body.
    ~Slots() override { unlink_from_all(); }
};

/** The product editor of a real instance with the undo buttons, its history emptied. */
class UndoButtonsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";

        editor.use_layout_script (layout_with_undo_buttons());
        ASSERT_NE (editor.open(), nullptr);
        page = editor.page<UndoUix>();
        ASSERT_NE (page, nullptr);

        auto& state = *model()._state;
        // A test that later finds the mode on can then put it down to its own press.
        ASSERT_TRUE (test::run_message_loop_until ([&] { return ! state._undo_redo_mode; }));
        // Already changed: the first edit then writes no unsaved-changes flag into its step.
        state.set_has_unsaved_changes (true);
        // Comes after the flag is set, so that nothing recorded up to here is left as a step to
        // undo.
        history().clearUndoHistory();
        settle();
    }

    TheModel& model() { return editor.instance.model(); }
    TlvnUndoManager& history() { return *editor.instance.processor->_undo_manager; }

    Layoutable& button (const juce::String& name)
    {
        auto* element = component_as<Layoutable> (editor.kit()->_try_get_as_component (name));
        EXPECT_NE (element, nullptr) << name;
        return *element;
    }

    bool enabled (const juce::String& name) { return button (name).get_component().isEnabled(); }
    juce::String tooltip (const juce::String& name) { return button (name).get_tooltip(); }

    /** Until the buttons show the history as it is now (the manager announces it later). */
    void settle()
    {
        // Expected texts come from the page's own functions, so this wait accepts whatever wording
        // they give; the literal wording is checked in the first test. A timeout is reported as a
        // failure, but the test goes on.
        const auto shown = [this] {
            return tooltip ("undo") == UndoUix::undo_tooltip (history().canUndo(), history().getUndoDescription())
                   && tooltip ("redo") == UndoUix::redo_tooltip (history().canRedo(), history().getRedoDescription())
                   && enabled ("undo") == history().canUndo() && enabled ("redo") == history().canRedo();
        };
        EXPECT_TRUE (test::run_message_loop_until (shown));
    }

    /** A knob turned as one named step. */
    void turn (const juce::String& step, const juce::String& id, float value_01)
    {
        auto param = model().get_param_registry()->get_param (id);
        ASSERT_NE (param, nullptr) << id;
        // The whole gesture lies between start and stop, so the edit lands in one step of this
        // name and later edits do not join it.
        history().start_new_transaction (step);
        param->value->begin_gesture();
        param->value->set_value_01_as_part_of_gesture (value_01);
        param->value->end_gesture();
        history().stop_transaction();
    }

    /** A step of the given name holding only a probe. */
    void probe_step (const juce::String& step)
    {
        history().start_new_transaction (step);
        // The manager takes ownership and performs the action at once, which is the uncounted
        // first call.
        history().perform (new ProbeAction (model(), seen));
        history().stop_transaction();
    }

    // Bypasses the framework's mouse handling, so a press may follow another without waiting for
    // the button to be enabled.
    void press (const juce::String& name) { button (name)._observer._on_mouse_down.emit(); }

    test::EditorFixture editor;
    UndoUix* page = nullptr;
    // Probes keep a reference to this member, so tests reset it by assigning to it in place.
    ProbeAction::Seen seen;
};

TEST_F (UndoButtonsWindow, ButtonsMirrorTheHistoryThroughEditUndoAndRedo)
{
    EXPECT_FALSE (enabled ("undo"));
    EXPECT_FALSE (enabled ("redo"));
    EXPECT_EQ (tooltip ("undo"), "There is no UNDO possible.");
    EXPECT_EQ (tooltip ("redo"), "There is no REDO possible.");

    const auto gain = model().get_param_registry()->get_param ("master_gain");
    const float before = gain->value->get_value_01();
    // Keeps the new value at least 0.3 from the old one, so the tight comparisons below can tell
    // them apart: 0.7 goes to 0.2, and 0.5 goes to 0.8.
    const float after = before > 0.5f ? 0.2f : 0.8f;
    turn ("Turn the master gain", "master_gain", after);
    settle();
    EXPECT_TRUE (enabled ("undo"));
    EXPECT_FALSE (enabled ("redo"));
    EXPECT_EQ (tooltip ("undo"), "Click to UNDO the last action: Turn the master gain");
    EXPECT_EQ (tooltip ("redo"), "There is no REDO possible.");

    press ("undo");
    // Read without settling, because the value is back when the press returns; only the buttons
    // lag.
    EXPECT_NEAR (gain->value->get_value_01(), before, 1e-6f);
    settle();
    EXPECT_FALSE (enabled ("undo"));
    EXPECT_TRUE (enabled ("redo"));
    EXPECT_EQ (tooltip ("undo"), "There is no UNDO possible.");
    EXPECT_EQ (tooltip ("redo"), "Click to REDO the last undone action: Turn the master gain");

    press ("redo");
    EXPECT_NEAR (gain->value->get_value_01(), after, 1e-6f);
    settle();
    EXPECT_TRUE (enabled ("undo"));
    EXPECT_FALSE (enabled ("redo"));
    EXPECT_EQ (tooltip ("undo"), "Click to UNDO the last action: Turn the master gain");
}

TEST_F (UndoButtonsWindow, OnlyAStepNamedExactlySwitchSoundCutsNotesBeforeAndAfterIt)
{
    struct Case
    {
        const char* step;
        bool cuts;
    };
    // The near misses differ only in case or in one blank at either end.
    const Case cases[] = {
        { "switch sound", true },
        { "Switch Sound", false },
        { "SWITCH SOUND", false },
        { "switch sound ", false },
        { " switch sound", false },
        { "Turn the master gain", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("'") + c.step + "'");
        // Undo has to come first: the second round redoes the very step the first one took back,
        // so one probe serves both.
        for (const bool back : { true, false })
        {
            if (back)
                probe_step (c.step);
            // Drops any request left from earlier, so one seen inside the step was made by this
            // press.
            model()._panic_requested.store (false);
            seen = {};

            press (back ? "undo" : "redo");

            ASSERT_EQ (seen.undos + seen.redos, 1);
            EXPECT_EQ (seen.panic_armed, c.cuts) << "before the step";
            // The probe has already taken the request made before the step, so one found here is a
            // second one. For "switch sound" both reads give true, for the other names both give
            // false.
            EXPECT_EQ (model()._panic_requested.exchange (false), c.cuts) << "after the step";
            EXPECT_TRUE (seen.undo_redo_mode);
            EXPECT_GE (seen.lock_holders, 1) << "the step runs under the model lock";
        }
    }
    EXPECT_EQ (model()._state_lock->get_num_holders(), 0);
}

TEST_F (UndoButtonsWindow, EachStepIsAnnouncedAsALoadAndWritesThreeLinesInOrder)
{
    struct Case
    {
        const char* step;
        bool back;
        std::vector<const char*> lines;
    };
    // The order matters, as the second case redoes what the first undid. With an empty name the
    // last line has two blanks in a row, one after the colon and one before DONE.
    const Case cases[] = {
        { "Probe step one", true, { "undo: Probe step one", "Performed UNDO: Probe step one", "undo: Probe step one DONE ==============" } },
        { "Probe step one", false, { "redo: Probe step one", "Performed REDO: Probe step one", "redo: Probe step one DONE ==============" } },
        { "", true, { "undo: ", "Performed UNDO: ", "undo:  DONE ==============" } },
    };

    Slots slots;
    std::vector<juce::String> events;
    model().sig_before_patch_load.connect (&slots, [&] { events.push_back ("before"); });
    model().sig_after_patch_load.connect (&slots, [&] { events.push_back ("after"); });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("'") + c.step + "'");
        if (c.back)
            probe_step (c.step);
        // Cleared after the step is added, so only the press counts.
        events.clear();
        seen = {};
        const int messages_before = editor.messages.size();
        TheLog::log_static_msg ("undo test " + juce::Uuid().toString()); // no folding into an earlier line
        test::LogCapture capture;

        press (c.back ? "undo" : "redo");

        juce::StringArray lines;
        // Other log lines that fall into the capture are ignored; these keep their order.
        for (const auto& text : capture.texts())
            if (text.startsWith ("undo: ") || text.startsWith ("redo: ") || text.startsWith ("Performed "))
                lines.add (text);
        // Must stop the test on a mismatch, since the loop below uses the same index for both
        // lists and could run past the expected lines.
        ASSERT_EQ (lines.size(), (int) c.lines.size()) << lines.joinIntoString (" | ");
        for (int i = 0; i < lines.size(); ++i)
            EXPECT_EQ (lines[i], c.lines[(size_t) i]);

        EXPECT_EQ (events, (std::vector<juce::String> { "before", "after" }));
        ASSERT_EQ (editor.messages.size(), messages_before + 1);
        EXPECT_EQ (editor.messages.getLast().text, c.lines[1]);
        EXPECT_FALSE (editor.messages.getLast().is_error);
    }
}

TEST_F (UndoButtonsWindow, APressWithNothingToTakeOnlyTakesAndReleasesTheLock)
{
    Slots slots;
    int announcements = 0;
    model().sig_before_patch_load.connect (&slots, [&] { ++announcements; });
    const int messages_before = editor.messages.size();
    TheLog::log_static_msg ("undo test " + juce::Uuid().toString());
    // Starts after the marker line is logged, because the check below wants no captured text at
    // all.
    test::LogCapture capture;

    // Called directly: the framework sends no mouse events to a disabled button.
    page->take_step (true);
    page->take_step (false);

    EXPECT_EQ (announcements, 0);
    EXPECT_EQ (editor.messages.size(), messages_before);
    EXPECT_TRUE (capture.texts().isEmpty()) << capture.texts().joinIntoString (" | ");
    // A count above zero would mean that the way out with no step to take had kept the lock.
    EXPECT_EQ (model()._state_lock->get_num_holders(), 0);
    EXPECT_FALSE (model()._state->_undo_redo_mode);
}

TEST_F (UndoButtonsWindow, StepsInQuickSuccessionKeepUndoRedoModeUntilTheLastOneHasSettled)
{
    probe_step ("First");
    probe_step ("Second");
    auto& state = *model()._state;

    press ("undo");
    // Puts the second press inside the first step's settling, with about a fifth of it left.
    test::run_message_loop_for (TheState::undo_redo_settling_ms * 4 / 5);
    // Taken before the press, so the time the press itself needs cannot make the measured span too
    // short.
    const auto second = juce::Time::getMillisecondCounterHiRes();
    press ("undo");
    EXPECT_EQ (seen.undos, 2);

    // The first step's settling ends first and leaves the mode on for the second.
    ASSERT_TRUE (test::run_message_loop_until ([&] { return state._undo_redo_count < 2; }));
    // Most of the second step's settling is still to come here, so the mode going off now could
    // only come from the first one ending.
    EXPECT_TRUE (state._undo_redo_mode);

    ASSERT_TRUE (test::run_message_loop_until ([&] { return ! state._undo_redo_mode; }));
    // The framework's timers count whole milliseconds of a coarser clock: a few early is the same.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - second, TheState::undo_redo_settling_ms - 20);
}

TEST_F (UndoButtonsWindow, ARightClickOrAControlClickOnTheButtonTakesTheStep)
{
    auto* peer = editor.editor->getPeer();
    ASSERT_NE (peer, nullptr);
    auto time = juce::Time::currentTimeMillis();
    const auto click = [&] (const juce::String& name, juce::ModifierKeys mods) {
        auto& component = button (name).get_component();
        const auto at = peer->getComponent().getLocalPoint (&component, component.getLocalBounds().getCentre().toFloat());
        const auto send = [&] (juce::ModifierKeys m) {
            // The framework also keeps the modifiers in this global, so it is set to match the
            // event being sent.
            juce::ModifierKeys::currentModifiers = m;
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, m,
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, time += 10);
        };
        // A move without buttons puts the mouse over the button, then come the press and the
        // release. Each event is 10 ms later than the one before.
        send ({});
        send (mods);
        send ({});
    };

    probe_step ("Probe");
    // The button must be enabled by now, or the framework would not pass the click on.
    settle();
    click ("undo", juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (seen.undos, 1);

    settle();
    click ("redo", juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (seen.redos, 1);
    // This is global to the process and would otherwise carry over into later tests.
    juce::ModifierKeys::currentModifiers = {};
}

TEST_F (UndoButtonsWindow, AnUndoWithTwentyFourVoicesPlayingIsHeardInTheNextBlock)
{
    auto& processor = *editor.instance.processor;
    constexpr int block = 256;
    processor.setRateAndBufferSizeDetails (48000.0, block);
    processor.prepareToPlay (48000.0, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    // Renders the given number of blocks and returns the level of the left channel over all of
    // them. Clearing the MIDI after each block sends the queued notes only once.
    const auto level = [&] (int blocks) {
        std::vector<float> left;
        for (int i = 0; i < blocks; ++i)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            midi.clear();
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        }
        return test::db (test::rms (left));
    };

    // Gives 24 different notes, 36 to 82, on channels 2 to 16; the channel wraps, so k = 15 is on
    // channel 2 again. The offsets 0 to 23 fit in the first block.
    for (int k = 0; k < 24; ++k)
        midi.addEvent (juce::MidiMessage::noteOn (2 + k % 15, 36 + 2 * k, 0.8f), k);
    // 60 blocks of 256 samples at 48000 Hz are 0.32 seconds.
    level (60); // past the notes' attack
    const double playing = level (4);
    // Without a sounding patch the drop and the return measured below would mean nothing.
    ASSERT_GT (playing, -60.0) << "the default patch sounds";

    turn ("Silence", "master_gain", 0.0f);
    level (8); // past the gain's ramp
    const double silent = level (4);
    ASSERT_LT (silent, playing - 40.0) << "the master gain at its minimum silences the output";

    // No message loop runs between this press and the next block, so the sound cannot depend on
    // anything delivered later.
    press ("undo");
    // One block is about 5.3 ms. With silence at -100 dB it has to exceed -70 dB, which leaves
    // room for a gain that has not fully returned.
    EXPECT_GT (level (1), silent + 30.0) << "heard in the first block after the press";
    processor.releaseResources();
}

} // namespace undo_uix_test
} // namespace tlvn
