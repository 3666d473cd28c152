/*
 * Checks which icon and colour the SVG buttons show, what happens when an icon can't be read, and
 * which signals the mouse sets off. The first tests need no window: `prepare` gives a button its
 * colours and size, a state is forced on it, and single pixels of its drawing are compared. The
 * later ones open a window, send mouse events and compare the recorded signals in order, so a
 * change in the emission order fails them too. The last fixture adds a host parameter and an undo
 * manager, to see that a user's press writes a step while undo and automation do not.
 */
#include "widgets/buttons/svg_action_button.h"

#include "support/log_capture.h"
#include "widgets/widget_window.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tlvn
{
namespace svg_action_button_test
{

using widget_window::bright;
using widget_window::pixel;
using Events = std::vector<std::string>;
using State = juce::Button::ButtonState;

// Icons are drawn in white; the button paints them in its state colours.
const char* full_square = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">
  <rect x="0" y="0" width="10" height="10" fill="#ffffff"/></svg>)";

// Two white bars with a transparent stripe between them: where the full square shows colour in
// the middle, this one shows nothing.
const char* two_bars = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">
  <rect x="0" y="0" width="10" height="4" fill="white"/>
  <rect x="0" y="6" width="10" height="4" fill="white"/></svg>)";

// Parses SVG text into a drawable. The length comes from `strlen`, so the closing zero byte is not
// part of the data.
std::shared_ptr<juce::Drawable> icon (const char* svg)
{
    return juce::Drawable::createFromImageData (svg, std::strlen (svg));
}

// The same values stand as text in `prepare`. Pixels are compared exactly, so a colour has to be
// changed in both places.
const juce::Colour off_clr (0xff204060);
const juce::Colour on_clr (0xff80a0c0);
const juce::Colour disabled_clr (0xff303030);


/** A 30 × 30 button with test colours: the icon fills (3, 3, 24, 24), its middle at (15, 15), a
    point of the top bar of `two_bars` at (15, 6). */
template <typename B>
void prepare (B& button)
{
    test::add_colours ("t_svg_off = ff204060\nt_svg_on = ff80a0c0\nt_svg_dis = ff303030\nt_svg_other = ff00ff00\n");
    // The names have to be in place before `setBounds` below, because the button takes its colours
    // into its images when it is resized; a name set later shows only after another change of
    // size.
    button._off_clr._name = "t_svg_off";
    button._on_clr._name = "t_svg_on";
    button._disabled_clr._name = "t_svg_dis";
    button.setVisible (true);
    button.setBounds (0, 0, 30, 30);
}

struct StateCase
{
    bool on;
    State state; // buttonNormal, buttonOver, buttonDown; -1 for disabled
    // Passed inverted to `setEnabled`. The disabled rows of the tables pair it with `buttonNormal`
    // and expect the same colour for on and off.
    bool disabled;
    juce::Colour expected;
};

/** Shows every case on the button and reads the pixel at `where`. */
template <typename B>
void expect_state_images (B& button, std::initializer_list<StateCase> cases, juce::Point<int> where)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "on " << c.on << ", state " << int (c.state) << ", disabled " << c.disabled);
        // The forced state has to come last: JUCE works out the button state again from the mouse
        // when the enablement changes, which would undo an earlier `setState`. The cases share one
        // button, so a row also shows that nothing of the row before it sticks.
        button.setEnabled (! c.disabled);
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setState (c.state);
        EXPECT_EQ (pixel (button, where.x, where.y), c.expected);
    }
}

// With a single icon, colour is the only sign of the state. A pressed button shows the state it
// would change to: off and down gives the bright on colour, on and down the bright off colour.
// Hovering brightens the present colour instead.
TEST (SvgActionButton, EachStateShowsItsColourAndAPressPreviewsTheComingState)
{
    SvgActionButton button (nullptr, icon (full_square));
    prepare (button);

    expect_state_images (button,
                         {
                             { false, State::buttonNormal, false, off_clr },
                             { false, State::buttonOver, false, bright (off_clr) },
                             { false, State::buttonDown, false, bright (on_clr) },
                             { false, State::buttonNormal, true, disabled_clr },
                             { true, State::buttonNormal, false, on_clr },
                             { true, State::buttonOver, false, bright (on_clr) },
                             { true, State::buttonDown, false, bright (off_clr) },
                             { true, State::buttonNormal, true, disabled_clr },
                         },
                         { 15, 15 });
}

