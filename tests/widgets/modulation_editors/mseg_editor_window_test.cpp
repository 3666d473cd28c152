/*
 * Drives the shape display and the curve widget with synthetic mouse events inside an open editor,
 * then compares the copies of a shape: the property in the LFO's tree, the display's own data and
 * the newest shape of the LFO source. The fixture hands the display the editor's undo manager, so
 * gestures land in the history the tests read. Error reports are read from the fixture's message
 * list. The phase dots are updated by direct calls, with the phasor's slots set by hand.
 */
#include "core/tree_edit.h"
#include "modulation/mod_src_cfo.h"
#include "state/ids.h"
#include "state/the_state.h"
#include "support/editor_fixture.h"
#include "support/mouse_events.h"
#include "support/test_environment.h"
#include "the_plugin/the_model.h"
#include "widgets/modulation_editors/linear_curve_widget.h"
#include "widgets/modulation_editors/mseg_display.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace tlvn
{
namespace mseg_editor_window_test
{

juce::MouseEvent mouse (juce::Component& on, juce::Point<float> at, juce::Point<float> down,
                        juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    return test::mouse_event (on, at, down, mods);
}

/** The product editor open on a real instance, with a shape display on its first LFO as the
    LFO page holds it: the editor's undo manager, 406 × 300 pixels (the area 400 × 294). */
class MSEGEditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        // A fatal failure or skip here keeps the test body from running, but TearDown still runs,
        // with `display` possibly null.
        ASSERT_NE (fixture.open(), nullptr);
        ui = fixture.product();
        ASSERT_NE (ui, nullptr);
        lfo = model().get_all_active_lfo_vts()[0];
        ASSERT_TRUE (lfo.isValid());
        display = std::make_unique<MSEGDisplay> (ui, lfo, ui->_undo_manager);
        display->setBounds (0, 0, 406, 300);
        ui->addAndMakeVisible (*display);
        // Starts from an empty history, since the tests compare the whole list of undo
        // descriptions and expect `canUndo()` to be false after refused edits.
        um().clearUndoHistory();
    }

    // The display holds the editor's undo manager and is a child of the editor, so it goes while
    // the fixture still keeps both alive.
    void TearDown() override { display.reset(); }

    TheModel& model() { return fixture.instance.model(); }
    TlvnUndoManager& um() { return *ui->_undo_manager; }

    juce::Point<float> at (float time, float level) const
    {
        const auto f = display->frame();
        return { f.X (time), f.Y (level) };
    }

    /** An undo as the undo button makes it. */
    void undo()
    {
        auto& state = *model()._state;
        // The mode has to be on while the undo changes the tree; the transaction is ended only
        // after that.
        state._undo_redo_mode = true;
        um().undo();
        state.end_undo_redo_transaction();
    }

    // Built from the tree on each call, so it shows what was written there and not what the
    // display holds in `_mseg`.
    MSEGData stored() const { return MSEGData (lfo[ID::MSEG_TYPE_ID]); }

    test::EditorFixture fixture;
    TheUi* ui = nullptr;
    juce::ValueTree lfo;
    std::unique_ptr<MSEGDisplay> display;
};

TEST_F (MSEGEditorWindow, ADragReachesTheLfoAndOneUndoTakesBothBack)
{
    ASSERT_NE (display->_src, nullptr) << "the display finds the LFO of its tree";
    const auto& src = *display->_src;
    const auto before = stored();
    // Tree and LFO must agree before the gesture, or their agreement after it would prove nothing.
    ASSERT_EQ (src.get_newest_shape()->data.points, before.points);

    // A press on an empty spot adds a point, the drag takes it on.
    const auto down = at (0.6f, 0.9f);
    display->mouseDown (mouse (*display, down, down));
    for (int i = 1; i <= 10; ++i)
        display->mouseDrag (mouse (*display, down + juce::Point<float> (4.0f * i, 8.0f * i), down));
    display->mouseUp (mouse (*display, down + juce::Point<float> (40.0f, 80.0f), down));

    const auto after = stored();
    EXPECT_EQ (after.points.size(), before.points.size() + 1);
    EXPECT_EQ (src.get_newest_shape()->data.points, after.points) << "the LFO plays what the tree holds";
    // One press, ten drags and a release make a single step, which is why one undo is enough
    // below.
    EXPECT_EQ (um().getUndoDescriptions(), juce::StringArray ({ "Add MSEG-point" }));

    undo();
    EXPECT_EQ (stored().points, before.points);
    EXPECT_EQ (src.get_newest_shape()->data.points, before.points);
    EXPECT_EQ (display->_mseg.points, before.points);

    // A right press paints a bar, as a modifier would.
    const auto bar = at (0.3f, 0.51f);
    display->mouseDown (mouse (*display, bar, bar, juce::ModifierKeys::rightButtonModifier));
    display->mouseUp (mouse (*display, bar, bar, {}));
    EXPECT_EQ (um().getUndoDescription(), "Set MSEG-bars");
    EXPECT_EQ (src.get_newest_shape()->data.points, stored().points);
    // The press was at level 0.51 and exactly 0.5 is stored: the bar takes a stepped level, not
    // the pointer's own.
    EXPECT_EQ (stored().value_at (0.3f), 0.5f);
}

