#include "params/float_value.h"
#include "params/plugin_param.h"
#include "support/colour_table.h"
#include "support/editor_fixture.h"
#include "support/fake_synth.h"
#include "support/instance_fixture.h"
#include "support/repaint_count.h"
#include "support/test_environment.h"
#include "the_plugin/the_model.h"
#include "ui_kit/std_layouts.h"
#include "widgets/meters/rozo_colours.h"
#include "widgets/meters/rozo_pos_display.h"
#include "widgets/widget_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace tlvn
{
namespace rozo_pos_display_test
{

/** A position source whose voices the test sets. */
struct FakePositions
{
    RozoPosDisplay::PositionSource source()
    {
        return [this] {
            ++reads;
            return positions;
        };
    }

    std::vector<float> positions;
    int reads = 0;
};

juce::Image painted (RozoPosDisplay& view)
{
    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    juce::Graphics g (image);
    view.paint (g);
    return image;
}

/** Mostly covered, in that colour (the edge of an antialiased line is partly transparent). */
bool is_drawn_in (juce::Colour pixel, juce::Colour colour)
{
    const auto near = [] (int a, int b) { return std::abs (a - b) <= 8; };
    return pixel.getAlpha() > 150 && near (pixel.getRed(), colour.getRed()) && near (pixel.getGreen(), colour.getGreen())
           && near (pixel.getBlue(), colour.getBlue());
}

TEST (RozoPosDisplay, HandsPointClockwiseFromTwelveByTheirPosition)
{
    test::add_colours ("pos_bar = ff00ff00\n"
                       "pos_bar_v2 = ffff00ff\n");
    const juce::Colour bar (0xff00ff00), grain_bar (0xffff00ff);

    struct Case
    {
        float position;
        juce::Point<int> on, off; // a point near the tip of the hand, and one opposite it
    };
    // A 300 x 200 view: centre (150, 100), hands as long as half the height (0.9975 of it).
    const Case cases[] = {
        { 0.0f, { 150, 8 }, { 150, 192 } },
        { 0.25f, { 242, 100 }, { 58, 100 } },
        { 0.5f, { 150, 192 }, { 150, 8 } },
        { 0.75f, { 58, 100 }, { 242, 100 } },
    };
    for (const int mode : { 1, RozoInfo::grain_mode })
    {
        for (const auto& c : cases)
        {
            RozoPosDisplay view (nullptr, {});
            view.stopTimer();
            view.setSize (300, 200);
            view._mode = mode;
            view._positions = { -1.0f, c.position, -1.0f };
            const auto image = painted (view);
            EXPECT_TRUE (is_drawn_in (image.getPixelAt (c.on.x, c.on.y), mode == 1 ? bar : grain_bar)) << c.position;
            EXPECT_EQ (image.getPixelAt (c.off.x, c.off.y).getAlpha(), 0) << c.position;
            // Sideways the hand's length shows: it ends 100 pixels from the centre.
            if (c.on.y == 100)
                EXPECT_EQ (image.getPixelAt (150 + (c.on.x - 150) / 92 * 106, 100).getAlpha(), 0) << c.position;
        }
    }

    // Voices that do not sound draw nothing.
    RozoPosDisplay view (nullptr, {});
    view.stopTimer();
    view.setSize (300, 200);
    view._positions = std::vector<float> (24, -1.0f);
    const auto image = painted (view);
    for (int y = 0; y < 200; y += 3)
        for (int x = 0; x < 300; x += 3)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << " " << y;
}

/** An element the view sits in, as the oscillator panel holds it. */
struct Panel : juce::Component, Layoutable
{
    Panel()
        : Layoutable (nullptr, *this, SizeHints())
    {
    }
};

TEST (RozoPosDisplay, TimerStoresThePositionsAndHidesThemWhileGreyedOut)
{
    FakePositions voices;
    Panel panel;
    RozoPosDisplay view (nullptr, voices.source());
    view.stopTimer();
    panel.addAndMakeVisible (view);

    voices.positions = { -1.0f, 0.3f, 0.9f };
    view.timerCallback();
    EXPECT_EQ (view._positions, voices.positions);

    // Greyed out, here or above: no hands, and the voices are not even read.
    for (Layoutable* greyed : { static_cast<Layoutable*> (&view), static_cast<Layoutable*> (&panel) })
    {
        greyed->set_grayed_out (true);
        const int reads = voices.reads;
        view.timerCallback();
        EXPECT_TRUE (view._positions.empty());
        EXPECT_EQ (voices.reads, reads);
        greyed->set_grayed_out (false);
        view.timerCallback();
        EXPECT_EQ (view._positions, voices.positions);
    }

    // Without a source there are no voices.
    RozoPosDisplay silent (nullptr, {});
    silent.stopTimer();
    silent.timerCallback();
    EXPECT_TRUE (silent._positions.empty());
    panel.removeChildComponent (&view);
}

TEST (RozoPosDisplay, VoicePositionsFollowEachSoundingVoiceInTurns)
{
    test::Instance instance;
    auto pos = instance.model().get_param_registry()->get_param ("osc1_pos");
    ASSERT_NE (pos, nullptr);
    auto synth = std::make_shared<test::FakeSynth> (24);

    // The position's range runs from -1 to 1: negative values are wrapped once round.
    const auto& range = pos->value->_get_range();
    ASSERT_FLOAT_EQ (range.start, -1.0f);
    ASSERT_FLOAT_EQ (range.end, 1.0f);
    pos->value->set_value_01_wo_um (0.75f); // 0.5
    synth->start (0);
    synth->start (3);
    synth->start (7);
    synth->release (7);
    // Voice 3 is modulated down by a whole normalised half: 0.25 normalised, -0.5, wrapped to 0.5.
    pos->AT_store_voice_offset (3, -0.5f / pos->description.mod_scale);
    // Voice 7, though released, still sounds; modulated to the bottom: -1, wrapped to 0.
    pos->AT_store_voice_offset (7, -10.0f);

    const auto positions = RozoPosDisplay::source_of (synth, pos)();
    ASSERT_EQ (positions.size(), 24u);
    for (size_t i = 0; i < positions.size(); ++i)
    {
        const float expected = i == 0 ? 0.5f : i == 3 ? 0.5f : i == 7 ? 0.0f : -1.0f;
        EXPECT_NEAR (positions[i], expected, 1e-5f) << i;
    }

    EXPECT_TRUE (RozoPosDisplay::source_of (nullptr, pos)().empty());
    EXPECT_TRUE (RozoPosDisplay::source_of (synth, nullptr)().empty());
}

/** A mouse event of the main mouse source at a point of `view`, pressed at `down`. */
juce::MouseEvent event_at (juce::Component& view, juce::Point<float> at, juce::Point<float> down, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &view, &view, now, down, now, clicks, at != down);
}

TEST (RozoPosDisplay, WithoutAPositionParameterTheMouseDoesNothing)
{
    RozoPosDisplay view (nullptr, {});
    view.stopTimer();
    view.setSize (100, 100);
    ASSERT_EQ (view._pos_param, nullptr);

    const juce::Point<float> down (50.0f, 80.0f);
    view.mouseDown (event_at (view, down, down));
    view.mouseDrag (event_at (view, { 50.0f, 10.0f }, down));
    EXPECT_FALSE (view.is_dragging());
    view.mouseUp (event_at (view, { 50.0f, 10.0f }, down));
    view.mouseDoubleClick (event_at (view, down, down, 2));
    EXPECT_FALSE (view.is_dragging());
}

//==============================================================================
/** Records the host's gesture calls on one parameter. */
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }
    std::vector<std::string> events;
};

