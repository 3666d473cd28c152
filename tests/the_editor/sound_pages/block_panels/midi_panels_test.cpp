// The panels of the MIDI chain's blocks in a real editor on a real instance: each built through
// the strip with its own code run once, the chord block's idle dials, the value texts and the
// arpeggiator's refresh, from the panel and from the host.

#include "the_editor/sound_pages/block_panels/midi_panels.h"

#include "blocks/midi/midi_arp_block.h"
#include "modulation/mod_src_provider.h"
#include "modulation/modulation_registry.h"
#include "support/log_capture.h"
#include "support/open_menu.h"
#include "support/strip_panels.h"
#include "the_editor/sound_pages/block_widget_factory.h"
#include "widgets/labeled_slider.h"
#include "widgets/text_label.h"

#include <gtest/gtest.h>

#include <vector>

namespace tlvn
{
namespace midi_panels_test
{

using MidiPanelsWindow = test::StripPanelsWindow;

/** Until no menu is open. */
void close_menus()
{
    // dismissAllActiveMenus() returns true as long as it found a menu to dismiss, so the wait ends
    // on the first pass that finds none open.
    test::run_message_loop_until ([] { return ! juce::PopupMenu::dismissAllActiveMenus(); });
}

TEST (MidiPanels, TheRestartDialReadsOffUpToThreeStepsAndTheStepCountAbove)
{
    // The value is rounded to whole steps before it is read: 3.49 becomes 3 and shows OFF, 3.5
    // becomes 4 and shows "STPS 4", 16.4 falls back to 16.
    const std::vector<std::pair<float, const char*>> cases {
        { 3.0f, "OFF" }, { 3.49f, "OFF" }, { 3.5f, "STPS 4" }, { 4.0f, "STPS 4" }, { 16.4f, "STPS 16" }, { 32.0f, "STPS 32" },
    };
    for (const auto& [steps, text] : cases)
        EXPECT_EQ (midi_panels::restart_text (steps), text) << steps;
}

TEST_F (MidiPanelsWindow, EveryTypeAddedThroughItsStripBuildsItsPanelAndRunsItsCodeOnce)
{
    struct Case
    {
        const char* type;
        const char* layout;
    };
    // The strip is not emptied between turns, so the later types are added beside the earlier
    // ones.
    for (const auto& c : std::vector<Case> { { "MidiChords", "MidiChordsWidget" },
                                             { "MidiTransposer", "GenericBlockWidget_2" },
                                             { "MidiArp", "MidiArpWidget" } })
    {
        SCOPED_TRACE (c.type);
        // Stands before add() so that a run of the type's code during the build of the panel is
        // counted too.
        const test::CountedHooks counted (c.type);
        auto* panel = add ("midi", c.type);
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->_layout_id, c.layout);
        // Three timer intervals pass before the counts are read, so code that ran again on a timer
        // tick would show up as a count above 1.
        test::run_message_loop_for (3 * BlockWidget::timer_interval_ms);
        EXPECT_EQ (counted.uix_runs(), 1);
        EXPECT_EQ (counted.ui_runs(), 0);
        // The arpeggiator shows its tempo as a label, not as a dial.
        for (int k = 0; k < panel->_block->_num_float_params; ++k)
            if (auto* dial = element<LabeledSlider> (*panel, "p_" + juce::String (k)))
                EXPECT_EQ (dial->_bound_param.get(), &param (*panel, k)) << k;
            else
                EXPECT_TRUE (c.type == juce::String ("MidiArp") && k == MidiArpBlock::bpm_index) << "no dial " << k;
    }
}

TEST_F (MidiPanelsWindow, TheChordGreysEveryIdleDialAfterTheFirstFromPanelHostAndModulation)
{
    auto* panel = add ("midi", "MidiChords");
    ASSERT_NE (panel, nullptr);
    // Folds the six dials p_0 to p_5 into one string, "x" for greyed and "o" for active, so a
    // single comparison covers the whole panel.
    const auto greyed = [&] {
        juce::String marks;
        for (int i = 0; i < 6; ++i)
            marks << (element<Layoutable> (*panel, "p_" + juce::String (i))->_grayed_out ? "x" : "o");
        return marks;
    };
    const auto caption = [&] (int i) { return element<LabeledSlider> (*panel, "p_" + juce::String (i))->get_label_text(); };

    struct Case
    {
        const char* what;
        // Picks the route of the change: automate() on the parameter as the host does it, or the
        // panel's own set_param_ranged().
        bool by_host;
        std::vector<float> intervals;
        const char* expected;
    };
    // The first dial stays active whatever its value; a later one is greyed when its interval
    // rounds to 0. For 0.4, -0.4, 12, 0, 0, -5 the rounded values are 0, 0, 12, 0, 0, -5, which
    // gives "oxoxxo".
    const std::vector<Case> cases {
        { "all at 0: the first plays the note", false, { 0, 0, 0, 0, 0, 0 }, "oxxxxx" },
        { "a fifth first", false, { 7, 0, 0, 0, 0, 0 }, "ooxxxx" },
        { "host: gaps between intervals", true, { 0, 4, 0, 7, 0, 0 }, "ooxoxx" },
        { "host: 0.4 rounds to 0", true, { 0.4f, -0.4f, 12, 0, 0, -5 }, "oxoxxo" },
        { "panel: a full chord", false, { 3, 7, 10, 14, 17, 21 }, "oooooo" },
    };
    // The cases share one panel, and each writes all six intervals, so none depends on what the
    // case before it left. The last case's values are still in place for the caption checks after
    // the loop, so a new case belongs above it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (int i = 0; i < 6; ++i)
        {
            if (c.by_host)
                automate (param (*panel, i), c.intervals[(size_t) i]);
            else
                panel->_uix.set_param_ranged (param (*panel, i).description.type_id, c.intervals[(size_t) i]);
        }
        // The intervals are written one after another and the greying may follow later through the
        // message loop, so the test polls for the final pattern and does not judge the ones in
        // between.
        EXPECT_TRUE (test::run_message_loop_until ([&] { return greyed() == c.expected; })) << greyed();
    }