TEST (SvgActionButton, ColourKeysTakeEffectAtTheNextResize)
{
    SvgActionButton button (nullptr, icon (full_square));
    prepare (button);
    button._off_clr._name = "t_svg_other";

    EXPECT_EQ (pixel (button, 15, 15), off_clr) << "a repaint alone keeps the images";
    // One pixel more in height, because JUCE calls `resized` only when the size really changes;
    // the same bounds again would leave the old images. The point (15, 15) still lies inside the
    // icon at 30 × 31.
    button.setBounds (0, 0, 30, 31);
    EXPECT_EQ (pixel (button, 15, 15), juce::Colour (0xff00ff00));
}

TEST (SvgActionButton, ADisabledParentDisablesTheIcon)
{
    juce::Component parent;
    SvgActionButton button (nullptr, icon (full_square));
    prepare (button);
    parent.addAndMakeVisible (button);

    // The button's own enabled flag is not touched. JUCE counts a component as disabled when a
    // parent is, and tells the children of the change, so the icon follows both ways without a
    // resize.
    parent.setEnabled (false);
    EXPECT_EQ (pixel (button, 15, 15), disabled_clr);
    parent.setEnabled (true);
    EXPECT_EQ (pixel (button, 15, 15), off_clr);
}

TEST (SvgActionButton, TheOffTooltipReplacesTheTooltipOnlyWhileOffAndSet)
{
    struct Case
    {
        bool on;
        const char* tooltip_off;
        const char* expected;
    };
    // The four rows are all combinations of on or off with an off tooltip set or empty. Only off
    // together with a set text gives "press to arm"; the other three fall back to "armed".
    for (const auto& c : { Case { false, "press to arm", "press to arm" }, Case { true, "press to arm", "armed" },
                           Case { false, "", "armed" }, Case { true, "", "armed" } })
    {
        SvgActionButton button (nullptr, icon (full_square));
        button.set_tooltip ("armed");
        button._tooltip_off = c.tooltip_off;
        button.setToggleState (c.on, juce::dontSendNotification);
        EXPECT_EQ (button.get_tooltip(), c.expected) << c.on << " '" << c.tooltip_off << "'";
    }
}

TEST (SvgActionButton, KeysAreRegisteredForTheLayoutScript)
{
    SvgActionButton button (nullptr, icon (full_square));
    for (const auto* key : { "on_clr", "off_clr", "disabled_clr", "tooltip_off", "sync_to" })
        EXPECT_TRUE (button._named_strings.contains (key)) << key;

    // Writing by key changes the member itself, with no further update call. The keys are the
    // names a layout script uses, so renaming one here means renaming it in the scripts.
    ASSERT_TRUE (button._named_strings.set_value ("off_clr", "t_svg_other"));
    EXPECT_EQ (button._off_clr._name, "t_svg_other");
}

