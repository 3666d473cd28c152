/*
 * Checks how a slider and the value it is bound to keep each other up to date. Sliders are bound
 * with sync_to(), either to parameters of one shared plugin instance or to SteppedValue, a value
 * that counts what is written to it. Mouse tests send input through a desktop window and then look
 * at the value, the gestures the host sees and the undo steps; they skip without a display.
 * Changes from the value's side reach the slider through the message loop, while the modulated
 * value is refreshed by timerCallback(), which several tests call themselves. SetUp() resets the
 * shared parameters, so the tests do not depend on their order.
 */
#include "widgets/slider_styles/bar_dial_styles.h"
#include "widgets/slider_widget.h"

#include "support/allocation_counter.h"
#include "support/bound_widgets.h"
#include "support/desktop_window.h"
#include "support/instance_fixture.h"
#include "support/repaint_count.h"
#include "support/test_environment.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace tlvn
{
namespace slider_widget_test
{

/** A float value in whole steps from -12 to 12 with conversions of its own (a square law), as a
    value that is no host parameter may have. */
class SteppedValue : public FloatValue
{
public:
    // The square law maps 0.5 to -12 + 24 * 0.25 = -6, and the second function takes -6 back to
    // sqrt (6 / 24) = 0.5. The third rounds to whole steps and limits to the range. A slider that
    // assumed a linear range would show up at once.
    SteppedValue()
        : _range (-12.0f, 12.0f,
                  [] (float start, float end, float p) { return start + (end - start) * p * p; },
                  [] (float start, float end, float v) { return std::sqrt ((v - start) / (end - start)); },
                  [] (float start, float end, float v) { return juce::jlimit (start, end, std::round (v)); })
    {
        // The range is built from functions here, so the interval is set separately; a slider
        // bound to this value has to take it over.
        _range.interval = 1.0f;
        _undo_name = "Change stepped";
        _value_to_text = [] (float v) { return juce::String ((int) v) + " st"; };
        _text_to_value = [] (juce::String t) { return t.getFloatValue(); };
    }

    float get_value_01() const override { return _value_01; }
    float get_ranged_value() const override { return convert_from_01 (_value_01); }
    // By the square law this is -12 + 24 * 0.5625 = 1.5, which lies between two steps.
    float get_default_value_01() const override { return 0.75f; }
    // Stores and announces the value without counting it, so that a test can set a start value and
    // still expect writes to be 0.
    void set_value_01_wo_um (float v) override
    {
        _value_01 = v;
        _on_value01_changed.emit (v);
    }
    void begin_gesture() override { ++gestures; }
    void end_gesture() override { ++gestures; }
    // Counts before passing the value on. As the tests use the plain setter for their own changes,
    // writes holds what came from a slider.
    void set_value_01_as_part_of_gesture (float v) override
    {
        ++writes;
        set_value_01_wo_um (v);
    }
    const juce::NormalisableRange<float>& _get_range() const override { return _range; }

    float _value_01 = 0.0f;
    int gestures = 0;
    int writes = 0;

private:
    juce::NormalisableRange<float> _range;
};

/** A slider that counts its paints. */
struct CountingSlider : SliderWidget
{
    CountingSlider()
        : SliderWidget (nullptr)
    {
    }

    void paint (juce::Graphics& g) override
    {
        // Counts calls of paint() from the window system as well as direct ones, before the real
        // painting is done.
        ++paints;
        SliderWidget::paint (g);
    }

    std::atomic<int> paints { 0 };
};

/** Records every press a parent receives. */
struct Parent : juce::Component
{
    // Receives what the slider passes up. The modifiers are kept by value because the event is
    // gone after the call.
    void mouseDown (const juce::MouseEvent& e) override { presses.push_back (e.mods); }
    std::vector<juce::ModifierKeys> presses;
};

/** One real instance for the whole suite (building one takes long); every test starts from the
    parameters' defaults with an empty undo history. */
class SliderTest : public ::testing::Test
{
protected:
    // Shared by the tests of this suite, so whatever a test changes in it stays until SetUp() puts
    // it back.
    static void SetUpTestSuite() { instance = new test::Instance(); }
    static void TearDownTestSuite()
    {
        delete instance;
        instance = nullptr;
    }

    void SetUp() override
    {
        // These are the parameters the tests here use. A test that touches another one has to add
        // its name here and in TearDown().
        for (const auto* id : { "master_gain", "osc1_pos", "fx1_wet" })
        {
            auto p = param (id);
            preset (*p, p->value->get_default_value_01());
            p->modulated_value._agg_sum.store (0.0f);
        }
    }

    /** Sets a value as a finished edit whose undo step is forgotten, so that the state holds it
        too and the next gesture records only its own changes. */
    void preset (PluginParam& p, float value_01)
    {
        // The write is enclosed by a begin and an end like a user's edit, so it is a complete
        // gesture before the test starts its own.
        p.value->begin_gesture();
        p.value->set_value_01_as_part_of_gesture (value_01);
        p.value->end_gesture();
        // Pending messages are delivered before the history is cleared, so that whatever they add
        // to it is cleared along with it.
        test::run_message_loop_for (1);
        undo().clearUndoHistory();
        // The host-parameter state writes host changes into the tree later, on its own timer,
        // through the undo manager, under whatever name was begun last: this name, never a
        // slider's.
        undo().beginNewTransaction ("not the slider");
    }

    // Takes the modulation off the shared instance again, so that a test that ended early leaves
    // none behind.
    void TearDown() override
    {
        for (const auto* id : { "master_gain", "osc1_pos", "fx1_wet" })
            param (id)->modulated_value._agg_sum.store (0.0f);
    }

    static std::shared_ptr<PluginParam> param (const juce::String& id)
    {
        auto p = instance->model().get_param_registry()->get_param (id);
        // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
        // function that returns one.
        EXPECT_NE (p, nullptr) << id;
        return p;
    }

    static TlvnUndoManager& undo() { return *instance->model().get_undo_manager(); }
    static juce::RangedAudioParameter& host (const juce::String& id)
    {
        // The cast is to a reference, so a value that is not a host parameter throws std::bad_cast
        // instead of giving a null pointer.
        return dynamic_cast<HostParameter&> (*param (id)->value).get_parameter();
    }

    /** The undo steps sliders made: those named after a value. */
    int undo_steps()
    {
        // Counting by name leaves out the transaction that preset() begins under another name,
        // into which late host changes may fall.
        int steps = 0;
        for (const auto& name : undo().getUndoDescriptions())
            steps += name.startsWith ("Change ") ? 1 : 0;
        return steps;
    }

    /** The slider with the standard knob in a window, bound to the parameter of `id` unless it
        is empty; false (the test skips) without a display. */
    bool show (SliderWidget& s, const juce::String& id, juce::Rectangle<int> bounds = { 100, 100, 400, 300 })
    {
        if (! test::has_display())
            return false;
        // A test that calls show() twice gets a new window each time, and parent moves into it
        // below.
        window = std::make_unique<test::DesktopWindow> (bounds);
        s._style = std::make_shared<ElegantDialStyle>();
        s._style->set_slider_attributes (s);
        window->window.addAndMakeVisible (parent);
        parent.setBounds (0, 0, 300, 300);
        parent.addAndMakeVisible (s);
        // The size of 60 x 60 is what centre_of() relies on; the offset leaves room for drags that
        // go beyond the slider.
        s.setBounds (100, 100, 60, 60);
        // With an empty id the slider stays unbound, so the caller can bind a value of its own
        // after this returns.
        if (id.isNotEmpty())
            s.sync_to (param (id), &undo());
        // Gives the window time to appear before the test sends mouse input to it.
        test::run_message_loop_for (20);
        return true;
    }

    juce::Point<float> centre_of (SliderWidget& s) { return window->at (s, { 30.0f, 30.0f }); }

    static test::Instance* instance;
    // Sliders are locals of the test body, so they are gone before parent and then window are
    // destroyed, in reverse order of declaration.
    std::unique_ptr<test::DesktopWindow> window;
    Parent parent;
};

test::Instance* SliderTest::instance = nullptr;

TEST_F (SliderTest, ADragIsOneUndoStepHoldingEveryValueOfTheGesture)
{
    SliderWidget slider (nullptr);
    if (! show (slider, "master_gain"))
        GTEST_SKIP() << "no display";
    const auto gain = param ("master_gain");
    const float before = gain->value->get_ranged_value();
    test::HostGestures gestures (host ("master_gain"));

    // Collects each value the parameter announces during the drag, which shows that the drag went
    // through steps and not straight to its end.
    std::vector<float> heard;
    test::ConnectionOwner owner;
    gain->value->_on_value01_changed.connect (&owner, [&] (float v) { heard.push_back (v); });

    const auto from = centre_of (slider);
    window->drag (from, from + juce::Point<float> (0.0f, -50.0f));

    EXPECT_GE (heard.size(), 3u);
    EXPECT_TRUE (std::is_sorted (heard.begin(), heard.end())); // up raises the value
    // A full sweep of the slider takes 250 pixels, so 50 pixels up from the default of 0.5 end at
    // 0.5 + 0.2 = 0.7.
    EXPECT_NEAR (gain->value->get_value_01(), 0.5f + 50.0f / 250.0f, 0.01f);
    // Exactly one begin and one end, however many values were written in between. This is what
    // lets a host record the drag as a single move.
    EXPECT_EQ (gestures.events, (std::vector<bool> { true, false }));
    // ASSERT, because the next line reads the first entry of the list.
    ASSERT_EQ (undo_steps(), 1);
    EXPECT_EQ (undo().getUndoDescriptions()[0], gain->value->_undo_name);
    EXPECT_TRUE (gain->value->_undo_name.startsWith ("Change Param "));

    // Undo puts every value of the gesture back at once, and the slider follows without
    // writing anything.
    undo().undo();
    test::run_message_loop_for (5);
    EXPECT_FLOAT_EQ (gain->value->get_ranged_value(), before);
    EXPECT_NEAR (slider.getValue(), before, 1e-4);
    // Still the two events of the drag: had the slider answered the undo with a write of its own,
    // a new gesture would show up here.
    EXPECT_EQ (gestures.events.size(), 2u);
    EXPECT_EQ (undo_steps(), 0);
}

TEST_F (SliderTest, DoubleAndAltClicksResetAsOneStepAndNothingIsRecordedAtTheDefault)
{
    SliderWidget slider (nullptr);
    if (! show (slider, "master_gain"))
        GTEST_SKIP() << "no display";
    const auto gain = param ("master_gain");
    const float default_01 = gain->value->get_default_value_01();

    // Moves the value away from its default with an empty history, so that the reset has something
    // to change and is the one step counted.
    preset (*gain, 0.9f);
    window->double_click (centre_of (slider));
    EXPECT_FLOAT_EQ (gain->value->get_value_01(), default_01);
    EXPECT_EQ (undo_steps(), 1) << undo().getUndoDescriptions().joinIntoString ("|");

    // The value is at its default already, so this second double click must leave the count at 1
    // and not add an empty step.
    window->double_click (centre_of (slider));
    EXPECT_FLOAT_EQ (gain->value->get_value_01(), default_01);
    EXPECT_EQ (undo_steps(), 1);

    preset (*gain, 0.2f);
    // The preset above cleared the history again, so the single step counted after this belongs to
    // the alt click.
    window->click (centre_of (slider), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
    EXPECT_FLOAT_EQ (gain->value->get_value_01(), default_01);
    EXPECT_EQ (undo_steps(), 1);
}

TEST_F (SliderTest, HostAutomationFromAnotherThreadMovesTheSliderWithoutWriteBack)
{
    SliderWidget slider (nullptr);
    slider.sync_to (param ("master_gain"), &undo());
    auto& parameter = host ("master_gain");
    test::HostGestures gestures (parameter);

    // The thread is joined at once, so the host's change is complete, but the slider follows on
    // the message thread. That is why the next check runs the loop until the slider arrives
    // instead of reading it directly.
    std::thread ([&] { parameter.setValueNotifyingHost (0.8f); }).join();
    const float expected = param ("master_gain")->value->convert_from_01 (0.8f);
    EXPECT_TRUE (test::run_message_loop_until ([&] { return std::abs (slider.getValue() - expected) < 1e-3; }));

    // A write back would come late, through the message loop, so the loop is given time before the
    // test concludes that there was none.
    test::run_message_loop_for (100);
    EXPECT_TRUE (gestures.events.empty());
    EXPECT_EQ (undo_steps(), 0) << undo().getUndoDescriptions().joinIntoString ("|");
    EXPECT_FLOAT_EQ (param ("master_gain")->value->get_value_01(), 0.8f);

    // The modulation display follows at the next tick.
    slider.timerCallback();
    EXPECT_FLOAT_EQ (slider.shown_value(), 0.8f);
}

TEST_F (SliderTest, AModifierWheelStepMovesATenthAndEachStepIsOneUndoStep)
{
    SliderWidget slider (nullptr);
    if (! show (slider, "fx1_wet"))
        GTEST_SKIP() << "no display";
    const auto wet = param ("fx1_wet");
    // Sets the start value without an undo step, so that the two counted at the end come from the
    // wheel.
    wet->value->set_value_01_wo_um (0.5f);
    test::run_message_loop_for (5);

    window->wheel (centre_of (slider), 0.25f);
    const float plain = wet->value->get_value_01() - 0.5f;
    window->wheel (centre_of (slider), 0.25f, juce::ModifierKeys::shiftModifier);
    // The value has moved twice by now: taking off the start and the first step leaves the second.
    const float fine = wet->value->get_value_01() - 0.5f - plain;

    // Without this the next line would prove nothing, since a wheel that did nothing gives 0 for
    // both steps and 0 is a tenth of 0.
    EXPECT_GT (plain, 0.01f);
    EXPECT_NEAR (fine, plain / 10.0f, 1e-4f);
    EXPECT_EQ (undo_steps(), 2) << undo().getUndoDescriptions().joinIntoString ("|");
}

TEST_F (SliderTest, RightPressesGoToTheParentAndNeverWrite)
{
    SliderWidget slider (nullptr);
    if (! show (slider, "master_gain"))
        GTEST_SKIP() << "no display";
    const auto gain = param ("master_gain");
    const float before = gain->value->get_value_01();
    test::HostGestures gestures (host ("master_gain"));

    const auto from = centre_of (slider);
    // With the left button these 60 pixels would raise the value by 60 / 250 = 0.24, far more than
    // the comparison allows.
    window->drag (from, from + juce::Point<float> (0.0f, -60.0f), juce::ModifierKeys::rightButtonModifier);
    window->click (from, juce::ModifierKeys::rightButtonModifier);

    // One press from the drag and one from the click: both must reach the parent, which could not
    // open a menu otherwise.
    EXPECT_EQ (parent.presses.size(), 2u);
    EXPECT_FLOAT_EQ (gain->value->get_value_01(), before);
    EXPECT_NEAR (slider.valueToProportionOfLength (slider.getValue()), before, 1e-5);
    test::run_message_loop_for (100);
    EXPECT_TRUE (gestures.events.empty());
    EXPECT_EQ (undo_steps(), 0) << undo().getUndoDescriptions().joinIntoString ("|");
}

TEST_F (SliderTest, ACtrlDragWritesNothingAndTheKnobReturnsToTheStoredValue)
{
    struct Case
    {
        // True binds the slider to a host parameter through show(), false binds it to a
        // SteppedValue afterwards, so the rule is checked for both kinds of value.
        bool through_param;
    };
    for (const auto c : { Case { true }, Case { false } })
    {
        SCOPED_TRACE (c.through_param);
        SliderWidget slider (nullptr);
        if (! show (slider, c.through_param ? "master_gain" : ""))
            GTEST_SKIP() << "no display";
        auto stepped = std::make_shared<SteppedValue>();
        // At 0.5 the square law gives -6, a whole step, so rounding cannot move the slider and be
        // mistaken for an effect of the drag.
        stepped->set_value_01_wo_um (0.5f);
        if (! c.through_param)
            slider.sync_to (stepped, &undo());

        const auto& value = slider._syncer->get_value();
        const float before = value->get_value_01();
        const auto from = centre_of (slider);
        window->drag (from, from + juce::Point<float> (0.0f, -80.0f),
                      juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));

        EXPECT_FLOAT_EQ (value->get_value_01(), before);
        if (c.through_param)
            EXPECT_FLOAT_EQ (slider.shown_value(), before);
        // The stored value alone is not enough: the knob itself must have gone back as well, to -6
        // in the stepped case.
        EXPECT_NEAR (slider.getValue(), value->get_ranged_value(), 1e-4);
        EXPECT_EQ (undo_steps(), 0);
        EXPECT_EQ (stepped->writes, 0);
    }
}

TEST_F (SliderTest, TheModulatedValueIsClampedAndShownOnlyFromTheTimer)
{
    SliderWidget slider (nullptr);
    const auto pos = param ("osc1_pos"); // modulation scale 0.5
    // Starts from 0.4, so that the cases can go up and down and beyond both ends of the range.
    preset (*pos, 0.4f);
    slider.sync_to (pos, &undo());

    struct Case
    {
        float sum, shown;
    };
    // The shown value is 0.4 plus half the sum, limited to 0 and 1: a sum of 0.2 gives 0.5, a sum
    // of 3 gives 1.9 and is cut to 1, and -3 gives -1.1 and is cut to 0. No window is needed, as
    // the tick is called directly.
    for (const auto c : { Case { 0.2f, 0.5f }, Case { 3.0f, 1.0f }, Case { -3.0f, 0.0f }, Case { 0.0f, 0.4f } })
    {
        pos->modulated_value._agg_sum.store (c.sum);
        slider.timerCallback();
        EXPECT_NEAR (slider.shown_modulated_value(), c.shown, 1e-5f) << c.sum;
        // Modulation must leave the unmodulated value alone; the two are shown side by side.
        EXPECT_FLOAT_EQ (slider.shown_value(), 0.4f);
    }
    pos->modulated_value._agg_sum.store (0.0f);
}

TEST_F (SliderTest, TheTimerRepaintsOnlyWhenAShownValueChanged)
{
    CountingSlider slider;
    if (! show (slider, "fx1_wet", { 20, 740, 320, 320 }))
        GTEST_SKIP() << "no display";
    const auto wet = param ("fx1_wet");
    // The first paint comes from showing the window. Waiting for it keeps it out of the count that
    // follows.
    ASSERT_TRUE (test::run_message_loop_until ([&] { return slider.paints > 0; }));
    test::paint_only_for_own_repaints (slider, slider.paints);
    test::settle_paints ([&] { return int (slider.paints); });
    // The baseline is taken after the painting has settled. Taken earlier, a late paint from the
    // window would look like one caused by the timer.
    const int settled = slider.paints;

    test::run_message_loop_for (150); // four ticks without a change
    EXPECT_EQ (slider.paints, settled);

    // Changes the modulation alone and calls nothing on the slider, so a new paint must come from
    // the slider's own timer.
    wet->modulated_value._agg_sum.store (-0.25f);
    EXPECT_TRUE (test::run_message_loop_until ([&] { return slider.paints > settled; }));
    EXPECT_FLOAT_EQ (slider._last_painted_modulated_value, juce::jlimit (0.0f, 1.0f, wet->value->get_value_01() - 0.25f));
}

TEST_F (SliderTest, TheTickAllocatesNothingAfterItsFirstRun)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";

    SliderWidget slider (nullptr);
    const auto gain = param ("master_gain");
    slider.sync_to (gain, &undo());
    // The first tick may still allocate, so it runs before counting starts.
    slider.timerCallback();

    test::AllocationCounter counter;
    for (int i = 0; i < 50; ++i)
    {
        // Runs through 0 to 0.3 in steps of 0.05 and starts over, so the sum differs from one tick
        // to the next and the work of a changed value is measured, not that of an idle tick.
        gain->modulated_value._agg_sum.store ((float) (i % 7) * 0.05f);
        slider.timerCallback();
    }
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_EQ (counter.frees(), 0);
}

TEST_F (SliderTest, TheSliderRangeMatchesTheValuesConversions)
{
    const auto gain = param ("master_gain");
    auto stepped = std::make_shared<SteppedValue>();
    // One value uses the parameter's range, the other conversion functions of its own, so the
    // slider must go through the value's range and cannot rely on start, end and skew alone.
    for (const std::shared_ptr<FloatValue>& value : { std::shared_ptr<FloatValue> (gain->value), std::shared_ptr<FloatValue> (stepped) })
    {
        SCOPED_TRACE (value->_undo_name);
        SliderWidget slider (nullptr);
        slider.sync_to (value, nullptr);
        const auto& range = value->_get_range();
        EXPECT_EQ (slider.getMinimum(), (double) range.start);
        EXPECT_EQ (slider.getMaximum(), (double) range.end);
        EXPECT_EQ (slider.getInterval(), (double) range.interval);
        EXPECT_EQ (slider.getSkewFactor(), (double) range.skew);

        // Steps of 0.125 are exact in binary, so the loop really reaches 1.0 and tests nine
        // positions including both ends.
        for (float p = 0.0f; p <= 1.0f; p += 0.125f)
        {
            EXPECT_NEAR (slider.proportionOfLengthToValue (p), value->_get_range().convertFrom0to1 (p), 1e-4) << p;
            const float ranged = value->convert_from_01 (p);
            EXPECT_NEAR (slider.valueToProportionOfLength (ranged), value->convert_to_01 (ranged), 1e-5) << p;
            // Adding 0.3 moves off a legal step or out of the range. For the stepped value -6 +
            // 0.3 rounds back to -6, and at the top 12.3 is limited to 12.
            slider.setValue (ranged + 0.3, juce::dontSendNotification);
            EXPECT_NEAR (slider.getValue(), value->_get_range().snapToLegalValue (ranged + 0.3f), 1e-4) << p;
        }
        EXPECT_EQ (slider.getTextFromValue (3.0), value->_value_to_text (3.0f));
        // The double click target is in ranged units, while the default is stored between 0 and 1,
        // so it has to be converted; for the stepped value 0.75 becomes 1.5.
        EXPECT_NEAR (slider.getDoubleClickReturnValue(), value->convert_from_01 (value->get_default_value_01()), 1e-5);
    }
}

TEST_F (SliderTest, BindingTheSameValueKeepsTheLinkAndANewOneLeavesTheOldAlone)
{
    SliderWidget slider (nullptr);
    auto first = std::make_shared<SteppedValue>();
    auto second = std::make_shared<SteppedValue>();

    slider.sync_to (first, nullptr);
    const auto link = slider._syncer;
    slider.sync_to (first, nullptr);
    // Binding the same value again must keep the existing link and not replace it by an equal one,
    // so the objects themselves are compared.
    EXPECT_EQ (slider._syncer, link);

    slider.sync_to (second, nullptr);
    EXPECT_NE (slider._syncer, link);
    // A gesture without an undo manager still reaches the new value, never the old one.
    slider.setValue (5.0, juce::sendNotificationSync);
    EXPECT_EQ (first->writes, 0);
    EXPECT_EQ (second->writes, 1);
    // The write went through both conversions: 5 becomes sqrt (17 / 24), about 0.842, and the
    // square law turns that back into 5.
    EXPECT_FLOAT_EQ (second->get_ranged_value(), 5.0f);

    // Changes of the old value no longer move the slider.
    first->set_value_01_wo_um (0.0f);
    // The old value announced a change to 0, which stands for -12. A connection left over from the
    // first binding would have moved the slider there.
    EXPECT_EQ (slider.getValue(), 5.0);
}

// Needs neither the plugin instance nor a window, so it is a plain test outside the fixture.
TEST (SliderWidget, WithoutAStylePaintsRedAndIsNeverLiftedByAStrip)
{
    SliderWidget slider (nullptr);
    slider.setBounds (0, 0, 20, 20);
    juce::Image image (juce::Image::ARGB, 20, 20, true);
    {
        // The inner scope ends the graphics context before the pixels are read, so that its
        // drawing is finished by then.
        juce::Graphics g (image);
        slider.paint (g);
    }
    EXPECT_EQ (image.getPixelAt (3, 17), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (10, 10), juce::Colours::red);
    EXPECT_FALSE (slider.is_dragable());
    EXPECT_EQ (slider._hints.W, 0.0f);
    EXPECT_EQ (slider._hints.H, 1.0f);
}

} // namespace slider_widget_test
} // namespace tlvn
