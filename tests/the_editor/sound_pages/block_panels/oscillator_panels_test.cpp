// The panels of the oscillator chain's blocks in a real editor on a real instance: each built
// through the strip with its own code run once, the ratio menus, the wave generator's greying
// from the panel and from the host, and the value texts.

#include "the_editor/sound_pages/block_panels/oscillator_panels.h"

#include "support/open_menu.h"
#include "support/strip_panels.h"
#include "the_editor/sound_pages/block_widget_factory.h"
#include "widgets/labeled_slider.h"

#include <gtest/gtest.h>

#include <vector>

namespace tlvn
{
namespace oscillator_panels_test
{

using OscillatorPanelsWindow = test::StripPanelsWindow;

/** Until no menu is open. */
void close_menus()
{
    // Each pass asks for dismissal again and lets the message loop run, until there was nothing
    // left to dismiss.
    test::run_message_loop_until ([] { return ! juce::PopupMenu::dismissAllActiveMenus(); });
}

TEST_F (OscillatorPanelsWindow, EveryTypeAddedThroughItsStripBuildsItsPanelAndRunsItsCodeOnce)
{
    struct Case
    {
        const char* type;
        const char* layout;
    };
    const std::vector<Case> cases {
        { "CarrierMod", "GenericBlockWidget_3" }, { "AmpMod", "GenericBlockWidget_3" },
        { "RingMod", "ThreePlusOne" },            { "OrbMod", "ThreePlusOne" },
        { "WaveGenBlock", "WaveGenBlock" },       { "TransposeBlock", "TransposeBlockWidget" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        // Has to exist before the panel does, or the run during its build would be missed.
        const test::CountedHooks counted (c.type);
        auto* panel = add ("osc1", c.type);
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->_layout_id, c.layout);
        test::run_message_loop_for (3 * BlockWidget::timer_interval_ms);
        // One run of the type's uix code and none of its ui code, even after several timer
        // intervals.
        EXPECT_EQ (counted.uix_runs(), 1);
        EXPECT_EQ (counted.ui_runs(), 0);
        // Looks at the first three dials, which all six types have; WaveGenBlock has a p_3 as
        // well, covered by its own test.
        for (int k = 0; k < 3; ++k)
        {
            auto* dial = element<LabeledSlider> (*panel, "p_" + juce::String (k));
            ASSERT_NE (dial, nullptr) << k;
            // Compares addresses, so the dial must hold the block's very parameter and not one of
            // equal value.
            EXPECT_EQ (dial->_bound_param.get(), &param (*panel, k)) << k;
        }
        // The strip has room for a few panels only.
        page ("osc1").strip_state->user_action_remove_all();
    }
}

TEST_F (OscillatorPanelsWindow, AmRmAndOrbitOfferSixteenRatiosOnTheRatioDialAndAPickIsOneUndoStep)
{
    // Labels and values are parallel lists, so an entry's position in one is its position in the
    // other.
    const auto& menu = oscillator_panels::ratio_menu();
    ASSERT_EQ (menu.labels.size(), 16);
    ASSERT_EQ (menu.values.size(), 16);
    EXPECT_EQ (menu.labels.joinIntoString (" "), "1/3 1/2 2/3 1 2 2.5 3 4 -1/3 -1/2 -2/3 -1 -2 -2.5 -3 -4");
    // The second half repeats the first with the sign turned: position 5 holds 2.5, so position 13
    // holds -2.5 under the label "-2.5".
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ (menu.values[i + 8], -menu.values[i]) << i;
    EXPECT_FLOAT_EQ (menu.values[0], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ (menu.values[5], 2.5f);

    for (const auto* type : { "AmpMod", "RingMod", "OrbMod" })
    {
        SCOPED_TRACE (type);
        auto* panel = add ("osc1", type);
        ASSERT_NE (panel, nullptr);
        auto* dial = element<LabeledSlider> (*panel, "p_1");
        ASSERT_NE (dial, nullptr);
        auto& ratio = param (*panel, 1);
        // Adding the block left its own undo step; without this the undo below would not be sure
        // to concern only the pick.
        undo().clearUndoHistory();

        dial->_observer._on_right_mouse_down.emit();
        // Sixteen open items mean the ratio menu is up and complete, which the comparison of the
        // texts needs.
        ASSERT_TRUE (test::run_message_loop_until ([] { return test::open_menu_items().size() == 16; }))
            << test::open_menu_texts().joinIntoString (" ");
        EXPECT_EQ (test::open_menu_texts(), menu.labels);

        ASSERT_TRUE (test::pick_in_open_menu ("-2.5"));
        // The parameter starts at 0, so falling below -2.4 shows that the pick arrived. The
        // entries -3 and -4 would pass as well, which is why the next check pins the exact value.
        ASSERT_TRUE (test::run_message_loop_until ([&] { return ratio.value->get_ranged_value() < -2.4f; }));
        EXPECT_NEAR (ratio.value->get_ranged_value(), -2.5f, 1e-4f);
        EXPECT_EQ (undo().getUndoDescription(), "Set value for param RATIO");
        undo().undo();
        // Back at the value the new block came with, in one undo.
        EXPECT_NEAR (ratio.value->get_ranged_value(), 0.0f, 1e-4f);
        close_menus();
        // Gives the next type an empty strip.
        page ("osc1").strip_state->user_action_remove_all();
    }
}

TEST_F (OscillatorPanelsWindow, TheWaveGeneratorGreysWhatUnisonAndWaveformLeaveWithoutEffectFromPanelAndHost)
{
    auto* panel = add ("osc1", "WaveGenBlock");
    ASSERT_NE (panel, nullptr);
    // A block's parameters list the dials first and the choices after them, so this count is also
    // the index of the first choice, the waveform; unison follows at + 1.
    const int first_choice = panel->_block->_num_float_params;
    auto& waveform = param (*panel, first_choice);
    auto& unison = param (*panel, first_choice + 1);
    const auto greyed = [&] (const char* name) { return element<Layoutable> (*panel, name)->_grayed_out; };

    // The defaults: SAW without unison.
    EXPECT_TRUE (greyed ("p_1"));
    EXPECT_TRUE (greyed ("p_2"));
    EXPECT_TRUE (greyed ("s_2"));
    EXPECT_TRUE (greyed ("p_3"));
    EXPECT_FALSE (greyed ("p_0"));

    struct Case
    {
        const char* what;
        bool by_host;
        float unison;
        float waveform;
        // Stands for p_1, p_2 and s_2 together, which depend on unison alone; pm_greyed stands for
        // p_3, which depends on the waveform alone.
        bool unison_dials_greyed;
        bool pm_greyed;
    };
    // Choices are set by position: unison 0 is UNI-OFF, 2 is UNI-3 and 4 is UNI-5, and waveform 0
    // is SAW. Unison 0 greys its three elements and waveform 0 greys p_3, so UNI-OFF with waveform
    // 1 expects true, false.
    const std::vector<Case> cases {
        { "panel: UNI-3, SAW", false, 2.0f, 0.0f, false, true },
        { "panel: UNI-3, second waveform", false, 2.0f, 1.0f, false, false },
        { "host: UNI-OFF", true, 0.0f, 1.0f, true, false },
        { "host: UNI-5, SAW", true, 4.0f, 0.0f, false, true },
        { "panel: UNI-OFF, last waveform", false, 0.0f, 4.0f, true, false },
    };
    // The panel is kept from case to case, so the greying must also come off again and not only go
    // on.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.by_host)
        {
            automate (unison, c.unison);
            automate (waveform, c.waveform);
        }
        else
        {
            panel->_uix.set_param_ranged (unison.description.type_id, c.unison);
            panel->_uix.set_param_ranged (waveform.description.type_id, c.waveform);
        }
        EXPECT_TRUE (test::run_message_loop_until (
            [&] {
                // All four elements must agree at once, since the two changes may be shown one
                // after the other.
                return greyed ("p_1") == c.unison_dials_greyed && greyed ("p_2") == c.unison_dials_greyed
                       && greyed ("s_2") == c.unison_dials_greyed && greyed ("p_3") == c.pm_greyed;
            }));
        // p_0 has an effect in every combination tried here, so it stays active throughout.
        EXPECT_FALSE (greyed ("p_0"));
    }
}

TEST_F (OscillatorPanelsWindow, TransposeAndFmShowTheirValues)
{
    auto* transpose = add ("osc1", "TransposeBlock");
    ASSERT_NE (transpose, nullptr);
    // Takes the panel as an argument because two panels are in use in this test.
    const auto caption = [] (BlockWidget& panel, const char* name) {
        return element<LabeledSlider> (panel, name)->get_label_text();
    };
    transpose->_uix.set_param_ranged (param (*transpose, 0).description.type_id, 7.0f);
    transpose->_uix.set_param_ranged (param (*transpose, 2).description.type_id, -1.0f);
    // The signed number follows the name without a space here: 7 gives "TRANS+7" and -1 gives
    // "OCT-1".
    EXPECT_TRUE (test::run_message_loop_until (
        [&] { return caption (*transpose, "p_0") == "TRANS+7" && caption (*transpose, "p_2") == "OCT-1"; }))
        << caption (*transpose, "p_0") << " " << caption (*transpose, "p_2");

    // Tune and FM's frequency show their value while dragged, their name again afterwards.
    auto* fm = add ("osc1", "CarrierMod");
    ASSERT_NE (fm, nullptr);
    for (auto* panel : { transpose, fm })
    {
        auto* dial = element<LabeledSlider> (*panel, "p_1");
        ASSERT_NE (dial, nullptr);
        // The short name is what the dial shows at rest, so it is the reference before and after
        // the drag.
        const auto name = param (*panel, 1).description.short_name;
        EXPECT_EQ (dial->get_label_text(), name);
        // Only the signal is sent and the value stays as it was; the caption must change at once,
        // with no message loop between.
        dial->_observer._on_mouse_drag.emit();
        EXPECT_NE (dial->get_label_text(), name);
        // Asks for a digit only, so the number's format and unit can change without breaking the
        // test.
        EXPECT_TRUE (dial->get_label_text().containsAnyOf ("0123456789")) << dial->get_label_text();
        dial->_observer._on_mouse_up.emit();
        EXPECT_EQ (dial->get_label_text(), name);
    }
}

TEST_F (OscillatorPanelsWindow, APanelClosedWhileItsRefreshIsQueuedRunsNothing)
{
    auto* panel = add ("osc1", "WaveGenBlock");
    ASSERT_NE (panel, nullptr);
    auto block = panel->_block;
    // The choices follow the dials, waveform first, so + 1 is unison.
    auto& unison = *block->_params[(size_t) block->_num_float_params + 1];
    // A second panel of the same block, which stays.
    auto kept = BlockWidgetFactory (page ("osc1").strip_state->_reference_chain).create_new_component (ui, block->to_value_tree());
    ASSERT_NE (kept, nullptr);
    auto* kept_dial = element<Layoutable> (*kept, "p_1");
    // Unison is off by default, so the dial starts greyed and an update to UNI-ON values becomes
    // visible on it.
    ASSERT_TRUE (kept_dial->_grayed_out);

    // The change posts both panels' refreshes; the strip's panel goes before the loop runs them.
    unison.value->set_value_01_wo_um (unison.value->convert_to_01 (3.0f));
    // Comes before any run of the message loop, so the refresh of the closed panel is still queued
    // when the panel goes.
    page ("osc1").strip_state->user_action_remove_all();
    EXPECT_EQ (panel_of ("osc1", *block), nullptr);
    // Derived from the value held after the removal, which may have altered it. The cast cuts off
    // decimals, which does no harm to a 3 that converts to 2.999: the result is 2, still not 0, so
    // the dial counts as active.
    const bool greyed = (int) unison.value->get_ranged_value() == 0;
    test::run_message_loop_until ([&] { return kept_dial->_grayed_out == greyed; });
    // Repeats the condition as a check, because the wait above may also end by running out of
    // time.
    EXPECT_EQ (kept_dial->_grayed_out, greyed);
    kept.reset();
}

} // namespace oscillator_panels_test
} // namespace tlvn