    // Every dial shows its interval after "T", and nothing for 0.
    EXPECT_EQ (caption (0), "T+3");
    // The sixth interval of the last case was 21; the sign is part of the text.
    EXPECT_EQ (caption (5), "T+21");
    panel->_uix.set_param_ranged (param (*panel, 1).description.type_id, -5.0f);
    panel->_uix.set_param_ranged (param (*panel, 2).description.type_id, 0.0f);
    // A negative interval brings its own minus, "T-5", while 0 leaves the bare "T" without a
    // number.
    EXPECT_TRUE (test::run_message_loop_until ([&] { return caption (1) == "T-5" && caption (2) == "T"; }))
        << caption (1) << " " << caption (2);

    // A modulated interval at 0 is not idle: it moves the note.
    for (int i = 0; i < 6; ++i)
        panel->_uix.set_param_ranged (param (*panel, i).description.type_id, 0.0f);
    // The idle pattern has to be on screen before the modulation is made. Otherwise an active
    // fourth dial could be a leftover of the full chord and would prove nothing.
    ASSERT_TRUE (test::run_message_loop_until ([&] { return greyed() == "oxxxxx"; })) << greyed();
    const auto sources = model->_mod_src_provider->get_newest_list();
    // Any source will do, so the first in the list is taken; the test cannot go on without one.
    ASSERT_TRUE (sources != nullptr && ! sources->isEmpty());
    model->_modulation_registry->user_action_create_modulation (sources->getFirst()->_object_id,
                                                                param (*panel, 3).description.type_id, 0.5f, true);
    // The interval of p_3 is still 0, yet its mark alone turns from "x" to "o".
    EXPECT_TRUE (test::run_message_loop_until ([&] { return greyed() == "oxxoxx"; })) << greyed();
}

TEST_F (MidiPanelsWindow, TheMidiTransposeShowsSemitonesAndOctaves)
{
    auto* panel = add ("midi", "MidiTransposer");
    ASSERT_NE (panel, nullptr);
    const auto caption = [&] (const char* name) { return element<LabeledSlider> (*panel, name)->get_label_text(); };
    // One dial is moved from the panel and the other by the host, so the one wait below covers
    // both routes to the value texts.
    panel->_uix.set_param_ranged (param (*panel, 0).description.type_id, 5.0f);
    automate (param (*panel, 1), -1.0f);
    // These texts have a space before the signed number, unlike those of the oscillator chain's
    // TransposeBlock, which reads "TRANS+7".
    EXPECT_TRUE (test::run_message_loop_until ([&] { return caption ("p_0") == "TRANS +5" && caption ("p_1") == "OCT -1"; }))
        << caption ("p_0") << " / " << caption ("p_1");
}