/** The names of the undo transactions opened. */
struct TransactionLog : Receiver
{
    ~TransactionLog() override { unlink_from_all(); }
    juce::StringArray names;
};

/** A position view in the editor of a real instance on the test display, with the mouse going
    through the editor's window as the platform delivers it. */
struct PosEditor
{
    bool open()
    {
        if (! test::has_display() || fixture.open() == nullptr)
            return false;
        view = std::make_unique<RozoPosDisplay> (fixture.ui(), voices.source());
        view->setBounds (juce::Rectangle<float> (origin.x, origin.y, 200.0f, 200.0f).toNearestInt());
        fixture.editor->addAndMakeVisible (*view);
        peer = fixture.editor->getPeer();
        pos = view->_pos_param;
        if (peer == nullptr || pos == nullptr)
            return false;
        host_param = &dynamic_cast<HostParameter&> (*pos->value).get_parameter();
        host_param->addListener (&gestures);
        undo().clearUndoHistory();
        undo()._on_new_transaction.connect (&transactions, [this] (const juce::String& name) {
            transactions.names.add (name);
        });
        return true;
    }

    ~PosEditor()
    {
        juce::ModifierKeys::currentModifiers = {};
        view.reset();
        if (host_param != nullptr)
            host_param->removeListener (&gestures);
    }

