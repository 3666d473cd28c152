/*
 * Checks how an ATVSlider dial is tied through ATVSyncer to the depth of one modulation, named by
 * a fixed source and the currently selected parameter. A test creates modulations in the registry,
 * binds a dial to a source, sets the shared selection and compares what the dial shows with what
 * the registry holds. Changes must travel both ways: registry edits reach the dial, and turning
 * the dial creates or changes a modulation. The windowed tests send mouse gestures, run the
 * message loop before checking, and skip when there is no display.
 */
#include "modulation/mod_src_provider.h"
#include "modulation/modulation_registry.h"
#include "state/ids.h"
#include "support/bound_widgets.h"
#include "support/desktop_window.h"
#include "support/instance_fixture.h"
#include "support/log_capture.h"
#include "support/test_environment.h"
#include "support/undo_buttons.h"
#include "widgets/labeled_slider.h"
#include "widgets/modulation_editors/atv_slider.h"
#include "widgets/modulation_editors/atv_syncer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace tlvn
{
namespace atv_syncer_test
{

/** A real instance with an empty history, two of its live sources, two labelled sliders bound
    to its parameters, the "slider" selection, and depth dials bound as strip items bind them
    (a double click removes the dial's modulation). */
class DepthBinding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto& state = *instance.model()._state;
        // The history is cleared only after the state has left its undo/redo mode. A fatal failure
        // in SetUp keeps the test body from running.
        ASSERT_TRUE (test::run_message_loop_until ([&] { return ! state._undo_redo_mode; }));
        state.set_has_unsaved_changes (true);
        // Some tests compare the whole list of undo descriptions, so steps left over from set-up
        // would break them.
        undo().clearUndoHistory();

        const auto list = instance.model()._mod_src_provider->get_newest_list();
        ASSERT_NE (list, nullptr);
        // Two sources are needed to check that a modulation from source_b leaves a dial bound to
        // source_a alone.
        ASSERT_GE (list->size(), 2);
        source_a = list->getReference (0)->_object_id;
        source_b = list->getReference (1)->_object_id;

        // This makes selecting gain_cell or wet_cell choose master_gain or fx1_wet as the
        // modulation's destination.
        gain_cell.sync_to (param ("master_gain"), &undo());
        wet_cell.sync_to (param ("fx1_wet"), &undo());
    }

    std::shared_ptr<PluginParam> param (const juce::String& id)
    {
        return instance.model().get_param_registry()->get_param (id);
    }

    TlvnUndoManager& undo() { return *instance.model().get_undo_manager(); }
    ModulationRegistry& registry() { return *instance.model()._modulation_registry; }

    std::shared_ptr<ATVSyncer> bind (ATVSlider& dial, const juce::String& source)
    {
        auto syncer = ATVSyncer::bind (source, selection, instance.model()._modulation_registry, &dial, &undo());
        // The weak pointer keeps the callback from prolonging the syncer's life; once the syncer
        // is gone, a click does nothing. Both ids are read when the callback runs, so it acts on
        // the parameter the syncer holds at that time.
        const std::weak_ptr<ATVSyncer> weak (syncer);
        dial.on_double_click.connect_async (&owner, [this, weak] {
            if (const auto s = weak.lock())
                registry().user_action_remove_modulation (s->_mod_src_uuid, s->_crt_slider_uuid);
        });
        return syncer;
    }

    /** The depth of a modulation, or NaN when there is none. */
    float depth (const juce::String& source, const juce::String& destination)
    {
        const auto m = registry().get_modulation (source, destination);
        // NaN makes EXPECT_NEAR and EXPECT_FLOAT_EQ fail, so a missing modulation cannot pass for
        // one with depth 0.
        return m != nullptr ? m->depth->get_ranged_value() : std::numeric_limits<float>::quiet_NaN();
    }

    // True undoes and false redoes. The message loop then runs briefly so that posted updates can
    // reach the dial before the caller checks it.
    void step (bool back)
    {
        test::undo_as_the_buttons_do (*instance.model()._state, undo(), back);
        test::run_message_loop_for (5);
    }

    /** What the dial shows: bound or not, enabled or not, and its depth (slider and value). */
    static void expect_dial (const ATVSlider& dial, bool bound, bool enabled, float shown)
    {
        // _syncer is the tie to a depth value and is null while there is no modulation to show. It
        // is not the ATVSyncer from bind, which is reached as _atv_syncer.
        EXPECT_EQ (dial._syncer != nullptr, bound);
        EXPECT_EQ (dial._is_enabled.get(), enabled);
        EXPECT_EQ (dial.isEnabled(), enabled);
        EXPECT_NEAR (dial.getValue(), shown, 1e-6);
        EXPECT_NEAR (dial._value.get(), shown, 1e-6);
    }

    // Declared first and so destroyed last, after the sliders that are synced to its parameters
    // and undo manager.
    test::Instance instance;
    juce::String source_a, source_b;
    SharedProperty<Selectable*> selection { "SelectionGroup::_the_selected", nullptr };
    LabeledSlider gain_cell { nullptr, true };
    LabeledSlider wet_cell { nullptr, true };
    test::ConnectionOwner owner;
};

