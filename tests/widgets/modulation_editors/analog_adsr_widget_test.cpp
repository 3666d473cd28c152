// The envelope display on the main envelope of a real instance, with the product editor open:
// the mouse is driven with the framework's own mouse events, the undo steps are the editor's.

#include "widgets/modulation_editors/analog_adsr_widget.h"

#include "params/float_value.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "state/tlvn_undo_manager.h"
#include "support/desktop_window.h"
#include "support/editor_fixture.h"
#include "support/log_capture.h"
#include "support/mouse_events.h"
#include "support/repaint_count.h"
#include "support/undo_buttons.h"
#include "the_plugin/the_model.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tlvn
{
namespace analog_adsr_widget_test
{

using Display = AnalogADSRWidget;
using Values = AnalogADSRWidget::Values;

// Builds a value set in the order attack, decay, sustain, release, attack shape, decay and release
// shape. The two shapes default to 0.5, so a test names them just where they matter.
Values values (float a, float d, float s, float r, float sa = 0.5f, float sd = 0.5f)
{
    Values v;
    // The order has to match Display::Param and Display::suffixes, because set() and the drag test
    // use one index for all three. Swapping two entries here would write a time into the sustain
    // parameter, for example.
    v.v = { a, d, s, r, sa, sd };
    return v;
}

// Checks the mapping as pure arithmetic, without a window or an instance. The area starts at 10,
// 20 rather than at 0, 0, so a forgotten offset shows up.
TEST (AnalogADSRGeometry, DotsFollowTimesSustainAndSkew)
{
    const juce::Rectangle<float> area { 10.0f, 20.0f, 400.0f, 200.0f };
    const struct
    {
        const char* why;
        Values values;
        float skew;
        // A time of 1 takes 0.3 of the width, so three times of 1 give 0.3, 0.6 and 1 - 0.3 = 0.7.
        // Shorter times are stretched: at 0.2 each and skew 0.5 the factor is 3.51 / 1.11, about
        // 3.16, which puts the attack dot at 0.19 of the width instead of 0.06, that is at x = 10
        // + 75.9.
        float x1, x2, x3; // fractions of the width
        float ys;         // fraction of the height from the top
    } cases[] = {
        { "all times 0: attack and decay at the left, release at the right", values (0, 0, 0.5f, 0), 0.5f, 0, 0, 1, 0.5f },
        { "all times 1, skew 0.5", values (1, 1, 0.5f, 1), 0.5f, 0.3f, 0.6f, 0.7f, 0.5f },
        { "all times 1 whatever the skew", values (1, 1, 0.5f, 1), 0.001f, 0.3f, 0.6f, 0.7f, 0.5f },
        { "sustain 1 on the top edge", values (0.2f, 0.2f, 1, 0.2f), 0.5f, 0.2f * 0.3f * 3.51f / 1.11f,
          0.4f * 0.3f * 3.51f / 1.11f, 1 - 0.2f * 0.3f * 3.51f / 1.11f, 0 },
        { "sustain 0 on the bottom edge", values (1, 1, 0, 1), 0.5f, 0.3f, 0.6f, 0.7f, 1 },
        { "a skew that would divide by zero stays finite", values (0, 0, 0.5f, 0), -0.01f, 0, 0, 1, 0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        const auto geo = Display::make_geometry (c.values, area, c.skew);
        EXPECT_NEAR (geo.p1.x, 10 + c.x1 * 400, 1e-3f);
        EXPECT_NEAR (geo.p2.x, 10 + c.x2 * 400, 1e-3f);
        EXPECT_NEAR (geo.p3.x, 10 + c.x3 * 400, 1e-3f);
        // The attack dot stays on the top edge whatever the sustain is, while the decay and
        // release dots share the sustain level and so must have exactly the same y.
        EXPECT_EQ (geo.p1.y, 20.0f);
        EXPECT_NEAR (geo.p2.y, 20 + c.ys * 200, 1e-3f);
        EXPECT_EQ (geo.p3.y, geo.p2.y);
        // Modes 1 to 3 are dots. Mode 4 is a segment without a dot of its own, and dot() answers
        // it with the top left corner of the area.
        EXPECT_EQ (geo.dot (4), juce::Point<float> (10, 20));
    }
}

TEST (AnalogADSRGeometry, ShapesOfOneDrawStraightSegments)
{
    // Geometry and path get the same values: the geometry places the end points, and the path adds
    // the bend from the two shapes.
    const auto geo = Display::make_geometry (values (0.5f, 0.5f, 0.5f, 0.5f, 1, 1), { 0, 0, 400, 200 }, 0.5f);
    const auto path = AnalogADSRWidget2::make_path (geo, values (0.5f, 0.5f, 0.5f, 0.5f, 1, 1));
    // A straight attack passes its chord's middle; a bent one lies below it (a steep start).
    const juce::Point<float> attack_middle ((geo.x0 + geo.p1.x) / 2, (geo.y1 + geo.y0) / 2);
    juce::Point<float> nearest;
    // getNearestPoint writes the point on the curve into its second argument; what it returns is a
    // length along the path, which is not needed here.
    path.getNearestPoint (attack_middle, nearest);
    EXPECT_LT (nearest.getDistanceFrom (attack_middle), 0.5f);

    const auto bent = AnalogADSRWidget2::make_path (geo, values (0.5f, 0.5f, 0.5f, 0.5f, 0.2f, 0.2f));
    bent.getNearestPoint (attack_middle, nearest);
    // The same end points with a shape of 0.2 must leave the chord clearly. The 5 pixels against
    // the half pixel above keep the two outcomes well apart, so rounding in the flattened curve
    // cannot blur them.
    EXPECT_GT (nearest.getDistanceFrom (attack_middle), 5.0f);
}

// Both points are in the component's own coordinates. The place of the press travels with each
// event, so a drag can be measured from it.
juce::MouseEvent mouse (juce::Component& on, juce::Point<float> at, juce::Point<float> down)
{
    return test::mouse_event (on, at, down);
}

/** The display as the envelope page sets it up, counting its paints. */
class CountingDisplay : public AnalogADSRWidget2
{
public:
    using AnalogADSRWidget2::AnalogADSRWidget2;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        AnalogADSRWidget2::paint (g);
    }
    // Tests compare this with an earlier reading while the message loop runs, to tell that a paint
    // came after a certain moment.
    std::atomic<int> paints { 0 };
};

/** The product editor on a real instance and a display of the main envelope, 445 × 300 pixels
    with the page's keys (margin 22.5: the area is 400 × 255), in a window of its own. */
class EnvelopeDisplay : public ::testing::Test
{
protected:
    // A parameter's name is this prefix followed by one of Display::suffixes, such as _A.
    static constexpr const char* prefix = "z00_main_adsr";

    // A skip or a failed assertion in here keeps the test body from running, but TearDown() still
    // follows, so it has to cope with a window and a display that were not made.
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        ASSERT_NE (fixture.open(), nullptr);
        ui = fixture.product();
        ASSERT_NE (ui, nullptr);
        display = make (prefix);
        window.emplace (juce::Rectangle<int> { 40, 40, 445, 300 });
        window->add (*display, { 0, 0, 445, 300 });
        ui->_undo_manager->_on_new_transaction.connect (&recorder, [this] (juce::String name) { transactions.add (name); });
        // Comes last, so that undo steps left by opening the editor do not count in a test.
        um().clearUndoHistory();
    }

    void TearDown() override
    {
        // The window shows the display without owning it, so it goes first. Both resets do nothing
        // if a test has already dropped them.
        window.reset();
        display.reset();
    }

    // Takes the prefix as an argument so that a test can also ask for an envelope that has no
    // parameters. The result is not in a window until the caller adds it.
    std::unique_ptr<CountingDisplay> make (const juce::String& param_prefix)
    {
        auto made = std::make_unique<CountingDisplay> (ui, model()._param_registry, param_prefix);
        // These keys are fractions of the height: at 300 pixels a dot size of 0.06 is 18 pixels,
        // and the square in which a press takes a dot is three times as wide, 54 pixels.
        made->_dot_size = 0.06f;
        made->_thick = 0.015f;
        made->_skew = 0.5f;
        made->_gap_fact = 2.0f;
        made->setSize (445, 300);
        return made;
    }

    TheModel& model() { return fixture.instance.model(); }
    TlvnUndoManager& um() { return *ui->_undo_manager; }

    // Dereferences the parameter without a check, so it serves the fixture's display, whose
    // parameters exist, and not the orphan made further down.
    FloatValue& value (Display::Param p) { return *display->param (p)->value; }
    /** Sets the values and lets the display take them; what the parameters hold then (a value
        may snap to its range's step). */
    Values set (const Values& v)
    {
        for (int p = 0; p < Display::num_params; ++p)
            value ((Display::Param) p).set_value_01_wo_um (v.v[(size_t) p]);
        // The changes reach the display as posted messages and its copy 50 ms later: wait for
        // the copy itself, since on a loaded machine the messages may not have come yet.
        test::run_message_loop_until (
            [this] { return ! display->_stale && ! display->isTimerRunning() && display->_shown == display->read_values(); });
        return display->read_values();
    }

    // Works from the parameters and not from the copy on screen, so it follows a drag at once. The
    // size is fixed at 445 × 300, even while the display itself has another one.
    Display::Geometry geometry()
    {
        return display->geometry_of (display->read_values(), display->drawing_area (445, 300));
    }

    void press (juce::Point<float> at) { display->mouseDown (mouse (*display, at, at)); }

    void drag (juce::Point<float> from, std::vector<juce::Point<float>> path)
    {
        press (from);
        for (auto at : path)
            display->mouseDrag (mouse (*display, at, from));
        display->mouseUp (mouse (*display, path.empty() ? from : path.back(), from));
    }

    void undo() { test::undo_as_the_buttons_do (*model()._state, um(), true); }

    /** The parameters whose gestures begin and end, in order, by suffix. */
    struct Gestures : Receiver
    {
        // Hears just what happens after it is made, so it has to exist before the press if the
        // begins matter.
        explicit Gestures (EnvelopeDisplay& test)
        {
            for (int p = 0; p < Display::num_params; ++p)
                test.value ((Display::Param) p)._on_gesture_changed.connect (this, [this, p] (bool starts) {
                    // The order of the parameters is what counts: one parameter's begins in a
                    // row count once.
                    auto& list = starts ? begun : ended;
                    // Compares with the last entry alone: _D _D _S is kept as _D _S, but _D _S _D
                    // would stay as three entries.
                    if (list.isEmpty() || list[list.size() - 1] != Display::suffixes[(size_t) p])
                        list.add (Display::suffixes[(size_t) p]);
                });
        }
        // The slots write into the two lists, so they are unlinked here while the lists still
        // exist. A base class destructor would run after the lists are gone.
        ~Gestures() override { unlink_from_all(); }
        juce::StringArray begun, ended;
    };

    // Declared first and therefore destroyed last: the display and the recorder's connection both
    // depend on the editor that the fixture keeps open.
    test::EditorFixture fixture;
    TheUi* ui = nullptr;
    std::unique_ptr<CountingDisplay> display;
    std::optional<test::DesktopWindow> window;
    struct Recorder : Receiver
    {
        ~Recorder() override { unlink_from_all(); }
    } recorder;
    juce::StringArray transactions;
};

TEST_F (EnvelopeDisplay, APressPicksItsDragByPlaceAndOpensTheGesturesInOrder)
{
    // Times of 0.2 put about 76 pixels between the attack and decay dots. That is more than the 54
    // of a square, so the squares stay apart and a segment can be hit between them.
    set (values (0.2f, 0.2f, 0.5f, 0.2f));
    const auto g = geometry();
    // Side of a dot's square, 54 pixels. The cases use its half: 26.5 pixels to the right of the
    // release dot still takes the dot, while 27 falls on the segment.
    const float e = 3 * 0.06f * 300;
    const struct
    {
        const char* why;
        juce::Point<float> at;
        int mode;
        const char* transaction;
        // Where a dot moves two parameters, the gestures nest: the one that began last ends first.
        juce::StringArray begun, ended;
    } cases[] = {
        { "the attack dot", g.p1, 1, "Change ADSR attack", { "_A" }, { "_A" } },
        { "the decay dot", g.p2, 2, "Change ADSR decay and sustain level", { "_D", "_S" }, { "_S", "_D" } },
        { "the release dot", g.p3 + juce::Point<float> (e / 2 - 0.5f, 0), 3, "Change ADSR release and sustain level",
          { "_R", "_S" }, { "_S", "_R" } },
        { "left of the attack dot", { g.x0 + 2, g.y1 }, 4, "Change ADSR slew of attack", { "_ratio_a" }, { "_ratio_a" } },
        { "between attack and decay", { (g.p1.x + g.p2.x) / 2 + 2, g.y0 }, 5, "Change ADSR slew of decay and release",
          { "_ratio_dr" }, { "_ratio_dr" } },
        { "right of the release dot", { g.x1 - 2, g.y0 }, 5, "Change ADSR slew of decay and release", { "_ratio_dr" },
          { "_ratio_dr" } },
        { "the plateau", { (g.p2.x + g.p3.x) / 2, g.y0 }, 6, "Change ADSR sustain level", { "_S" }, { "_S" } },
        { "the square is half-open: its right edge is outside", g.p3 + juce::Point<float> (e / 2, 0), 5,
          "Change ADSR slew of decay and release", { "_ratio_dr" }, { "_ratio_dr" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        // Made anew for each case and before the press, so the lists start empty and the begins
        // are heard.
        Gestures gestures (*this);
        auto& begun = gestures.begun;
        auto& ended = gestures.ended;
        transactions.clear();
        const auto before = display->read_values();

        press (c.at);
        EXPECT_EQ (display->_drag_mode, c.mode);
        EXPECT_EQ (transactions, juce::StringArray (c.transaction));
        EXPECT_EQ (begun.joinIntoString (" "), c.begun.joinIntoString (" "));
        // The gestures stay open for as long as the button is down; a host sees one continuous
        // touch.
        EXPECT_TRUE (ended.isEmpty());
        display->mouseUp (mouse (*display, c.at, c.at));
        EXPECT_EQ (display->_drag_mode, 0);
        EXPECT_EQ (ended.joinIntoString (" "), c.ended.joinIntoString (" "));
        EXPECT_TRUE (um()._current_transaction.isEmpty()) << "the transaction is closed";
        EXPECT_EQ (display->read_values(), before) << "a press without movement changes nothing";
    }
    // Eight presses without movement have left no action behind that an undo could take back.
    EXPECT_EQ (um().getNumActionsInCurrentTransaction(), 0);
}

// Squares can overlap, so the order in which they are tested decides which dot a press takes.
// Without decay first, a decay dot lying on another one could not be grabbed.
TEST_F (EnvelopeDisplay, OverlappingSquaresTakeTheDecayDotFirst)
{
    // All times 0 at full sustain: the attack and decay dots share the top left corner.
    set (values (0, 0, 1, 0));
    press (geometry().p1);
    EXPECT_EQ (display->_drag_mode, Display::decay_dot);
    display->mouseUp (mouse (*display, geometry().p1, geometry().p1));

    // All times 1: decay and release dots 0.1 of the width (40 px) apart, squares 54 px wide.
    set (values (1, 1, 0.5f, 1));
    const auto g = geometry();
    ASSERT_LT (g.p3.x - g.p2.x, 3 * 0.06f * 300);
    // The middle is 20 pixels from either dot, less than the 27 of half a square, so both squares
    // contain it and the order alone decides.
    const auto between = (g.p2 + g.p3) / 2.0f;
    press (between);
    EXPECT_EQ (display->_drag_mode, Display::decay_dot);
    display->mouseUp (mouse (*display, between, between));
}

TEST_F (EnvelopeDisplay, DragsMapOverFourFifthsOfTheAreaAndClamp)
{
    const auto start = values (0.2f, 0.3f, 0.5f, 0.4f, 0.5f, 0.6f);
    // The drawing area of a 445 × 300 display. Horizontal moves and shape changes run over 0.8 of
    // it: 80 pixels to the right are 80 / 320 = 0.25, which takes an attack of 0.2 to 0.45.
    // Sustain uses the whole height, so 63.75 pixels up are 0.25.
    const float w = 400, h = 255;
    const struct
    {
        const char* why;
        int mode;
        juce::Point<float> move; // from the press
        Values expected;
    } cases[] = {
        { "attack right by a quarter of 0.8 w", 1, { 0.2f * w, 0 }, values (0.45f, 0.3f, 0.5f, 0.4f, 0.5f, 0.6f) },
        { "attack far beyond the right edge clamps at 1", 1, { 5 * w, 0 }, values (1, 0.3f, 0.5f, 0.4f, 0.5f, 0.6f) },
        { "attack far beyond the left edge clamps at 0", 1, { -5 * w, 0 }, values (0, 0.3f, 0.5f, 0.4f, 0.5f, 0.6f) },
        { "decay right, sustain set absolutely", 2, { 0.08f * w, -0.25f * h }, values (0.2f, 0.4f, 0.75f, 0.4f, 0.5f, 0.6f) },
        { "sustain above the component clamps at 1", 2, { 0, -3 * h }, values (0.2f, 0.3f, 1, 0.4f, 0.5f, 0.6f) },
        { "release left lengthens it", 3, { -0.08f * w, 0.25f * h }, values (0.2f, 0.3f, 0.25f, 0.5f, 0.5f, 0.6f) },
        { "sustain below the component clamps at 0", 6, { 0, 3 * h }, values (0.2f, 0.3f, 0, 0.4f, 0.5f, 0.6f) },
        { "attack segment down raises its shape", 4, { 0, 0.08f * h }, values (0.2f, 0.3f, 0.5f, 0.4f, 0.6f, 0.6f) },
        { "decay segment up raises the shape", 5, { 0, -0.08f * h }, values (0.2f, 0.3f, 0.5f, 0.4f, 0.5f, 0.7f) },
        { "decay segment far up clamps at 1", 5, { 0, -9 * h }, values (0.2f, 0.3f, 0.5f, 0.4f, 0.5f, 1) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        // Each case starts from the same values, since the previous one has moved them.
        set (start);
        const auto g = geometry();
        juce::Point<float> from;
        // The place of the press selects the mode, so each case needs a point that lies in its own
        // zone and outside the squares of the other dots.
        switch (c.mode)
        {
            case 1: from = g.p1; break;
            case 2: from = g.p2; break;
            case 3: from = g.p3; break;
            case 4: from = { g.x0 + 1, g.y1 }; break;
            case 5: from = { (g.p1.x + g.p2.x) / 2, g.y0 }; break;
            default: from = { (g.p2.x + g.p3.x) / 2, g.ys }; break;
        }
        // Must follow set() and precede the press, so that the list checked below holds this drag
        // and nothing else.
        um().clearUndoHistory();
        press (from);
        ASSERT_EQ (display->_drag_mode, c.mode);
        // Two moves show that the distance is measured from the press and not added up. For the
        // first case they are 40 and then 80 pixels, giving 0.325 and then 0.45; adding them would
        // end at 0.575.
        display->mouseDrag (mouse (*display, from + c.move * 0.5f, from));
        display->mouseDrag (mouse (*display, from + c.move, from));
        display->mouseUp (mouse (*display, from + c.move, from));
        const auto after = display->read_values();
        // The tolerance leaves room for parameters that snap to a step. All six are compared, so a
        // drag that touches a parameter it should leave alone fails too.
        for (size_t p = 0; p < (size_t) Display::num_params; ++p)
            EXPECT_NEAR (after.v[p], c.expected.v[p], 2e-3f) << Display::suffixes[p];
        EXPECT_EQ (um().getUndoDescriptions(), juce::StringArray (Display::transaction_name (c.mode))) << "one undo step";
    }
}

TEST_F (EnvelopeDisplay, OneUndoTakesADragBackAndTheTimerRedrawsIt)
{
    const auto start = set (values (0.2f, 0.3f, 0.5f, 0.4f));
    test::settle_paints ([this] { return display->paints.load(); });
    int changes = 0;
    // Declared after the counter, so it is unlinked before the counter goes out of scope.
    Recorder listener;
    display->_on_changed.connect (&listener, [&changes] { ++changes; });

    const auto g = geometry();
    press (g.p2);
    // 40 pixels right add 40 / 320 = 0.125 to the decay, and 60 pixels up add 60 / 255, about
    // 0.235, to the sustain. One drag therefore changes two parameters.
    display->mouseDrag (mouse (*display, g.p2 + juce::Point<float> (40, -60), g.p2));
    EXPECT_EQ (display->_shown, start) << "the drag handler draws nothing itself";
    EXPECT_EQ (changes, 0);
    // Already set when the handler returns, before the message loop has had a chance to run.
    EXPECT_TRUE (display->_stale);
    display->mouseUp (mouse (*display, g.p2 + juce::Point<float> (40, -60), g.p2));

    const auto dragged = display->read_values();
    // Both must have moved, or the check after the undo would pass for a value that never changed.
    EXPECT_NE (dragged[Display::decay], start[Display::decay]);
    EXPECT_NE (dragged[Display::sustain], start[Display::sustain]);
    // A paint alone proves nothing: the window may be exposed again. Wait for the copy and a
    // paint after it.
    const int paints = display->paints;
    EXPECT_TRUE (test::run_message_loop_until ([&] { return display->_shown == dragged && display->paints > paints; }));
    EXPECT_EQ (display->_shown, dragged);
    EXPECT_EQ (changes, 1) << "the changes of one drag come as one update";

    ASSERT_EQ (um().getUndoDescriptions(), juce::StringArray ("Change ADSR decay and sustain level"));
    undo();
    EXPECT_EQ (display->read_values(), start) << "decay and sustain both restored";
    const int paints_before_undo_draw = display->paints;
    EXPECT_TRUE (test::run_message_loop_until (
        [&] { return display->_shown == start && display->paints > paints_before_undo_draw; }));
    EXPECT_EQ (display->_shown, start);
    // One more update for the undo, although it restores two parameters. No mouse event is
    // involved: the display follows the parameters themselves.
    EXPECT_EQ (changes, 2);
}

TEST_F (EnvelopeDisplay, PaintDrawsTheCurveAndDotsFromTheCopiedValues)
{
    display->_gap_fact = 1.0f;
    display->_line_clr._name = "shade5";
    set (values (0.2f, 0.3f, 0.5f, 0.4f, 1, 1));
    const auto shown = display->_shown;
    const auto g = geometry();

    // The parameters move on; until the timer runs the display draws what it copied.
    value (Display::sustain).set_value_01_wo_um (0.9f);

    // The image starts out transparent, so an alpha of 0 below means that nothing was drawn there.
    juce::Image image (juce::Image::ARGB, 445, 300, true);
    {
        juce::Graphics gr (image);
        // Paints synchronously. The message loop does not run in between, so the timer cannot
        // bring the new sustain into the copy first.
        display->paintEntireComponent (gr, false);
    }
    EXPECT_EQ (display->_shown, shown);
    const auto gap = ColourRegistry::the_registry()._get_clr ("panel_back_clr");
    const auto line = ColourRegistry::the_registry()._get_clr ("shade5");
    EXPECT_EQ (image.getPixelAt ((int) g.p2.x, (int) g.p2.y).withAlpha (1.0f), gap) << "a gap disc under the dot";
    const int mid = juce::roundToInt ((g.p2.x + g.p3.x) / 2);
    EXPECT_EQ (image.getPixelAt (mid, juce::roundToInt (g.ys)), line) << "the sustain line at the copied level";
    // y0 is the top of the area, so a level of 0.9 lies a tenth of the height below it, at 22.5 +
    // 25.5 = 48, while the copied 0.5 is drawn at 150.
    EXPECT_EQ (image.getPixelAt (mid, juce::roundToInt (g.y0 + 0.1f * g.h)).getAlpha(), 0) << "none at the new level";
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0) << "no background";
}

TEST_F (EnvelopeDisplay, AnEnvelopeWithoutParametersLogsOnceDrawsNothingAndIgnoresTheMouse)
{
    // Has to exist before make(), because the missing parameters are logged while the display is
    // being built.
    test::LogCapture log;
    auto orphan = make ("z01_ADSR_03");
    const auto errors = log.static_errors_but_missing_colours();
    // Six parameters are missing, but one message is enough; it names the first of them, the
    // prefix with _A.
    ASSERT_EQ (errors.size(), 1) << errors.joinIntoString ("\n");
    EXPECT_TRUE (errors[0].contains ("z01_ADSR_03_A"));
    EXPECT_FALSE (orphan->has_params());

    juce::Image image (juce::Image::ARGB, 445, 300, true);
    {
        juce::Graphics gr (image);
        orphan->paintEntireComponent (gr, false);
    }
    // Samples a grid of every fifth pixel, and the assertion stops at the first painted one
    // instead of reporting thousands.
    for (int y = 0; y < 300; y += 5)
        for (int x = 0; x < 445; x += 5)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);

    // The orphan belongs to the same editor, so a transaction it opened would reach the recorder.
    transactions.clear();
    const juce::Point<float> at (200, 150);
    orphan->mouseDown (mouse (*orphan, at, at));
    orphan->mouseDrag (mouse (*orphan, at + juce::Point<float> (50, 50), at));
    orphan->mouseUp (mouse (*orphan, at, at));
    EXPECT_TRUE (transactions.isEmpty());
    EXPECT_EQ (orphan->_drag_mode, 0);
}

TEST_F (EnvelopeDisplay, ADisplayWithoutRoomEditsNothing)
{
    const auto before = set (values (0.2f, 0.3f, 0.5f, 0.4f));
    const struct
    {
        const char* why;
        int width, height;
        // The margins follow the dot size. At 0.06 they are 22.5 pixels on each side, 45 together,
        // so a width of 40 leaves less than nothing to draw in.
        float dot_size;
    } cases[] = { { "no size", 0, 0, 0.06f },
                  { "narrower than its margins", 40, 300, 0.06f },
                  { "dots so large the margins take the height", 445, 300, 0.5f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        display->setSize (c.width, c.height);
        display->_dot_size = c.dot_size;
        transactions.clear();
        const juce::Point<float> at (1, 1);
        display->mouseDown (mouse (*display, at, at));
        display->mouseDrag (mouse (*display, at + juce::Point<float> (30, 30), at));
        display->mouseUp (mouse (*display, at, at));
        EXPECT_TRUE (transactions.isEmpty());
        EXPECT_EQ (display->read_values(), before);
    }

    // A display that shrinks to nothing mid-drag writes no value, let alone not a number.
    display->setSize (445, 300);
    // Restored before geometry() is called, which takes the margins from it; the loop has left the
    // dots at 0.5.
    display->_dot_size = 0.06f;
    const auto g = geometry();
    press (g.p2);
    display->setSize (0, 0);
    display->mouseDrag (mouse (*display, g.p2 + juce::Point<float> (30, 30), g.p2));
    display->mouseUp (mouse (*display, g.p2, g.p2));
    EXPECT_EQ (display->read_values(), before);
    // The release has to close the transaction even when there is no area left, or later edits
    // would join this one.
    EXPECT_TRUE (um()._current_transaction.isEmpty());
}

TEST_F (EnvelopeDisplay, ADisplayGoneMidDragLeavesNoGestureOpen)
{
    const auto g = geometry();
    press (g.p3);
    ASSERT_EQ (display->_drag_mode, Display::release_dot);
    // Connected after the press on purpose: the ends are what matters here.
    Gestures gestures (*this);
    window.reset();
    // No mouse-up ever arrives, so destroying the display has to end both gestures, in reverse
    // order, and close the transaction. A host would otherwise take the parameters as still being
    // held.
    display.reset();
    EXPECT_EQ (gestures.ended.joinIntoString (" "), "_S _R") << "both gestures ended";
    EXPECT_TRUE (um()._current_transaction.isEmpty());
}

} // namespace analog_adsr_widget_test
} // namespace tlvn