    TlvnUndoManager& undo() { return *fixture.instance.model().get_undo_manager(); }

    /** Sets the position as a loaded state would, stored in the state tree too, with no undo
        step and nothing recorded. */
    void set_position (float value_01)
    {
        pos->value->set_value_01_wo_um (value_01);
        pos->value->begin_gesture();
        pos->value->end_gesture();
        undo().clearUndoHistory();
        gestures.events.clear();
        transactions.names.clear();
    }
    float value() const { return pos->value->get_value_01(); }

    /** A point of the view, as the window's peer receives it. */
    void send (juce::Point<float> in_view, juce::ModifierKeys mods)
    {
        const auto where = in_view + origin;
        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (
            fixture.editor->localPointToGlobal (where));
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time += 10);
    }

    void press (juce::Point<float> at)
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::leftButtonModifier;
        send (at, juce::ModifierKeys::leftButtonModifier);
    }

    void drag (juce::Point<float> at) { send (at, juce::ModifierKeys::leftButtonModifier); }

    void release (juce::Point<float> at)
    {
        juce::ModifierKeys::currentModifiers = {};
        send (at, {});
    }

    static bool unbounded() { return juce::Desktop::getInstance().getMainMouseSource().isUnboundedMouseMovementEnabled(); }

    test::EditorFixture fixture;
    FakePositions voices;
    std::unique_ptr<RozoPosDisplay> view;
    std::shared_ptr<PluginParam> pos;
    juce::AudioProcessorParameter* host_param = nullptr;
    juce::ComponentPeer* peer = nullptr;
    GestureLog gestures;
    TransactionLog transactions;
    juce::int64 time = juce::Time::currentTimeMillis();
    /** Where the view sits in the editor. */
    const juce::Point<float> origin { 20.0f, 20.0f };
};

/** The tests of the view in the editor; they skip without a display. */
class RozoPosWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! e.open())
            GTEST_SKIP() << "no display";
    }

    PosEditor e;
};

TEST_F (RozoPosWindow, AVerticalDragMovesThePositionAsOneUndoStep)
{
    e.set_position (0.2f);

    // 70 % of the 200-pixel height spans the whole range: 35 % up adds 0.5.
    const juce::Point<float> down (100.0f, 150.0f);
    e.press (down);
    EXPECT_TRUE (e.view->is_dragging());
    EXPECT_TRUE (PosEditor::unbounded());
    e.drag (down - juce::Point<float> (0.0f, 70.0f));
    EXPECT_NEAR (e.value(), 0.7f, 1e-4f);
    e.drag (down - juce::Point<float> (0.0f, 35.0f));
    EXPECT_NEAR (e.value(), 0.45f, 1e-4f);
    e.drag (down - juce::Point<float> (0.0f, 140.0f));
    EXPECT_FLOAT_EQ (e.value(), 1.0f);
    e.drag (down + juce::Point<float> (0.0f, 40.0f));
    EXPECT_FLOAT_EQ (e.value(), 0.0f);
    e.drag (down - juce::Point<float> (0.0f, 70.0f));
    e.release (down - juce::Point<float> (0.0f, 70.0f));

    EXPECT_FALSE (e.view->is_dragging());
    EXPECT_FALSE (PosEditor::unbounded());
    EXPECT_NEAR (e.value(), 0.7f, 1e-4f);
    EXPECT_EQ (e.gestures.events, (std::vector<std::string> { "begin", "end" }));
    EXPECT_EQ (e.transactions.names, juce::StringArray ("Change ROZO-position."));
    EXPECT_TRUE (e.undo()._current_transaction.isEmpty());
    ASSERT_EQ (e.undo().getUndoDescriptions(), juce::StringArray ("Change ROZO-position."));

    e.undo().undo();
    EXPECT_TRUE (test::run_message_loop_until ([this] { return std::abs (e.value() - 0.2f) < 1e-4f; }));
}

