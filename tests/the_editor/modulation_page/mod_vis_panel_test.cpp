#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "blocks/mapper_blocks.h"
#include "modulation/modulation_registry.h"
#include "params/mod_src.h"
#include "params/plugin_param.h"
#include "support/editor_fixture.h"
#include "support/product_script.h"
#include "support/test_environment.h"
#include "the_editor/modulation_page/mod_vis_panel.h"
#include "the_editor/sound_pages/block_panel_hooks.h"
#include "the_editor/sound_pages/block_widget.h"
#include "the_editor/sound_pages/block_widget_factory.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_processor.h"
#include "the_plugin/the_synth.h"
#include "widgets/modulation_editors/mod_sys_vis_wid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace tlvn
{
namespace mod_vis_panel_test
{

/** The product editor of a real instance whose first LFO's chain holds AMT, then the visualizer,
    and the visualizer's panel built by the factory and shown in a window of its own. */
class ModVisPanelWindow : public ::testing::Test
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

        auto& model = editor.instance.model();
        chain = model._cfo_chains[0];
        auto& strip = *model._cfo_strips[0];
        amt = chain->get_fx_of_type ("ModSysAmt").front();
        vis = std::dynamic_pointer_cast<ModSysVisBlock> (chain->get_fx_of_type ("ModVis").front());
        ASSERT_NE (vis, nullptr);
        ASSERT_TRUE (strip.user_action_append_block (*amt).isValid());
        ASSERT_TRUE (strip.user_action_append_block (*vis).isValid());

        panel = BlockWidgetFactory (chain).create_new_component (editor.ui(), vis->to_value_tree());
        ASSERT_NE (panel, nullptr);
        window.setBounds (50, 50, 120, 240);
        panel->setBounds (window.getLocalBounds());
        window.addAndMakeVisible (*panel);
        window.addToDesktop (0);
        window.setVisible (true);
        display = component_as<ModSysVisWid> (panel->_kit._try_get_as_component ("Visu"));
    }

    void TearDown() override
    {
        panel.reset();
        window.removeFromDesktop();
    }

    void set_amount (float ranged)
    {
        auto& value = *amt->_params[0]->value;
        value.set_value_01_wo_um (value.convert_to_01 (ranged));
    }

    /** Plays the notes for a few hundred milliseconds of audio on a thread of its own, then
        stops the audio: the voices keep sounding, their LFO positions stand still. */
    void play (const std::vector<int>& notes)
    {
        auto& processor = *editor.instance.processor;
        processor.setRateAndBufferSizeDetails (48000.0, 256);
        processor.prepareToPlay (48000.0, 256);
        ASSERT_TRUE (test::run_off_message_thread (
            [&] {
                juce::AudioBuffer<float> buffer (2, 256);
                juce::MidiBuffer midi;
                int channel = 2;
                for (const int note : notes)
                    midi.addEvent (juce::MidiMessage::noteOn (channel++, note, 0.9f), 0);
                for (int i = 0; i < 60; ++i)
                {
                    buffer.clear();
                    processor.processBlock (buffer, midi);
                    midi.clear();
                }
            },
            30000));
    }

    test::EditorFixture editor;
    std::shared_ptr<BlockChain> chain;
    std::shared_ptr<VoiceBlock> amt;
    std::shared_ptr<ModSysVisBlock> vis;
    std::unique_ptr<BlockWidget> panel;
    juce::Component window;
    ModSysVisWid* display = nullptr;
};

TEST_F (ModVisPanelWindow, ShowsTheDisplayTheScriptPlacesInItsFrameWithItsColourAndSize)
{
    EXPECT_EQ (panel->_layout_id, "ModVisBlock");
    ASSERT_NE (display, nullptr) << "\"Visu\" is registered in the panel's kit";
    EXPECT_TRUE (panel->isParentOf (display));
    EXPECT_TRUE (display->isTimerRunning());
    EXPECT_EQ (display->getTimerInterval(), ModSysVisWid::timer_interval_ms);
    EXPECT_EQ (display->_dot_clr._name, "acc_2");
    EXPECT_EQ (display->_size, 1.0f);
    EXPECT_EQ (ModSysVisWid::source_of (*vis)->get_type(), "CFO");

    // Inside the oval frame, under the head row, and narrower than tall.
    auto* frame = Layoutable::as_element (display->getParentComponent());
    ASSERT_NE (frame, nullptr);
    EXPECT_EQ (frame->_frame_type, "oval");
    ASSERT_TRUE (test::run_message_loop_until ([&] { return display->isShowing() && display->getHeight() > 0; }));
    const auto area = panel->getLocalArea (display, display->getLocalBounds());
    EXPECT_GT (area.getY(), panel->_kit._get_as_component ("is_on")->getBottom() - 1);
    EXPECT_LT (area.getWidth(), area.getHeight());
    EXPECT_NE (panel->_kit._try_get_as_component ("burger"), nullptr);
}