TEST_F (MSEGEditorWindow, AShapeAtThePointLimitRefusesAnotherPointOnTheMessageLine)
{
    MSEGData full;
    full.points.clearQuick();
    for (int i = 0; i < MSEGData::max_points; ++i)
        full.points.add ({ float (i) / float (MSEGData::max_points - 1), i % 2 == 0 ? 0.0f : 0.05f, 0.0f });
    // Written without an undo manager, so filling the shape leaves no step and `canUndo()` below
    // speaks for the mouse gesture alone.
    lfo.setProperty (ID::MSEG_TYPE_ID, full.as_var(), nullptr);
    ASSERT_EQ (display->_mseg.points.size(), MSEGData::max_points);
    fixture.messages.clear();

    // The points zigzag between levels 0 and 0.05, so a press at 0.9 is far from all of them and
    // asks for a new point instead of grabbing one.
    const auto high = at (0.5f, 0.9f);
    display->mouseDown (mouse (*display, high, high));
    display->mouseDrag (mouse (*display, high + juce::Point<float> (5.0f, 5.0f), high));
    display->mouseUp (mouse (*display, high, high));

    EXPECT_EQ (stored().points.size(), MSEGData::max_points);
    EXPECT_FALSE (um().canUndo()) << "no step";
    ASSERT_FALSE (fixture.messages.isEmpty());
    EXPECT_TRUE (fixture.messages.getLast().is_error);
    EXPECT_EQ (fixture.messages.getLast().text, MSEGDisplay::too_many_points_msg());

    // Moving one of its points is still an edit.
    const auto& p = display->_mseg.points.getReference (1001);
    // Worked out before the press, because `p` refers into the display's own array, which the drag
    // edits. Index 1001 is odd, so this point sits at level 0.05.
    const auto grab = at (p.x, p.y);
    display->mouseDown (mouse (*display, grab, grab));
    display->mouseDrag (mouse (*display, grab - juce::Point<float> (0.0f, 100.0f), grab));
    display->mouseUp (mouse (*display, grab, grab));
    // The list holds this step alone, so the refused press added nothing to the history.
    EXPECT_EQ (um().getUndoDescriptions(), juce::StringArray ({ "Drag MSEG-point in MSEG" }));
}

TEST_F (MSEGEditorWindow, AnUnreadableCurveSaysSoOnTheMessageLineAndWritesNothing)
{
    juce::ValueTree keytrack ("KEYTRACK");
    const juce::var broken = juce::Array<juce::var> { "LINEAR_CURVE_ID", 2, 0.0, std::nan (""), 1.0, 0.5 };
    keytrack.setProperty ("LINEAR_CURVE", broken, nullptr);
    fixture.messages.clear();

    LinearCurveWidget widget (ui, keytrack, "LINEAR_CURVE", ui->_undo_manager);
    widget.setSize (200, 100);
    ui->addAndMakeVisible (widget);
    // The message may come only once the message loop runs, so the loop is pumped until it does;
    // the assertion after it catches a wait that ended without one.
    test::run_message_loop_until ([&] { return ! fixture.messages.isEmpty(); });

    ASSERT_FALSE (fixture.messages.isEmpty());
    EXPECT_EQ (fixture.messages.getLast().text, LinearCurveWidget::unreadable_msg);
    EXPECT_TRUE (fixture.messages.getLast().is_error);
    // `getArray()` returns pointers, so this checks that the property still holds the very same
    // array object. Comparing values would fail on the NaN, which is unequal to itself.
    EXPECT_EQ (keytrack["LINEAR_CURVE"].getArray(), broken.getArray());
    EXPECT_FALSE (um().canUndo());
}

TEST_F (MSEGEditorWindow, PhaseDotsFollowTheRunningPhasesWithoutTheStateLock)
{
    ASSERT_NE (display->_src, nullptr);
    auto& phasor = *display->_src->_phasor;
    ASSERT_FALSE (phasor.works_per_voice()) << "the default patch's LFO 1 runs one shared phase";
    const int global = phasor.get_global_slot();
    for (auto& slot : phasor.slots)
        slot.running.store (false);

    display->update_phase_dots();
    EXPECT_EQ (display->_dots.size(), 0);

    // The shared phase runs; a voice's flag alone shows nothing while the LFO is not per voice.
    phasor.slots[(size_t) global].phase.store (0.25);
    phasor.slots[(size_t) global].running.store (true);
    phasor.slots[3].running.store (true);

    // Another thread holds the state lock all the while: the tick must not wait for it.
    std::atomic<bool> held { false }, done { false };
    std::thread holder ([this, &held, &done] {
        const ScopedStateLock lock (model()._state_lock);
        held = true;
        while (! done)
            std::this_thread::yield();
    });
    // The update must not start before the other thread really has the lock, or the test could
    // pass without any contention.
    while (! held)
        std::this_thread::yield();
    // The holder lets go only after `done` is set below, so an update that waited for the lock
    // would hang here.
    display->update_phase_dots();
    done = true;
    // Joined before the next assertion, since a fatal one returns from the test, and destroying a
    // joinable thread ends the program.
    holder.join();

    ASSERT_EQ (display->_dots.size(), 1);
    const auto* dot = display->_dots[0];
    EXPECT_EQ (dot->_slot, global);
    const auto f = display->frame();
    const float size = f.h * display->_pos_dot_size;
    const float level = display->_src->get_newest_shape()->read (0.25f);
    // The dot is centred on the curve at phase 0.25, its size a share of the frame's height;
    // position and size are each rounded on their own, so the expectation rounds in the same way.
    EXPECT_EQ (dot->getBounds(), juce::Rectangle<int> (juce::roundToInt (f.X (0.25f) - size * 0.5f),
                                                        juce::roundToInt (f.Y (level) - size * 0.5f),
                                                        juce::roundToInt (size), juce::roundToInt (size)));
    EXPECT_EQ (dot->getParentComponent(), display.get());

    phasor.slots[(size_t) global].running.store (false);
    display->update_phase_dots();
    EXPECT_EQ (display->_dots.size(), 0);
    // The dot has to leave the display's children as well as the `_dots` list.
    EXPECT_EQ (display->getNumChildComponents(), 0);
}

} // namespace mseg_editor_window_test
} // namespace tlvn