TEST_F (DepthBinding, TheDialShowsNoSelectionUnmodulatedAndModulatedStates)
{
    registry().user_action_create_modulation (source_a, "fx1_wet", -0.4f, true);
    SelectableLayout<V_Layout> not_a_slider (nullptr, SizeHints());

    struct Case
    {
        const char* name;
        Selectable* selected;
        bool bound, enabled;
        float shown;
    };
    // One dial goes through the rows in order, each starting from the state the previous one left.
    // The last row thus checks that a dial disabled by a non-slider is enabled again.
    const Case cases[] = {
        { "nothing selected", nullptr, false, false, 0.0f },
        { "unmodulated parameter", &gain_cell, false, true, 0.0f },
        { "modulated at -0.4", &wet_cell, true, true, -0.4f },
        { "an item that is no slider", &not_a_slider, false, false, 0.0f },
        { "unmodulated again", &gain_cell, false, true, 0.0f },
    };

    ATVSlider dial (nullptr);
    bind (dial, source_a);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        selection.set (c.selected);
        expect_dial (dial, c.bound, c.enabled, c.shown);
    }

    // Bound to exactly that modulation's depth, and following it.
    selection.set (&wet_cell);
    // This compares pointers, not numbers: a separate value object that also held -0.4 would fail.
    EXPECT_EQ (dial._syncer->get_value(), registry().get_modulation (source_a, "fx1_wet")->depth);
    EXPECT_EQ (dial._atv_syncer->_crt_slider_uuid, "fx1_wet");
    // The pair already has a modulation, so its depth is expected to go from -0.4 to 0.75 and show
    // on the dial without a new selection.
    registry().user_action_create_modulation (source_a, "fx1_wet", 0.75f, true);
    expect_dial (dial, true, true, 0.75f);
}

TEST_F (DepthBinding, OtherSourcesAndOtherParametersLeaveTheDialAlone)
{
    registry().user_action_create_modulation (source_a, "master_gain", 0.5f, true);
    ATVSlider dial (nullptr);
    bind (dial, source_a);
    selection.set (&gain_cell);
    // Kept so that the test can tell an untouched binding from one that was dropped and made anew
    // with the same depth.
    const auto bound_to = dial._syncer;

    // The source_b changes share the dial's destination and the fx1_wet one shares its source, so
    // matching on just one of the two ids would be caught here.
    registry().user_action_create_modulation (source_b, "master_gain", -0.7f, true);
    registry().user_action_create_modulation (source_a, "fx1_wet", 0.3f, true);
    registry().user_action_remove_modulation (source_b, "master_gain");
    EXPECT_EQ (dial._syncer, bound_to);
    expect_dial (dial, true, true, 0.5f);

    // Another parameter shows its own state and keeps the first modulation as it was.
    selection.set (&wet_cell);
    expect_dial (dial, true, true, 0.3f);
    EXPECT_FLOAT_EQ (depth (source_a, "master_gain"), 0.5f);
}

TEST_F (DepthBinding, TurningABoundDialBackToZeroKeepsTheModulation)
{
    registry().user_action_create_modulation (source_a, "master_gain", 0.5f, true);
    ATVSlider dial (nullptr);
    bind (dial, source_a);
    selection.set (&gain_cell);

    // The synchronous notification brings the write to the registry before the next line reads it.
    dial.setValue (0.0, juce::sendNotificationSync);
    ASSERT_NE (registry().get_modulation (source_a, "master_gain"), nullptr);
    EXPECT_EQ (depth (source_a, "master_gain"), 0.0f);
    expect_dial (dial, true, true, 0.0f);
}