TEST (SvgActionButton, AnIconThatDoesNotParseLeavesAWorkingButtonWithoutImageAndOneLogLine)
{
    // Has to exist before the button, since the parse error is logged during construction: the
    // count is already 1 before anything else is done with the button.
    test::LogCapture log;
    const char garbage[] = "<svg this is not";
    // `sizeof` counts the closing zero byte as well, so 17 bytes are handed over for 16
    // characters.
    SvgActionButton button (nullptr, garbage, sizeof (garbage));

    EXPECT_EQ (button._icon, nullptr);
    EXPECT_EQ (log.static_errors_but_missing_colours().size(), 1);
    EXPECT_EQ (button.getNormalImage(), nullptr);

    // Resizing, painting and clicking all go on without images.
    prepare (button);
    widget_window::snapshot (button);
    button.triggerClick();

    // Embedded icons that are missing or broken: the loader logs each once, the button nothing.
    widget_window::TestResources resources;
    for (const auto* name : { "nothing_svg", "broken_svg" })
    {
        // The first icon is the one for the on state, and it is the one that fails here. The
        // second loads without a log line, yet the button ends up with no normal image: a good off
        // icon does not make up for a missing on icon.
        SvgToggleButton toggle (nullptr, BinarySvg::create (name), BinarySvg::create ("test_arrow_svg"));
        prepare (toggle);
        toggle.setState (State::buttonDown);
        toggle.setToggleState (true, juce::sendNotification);
        widget_window::snapshot (toggle);
        EXPECT_EQ (toggle.getNormalImage(), nullptr) << name;
    }
    EXPECT_EQ (log.static_errors_but_missing_colours().size(), 3);
    // Entry 0 is the parse error of the garbage button above, so the two embedded icons are
    // entries 1 and 2, in the order of the loop. A missing icon and an unreadable one give
    // different messages.
    EXPECT_EQ (log.static_errors_but_missing_colours()[1], "Can't access binary svg 'nothing_svg'");
    EXPECT_EQ (log.static_errors_but_missing_colours()[2], "Can't parse binary svg 'broken_svg'");
}

TEST (SvgToggleButton, WithTwoIconsAPressBrightensTheStatesOwnIcon)
{
    // The on icon is passed first and the off icon second. The full square therefore belongs to on
    // and the two bars to off, which the transparent stripe proves below.
    SvgToggleButton button (nullptr, icon (full_square), icon (two_bars));
    prepare (button);

    // In the stripe of the off icon nothing is drawn: the off icon shows in every off state.
    const juce::Colour none (0x00000000);
    expect_state_images (button,
                         {
                             { false, State::buttonNormal, false, none },
                             { false, State::buttonDown, false, none },
                             { true, State::buttonNormal, false, on_clr },
                             { true, State::buttonDown, false, bright (on_clr) },
                         },
                         { 15, 15 });

    // At (15, 6) both icons draw something: 10 units fill 24 pixels, so the top bar reaches from y
    // 3 to 12.6. Here the colour is under test, and a press keeps the state's own colour,
    // brightened, instead of previewing the other one.
    expect_state_images (button,
                         {
                             { false, State::buttonNormal, false, off_clr },
                             { false, State::buttonOver, false, bright (off_clr) },
                             { false, State::buttonDown, false, bright (off_clr) },
                             { false, State::buttonNormal, true, disabled_clr },
                             { true, State::buttonNormal, false, on_clr },
                             { true, State::buttonOver, false, bright (on_clr) },
                             { true, State::buttonDown, false, bright (on_clr) },
                             { true, State::buttonNormal, true, disabled_clr },
                         },
                         { 15, 6 });
}

TEST (SvgToggleButton, WithOneIconItShowsTheActionButtonsImages)
{
    SvgToggleButton button (nullptr, icon (full_square));
    prepare (button);
    // Without a second icon a press goes back to previewing the coming state, as two equal-looking
    // icons could not show it otherwise.
    expect_state_images (button,
                         {
                             { false, State::buttonDown, false, bright (on_clr) },
                             { true, State::buttonDown, false, bright (off_clr) },
                             { true, State::buttonNormal, true, disabled_clr },
                         },
                         { 15, 15 });

    const auto size = std::strlen (full_square);
    SvgToggleButton from_data (nullptr, full_square, size);
    prepare (from_data);
    EXPECT_EQ (pixel (from_data, 15, 15), off_clr);
    // These two settings together make the button flip on the press and not on the release, which
    // the window tests below rely on.
    EXPECT_TRUE (from_data.getClickingTogglesState());
    EXPECT_TRUE (from_data.getTriggeredOnMouseDown());
}

