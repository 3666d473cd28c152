// The panels of the modulation sources' mapper blocks in a real editor on a real instance: each
// built with its own code run once, CURVE's curve display, the value texts of SOFT and JIT, and
// NOTE-RANDOM's lamp.

#include "the_editor/sound_pages/block_panels/mapper_panels.h"

#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "blocks/mapper_blocks.h"
#include "support/editor_fixture.h"
#include "support/product_script.h"
#include "support/strip_panels.h"
#include "the_editor/sound_pages/block_widget.h"
#include "the_editor/sound_pages/block_widget_factory.h"
#include "the_plugin/the_model.h"
#include "widgets/labeled_slider.h"
#include "widgets/meters/simple_led.h"
#include "widgets/modulation_editors/curve_map_widget.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tlvn
{
namespace mapper_panels_test
{

/** The product editor of a real instance; mapper blocks join the first expression source's
    chain and their panels are built by the factory, as a modulation page builds them. */
class MapperPanelsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        // Without the shipped pages, whose strips would build panels of their own for the same
        // blocks and run the hooks under test again.
        editor.use_layout_script (test::product_script_with_bare_window());
        ASSERT_NE (editor.open(), nullptr);
        chain = editor.instance.model()._exp_chains[0];
        strip = editor.instance.model()._exp_strips[0];
        ASSERT_NE (chain, nullptr);
        ASSERT_NE (strip, nullptr);
    }

    void TearDown() override
    {
        panels.clear();
        window.removeFromDesktop();
    }

    /** Appends the type's first free instance to the chain and shows its panel; a full strip
        first lets go of the blocks and panels it holds. */
    BlockWidget* add (const juce::String& type_id)
    {
        if (strip->is_full())
        {
            panels.clear();
            strip->user_action_remove_all();
        }
        for (const auto& block : chain->get_fx_of_type (type_id))
            if (! block->_in_use.load())
            {
                if (! strip->user_action_append_block (*block).isValid())
                    break;
                auto panel = BlockWidgetFactory (chain).create_new_component (editor.ui(), block->to_value_tree());
                if (panel == nullptr)
                    break;
                window.setBounds (50, 50, 120 * ((int) panels.size() + 1), 240);
                panel->setBounds (120 * (int) panels.size(), 0, 120, 240);
                window.addAndMakeVisible (*panel);
                if (! window.isOnDesktop())
                    window.addToDesktop (0);
                window.setVisible (true);
                panels.push_back (std::move (panel));
                return panels.back().get();
            }
        ADD_FAILURE() << "no free " << type_id;
        return nullptr;
    }

    template <typename T>
    static T* element (BlockWidget& panel, const juce::String& name)
    {
        return component_as<T> (panel._kit._try_get_as_component (name));
    }

    static PluginParam& param (BlockWidget& panel, int index) { return *panel._block->_params[(size_t) index]; }

    test::EditorFixture editor;
    std::shared_ptr<BlockChain> chain;
    std::shared_ptr<BlockStripState> strip;
    juce::Component window;
    std::vector<std::unique_ptr<BlockWidget>> panels;
};

TEST_F (MapperPanelsWindow, EveryTypeBuildsItsPanelAndRunsItsCodeOnce)
{
    struct Case
    {
        const char* type;
        const char* layout;
        int ui_runs;
        int uix_runs;
    };
    for (const auto& c : std::vector<Case> { { "ModSysCurve", "ModSysCurveBlock", 1, 0 },
                                             { "ModSysSoft", "ModSysBlock2", 0, 1 },
                                             { "ModSysJit", "ModSysBlock2", 0, 1 },
                                             { "RndTrig", "RndTrigBlock", 0, 1 },
                                             { "ModSysAmt", "ModSysBlock1", 0, 0 } })
    {
        SCOPED_TRACE (c.type);
        const test::CountedHooks counted (c.type);
        auto* panel = add (c.type);
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->_layout_id, c.layout);
        test::run_message_loop_for (3 * BlockWidget::timer_interval_ms);
        EXPECT_EQ (counted.ui_runs(), c.ui_runs);
        EXPECT_EQ (counted.uix_runs(), c.uix_runs);
        for (int k = 0; k < panel->_block->_num_float_params; ++k)
        {
            auto* dial = element<LabeledSlider> (*panel, "p_" + juce::String (k));
            ASSERT_NE (dial, nullptr) << k;
            EXPECT_EQ (dial->_bound_param.get(), &param (*panel, k)) << k;
        }
    }
}

TEST_F (MapperPanelsWindow, CurvesPanelHoldsItsCurveDisplayWhichFollowsTheBend)
{
    auto* panel = add ("ModSysCurve");
    ASSERT_NE (panel, nullptr);
    auto* display = element<CurveMapWidget> (*panel, "curve_display");
    ASSERT_NE (display, nullptr);
    EXPECT_TRUE (panel->isParentOf (display));
    // The script's settings.
    EXPECT_EQ (display->_line_clr._name, "acc_2");
    EXPECT_FLOAT_EQ (display->_thick, 2.0f);
    EXPECT_FLOAT_EQ (display->_curvature, 2.2f);

    auto& bend = param (*panel, 0);
    const auto& value = *bend.value;
    for (const float target : { 0.6f, -0.3f })
    {
        bend.value->set_value_01_wo_um (value.convert_to_01 (target));
        EXPECT_TRUE (test::run_message_loop_until (
            [&] { return std::abs (display->get_shown_value() - bend.get_globally_modulated_value()) < 1e-6f; }))
            << target;
    }

    // A kit that is no block's panel gets no display.
    UiKit bare ("bare");
    mapper_panels::init_curve_ui (&bare, editor.ui());
    EXPECT_EQ (bare._try_get_as_component ("curve_display"), nullptr);
}