TEST_F (DepthBinding, AStoredDepthThatIsNoNumberShowsZero)
{
    registry().user_action_create_modulation (source_a, "master_gain", 0.5f, true);
    // The test's one modulation is child 0. The null undo manager keeps this edit out of the
    // history, and the edit precedes bind so that the dial meets the NaN when it first reads the
    // depth.
    auto node = registry()._tree.getChild (0);
    node.setProperty (ID::VALUE, std::numeric_limits<double>::quiet_NaN(), nullptr);

    ATVSlider dial (nullptr);
    bind (dial, source_a);
    selection.set (&gain_cell);
    expect_dial (dial, true, true, 0.0f);
}

TEST_F (DepthBinding, AMissingSourceIsLoggedAndCreatesNothing)
{
    TheLog::log_static_msg ("depth binding test: a source nobody has");
    // The capture has to start before bind, because the constructor's message is logged there.
    const test::LogCapture log;

    ATVSlider dial (nullptr);
    bind (dial, "no_such_source");
    selection.set (&gain_cell);
    expect_dial (dial, false, true, 0.0f);

    dial.setValue (0.3, juce::sendNotificationSync);
    EXPECT_EQ (registry().get_num_modulations(), 0);
    EXPECT_TRUE (log.texts().contains ("ATVSyncer::ctor with non-xisting ModSrc no_such_source"))
        << log.texts().joinIntoString ("\n");
    // The whole list is compared, so the single turn must log this error exactly once.
    EXPECT_EQ (log.static_errors_but_missing_colours(),
               juce::StringArray ("ATVSyncer wants to create modulation for non-existing ModSrc=no_such_source"));

    // The dial keeps what it was turned to until the next update.
    EXPECT_FLOAT_EQ (dial._value.get(), 0.3f);
    selection.set (&wet_cell);
    expect_dial (dial, false, true, 0.0f);
}

/** The dials in a real window, dragged and double-clicked as a user does. */
class DepthBindingWindow : public DepthBinding
{
protected:
    // Returns false without a display and leaves skipping to the caller, since GTEST_SKIP returns
    // just from the function it is written in. The window is made on the first call and shared by
    // later dials.
    bool show (ATVSlider& dial, juce::Rectangle<int> bounds = { 40, 40, 60, 60 })
    {
        if (! test::has_display())
            return false;
        if (window == nullptr)
            window = std::make_unique<test::DesktopWindow>();
        window->add (dial, bounds);
        test::run_message_loop_for (5);
        return true;
    }

    // The offset is the middle of the default 60 by 60 bounds; a dial of another size would need a
    // different one.
    juce::Point<float> centre (ATVSlider& dial) { return window->at (dial, { 30.0f, 30.0f }); }

    std::unique_ptr<test::DesktopWindow> window;
};

TEST_F (DepthBindingWindow, ADragFromZeroCreatesOneModulationAsOneUndoStep)
{
    ATVSlider dial (nullptr);
    if (! show (dial))
        GTEST_SKIP() << "no display";
    bind (dial, source_a);
    selection.set (&gain_cell);

    std::vector<float> created_at;
    // Reads the depth at the moment of the signal, which shows that the modulation starts at the
    // first drag step's 0.1 and not at 0.
    registry()._on_modulation_added.connect (&owner, [&] (juce::String s, juce::String d) {
        created_at.push_back (depth (s, d));
    });

    // 50 pixels up in four steps: 0.1, 0.2, 0.3, 0.4 (250 pixels span the whole range).
    const auto from = centre (dial);
    // Y grows downward, so -50 is upward. The range is 2 wide: 50 / 250 * 2 = 0.4, or 0.1 for each
    // step of 12.5 pixels.
    window->drag (from, from + juce::Point<float> (0.0f, -50.0f));
    test::run_message_loop_for (5);

    ASSERT_EQ (created_at.size(), 1u);
    EXPECT_NEAR (created_at[0], 0.1f, 1e-4);
    EXPECT_NEAR (depth (source_a, "master_gain"), 0.4f, 1e-4);
    EXPECT_EQ (registry().get_num_modulations(), 1);
    // Passing the dial's own value checks that slider and value agree within 1e-6, while the depth
    // above is held to 1e-4.
    expect_dial (dial, true, true, dial._value.get());
    EXPECT_EQ (undo().getUndoDescriptions(),
               juce::StringArray ("Add modulation : " + source_a + " master_gain"));

    // One undo takes the whole gesture back; redo brings the last depth.
    step (true);
    EXPECT_EQ (registry().get_modulation (source_a, "master_gain"), nullptr);
    expect_dial (dial, false, true, 0.0f);
    step (false);
    EXPECT_NEAR (depth (source_a, "master_gain"), 0.4f, 1e-4);
    expect_dial (dial, true, true, depth (source_a, "master_gain"));

    // A later drag of the bound dial is a step of its own.
    window->drag (from, from + juce::Point<float> (0.0f, 25.0f));
    test::run_message_loop_for (5);
    EXPECT_NEAR (depth (source_a, "master_gain"), 0.2f, 1e-4);
    EXPECT_EQ (undo().getUndoDescriptions().size(), 2);
    step (true);
    EXPECT_NEAR (depth (source_a, "master_gain"), 0.4f, 1e-4);
    expect_dial (dial, true, true, depth (source_a, "master_gain"));
    EXPECT_EQ (registry().get_num_modulations(), 1);
}

