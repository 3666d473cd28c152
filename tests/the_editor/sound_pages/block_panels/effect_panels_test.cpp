// The effect blocks' own panel code in a real editor: each block added through the fx strip gets
// its panel and its wiring once; switches grey what they govern whether the panel or the host
// moves them; the chorus's mode buttons and lamps; the delay's refresh; the looper's grid.

#include "blocks/ens60_chorus_block.h"
#include "blocks/fx_delay_block.h"
#include "blocks/fx_loophole_block.h"
#include "blocks/multi_band_compressor_block.h"
#include "support/block_panel_window.h"
#include "the_editor/sound_pages/block_panels/effect_panels.h"
#include "widgets/labeled_slider.h"
#include "widgets/meters/looper_matrix.h"
#include "widgets/text_label.h"

#include <gtest/gtest.h>

#include <functional>

namespace tlvn
{
namespace effect_panels_test
{

// Tests each panel against the parameters of its block. A block's list holds the float parameters
// first and its switches after them, so _num_float_params is the index of the first switch.
class EffectPanelsWindow : public test::BlockPanelTest
{
protected:
    /** The parameter at a place of the panel's block's live list. */
    static std::shared_ptr<PluginParam> param_of (BlockWidget& panel, int index)
    {
        // The index counts from zero over floats and switches together and must lie within the
        // block's list.
        return panel._block->_params[(size_t) index];
    }
};

TEST_F (EffectPanelsWindow, EachBlockAddedThroughTheStripBuildsItsOwnPanelAndRunsItsHookOnce)
{
    // Each row gives the block type, the layout its panel must have, how often its hooks run, and
    // a check of the finished panel. An ASSERT inside a check leaves that lambda alone, not the
    // whole test.
    expect_panels ("fx1", {
        { "ShimmerFx", "GenericFxBlockWidget", 1, [] (BlockWidget& panel) { expect_value_while_moving (panel, "p_1"); } },
        { "Loophole", "LoopholeWidget", 1,
          [] (BlockWidget& panel) {
              auto* grid = element<LooperMatrix> (panel, "matrix");
              ASSERT_NE (grid, nullptr);
              EXPECT_TRUE (panel.isParentOf (grid));
              // The grid redraws from a timer of its own, which the removal test at the end relies
              // on.
              EXPECT_TRUE (grid->isTimerRunning());
              // The script's values replace the widget's own.
              EXPECT_EQ (grid->_on_clr._name, "acc_2");
              EXPECT_EQ (grid->_off_clr._name, "shade3");
              EXPECT_FLOAT_EQ (grid->_size, 0.7f);
          } },
        { "E60Chorus", "Ens60ChorusWidget", 1,
          [] (BlockWidget& panel) {
              // The mode is shown by buttons and lamps while s_0 stays hidden. The first lamp
              // alone is lit, the pattern that belongs to mode 0.
              EXPECT_FALSE (element<juce::Component> (panel, "s_0")->isVisible());
              EXPECT_FALSE (greyed (panel, "led1"));
              EXPECT_TRUE (greyed (panel, "led2"));
              EXPECT_TRUE (greyed (panel, "led3"));
          } },
        { "MbcBlock", "MBCWidget", 1,
          [] (BlockWidget& panel) {
              // The low and high frames follow switches that start off; the mid frame is not
              // greyed.
              EXPECT_TRUE (greyed (panel, "low_lo"));
              EXPECT_TRUE (greyed (panel, "high_lo"));
              EXPECT_FALSE (greyed (panel, "mid_lo"));
          } },
        { "DelayFx", "DelayFxBlockWidget", 1,
          [] (BlockWidget& panel) {
              // The delay's greying, labels and tooltip are brought up to date by this hook on the
              // panel's timer, so without it they would keep their first state.
              EXPECT_TRUE (panel.timer_hook != nullptr);
              for (const auto* name : { "rate_label", "bpm", "bpm_value", "block_name", "burger" })
                  EXPECT_TRUE (panel.names_with_own_menu.contains (name)) << name;
              EXPECT_TRUE (greyed (panel, "s_2")) << "PingPong starts off";
          } },
    });
}

TEST_F (EffectPanelsWindow, TheCrushersQuantisersShowTheirValueWhileMovedInEveryChainThatOffersIt)
{
    const auto quantisers_read_out = [] (BlockWidget& panel) {
        expect_value_while_moving (panel, "p_1");
        expect_value_while_moving (panel, "p_2");
    };
    expect_panels ("osc1", { { "CrushBlock", "GenericBlockWidget_3", 1, quantisers_read_out } });
    auto* in_filter = add ("fil", "CrushBlock");
    // The oscillator row checks layout and hook count as well; in the filter chain the same
    // read-out check is run on the new panel, which must exist before it is dereferenced.
    ASSERT_NE (in_filter, nullptr);
    quantisers_read_out (*in_filter);
}

TEST_F (EffectPanelsWindow, ChorusButtonsAndLabelsSetTheModeAsOneStepAndTheLampsFollowTheHostToo)
{
    auto* panel = add ("fx1", "E60Chorus");
    ASSERT_NE (panel, nullptr);
    auto block = std::dynamic_pointer_cast<Ens60ChorusBlock> (panel->_block);
    // The mode is the first parameter after the floats.
    const auto mode = param_of (*panel, block->_num_float_params);
    // Writes the three lamps as one string, "o" for lit and "-" for greyed, so mode 1 reads "-o-"
    // and a failure shows the whole row.
    const auto lit = [&] {
        juce::String s;
        for (const auto* name : { "led1", "led2", "led3" })
            s << (greyed (*panel, name) ? "-" : "o");
        return s;
    };
    // Emits the mouse-down signal directly, then runs the message loop for 20 ms so that a posted
    // reaction has happened before the caller checks.
    const auto press = [&] (const char* name) {
        auto* e = element<Layoutable> (*panel, name);
        ASSERT_NE (e, nullptr) << name;
        e->_observer._on_mouse_down.emit();
        test::run_message_loop_for (20);
    };

    struct Case
    {
        const char* pressed;
        int mode;
        const char* lamps;
    };
    // The order matters: each row must change the mode left by the row before (0 to 1, 2, 0, 1). A
    // repeated mode would add no step and fail the count.
    const Case cases[] = {
        { "btn_2", 1, "-o-" },
        { "lab_3", 2, "--o" },
        { "btn_1", 0, "o--" },
        { "lab_2", 1, "-o-" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pressed);
        const int steps = undo_steps();
        press (c.pressed);
        EXPECT_EQ ((int) mode->value->get_ranged_value(), c.mode);
        EXPECT_EQ (lit(), c.lamps);
        EXPECT_EQ (undo_steps(), steps + 1);
    }

    // The mode in force adds no step.
    const int steps = undo_steps();
    press ("lab_2");
    EXPECT_EQ (undo_steps(), steps);

    // The repeated press left no step, so this takes back the last row of the table and the mode
    // goes from 1 to 0.
    step_back();
    EXPECT_EQ ((int) mode->value->get_ranged_value(), 0);
    EXPECT_TRUE (test::run_message_loop_until ([&] { return lit() == "o--"; }));

    // The host sends normalised values: with three modes 0.0, 0.5 and 1.0 stand for 0, 1 and 2, so
    // the third lamp lights.
    host_sets (mode, 1.0f);
    EXPECT_TRUE (test::run_message_loop_until ([&] { return lit() == "--o"; })) << lit();
}

TEST_F (EffectPanelsWindow, CompressorBandFramesGreyWithTheirSwitchesFromThePanelAndTheHost)
{
    auto* panel = add ("fx1", "MbcBlock");
    ASSERT_NE (panel, nullptr);
    // The low band's switch comes first after the floats, and the high band's follows it.
    const int first_switch = panel->_block->_num_float_params;
    const auto use_low = param_of (*panel, first_switch);
    const auto use_high = param_of (*panel, first_switch + 1);

    user_sets (use_low, 1.0f);
    EXPECT_TRUE (test::run_message_loop_until ([&] { return ! greyed (*panel, "low_lo"); }));
    // The other frame must stay grey, which catches two switches wired to each other's bands.
    EXPECT_TRUE (greyed (*panel, "high_lo"));

    host_sets (use_high, 1.0f);
    EXPECT_TRUE (test::run_message_loop_until ([&] { return ! greyed (*panel, "high_lo"); }));
    // Switching low off while high is on shows that each frame follows its own switch in both
    // directions.
    host_sets (use_low, 0.0f);
    EXPECT_TRUE (test::run_message_loop_until ([&] { return greyed (*panel, "low_lo"); }));
    EXPECT_FALSE (greyed (*panel, "high_lo"));
}

TEST_F (EffectPanelsWindow, DelayRefreshGreysSymmetryWithPingPongAndTellsTheRateInTheTooltip)
{
    auto* panel = add ("fx1", "DelayFx");
    ASSERT_NE (panel, nullptr);
    const auto ping_pong = param_of (*panel, FxDelayBlock::ping_pong);
    auto* rate = element<Layoutable> (*panel, "p_0");
    ASSERT_NE (rate, nullptr);
    // Table defaults: 120 BPM, rate 4.
    EXPECT_EQ (rate->_tooltip, "The rate of the delay is 500 ms = 2.0 hz");
    EXPECT_TRUE (greyed (*panel, "s_2"));

    user_sets (ping_pong, 1.0f);
    // The greying happens on a later refresh and not inside the parameter change, so the test
    // polls for it.
    EXPECT_TRUE (test::run_message_loop_until ([&] { return ! greyed (*panel, "s_2"); }));
    host_sets (ping_pong, 0.0f);
    EXPECT_TRUE (test::run_message_loop_until ([&] { return greyed (*panel, "s_2"); }));

    // The switch stays usable while greyed.
    EXPECT_TRUE (element<juce::Component> (*panel, "s_2")->isEnabled());

    // 48 repeats in four beats at 120 BPM.
    user_sets (param_of (*panel, FxDelayBlock::rate), 1.0f);
    // 2000 ms / 48 is 41.67 ms, shown rounded as 42. The 24.0 hz comes from the unrounded time,
    // since 1000 / 42 would read 23.8.
    EXPECT_TRUE (test::run_message_loop_until (
        [&] { return rate->_tooltip == "The rate of the delay is 42 ms = 24.0 hz"; }))
        << rate->_tooltip;

}

TEST_F (EffectPanelsWindow, DelayRateAndTempoPicksAreNamedUndoStepsThatTheLabelsShowWithinATick)
{
    // Catches the menus that the panel opens, so the test can count them and pick an item by its
    // text.
    test::PanelMenuCatcher menus;
    auto* panel = add ("fx1", "DelayFx");
    ASSERT_NE (panel, nullptr);
    auto* rate_label = element<TextLabel> (*panel, "rate_label");
    auto* bpm_value = element<TextLabel> (*panel, "bpm_value");
    auto* rate = element<Layoutable> (*panel, "p_0");
    ASSERT_TRUE (rate_label != nullptr && bpm_value != nullptr && rate != nullptr);
    EXPECT_EQ (rate_label->_text, "1/4");
    EXPECT_EQ (bpm_value->_text, "120");

    // Waits until exactly one more menu has opened, so that the following pick acts on this menu
    // and not on an earlier one.
    const auto press = [&] (const char* name) {
        const int before = menus.opened;
        element<Layoutable> (*panel, name)->_observer._on_mouse_down.emit();
        EXPECT_TRUE (test::run_message_loop_until ([&] { return menus.opened == before + 1; })) << name;
    };
    // One refresh, as the panel's timer runs it.
    const auto one_tick = [&] { panel->timerCallback(); };

    const int steps = undo_steps();
    press ("rate_label");
    menus.pick ("1/8");
    EXPECT_EQ (undo_steps(), steps + 1);
    EXPECT_EQ (undo().getUndoDescription(), "set delay rate");
    one_tick();
    EXPECT_EQ (rate_label->_text, "1/8");
    // Eight repeats in the 2000 ms of four beats are 250 ms apart.
    EXPECT_EQ (rate->_tooltip, "The rate of the delay is 250 ms = 4.0 hz");

    // A tempo picked while the host's tempo rules switches Sync off in the same step.
    const auto sync = param_of (*panel, FxDelayBlock::sync);
    user_sets (sync, 1.0f);
    // Sync is switched on once, before the loop, so the first pick is the one that turns it off;
    // the second finds it off and must leave it so.
    for (const auto* anchor : { "bpm", "bpm_value" })
    {
        SCOPED_TRACE (anchor);
        press (anchor);
        // Read after the menu has opened, so the one added step belongs to the pick alone.
        const int before = undo_steps();
        // The anchor is a plain character pointer; wrapping one side in a juce::String compares
        // the text and not the addresses.
        menus.pick (anchor == juce::String ("bpm") ? "90" : "60");
        EXPECT_EQ (undo_steps(), before + 1);
        EXPECT_EQ (undo().getUndoDescription(), "change LFO bpm");
        EXPECT_FALSE (sync->value->get_value_01() > 0.5f);
        one_tick();
    }
    EXPECT_EQ (bpm_value->_text, "60");
    // At 60 BPM four beats last 4000 ms, and eight repeats are 500 ms apart: the same text as the
    // defaults give, reached with both values changed.
    EXPECT_EQ (rate->_tooltip, "The rate of the delay is 500 ms = 2.0 hz");

    // One step back undoes the second pick only, so the tempo returns to the 90 of the first.
    step_back();
    one_tick();
    EXPECT_EQ (bpm_value->_text, "90");
}

TEST_F (EffectPanelsWindow, APanelRemovedFromTheStripStopsItsGridAndRefresh)
{
    auto* looper = add ("fx1", "Loophole");
    ASSERT_NE (looper, nullptr);
    // A SafePointer turns null when its component is destroyed, so the grid can still be asked
    // about after the panel has gone; a raw pointer would dangle.
    juce::Component::SafePointer<juce::Component> grid (element<juce::Component> (*looper, "matrix"));
    ASSERT_NE (grid.getComponent(), nullptr);
    strip_page ("fx1")->strip_state->user_action_remove_all();
    // Three timer intervals give a tick that was still pending the time to run into the removed
    // panel.
    test::run_message_loop_for (3 * LooperMatrix::timer_interval_ms);
    EXPECT_EQ (grid.getComponent(), nullptr);
}

} // namespace effect_panels_test
} // namespace tlvn