// Adds one MidiArp panel before each test and gives short access to its parameters, captions and
// greying. The tests run on the defaults of a freshly added block until they change something.
class ArpPanelWindow : public test::StripPanelsWindow
{
protected:
    void SetUp() override
    {
        StripPanelsWindow::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so it has
        // to be asked for here; without this the code would go on to add a panel without an
        // editor.
        if (IsSkipped() || HasFatalFailure())
            return;
        panel = add ("midi", "MidiArp");
        ASSERT_NE (panel, nullptr);
        // The cast yields null if the strip built some other kind of block; the assertion then
        // keeps the test body from running.
        arp = dynamic_cast<MidiArpBlock*> (panel->_block.get());
        ASSERT_NE (arp, nullptr);
    }

    PluginParam& arp_param (int index) { return param (*panel, index); }
    // Takes the value in the parameter's own range, such as 120 for the tempo, and goes the
    // panel's way; automate() is the host's counterpart.
    void set (int index, float ranged) { panel->_uix.set_param_ranged (arp_param (index).description.type_id, ranged); }
    // The element is used without a null check, here and in greyed(), so the name must be one the
    // panel has.
    juce::String caption (const char* name) { return element<LabeledSlider> (*panel, name)->get_label_text(); }
    bool greyed (const char* name) { return element<Layoutable> (*panel, name)->_grayed_out; }

    BlockWidget* panel = nullptr;
    MidiArpBlock* arp = nullptr;
};

TEST_F (ArpPanelWindow, ShowsOctavesRestartAndPatternAndGreysTheRestartWhileOffFromPanelAndHost)
{
    // Later tests press rate_label and bpm_value with the left button to open these menus.
    EXPECT_TRUE (panel->names_with_own_menu.contains ("rate_label"));
    EXPECT_TRUE (panel->names_with_own_menu.contains ("bpm"));
    EXPECT_TRUE (panel->names_with_own_menu.contains ("bpm_value"));

    // The defaults: one octave, restart OFF, pattern UP, all shown at once.
    EXPECT_EQ (caption ("p_3"), "OCT 1");
    // Read straight after SetUp, with no wait in the test, so the texts must be there once the
    // panel is built.
    EXPECT_EQ (caption ("p_5"), "OFF");
    EXPECT_EQ (caption ("p_2"), "UP");
    EXPECT_TRUE (greyed ("p_5"));
    EXPECT_TRUE (greyed ("restart"));

    struct Case
    {
        const char* what;
        bool by_host;
        float steps;
        float oct;
        float pattern;
        const char* restart;
        const char* octaves;
        const char* pattern_name;
    };
    // Pattern values round to the nearest entry: 2.4 becomes 2, "DOWN", and 3.6 becomes 4, "UP-DN
    // 1". An octave value of 0 shows no number, which leaves "OCT " with its trailing space. Each
    // case starts from the state the previous one left, so the restart goes on, off and on again.
    const std::vector<Case> cases {
        { "panel: four steps", false, 4.0f, 2.0f, 7.0f, "STPS 4", "OCT 2", "AS PLAYED" },
        { "host: back to OFF", true, 3.0f, 4.0f, 2.4f, "OFF", "OCT 4", "DOWN" },
        { "host: sixteen steps", true, 16.0f, 0.0f, 3.6f, "STPS 16", "OCT ", "UP-DN 1" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.by_host)
        {
            automate (arp_param (MidiArpBlock::steps_index), c.steps);
            automate (arp_param (MidiArpBlock::oct_index), c.oct);
            automate (arp_param (MidiArpBlock::pattern_index), c.pattern);
        }
        else
        {
            set (MidiArpBlock::steps_index, c.steps);
            set (MidiArpBlock::oct_index, c.oct);
            set (MidiArpBlock::pattern_index, c.pattern);
        }
        // The cases use whole steps, for which this limit agrees with the text: 3 is off, 4 is on.
        // A value such as 3.7 would read "STPS 4" yet count as off here, so new cases should stay
        // whole.
        const bool off = c.steps < 4.0f;
        EXPECT_TRUE (test::run_message_loop_until (
            [&] {
                // Texts and greying are tested together, so the wait ends only when all five agree
                // at the same moment.
                return caption ("p_5") == c.restart && caption ("p_3") == c.octaves && caption ("p_2") == c.pattern_name
                       && greyed ("p_5") == off && greyed ("restart") == off;
            }))
            << caption ("p_5") << " / " << caption ("p_3") << " / " << caption ("p_2");
    }
}