//==============================================================================
/** A button in a real window, its three signals recorded in one list. */
template <typename B>
class SvgButtonWindowTest : public ::testing::Test
{
protected:
    // The recorder is connected only after the window is open, so signals from opening it are not
    // in the list. After a skip GoogleTest leaves out the test body but still calls `TearDown`.
    void SetUp() override
    {
        if (! screen.open (button, { 20, 20, 30, 30 }))
            GTEST_SKIP() << "no display";
        recorder.record (button.on_click, "on_click");
        recorder.record (button.after_click, "after_click");
        recorder.record (button.on_toggle_state_change, "on_toggle_state_change");
    }

    // Members are destroyed in reverse order: the recorder first, then the button, and the window
    // that shows it last.
    widget_window::ScreenWindow screen;
    B button { nullptr, icon (full_square) };
    widget_window::Recorder recorder;
    // In window coordinates, the middle of the button: 20 + 30 / 2 = 35 both ways.
    const juce::Point<float> inside { 35.0f, 35.0f };
};

using SvgActionButtonWindow = SvgButtonWindowTest<SvgActionButton>;
using SvgToggleButtonWindow = SvgButtonWindowTest<SvgToggleButton>;

// `on_toggle_state_change` does not mean that the toggle state has changed. It comes when the
// button goes down and when it returns to normal, carrying the current state, and stays silent for
// the hover state. The action button never flips here, so the value is off throughout.
TEST_F (SvgActionButtonWindow, HoverIsSilentAPressReportsTheUnchangedStateAndLeavingReportsAgain)
{
    screen.move (inside);
    EXPECT_EQ (recorder.take(), Events {}) << "entering the hover state emits nothing";

    screen.press (inside);
    EXPECT_EQ (recorder.take(), (Events { "on_click off", "on_toggle_state_change off", "after_click off" }));

    screen.release (inside);
    EXPECT_EQ (recorder.take(), Events {}) << "back to hover";
    EXPECT_FALSE (button.getToggleState());

    screen.move (screen.outside);
    EXPECT_EQ (recorder.take(), (Events { "on_toggle_state_change off" }));
}

TEST_F (SvgToggleButtonWindow, APressFlipsAtOnceAndTheReleaseDoesNotFlipAgain)
{
    screen.move (inside);
    screen.press (inside);
    EXPECT_TRUE (button.getToggleState());
    // `on_click` still carries the old state. Going down then reports off, the flip reports on,
    // and `after_click` closes with the new state. A slot that needs the result of the press must
    // use `after_click`.
    EXPECT_EQ (recorder.take(), (Events { "on_click off", "on_toggle_state_change off", "on_toggle_state_change on",
                                          "after_click on" }));

    screen.release (inside);
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (recorder.take(), Events {});

    screen.move (screen.outside);
    EXPECT_EQ (recorder.take(), (Events { "on_toggle_state_change on" }));

    // The second press turns it off again.
    screen.move (inside);
    screen.press (inside);
    screen.release (inside);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (recorder.take(), (Events { "on_click on", "on_toggle_state_change on", "on_toggle_state_change off",
                                          "after_click off" }));
}

// The slot destroys the button in the middle of its own `on_click`. The press code may not touch
// the button after that, so `after_click` must not come.
TEST_F (SvgToggleButtonWindow, ASlotThatDeletesTheButtonEndsThePress)
{
    auto doomed = std::make_unique<SvgToggleButton> (nullptr, icon (full_square));
    // The window does not take ownership; `doomed` stays the only owner, so the slot's `reset`
    // really deletes the button. It stands at x 100 to 130, clear of the fixture's own button,
    // which ends at 50.
    screen.window.addAndMakeVisible (*doomed);
    doomed->setBounds (100, 20, 30, 30);

    widget_window::Recorder watcher;
    watcher.record (doomed->after_click, "after_click");
    doomed->on_click.connect (&watcher, [&] (bool, const juce::MouseEvent&) { doomed.reset(); });

    screen.move ({ 110.0f, 30.0f });
    screen.press ({ 110.0f, 30.0f });
    // The release arrives at a spot where the button no longer exists, and has to pass without
    // effect.
    screen.release ({ 110.0f, 30.0f });
    // Shows that the slot did run. Without this, the empty list below could also mean that the
    // press missed the button.
    EXPECT_EQ (doomed, nullptr);
    EXPECT_EQ (watcher.take(), Events {});
}