TEST_F (ModVisPanelWindow, WithNotesPlayingTheDotsFollowTheScaledValuesWithinAFewTicks)
{
    ASSERT_NE (display, nullptr);
    auto* source = ModSysVisWid::source_of (*vis);
    ASSERT_NE (source, nullptr);
    const auto& synth = *editor.instance.model()._synth;

    play ({ 48, 55, 60 });
    std::uint32_t sounding = 0;
    std::vector<int> voices;
    for (int i = 0; i < ModSysVisWid::num_voices; ++i)
        if (ModSysVisWid::draws_voice (synth, i))
        {
            sounding |= 1u << i;
            voices.push_back (i);
        }
    ASSERT_EQ (voices.size(), 3u);

    // The audio no longer runs: only the display's own evaluations bring a new amount to the
    // block, and the next tick's copy to the dots.
    const auto shown = [&] (int voice) { return display->get_shown_values()[(size_t) voice]; };
    const auto settled = [&] {
        return test::run_message_loop_until (
            [&] {
                // Ticks of its own besides the timer's: a loaded machine may hold the timer back
                // for longer than the wait, which would leave the values unchanged too early.
                display->refresh();
                const auto before = display->get_shown_values();
                test::run_message_loop_for (2 * ModSysVisWid::timer_interval_ms + 10);
                display->refresh();
                display->refresh();
                return display->get_drawn_voices() == sounding && display->get_shown_values() == before;
            });
    };
    set_amount (1.0f);
    ASSERT_TRUE (settled());
    std::vector<float> unscaled;
    float largest = 0.0f;
    for (const int i : voices)
    {
        unscaled.push_back (shown (i));
        largest = juce::jmax (largest, std::abs (shown (i)));
    }
    ASSERT_GT (largest, 0.01f) << "the LFO stands away from 0";

    for (const float amount : { 0.5f, 0.25f })
    {
        set_amount (amount);
        const bool scaled = test::run_message_loop_until (
            [&] {
                for (size_t k = 0; k < voices.size(); ++k)
                    if (std::abs (shown (voices[k]) - amount * unscaled[k]) > 1e-5f)
                        return false;
                return true;
            });
        EXPECT_TRUE (scaled) << amount;
    }
    for (const int i : voices)
        EXPECT_FLOAT_EQ (shown (i), source->get_value (synth.get_voice (i)));
    EXPECT_GT (display->_paints.load(), 0);
}

TEST_F (ModVisPanelWindow, ClosingThePanelStopsTheDisplayAndLeavesTheBlockRecording)
{
    ASSERT_NE (display, nullptr);
    auto* source = ModSysVisWid::source_of (*vis);
    ASSERT_NE (source, nullptr);
    // The LFO modulates something, so the audio thread evaluates it for every sounding voice.
    editor.instance.model()._modulation_registry->user_action_create_modulation (source->_object_id, "osc1_pos", 0.5f,
                                                                                 true);
    play ({ 60 });
    test::run_message_loop_for (3 * ModSysVisWid::timer_interval_ms);

    // The block holds nothing of the display: once the panel is gone, no tick runs and the
    // audio thread records on.
    panel.reset();
    test::run_message_loop_for (3 * ModSysVisWid::timer_interval_ms);
    constexpr float untouched = 42.0f;
    auto& synth = *editor.instance.model()._synth;
    for (int i = 0; i < ModSysVisWid::num_voices; ++i)
        vis->map (synth.get_voice (i), untouched);
    set_amount (0.5f);
    play ({ 64 });
    int recorded = 0;
    for (int i = 0; i < ModSysVisWid::num_voices; ++i)
        if (synth.get_voice (i)->is_active())
        {
            EXPECT_LE (vis->get_recorded (i), 1.0f) << i;
            ++recorded;
        }
    EXPECT_EQ (recorded, 2);
}

TEST_F (ModVisPanelWindow, APanelWithoutItsBlockOrALentHookBuildsNoDisplay)
{
    // The hook on a kit whose root is no visualizer's panel does nothing.
    UiKit bare ("bare");
    ModVisPanel::init_ui (&bare, editor.ui());
    EXPECT_EQ (bare._try_get_as_component ("Visu"), nullptr);
    ModVisPanel::init_ui (nullptr, editor.ui());

    // A test's own hooks stay while a product editor is built.
    panel.reset();
    int lent_calls = 0;
    {
        const BlockPanelHooks::Scoped lent ("ModVis", { [&lent_calls] (UiKit*, PluginUi*) { ++lent_calls; }, nullptr });
        editor.close();
        ASSERT_NE (editor.open(), nullptr);
        auto other = BlockWidgetFactory (chain).create_new_component (editor.ui(), vis->to_value_tree());
        ASSERT_NE (other, nullptr);
        EXPECT_EQ (lent_calls, 1);
        EXPECT_EQ (other->_kit._try_get_as_component ("Visu"), nullptr);
    }
    auto again = BlockWidgetFactory (chain).create_new_component (editor.ui(), vis->to_value_tree());
    ASSERT_NE (again, nullptr);
    EXPECT_NE (component_as<ModSysVisWid> (again->_kit._try_get_as_component ("Visu")), nullptr)
        << "the product's hook is back";
    again.reset();
}

} // namespace mod_vis_panel_test
} // namespace tlvn