TEST_F (DepthBindingWindow, ADoubleClickRemovesOnlyItsModulationAndTheNextDragMakesANewOne)
{
    ATVSlider dial_a (nullptr), dial_b (nullptr);
    // The first dial ends at x = 100 and the second starts at 140, so a click hits just one of
    // them.
    if (! show (dial_a) || ! show (dial_b, { 140, 40, 60, 60 }))
        GTEST_SKIP() << "no display";
    registry().user_action_create_modulation (source_a, "master_gain", 0.5f, true);
    registry().user_action_create_modulation (source_b, "master_gain", 0.7f, true);
    registry().user_action_create_modulation (source_a, "fx1_wet", 0.3f, true);
    bind (dial_a, source_a);
    bind (dial_b, source_b);
    selection.set (&gain_cell);
    undo().clearUndoHistory();

    window->double_click (centre (dial_a));
    test::run_message_loop_for (5);

    EXPECT_EQ (registry().get_modulation (source_a, "master_gain"), nullptr);
    expect_dial (dial_a, false, true, 0.0f);
    EXPECT_FLOAT_EQ (depth (source_b, "master_gain"), 0.7f);
    expect_dial (dial_b, true, true, 0.7f);
    EXPECT_FLOAT_EQ (depth (source_a, "fx1_wet"), 0.3f);
    EXPECT_TRUE (undo().getUndoDescriptions().contains ("Remove Modulation for master_gain"));

    // The next turn makes a new modulation.
    const auto from = centre (dial_a);
    // Down from 0 gives a negative depth: -25 / 250 * 2 = -0.2.
    window->drag (from, from + juce::Point<float> (0.0f, 25.0f));
    test::run_message_loop_for (5);
    EXPECT_NEAR (depth (source_a, "master_gain"), -0.2f, 1e-4);
    expect_dial (dial_a, true, true, dial_a._value.get());
}

TEST_F (DepthBindingWindow, AModulationRemovedElsewhereDuringADragEndsTheBindingAndWritesNothingMore)
{
    ATVSlider dial (nullptr);
    if (! show (dial))
        GTEST_SKIP() << "no display";
    registry().user_action_create_modulation (source_a, "master_gain", 0.5f, true);
    bind (dial, source_a);
    selection.set (&gain_cell);
    undo().clearUndoHistory();

    const auto from = centre (dial);
    // The gesture is sent piece by piece so that the registry can be changed while the button is
    // held.
    window->move (from);
    window->press (from);
    window->drag_to (from, from + juce::Point<float> (0.0f, -10.0f));
    // 10 pixels up add 10 / 250 * 2 = 0.08 to the initial 0.5.
    EXPECT_NEAR (depth (source_a, "master_gain"), 0.58f, 1e-4);

    // The matrix or the undo button takes it away while the mouse is still down.
    registry().user_action_remove_modulation (source_a, "master_gain");
    // Taken after the removal, so the removal's own step is included and any entry added by the
    // rest of the drag would show as a difference.
    const auto steps = undo().getUndoDescriptions();
    window->drag_to (from + juce::Point<float> (0.0f, -10.0f), from + juce::Point<float> (0.0f, -40.0f));
    window->release (from + juce::Point<float> (0.0f, -40.0f));
    test::run_message_loop_for (5);

    // A turn of an unbound dial normally creates a modulation, so a count of 0 shows that the drag
    // still in progress did not bring it back.
    EXPECT_EQ (registry().get_num_modulations(), 0);
    EXPECT_EQ (undo().getUndoDescriptions(), steps);
    expect_dial (dial, false, true, 0.0f);
}

} // namespace atv_syncer_test
} // namespace tlvn