TEST_F (ArpPanelWindow, TheRateLabelsTooltipGivesTheStepTimeWithinOneRefresh)
{
    const auto tooltip = [&] { return element<Layoutable> (*panel, "rate_label")->get_tooltip(); };
    // With sync off the arpeggiator runs on its own tempo, so the 120 set next decides the step
    // time.
    automate (arp_param (MidiArpBlock::sync_index), 0.0f);
    set (MidiArpBlock::bpm_index, 120.0f);
    set (MidiArpBlock::rate_index, 4.0f);
    // At 120 beats a minute a quarter note lasts 60000 / 120 = 500 ms, and 1000 / 500 gives 2.0
    // hz.
    EXPECT_TRUE (test::run_message_loop_until ([&] { return tooltip() == "The rate of the arp is 500 ms = 2.0 hz"; }))
        << tooltip();
    set (MidiArpBlock::rate_index, 16.0f);
    // The timer is called by hand and the tooltip read at once, with no message loop between, so
    // this single refresh must do. Sixteenths last a quarter of 500 ms, hence 125 ms and 8.0 hz.
    panel->timerCallback();
    EXPECT_EQ (tooltip(), "The rate of the arp is 125 ms = 8.0 hz");
}

TEST_F (ArpPanelWindow, ARateOrTempoPickIsOneNamedUndoStepAndTheLabelsFollowWithinOneRefresh)
{
    const auto text = [&] (const char* name) { return element<TextLabel> (*panel, name)->getText(); };
    const auto tooltip = [&] { return element<Layoutable> (*panel, "rate_label")->get_tooltip(); };
    // One tick of the panel's timer, whenever the loaded machine lets it run.
    const auto within_a_refresh = [&] (const std::function<bool()>& done) {
        // done() is asked once after a single tick, not polled, so a label that needed a second
        // refresh would fail.
        panel->timerCallback();
        return done();
    };
    auto& sync = arp_param (MidiArpBlock::sync_index);
    auto& bpm = arp_param (MidiArpBlock::bpm_index);
    auto& rate = arp_param (MidiArpBlock::rate_index);
    automate (sync, 0.0f);
    set (MidiArpBlock::bpm_index, 120.0f);
    set (MidiArpBlock::rate_index, 4.0f);
    // Both labels must show the starting values first, so that a later "1/16" or "100" can only
    // come from the pick.
    ASSERT_TRUE (test::run_message_loop_until ([&] { return text ("rate_label") == "1/4" && text ("bpm_value") == "120"; }))
        << text ("rate_label") << " / " << text ("bpm_value");
    // Drops the steps made while setting up, so that the description read below is that of the
    // pick.
    undo().clearUndoHistory();

    element<Layoutable> (*panel, "rate_label")->_observer._on_mouse_down.emit();
    // The menu opens through the message loop, so the entry must be listed before it can be
    // picked.
    ASSERT_TRUE (test::run_message_loop_until ([] { return test::open_menu_texts().contains ("1/16"); }));
    ASSERT_TRUE (test::pick_in_open_menu ("1/16"));
    ASSERT_TRUE (test::run_message_loop_until ([&] { return std::abs (rate.value->get_ranged_value() - 16.0f) < 1e-3f; }));
    EXPECT_EQ (undo().getUndoDescription(), "set arp rate");
    EXPECT_TRUE (within_a_refresh ([&] { return text ("rate_label") == "1/16" && tooltip() == "The rate of the arp is 125 ms = 8.0 hz"; }))
        << text ("rate_label") << " / " << tooltip();
    // A menu left open would still be among the open menus when the tempo menu is looked for.
    close_menus();

    // The tempo menu leaves the host's tempo for its own, in the same step.
    automate (sync, 1.0f);
    ASSERT_TRUE (test::run_message_loop_until ([&] { return sync.value->get_value_01() > 0.5f; }));
    // Sync has to be on before the history is cleared; the switch then belongs to the starting
    // state and not to the step under test.
    undo().clearUndoHistory();
    element<Layoutable> (*panel, "bpm_value")->_observer._on_mouse_down.emit();
    ASSERT_TRUE (test::run_message_loop_until ([] { return test::open_menu_texts().contains ("100"); }));
    ASSERT_TRUE (test::pick_in_open_menu ("100"));
    ASSERT_TRUE (test::run_message_loop_until ([&] { return std::abs (bpm.value->get_ranged_value() - 100.0f) < 1e-3f; }));
    // Checked without a further wait: once the tempo has arrived, sync must already be off.
    EXPECT_LE (sync.value->get_value_01(), 0.5f);
    EXPECT_EQ (undo().getUndoDescription(), "change arp bpm");
    EXPECT_TRUE (within_a_refresh ([&] { return text ("bpm_value") == "100"; })) << text ("bpm_value");
    close_menus();
    // One undo must bring back both sync and the tempo of 120. Were they two steps, one of them
    // would keep its new value.
    undo().undo();
    EXPECT_GT (sync.value->get_value_01(), 0.5f);
    EXPECT_NEAR (bpm.value->get_ranged_value(), 120.0f, 1e-3f);
}