TEST_F (MapperPanelsWindow, SoftAndJitterShowTheirValuesWhileMoved)
{
    auto* soft = add ("ModSysSoft");
    auto* jit = add ("ModSysJit");
    ASSERT_NE (soft, nullptr);
    ASSERT_NE (jit, nullptr);

    struct Case
    {
        BlockWidget* panel;
        const char* dial;
        float value;
        juce::String dragged;
    };
    const std::vector<Case> cases {
        { soft, "p_0", 5.54f, "5.5ms" },
        { soft, "p_1", 99.6f, "100ms" },
        { soft, "p_1", 0.5f, "0.50ms" },
        { jit, "p_1", 2.0f, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dial) + " " + juce::String (c.value));
        auto* dial = element<LabeledSlider> (*c.panel, c.dial);
        ASSERT_NE (dial, nullptr);
        auto& p = *dial->_bound_param;
        p.value->set_value_01_wo_um (p.value->convert_to_01 (c.value));
        const auto name = p.description.short_name;
        EXPECT_EQ (dial->get_label_text(), name);
        dial->_observer._on_mouse_drag.emit();
        if (c.dragged.isNotEmpty())
            EXPECT_EQ (dial->get_label_text(), ModSysSoftBlock::convert_value (p.value->get_ranged_value()));
        if (c.dragged.isNotEmpty() && std::abs (p.value->get_ranged_value() - c.value) < 1e-3f)
            EXPECT_EQ (dial->get_label_text(), c.dragged);
        EXPECT_NE (dial->get_label_text(), name);
        dial->_observer._on_mouse_up.emit();
        EXPECT_EQ (dial->get_label_text(), name);
    }

    // The amount dials keep their names.
    auto* amount = element<LabeledSlider> (*jit, "p_0");
    amount->_observer._on_mouse_drag.emit();
    EXPECT_EQ (amount->get_label_text(), param (*jit, 0).description.short_name);
}

TEST_F (MapperPanelsWindow, NoteRandomsLampLightsOneTickPerBurstOfNoteStarts)
{
    auto* panel = add ("RndTrig");
    ASSERT_NE (panel, nullptr);
    auto* block = dynamic_cast<ModSysRndTrigBlock*> (panel->_block.get());
    ASSERT_NE (block, nullptr);
    auto* led = element<SimpleLed> (*panel, "led");
    ASSERT_NE (led, nullptr);
    EXPECT_TRUE (led->_grayed_out);

    // Driven tick by tick: the panel's timer is stopped.
    panel->stopTimer();
    block->on_note_started (nullptr);
    EXPECT_EQ (block->_led_counter.load(), 1);
    panel->timerCallback();
    EXPECT_FALSE (led->_grayed_out);
    panel->timerCallback();
    EXPECT_TRUE (led->_grayed_out);
    EXPECT_EQ (block->_led_counter.load(), 0);
    panel->timerCallback();
    EXPECT_TRUE (led->_grayed_out);

    // A note start between the two ticks keeps it lit.
    block->on_note_started (nullptr);
    panel->timerCallback();
    block->on_note_started (nullptr);
    panel->timerCallback();
    EXPECT_FALSE (led->_grayed_out);
    panel->timerCallback();
    EXPECT_TRUE (led->_grayed_out);

    // And with its own timer: every tick it runs records whether the lamp is lit after it, since
    // a lamp lit for one tick can come and go between two looks of a loop on a loaded machine.
    std::vector<bool> lit_after_tick;
    panel->timer_hook = [&lit_after_tick, led, tick = panel->timer_hook]
    {
        tick();
        lit_after_tick.push_back (! led->_grayed_out);
    };
    panel->startTimer (BlockWidget::timer_interval_ms);
    block->on_note_started (nullptr);
    ASSERT_TRUE (test::run_message_loop_until ([&] { return lit_after_tick.size() >= 2; }));
    panel->stopTimer();
    lit_after_tick.resize (2);
    EXPECT_EQ (lit_after_tick, (std::vector<bool> { true, false })) << "lit at the first tick, out at the next";
}

TEST_F (MapperPanelsWindow, APanelClosedWithALampPendingRunsNothing)
{
    auto* panel = add ("RndTrig");
    ASSERT_NE (panel, nullptr);
    auto* block = dynamic_cast<ModSysRndTrigBlock*> (panel->_block.get());
    ASSERT_NE (block, nullptr);
    block->on_note_started (nullptr);
    panels.clear();
    test::run_message_loop_for (3 * BlockWidget::timer_interval_ms);
    EXPECT_EQ (block->_led_counter.load(), 1) << "no tick of the closed panel ran";
}

} // namespace mapper_panels_test
} // namespace tlvn