TEST_F (RozoPosWindow, ADoubleClickResetsThePositionToItsDefault)
{
    const float d = e.pos->value->get_default_value_01();

    struct Case
    {
        const char* name;
        float start;
        int undo_steps;
    };
    // At the default the reset step opens and closes without an edit in it.
    const Case cases[] = { { "away", juce::jlimit (0.0f, 1.0f, d + 0.3f), 1 }, { "at default", d, 0 } };
    for (const auto& c : cases)
    {
        e.set_position (c.start);
        // Long after the clicks before: this pair starts a count of its own.
        e.time += 5000;

        const juce::Point<float> at (60.0f, 60.0f);
        e.press (at);
        e.release (at);
        e.press (at);
        e.release (at);

        EXPECT_FLOAT_EQ (e.value(), d) << c.name;
        EXPECT_EQ (e.transactions.names.size(), 3) << c.name;
        EXPECT_EQ (e.transactions.names[e.transactions.names.size() - 1], "Reset ROZO-position.") << c.name;
        EXPECT_TRUE (e.undo()._current_transaction.isEmpty()) << c.name;
        const auto steps = e.undo().getUndoDescriptions();
        ASSERT_EQ (steps.size(), c.undo_steps) << c.name << ": " << steps.joinIntoString (", ");
        if (c.undo_steps == 1)
            EXPECT_EQ (steps[0], "Reset ROZO-position.");
        EXPECT_EQ (e.gestures.events.size() % 2, 0u) << c.name;
    }
}

TEST_F (RozoPosWindow, PressesAndDoubleClicksDuringADragAreIgnored)
{
    e.set_position (0.4f);

    const juce::Point<float> down (100.0f, 100.0f);
    e.press (down);
    e.drag (down - juce::Point<float> (0.0f, 14.0f));
    ASSERT_TRUE (e.view->is_dragging());
    const float start = e.view->_drag_start;

    // Another press (another button, another touch) and a double click while the first drag
    // runs: no new step, no new start.
    e.view->mouseDown (event_at (*e.view, { 10.0f, 10.0f }, { 10.0f, 10.0f }));
    e.view->mouseDoubleClick (event_at (*e.view, { 10.0f, 10.0f }, { 10.0f, 10.0f }, 2));
    EXPECT_FLOAT_EQ (e.view->_drag_start, start);
    EXPECT_EQ (e.transactions.names, juce::StringArray ("Change ROZO-position."));
    EXPECT_NEAR (e.value(), 0.5f, 1e-4f);

    e.release (down - juce::Point<float> (0.0f, 14.0f));
    EXPECT_EQ (e.gestures.events, (std::vector<std::string> { "begin", "end" }));
}

TEST_F (RozoPosWindow, ClosingTheViewMidDragEndsTheGestureAndKeepsTheEdit)
{
    e.set_position (0.2f);

    const juce::Point<float> down (100.0f, 150.0f);
    e.press (down);
    e.drag (down - juce::Point<float> (0.0f, 70.0f));
    ASSERT_TRUE (PosEditor::unbounded());

    // The host closes the editor with the button still down.
    e.view.reset();
    juce::ModifierKeys::currentModifiers = {};

    EXPECT_FALSE (PosEditor::unbounded());
    EXPECT_EQ (e.gestures.events, (std::vector<std::string> { "begin", "end" }));
    EXPECT_TRUE (e.undo()._current_transaction.isEmpty());
    EXPECT_EQ (e.undo().getUndoDescriptions(), juce::StringArray ("Change ROZO-position."));
    EXPECT_NEAR (e.value(), 0.7f, 1e-4f);

    // The host's automation goes on reaching the parameter.
    e.host_param->setValueNotifyingHost (0.3f);
    EXPECT_TRUE (test::run_message_loop_until ([this] { return std::abs (e.value() - 0.3f) < 1e-4f; }));

    // The release that still comes finds no view to end a drag in.
    e.release (down);
}

TEST (RozoPosScreenWindow, RepaintsOnlyWhenAVoiceMoved)
{
    // A window of its own: nothing else repaints the transparent view's area.
    FakePositions voices;
    voices.positions = std::vector<float> (24, -1.0f);
    voices.positions[2] = 0.1f;
    RozoPosDisplay view (nullptr, voices.source());
    view.stopTimer();
    widget_window::ScreenWindow window;
    if (! window.open (view, { 10, 10, 180, 180 }))
        GTEST_SKIP() << "no display";
    view.timerCallback();
    ASSERT_TRUE (test::run_message_loop_until ([&view] { return view._paints.load() > 0; }));

    const auto tick = [&view] { view.timerCallback(); };
    EXPECT_EQ (test::paints_after_tick (view, view._paints, tick, false), 0);
    voices.positions[2] = 0.12f;
    EXPECT_EQ (test::paints_after_tick (view, view._paints, tick, true), 1);
    voices.positions[5] = 0.7f;
    EXPECT_EQ (test::paints_after_tick (view, view._paints, tick, true), 1);
    EXPECT_EQ (test::paints_after_tick (view, view._paints, tick, false), 0);
}

} // namespace rozo_pos_display_test
} // namespace tlvn