TEST_F (ArpPanelWindow, WithoutItsPatternDialThePanelLogsOnceEachNewName)
{
    // A panel whose pattern dial the script left out: the name has nowhere to go.
    test::LogCapture capture;
    // Holds the texts shown last, against which an update compares. Starting from "UP", the
    // default pattern, makes the next name count as new.
    midi_panels::ArpShown shown;
    shown.pattern = "UP";
    auto* dial = element<juce::Component> (*panel, "p_2");
    ASSERT_NE (dial, nullptr);
    // Takes out only the name, so that looking up "p_2" finds nothing; the component lives on and
    // is put back under its name below.
    panel->_kit._components.remove ("p_2");
    set (MidiArpBlock::pattern_index, 1.0f);
    midi_panels::update_arp_panel (panel->_uix, *panel, shown);
    // The first call stores "UP OCTS" in shown although no dial took it, so this second call sees
    // no change and logs nothing.
    midi_panels::update_arp_panel (panel->_uix, *panel, shown);
    // Put back before the checks and before the test next lets the message loop run, so the
    // panel's own refreshes find their dial again.
    panel->_kit._components.set ("p_2", dial);
    EXPECT_EQ (shown.pattern, "UP OCTS");
    int lines = 0;
    // Counts only lines with this very message; other log output during the test does not matter.
    for (const auto& text : capture.texts())
        lines += text.contains ("cant set slider text slider_uid = p_2 new_text = UP OCTS") ? 1 : 0;
    EXPECT_EQ (lines, 1) << capture.texts().joinIntoString ("\n");
}

TEST_F (MidiPanelsWindow, AChordPanelClosedWhileItsTextsAreQueuedRunsNothing)
{
    auto* panel = add ("midi", "MidiChords");
    ASSERT_NE (panel, nullptr);
    auto block = panel->_block;
    // A second panel of the same block, built outside the strip, so emptying the strip leaves it
    // standing. It shows whether the queued update still reaches a living panel.
    auto kept = BlockWidgetFactory (page ("midi").strip_state->_reference_chain).create_new_component (ui, block->to_value_tree());
    ASSERT_NE (kept, nullptr);

    // The change posts both panels' texts; the strip's panel goes before the loop runs them.
    auto& first = *block->_params[0];
    first.value->set_value_01_wo_um (first.value->convert_to_01 (5.0f));
    // Must follow the change directly: a run of the message loop in between would deliver the
    // queued texts while the strip's panel still exists.
    page ("midi").strip_state->user_action_remove_all();
    EXPECT_EQ (panel_of ("midi", *block), nullptr);
    const auto shown = [&] { return element<LabeledSlider> (*kept, "p_0")->get_label_text(); };
    // Removal may alter the block's parameters, so the expected text comes from the value held
    // now: "T+5" if it is still 5, otherwise the bare "T".
    const juce::String expected = juce::roundToInt (first.value->get_ranged_value()) == 5 ? "T+5" : "T";
    // The result of the wait is dropped on purpose; the comparison after it fails with the actual
    // text if time runs out.
    test::run_message_loop_until ([&] { return shown() == expected; });
    EXPECT_EQ (shown(), expected);
    kept.reset();
}

} // namespace midi_panels_test
} // namespace tlvn