//==============================================================================
/** A toggle bound to a real on/off host parameter of a whole instance. */
class BoundSvgToggle : public SvgToggleButtonWindow
{
protected:
    // The instance goes first: the binding leaves its parameter before.
    void TearDown() override
    {
        button._button_syncer.reset();
        button._param.reset();
    }

    // As a member of the derived class it is destroyed before the `button` of the base class,
    // which is why `TearDown` has to release the binding while the instance still exists.
    widget_window::BoundInstance bound;
};

TEST_F (BoundSvgToggle, OnlyAboveOneHalfIsOnAndAPressWritesOneUndoStepBeforeAfterClick)
{
    const auto limiter = bound.param ("limiter_on");
    // Set before binding, so the next check also shows that `sync_to` takes over the present value
    // at once. Writes by this call leave no undo step, as the count of 0 below confirms.
    limiter->value->set_value_01_wo_um (0.5f);
    button.sync_to (limiter, &bound.undo_manager());
    EXPECT_FALSE (button.getToggleState()) << "exactly one half is off";

    limiter->value->set_value_01_wo_um (0.51f);
    EXPECT_TRUE (button.getToggleState());
    limiter->value->set_value_01_wo_um (0.0f);
    EXPECT_FALSE (button.getToggleState());
    ASSERT_EQ (bound.undo_steps(), 0);

    // Outside the range of 0 to 1, so a slot that never ran can't be mistaken for a written value.
    // The slot reads the parameter, which must already hold 1 when `after_click` arrives.
    float value_at_after_click = -1.0f;
    button.after_click.connect (&recorder, [&] (bool) { value_at_after_click = limiter->value->get_value_01(); });

    screen.move (inside);
    screen.press (inside);
    screen.release (inside);
    EXPECT_EQ (value_at_after_click, 1.0f);
    EXPECT_EQ (bound.undo_steps(), 1);

    bound.undo_manager().undo();
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (limiter->value->get_value_01(), 0.0f);
    EXPECT_EQ (bound.undo_steps(), 0);
    // A new action clears JUCE's redo list. Had the button written its flip back to the parameter
    // as an undoable change, there would be nothing left to redo.
    EXPECT_TRUE (bound.undo_manager().canRedo()) << "undo flipped the button without writing a step of its own";
}

TEST_F (BoundSvgToggle, HostAutomationFromAnotherThreadFlipsItWithoutAnUndoStep)
{
    const auto limiter = bound.param ("limiter_on");
    limiter->value->set_value_01_wo_um (0.0f);
    button.sync_to (limiter, &bound.undo_manager());

    auto* host = dynamic_cast<HostParameter*> (limiter->value.get());
    ASSERT_NE (host, nullptr);
    ASSERT_TRUE (test::run_off_message_thread ([&] { host->get_parameter().setValueNotifyingHost (1.0f); }, 30000));
    // The change reaches the button through the message loop, so the loop has to run until the
    // flip is seen; a check right after the other thread ends could come too early.
    EXPECT_TRUE (test::run_message_loop_until ([&] { return button.getToggleState(); }));
    // The search below is for this name, so it proves something only when the parameter has one.
    ASSERT_TRUE (limiter->value->_undo_name.isNotEmpty());
    // Only the button's own writes count: work of the instance that the message loop runs meanwhile
    // may leave steps of other names.
    EXPECT_FALSE (bound.undo_manager().getUndoDescriptions().contains (limiter->value->_undo_name));
    EXPECT_EQ (limiter->value->get_value_01(), 1.0f) << "the change was not written back";
}

} // namespace svg_action_button_test
} // namespace tlvn
