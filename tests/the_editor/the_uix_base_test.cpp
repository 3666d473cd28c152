/*
 * Exercises the helpers TheUixBase offers its pages: parameter reads and writes, greying, widget
 * lookup, named options, popup menus, rate and tempo labels, messages and the audio file check.
 * PageBaseWindow opens an editor with a ProbePage in it. A test calls a page helper, then reads
 * the outcome from the model, the widgets, the undo manager, the log or the menu the page
 * recorded. Parameter, undo and log state is shared within a test, so the order of writes, clears
 * and counts inside each body matters. The file check at the end needs no editor and runs as a
 * plain TEST.
 */
#include "core/the_log.h"
#include "params/float_value.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "state/the_state.h"
#include "support/block_host.h"
#include "support/editor_fixture.h"
#include "support/log_capture.h"
#include "support/page_test_layout.h"
#include "the_editor/header/main_tab_uix.h"
#include "the_editor/the_ui.h"
#include "the_editor/the_uix_base.h"
#include "the_plugin/the_out.h"
#include "ui_kit/tabbed_layout.h"
#include "widgets/buttons/text_toggle_button.h"
#include "widgets/labeled_slider.h"
#include "widgets/text_label.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace tlvn
{
namespace the_uix_base_test
{

/** A page that does nothing by itself: the tests call its helpers. It notes every menu it opens
    and passes it on to the screen only while `to_screen` is set. */
class ProbePage : public TheUixBase
{
public:
    using TheUixBase::TheUixBase;
    // Cuts the connections while the ProbePage part still exists, because slots connected through
    // the page capture locals of the tests and must not run on a page that is half destroyed.
    ~ProbePage() override { unlink_from_all(); }

    void open_menu (juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override
    {
        // Stores a copy, so pick() and item_texts() can still walk the items after the caller's
        // menu object has gone. The record is made before the menu is shown, whether or not it
        // reaches the screen.
        menus.push_back (menu);
        last_options = options;
        if (to_screen)
            TheUixBase::open_menu (menu, options);
    }

    /** Runs the action of item `index` of the last menu, as a pick does. */
    void pick (int index)
    {
        // The ASSERT macros return from pick() alone. The calling test is marked as failed but
        // goes on with its next line.
        ASSERT_FALSE (menus.empty());
        int i = 0;
        // The index counts the items in iteration order, the same order in which item_texts()
        // lists them, so a caller can pass the result of indexOf() on those texts. A text that is
        // not found gives -1, matches no item and ends in the FAIL below.
        for (juce::PopupMenu::MenuItemIterator it (menus.back()); it.next(); ++i)
            if (i == index)
            {
                ASSERT_TRUE (it.getItem().action != nullptr);
                it.getItem().action();
                return;
            }
        FAIL() << "no item " << index;
    }

    juce::StringArray item_texts() const
    {
        juce::StringArray texts;
        if (! menus.empty())
            for (juce::PopupMenu::MenuItemIterator it (menus.back()); it.next();)
                texts.add (it.getItem().text);
        return texts;
    }

    // Grows with each opened menu and is never emptied here. Tests that check its size after a
    // repeated action clear it first.
    std::vector<juce::PopupMenu> menus;
    std::optional<juce::PopupMenu::Options> last_options;
    bool to_screen = false;
};

/** Menus on the screen: each one is modal while it shows, and nothing else is. */
int open_menus()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents();
}

/** An element that counts how often it is asked to read its options and to lay itself out. */
struct CountingElement
    : juce::Component
    , Layoutable
{
    explicit CountingElement (PluginUi* ui)
        : Layoutable (ui, *this, SizeHints())
    {
    }

    void updated_named_params() override { ++rereads; }
    void update_layout() override
    {
        // Counts first and then hands on to the base, so the element is still laid out like an
        // ordinary one.
        ++layouts;
        Layoutable::update_layout();
    }

    // Adding the element to the editor may already raise both counters, so the test compares
    // differences around a call and not totals.
    int rereads = 0;
    int layouts = 0;
};

/** The product editor of a real instance on the pages' test layout, with a probe page after the
    editor's own pages. */
class PageBaseWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and googletest then leaves out the test body, so no test
        // runs with a null page. A fatal failure of open() below has the same effect.
        if (! test::has_display())
            GTEST_SKIP() << "no display";

        editor.use_layout_script (test::page_test_layout());
        ASSERT_TRUE (open());
    }

    bool open()
    {
        page = editor.open_with_page<ProbePage>();
        return page != nullptr;
    }

    TheModel& model() { return editor.instance.model(); }

    std::shared_ptr<PluginParam> param (const juce::String& id) { return model()._param_registry->get_param (id); }

    // Looks the parameter up without a null check, so the id must be a registered one. The result
    // is the normalised value from 0 to 1, not the ranged one.
    float value_01 (const juce::String& id) { return param (id)->value->get_value_01(); }

    /** Sets the value as the host does, without the page. */
    void host_sets (const juce::String& id, float v)
    {
        // Only a value backed by a HostParameter can be set this way. The call goes straight to
        // the JUCE parameter and takes a normalised value, and one test runs it on a second thread
        // to play the part of the host.
        auto* host = dynamic_cast<HostParameter*> (param (id)->value.get());
        ASSERT_NE (host, nullptr);
        host->get_parameter().setValueNotifyingHost (v);
    }

    template <typename T>
    T* widget (const juce::String& name)
    {
        // Goes to the kit directly and not through the page's get_as, which is itself under test
        // and writes an error line for a miss. The result is null when the name is unknown or the
        // class does not fit.
        return component_as<T> (editor.ui()->_uikit._try_get_as_component (name));
    }

    /** The process-wide error lines that `action` wrote. A line of its own goes first, since the
        log folds a line that repeats the one before. */
    juce::StringArray static_errors_of (const std::function<void()>& action)
    {
        // The counter makes the framing lines new on every call: the first call writes "probe 1"
        // and "probe end 1", the second "probe 2" and "probe end 2". This is what lets a loop
        // expect the same "UixSet failed" line from each of several calls in a row. The opening
        // line is written before the capture exists, and neither framing line counts as an error,
        // so an action that logs nothing yields an empty list.
        TheLog::log_static_msg ("probe " + juce::String (++probe_count));
        test::LogCapture capture;
        action();
        TheLog::log_static_msg ("probe end " + juce::String (probe_count));
        return capture.static_errors();
    }

    test::EditorFixture editor;
    // Set by open() and valid while the editor is open. Tests that call editor.close() do not
    // touch it afterwards; they read the model, which stays alive in the fixture's instance.
    ProbePage* page = nullptr;
    int probe_count = 0;
};

TEST_F (PageBaseWindow, OnMeansAboveOneHalfAndAConnectedWidgetIsGreyedOtherwise)
{
    page->connect_on_off ("fx1_wet", "probe_label");
    auto* label = widget<TextLabel> ("probe_label");
    ASSERT_NE (label, nullptr);

    struct Case
    {
        float value_01;
        bool on;
    };
    // The cases alternate between on and off, so each write has to flip the label and a greying
    // that stopped following would show at the next step. 0.5 counts as off and 0.51 as on, which
    // pins the comparison as strictly greater.
    for (const auto& c : { Case { 1.0f, true }, Case { 0.5f, false }, Case { 0.51f, true }, Case { 0.0f, false } })
    {
        page->set_param_01 ("fx1_wet", c.value_01);
        SCOPED_TRACE (c.value_01);
        EXPECT_EQ (page->is_param_on ("fx1_wet"), c.on);
        EXPECT_EQ (page->is_param_off ("fx1_wet"), ! c.on);
        EXPECT_EQ (label->_grayed_out, ! c.on) << "greying follows at once on the message thread";
    }
}

TEST_F (PageBaseWindow, AWriteIsOneClampedGestureAndOpensNoUndoStep)
{
    // What the host hears of a write: its gestures, in order, with the values between them.
    struct HostView : juce::AudioProcessorParameter::Listener
    {
        // Two decimals are enough to tell the cases apart: writing -0.2 must be heard as "begin",
        // "0.00", "end", and writing 1.7 as "begin", "1.00", "end". The host thus sees the clamped
        // value and never the raw one.
        void parameterValueChanged (int, float v) override { heard.add (juce::String (v, 2)); }
        void parameterGestureChanged (int, bool starts) override { heard.add (starts ? "begin" : "end"); }
        juce::StringArray heard;
    } host_view;
    auto* host = dynamic_cast<HostParameter*> (param ("fx1_wet")->value.get());
    ASSERT_NE (host, nullptr);
    host->get_parameter().addListener (&host_view);

    int new_steps = 0;
    // Stays connected through both loops, so the final count of zero covers normalised and ranged
    // writes alike. It is unlinked before the test returns because its slot refers to the local
    // counter.
    Receiver listener;
    editor.ui()->_undo_manager->_on_new_transaction.connect (&listener, [&] (juce::String) { ++new_steps; });

    struct Case
    {
        float written;
        float stored;
    };
    for (const auto& c : { Case { -0.2f, 0.0f }, Case { 1.7f, 1.0f }, Case { 0.25f, 0.25f } })
    {
        SCOPED_TRACE (c.written);
        host_view.heard.clear();
        page->set_param_01 ("fx1_wet", c.written);
        EXPECT_FLOAT_EQ (value_01 ("fx1_wet"), c.stored);
        EXPECT_EQ (host_view.heard, juce::StringArray (juce::String ("begin"), juce::String (c.stored, 2), juce::String ("end")));
    }
    // The listener is a local object, so it has to leave the parameter before it goes out of
    // scope. The checks in the loop are EXPECTs, which do not return early and so cannot skip this
    // line.
    host->get_parameter().removeListener (&host_view);

    // Ranged values go through the parameter's own range, out-of-range ones to its ends.
    auto gain = param ("master_gain");
    for (const float db : { 12.0f, -20.0f, 500.0f })
    {
        SCOPED_TRACE (db);
        page->set_param_ranged ("master_gain", db);
        EXPECT_FLOAT_EQ (gain->value->get_value_01(), gain->value->convert_to_01 (db));
        EXPECT_FLOAT_EQ (page->get_param_value_ranged ("master_gain"), gain->value->get_ranged_value());
    }
    // The last write asked for 500 dB, so what is read back is the upper end of the parameter's
    // range, 48 dB.
    EXPECT_FLOAT_EQ (page->get_param_value_ranged ("master_gain"), 48.0f);

    EXPECT_EQ (new_steps, 0);
    listener.unlink_from_all();
}

TEST_F (PageBaseWindow, AValueSetByAPageReachesTheNextChunkOfAudio)
{
    test::BlockHost host (*editor.instance.processor);
    host.play_block();

    // Read after a first block, so the comparison below starts from a target that playback has
    // already set. The NOT-EQUAL check shows that the gain was not at the new level beforehand,
    // which would make the equality meaningless. The expected factor comes from the value read
    // back, since -30 dB has passed through the 0 to 1 form and may return slightly rounded.
    const float before = model()._out->_gain_ramp.target;
    page->set_param_ranged ("master_gain", -30.0f);
    host.play_block();

    EXPECT_NE (model()._out->_gain_ramp.target, before);
    EXPECT_FLOAT_EQ (model()._out->_gain_ramp.target,
                     TheOut::gain_factor_for_db (param ("master_gain")->value->get_ranged_value()));
}

TEST_F (PageBaseWindow, AnUnknownParameterIdIsOneLineAndChangesNothing)
{
    // The wiring and the write come before the snapshot, so the label starts out not greyed and
    // the state already holds the write. Any later greying or difference in the XML then has to
    // come from a helper that was given the unknown id.
    page->connect_on_off ("fx1_wet", "probe_label");
    page->set_param_01 ("fx1_wet", 1.0f);
    const auto state_before = model()._state->get_root().toXmlString();
    auto* label = widget<TextLabel> ("probe_label");
    const juce::String line = "Page asks for an unknown parameter: param_id=no_such_param";
    int calls = 0;

    // For an unknown id both is_param_on and is_param_off answer false, so neither is simply the
    // negation of the other, and a ranged read gives 0. Each helper writes the line exactly once,
    // connect_on_off included.
    const std::vector<std::pair<const char*, std::function<void()>>> helpers {
        { "on_param_change", [&] { page->on_param_change ("no_such_param", [&] { ++calls; }); } },
        { "is_param_on", [&] { EXPECT_FALSE (page->is_param_on ("no_such_param")); } },
        { "is_param_off", [&] { EXPECT_FALSE (page->is_param_off ("no_such_param")); } },
        { "get_param_value_ranged", [&] { EXPECT_EQ (page->get_param_value_ranged ("no_such_param"), 0.0f); } },
        { "set_param_ranged", [&] { page->set_param_ranged ("no_such_param", 3.0f); } },
        { "set_param_01", [&] { page->set_param_01 ("no_such_param", 0.0f); } },
        { "connect_on_off", [&] { page->connect_on_off ("no_such_param", "probe_label"); } },
        { "_update_grayed_out", [&] { page->_update_grayed_out ("no_such_param", "probe_label"); } },
    };
    for (const auto& [name, call] : helpers)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (static_errors_of (call), juce::StringArray (line));
        EXPECT_FALSE (label->_grayed_out);
        EXPECT_EQ (model()._state->get_root().toXmlString(), state_before);
    }
    EXPECT_EQ (calls, 0);
}

TEST_F (PageBaseWindow, AMissingWidgetIsOneLineAndConnectsNothing)
{
    auto fx1_wet = param ("fx1_wet");
    // The parameter exists here and only the widget is missing. An unchanged slot count shows that
    // the widget is looked for before anything stays connected; otherwise the parameter would keep
    // a slot that has no widget to grey.
    const int slots = fx1_wet->value->_on_value01_changed.num_slots();

    EXPECT_EQ (static_errors_of ([&] { page->connect_on_off ("fx1_wet", "no_such_widget"); }),
               juce::StringArray ("UixSet failed"));
    EXPECT_EQ (fx1_wet->value->_on_value01_changed.num_slots(), slots);

    // The other widget helpers skip a missing widget the same way.
    for (const auto& call : std::vector<std::function<void()>> {
             [&] { page->show_value_when_moving ("no_such_widget"); },
             [&] { page->show_value_always ("no_such_widget", "", ""); },
             [&] { page->set_text_clr ("no_such_widget", "acc_2"); },
             [&] { page->set_btn_off_clr ("no_such_widget", "acc_2"); },
             [&] { page->set_named_param ("no_such_widget", "frame_clr", "acc_2"); },
             [&] { page->set_tooltip ("no_such_widget", "tip"); },
             [&] { page->_update_grayed_out ("fx1_wet", "no_such_widget"); },
         })
        EXPECT_EQ (static_errors_of (call), juce::StringArray ("UixSet failed"));
}

TEST_F (PageBaseWindow, WidgetsAreFoundByNameAndClassAndNothingElseIsReturned)
{
    struct Case
    {
        const char* type;
        std::function<juce::Component*(const juce::String&)> find;
        const char* right;
        const char* wrong; // an element of another class; null when every element is one
    };
    // Layoutable is not a juce::Component but a base beside it, as in CountingElement, so the two
    // pointers to one object can hold different addresses. The dynamic_cast crosses over to the
    // component side, which makes the result comparable with the kit's own pointer. A null result
    // stays null.
    const auto as_component = [] (auto* found) { return dynamic_cast<juce::Component*> (found); };
    const std::vector<Case> cases {
        { "LabeledSlider", [&] (auto& n) { return as_component (page->get_as<LabeledSlider> (n)); }, "gain_slider", "probe_label" },
        { "Layoutable", [&] (auto& n) { return as_component (page->get_as<Layoutable> (n)); }, "probe_label", nullptr },
        { "TextLabel", [&] (auto& n) { return as_component (page->get_as<TextLabel> (n)); }, "probe_label", "gain_slider" },
        { "TextToggleButton", [&] (auto& n) { return as_component (page->get_as<TextToggleButton> (n)); }, "probe_toggle", "probe_label" },
        { "TabbedLayout", [&] (auto& n) { return as_component (page->get_as<TabbedLayout> (n)); }, "main_tabs", "rows" },
        { "juce::Button", [&] (auto& n) { return as_component (page->get_as<juce::Button> (n)); }, "probe_toggle", "probe_label" },
        { "juce::Component", [&] (auto& n) { return page->get_as<juce::Component> (n); }, "rows", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        juce::Component* found = nullptr;
        EXPECT_TRUE (static_errors_of ([&] { found = c.find (c.right); }).isEmpty());
        EXPECT_EQ (found, editor.ui()->_uikit._try_get_as_component (c.right));
        EXPECT_NE (found, nullptr);

        for (const char* name : { c.wrong, "no_such_widget" })
            if (name != nullptr)
            {
                // found still holds the hit from the lookup before, so the null check proves that
                // the miss really returned null. An element of the wrong class is treated just
                // like a name that does not exist.
                EXPECT_EQ (static_errors_of ([&] { found = c.find (name); }), juce::StringArray ("UixSet failed"));
                EXPECT_EQ (found, nullptr);
            }
    }

    // Sibling pages by class, the same way.
    EXPECT_EQ (page->find_uix<MainTabUix>(), editor.page<MainTabUix>());
    EXPECT_NE (page->find_uix<MainTabUix>(), nullptr);
    EXPECT_EQ (page->find_uix<ProbePage>(), page);
    EXPECT_EQ (static_errors_of ([&] { EXPECT_EQ (page->find_uix<CountingElement>(), nullptr); }),
               juce::StringArray ("UixSet failed"));
}

TEST_F (PageBaseWindow, ANamedOptionLaysTheWidgetOutAgainOnlyWhenItChanged)
{
    auto* element = new CountingElement (editor.ui());
    editor.ui()->_uikit.add_initial_component ("counting", element, true);

    struct Case
    {
        const char* key;
        const char* value;
        int relayouts;
    };
    // The rows build on each other. "acc_2" counts as a change the first time and not the second,
    // "invisible" changes the same key again, and an unknown key changes nothing at all. The
    // tooltip follows the same rule through its own helper. An option that did change costs
    // exactly one reread and one layout.
    for (const auto& c : { Case { "frame_clr", "acc_2", 1 }, Case { "frame_clr", "acc_2", 0 },
                           Case { "frame_clr", "invisible", 1 }, Case { "no_such_key", "x", 0 },
                           Case { "tooltip", "Turns it up", 1 }, Case { "tooltip", "Turns it up", 0 } })
    {
        SCOPED_TRACE (juce::String (c.key) + " " + c.value);
        const int rereads = element->rereads;
        const int layouts = element->layouts;
        if (juce::String (c.key) == "tooltip")
            page->set_tooltip ("counting", c.value);
        else
            page->set_named_param ("counting", c.key, c.value);
        EXPECT_EQ (element->rereads - rereads, c.relayouts);
        EXPECT_EQ (element->layouts - layouts, c.relayouts);
    }
    EXPECT_EQ (element->_frame_clr._name, "invisible");
    EXPECT_EQ (element->get_tooltip(), "Turns it up");
    EXPECT_EQ (element->getHelpText(), "Turns it up");
}

TEST_F (PageBaseWindow, ColoursAreSetByName)
{
    page->set_text_clr ("probe_label", "acc_2");
    EXPECT_EQ (widget<TextLabel> ("probe_label")->_text_clr._name, "acc_2");

    auto* toggle = widget<TextToggleButton> ("probe_toggle");
    page->set_btn_off_clr ("probe_toggle", "shade0");
    EXPECT_EQ (toggle->_off_clr._name, "shade0");
    // Compares the resolved colour as well as the name, since a name could be stored without the
    // colour behind it being looked up again.
    EXPECT_EQ (toggle->_off_clr.get_clr(), NamedColour ("shade0").get_clr());
}

TEST_F (PageBaseWindow, SliderValuesShowInTheLabel)
{
    page->show_value_always ("gain_slider", "OUT ", " !");
    auto* slider = widget<LabeledSlider> ("gain_slider");
    ASSERT_NE (slider, nullptr);
    ASSERT_NE (slider->_bound_param, nullptr);

    // The write comes after show_value_always, so the label has to follow a later change and not
    // just the value at the time of the call. Only prefix, suffix and the digits 12 are checked,
    // which leaves the number format free.
    page->set_param_ranged ("master_gain", -12.0f);
    const auto text = slider->get_label_text();
    EXPECT_TRUE (text.startsWith ("OUT ")) << text;
    EXPECT_TRUE (text.endsWith (" !")) << text;
    EXPECT_TRUE (text.contains ("12")) << text;
}

TEST_F (PageBaseWindow, MenusOpenAtTheAnchorOrAtThePointerWithItemsAThirtiethOfTheEditorHigh)
{
    // The item height depends on the editor's height: 600 / 30 = 20. The size is asserted before
    // use, because an editor that refused it would make the 20 below wrong for another reason.
    editor.ui()->setSize (960, 600);
    ASSERT_EQ (editor.ui()->getHeight(), 600);

    juce::PopupMenu menu;
    menu.addItem ("one", [] {});

    page->show_popup (menu, juce::String(), 3);
    ASSERT_TRUE (page->last_options.has_value());
    EXPECT_EQ (page->last_options->getStandardItemHeight(), 20);
    EXPECT_EQ (page->last_options->getMinimumNumColumns(), 3);
    EXPECT_EQ (page->last_options->getTargetComponent(), editor.ui());
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    EXPECT_EQ (page->last_options->getTargetScreenArea(), juce::Rectangle<int>().withPosition (mouse));

    page->show_popup (menu, "gain_slider", 2);
    EXPECT_EQ (page->last_options->getTargetComponent(), widget<juce::Component> ("gain_slider"));
    EXPECT_EQ (page->last_options->getMinimumNumColumns(), 2);

    // An unknown anchor is logged, and the menu opens at the pointer.
    EXPECT_EQ (static_errors_of ([&] { page->show_popup (menu, "no_such_anchor", 1); }), juce::StringArray ("UixSet failed"));
    EXPECT_EQ (page->last_options->getTargetComponent(), editor.ui());
    // The editor is the target component both here and in the first call, so that alone does not
    // tell where the menu opens. JUCE's withTargetComponent would set the area to the component's
    // bounds; a width of zero shows that the area is the pointer's position instead.
    EXPECT_EQ (page->last_options->getTargetScreenArea().getWidth(), 0);
}

TEST_F (PageBaseWindow, OneMenuShowsAtATimeAndAClosedEditorTakesItsMenuWithoutAPick)
{
    page->to_screen = true;
    bool picked = false;
    juce::PopupMenu first, second;
    first.addItem ("first", [&] { picked = true; });
    second.addItem ("second", [&] { picked = true; });

    page->show_popup (first, "gain_slider", 1);
    // A menu appears only once the message loop has run, so the test has to wait before it can
    // take hold of the window.
    ASSERT_TRUE (test::run_message_loop_until ([] { return open_menus() == 1; }));
    // A SafePointer turns null when the component is deleted. Without it, a count of one could not
    // tell the first menu still showing from the second having arrived.
    juce::Component::SafePointer<juce::Component> first_window (
        juce::ModalComponentManager::getInstance()->getModalComponent (0));

    // The second menu takes the first one's place; at no time do both show. A slow machine may
    // take a while between the one leaving and the other arriving.
    page->show_popup (second, "gain_slider", 1);
    int most_at_once = 0;
    EXPECT_TRUE (test::run_message_loop_until (
        [&] {
            most_at_once = std::max (most_at_once, open_menus());
            return first_window == nullptr && open_menus() == 1;
        }));
    // Runs the loop a little longer, so that a leftover menu which opens or closes late would
    // still be caught by the count below.
    test::run_message_loop_for (20);
    EXPECT_EQ (open_menus(), 1);
    EXPECT_EQ (most_at_once, 1);

    editor.close();
    EXPECT_TRUE (test::run_message_loop_until ([] { return open_menus() == 0; }));
    EXPECT_FALSE (picked);
}

TEST_F (PageBaseWindow, HostChangesOnAnotherThreadReachPagesOnTheMessageThreadAndNoneAfterTheEditorClosed)
{
    // Atomic because the callback is meant to reveal a call on the wrong thread, and in that case
    // two threads would touch the counters.
    std::atomic<int> calls { 0 };
    std::atomic<int> calls_off_thread { 0 };
    page->on_param_change ("midi_on", [&] {
        ++calls;
        if (! juce::MessageManager::existsAndIsCurrentThread())
            ++calls_off_thread;
    });
    page->connect_on_off ("midi_on", "probe_label");
    page->set_param_01 ("midi_on", 1.0f);
    // The write above is made on the message thread and may already have reached the callback.
    // Starting again from zero leaves only the changes made by the other threads in the count.
    calls = 0;

    // join() returns once the value is set, while this thread has not yet run its message loop.
    // The callback therefore has to arrive through the loop in the next line, exactly once.
    std::thread ([&] { host_sets ("midi_on", 0.0f); }).join();
    ASSERT_TRUE (test::run_message_loop_until ([&] { return calls.load() == 1; }));
    EXPECT_EQ (calls_off_thread.load(), 0);
    EXPECT_TRUE (widget<TextLabel> ("probe_label")->_grayed_out);

    // A change that is still on its way when the editor closes reaches no page.
    std::thread ([&] { host_sets ("midi_on", 1.0f); }).join();
    // Closed before the loop runs again, so the second change is still undelivered at this point.
    // The count must stay at 1 although the parameter itself has taken the new value, as the last
    // check shows.
    editor.close();
    test::run_message_loop_for (100);
    EXPECT_EQ (calls.load(), 1);
    EXPECT_FLOAT_EQ (value_01 ("midi_on"), 1.0f);
}

TEST_F (PageBaseWindow, MessagesGoToTheLogAndTheMessageLine)
{
    test::LogCapture capture;
    page->log_msg ("a page note");
    page->set_user_info_msg ("a page info");
    page->set_user_err_msg ("a page error");

    const auto texts = capture.texts();
    EXPECT_TRUE (texts.contains ("a page note")) << texts.joinIntoString ("\n");
    EXPECT_TRUE (texts.contains ("a page info")) << texts.joinIntoString ("\n");
    EXPECT_TRUE (texts.contains ("ERROR - a page error")) << texts.joinIntoString ("\n");

    ASSERT_FALSE (editor.messages.isEmpty());
    // The error was sent last, so it is the latest entry. The message line gets the bare text with
    // an error flag, while the log marks the same message with the prefix "ERROR - ".
    EXPECT_EQ (editor.messages.getLast().text, "a page error");
    EXPECT_TRUE (editor.messages.getLast().is_error);
}

// ---- Slider value menus ------------------------------------------------------------------------

TEST_F (PageBaseWindow, ASliderMenuPickIsOneNamedUndoStepThatUndoTakesBack)
{
    const juce::StringArray labels { "QUIET", "LOUD", "LOUDER" };
    const juce::Array<float> values { -40.0f, 12.0f, 24.0f }; // none the default
    // Connected once, outside the loop, so each right click opens exactly one menu.
    page->add_slider_context_menu_on_right_mouse_down ("gain_slider", nullptr, labels, values, 2);

    auto* slider = widget<LabeledSlider> ("gain_slider");
    auto gain = param ("master_gain");
    auto& undo = *editor.ui()->_undo_manager;
    const auto step_name = "Set value for param " + gain->description.short_name;

    for (int i = 0; i < labels.size(); ++i)
    {
        SCOPED_TRACE (labels[i]);
        page->menus.clear();
        slider->_observer._on_right_mouse_down.emit();
        ASSERT_EQ (page->menus.size(), 1u);
        EXPECT_EQ (page->item_texts(), labels);
        EXPECT_EQ (page->last_options->getMinimumNumColumns(), 2);

        const float before = gain->value->get_value_01();
        page->pick (i);
        EXPECT_FLOAT_EQ (gain->value->get_value_01(), gain->value->convert_to_01 (values[i]));
        EXPECT_EQ (undo.getUndoDescription(), step_name);

        // Taking the step back returns the slider to where it began, so each pass starts from the
        // same value and the next pick is again a real change.
        ASSERT_TRUE (undo.undo());
        EXPECT_FLOAT_EQ (gain->value->get_value_01(), before);
    }
}

TEST_F (PageBaseWindow, NoSliderMenuForMismatchedListsOrAMissingOrUnboundSlider)
{
    struct Case
    {
        const char* what;
        const char* slider;
        juce::StringArray labels;
        juce::Array<float> values;
        juce::StringArray lines;
    };
    const std::vector<Case> cases {
        { "two labels, three values", "gain_slider", { "A", "B" }, { 1.0f, 2.0f, 3.0f }, {} },
        { "unbound slider", "unbound_slider", { "A" }, { 1.0f }, {} },
        { "missing slider", "no_such_slider", { "A" }, { 1.0f }, { "UixSet failed" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Counts the right-click slots beforehand, or 0 when there is no such element. Mismatched
        // lists and an unbound slider are refused without an error line; only the missing slider
        // writes one.
        const int right_slots = [&] {
            auto* element = widget<Layoutable> (c.slider);
            return element != nullptr ? element->_observer._on_right_mouse_down.num_slots() : 0;
        }();
        EXPECT_EQ (static_errors_of ([&] {
                       page->add_slider_context_menu_on_right_mouse_down (c.slider, nullptr, c.labels, c.values, 2);
                   }),
                   c.lines);
        if (auto* element = widget<Layoutable> (c.slider))
        {
            EXPECT_EQ (element->_observer._on_right_mouse_down.num_slots(), right_slots);
            // Clicks anyway: an equal slot count shows that nothing was added, and the click shows
            // that nothing opens.
            element->_observer._on_right_mouse_down.emit();
        }
        EXPECT_TRUE (page->menus.empty());
    }
}

TEST_F (PageBaseWindow, TwoMenusOnOneSliderLeaveOneOpen)
{
    page->to_screen = true;
    for (int i = 0; i < 2; ++i)
        page->add_slider_context_menu_on_right_mouse_down ("gain_slider", nullptr, { "A", "B" }, { 0.0f, 1.0f }, 2);

    widget<LabeledSlider> ("gain_slider")->_observer._on_right_mouse_down.emit();
    // Both handlers ran on the one click and the page was asked for two menus, so the single menu
    // on the screen is the result of one replacing the other and not of a lost handler.
    EXPECT_EQ (page->menus.size(), 2u);
    ASSERT_TRUE (test::run_message_loop_until ([] { return open_menus() == 1; }));

    // Never two at once. (A menu of a process without the input focus, as on a bare virtual
    // screen, closes itself after a while, so the watch ends there.)
    int most = 0;
    test::run_message_loop_until ([&] {
        most = std::max (most, open_menus());
        return false;
    }, 300);
    EXPECT_EQ (most, 1);
    // Leaves no menu behind, since open_menus() counts the modal components of the whole process
    // and a later test would find this one.
    juce::PopupMenu::dismissAllActiveMenus();
}

// ---- Rate and tempo menus ----------------------------------------------------------------------

/** The menu's items as texts, "/" after an item that ends its column. */
juce::String columns_of (const juce::PopupMenu& menu)
{
    juce::String text;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        text << it.getItem().text << (it.getItem().shouldBreakAfter ? "/" : "|");
    return text;
}

TEST_F (PageBaseWindow, ARateShowsAsTheNearestNoteValueMarkedWhenItIsOffByATenthOfAPercent)
{
    struct Case
    {
        float cycles_per_bar;
        const char* text;
    };
    // The rate counts cycles per bar, so 2 is a half note and 8/3 a dotted quarter, which lasts
    // 3/8 of a bar. 2.01 is 0.5 % too fast, its cycle is shorter than the half note and gets "-";
    // 1.99 gets "+". 12.5 lies closest to 12, the eighth triplet, and is faster, hence "-". The 40
    // checked after the loop is 8 away from both 32 and 48.
    const Case cases[] = {
        { 2.0f, "1/2" },
        { 2.001f, "1/2" }, // 0.05 % off
        { 2.01f, "1/2 -" }, // faster than a half note
        { 1.99f, "1/2 +" },
        { 0.5f, "2 BAR" }, // half a cycle a bar, in the singular
        { 8.0f / 3.0f, "1/4D" },
        { 1.0f / 64.0f, "64 BARS" },
        { 48.0f, "1/32T" },
        { 12.5f, "1/8T -" },
    };
    // No rate in the table is negative, so the first call finds a difference and writes the label.
    // After that the call itself keeps the variable at the rate shown last.
    float shown = -1.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.cycles_per_bar);
        page->set_param_ranged ("cfo1_RATE", c.cycles_per_bar);
        page->update_rate_in_ui ("rate_slider", "probe_label", shown);
        EXPECT_EQ (widget<TextLabel> ("probe_label")->getText(), c.text);
        EXPECT_EQ (shown, param ("cfo1_RATE")->value->get_ranged_value());
    }

    // Exactly as near to 1/32 as to 1/32t (a value the parameter cannot hold exactly): the faster wins.
    EXPECT_EQ (TheUixBase::rate_text (40.0f), "1/32T +");
}

TEST_F (PageBaseWindow, ARateLabelIsWrittenOnlyWhenTheRateChanged)
{
    auto* label = widget<TextLabel> ("probe_label");
    float shown = -1.0f;
    page->set_param_ranged ("cfo1_RATE", 4.0f);
    page->update_rate_in_ui ("rate_slider", "probe_label", shown);
    ASSERT_EQ (label->getText(), "1/4");

    // A text set meanwhile stays: the second call finds the rate it showed last.
    label->set_text ("probe");
    page->update_rate_in_ui ("rate_slider", "probe_label", shown);
    EXPECT_EQ (label->getText(), "probe");

    page->set_param_ranged ("cfo1_RATE", 8.0f);
    page->update_rate_in_ui ("rate_slider", "probe_label", shown);
    EXPECT_EQ (label->getText(), "1/8");

    // A slider without a parameter shows nothing and keeps the last shown value.
    struct Case
    {
        const char* slider;
        juce::StringArray lines;
    };
    const Case cases[] = { { "unbound_slider", {} }, { "no_such_slider", { "UixSet failed" } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slider);
        label->set_text ("probe");
        const float before = shown;
        EXPECT_EQ (static_errors_of ([&] { page->update_rate_in_ui (c.slider, "probe_label", shown); }), c.lines);
        EXPECT_EQ (shown, before);
        EXPECT_EQ (label->getText(), "probe");
    }
}

TEST_F (PageBaseWindow, TheRateMenuHasFiveColumnsAndTheShortOneNoLongBarCounts)
{
    struct Case
    {
        bool short_list;
        const char* columns;
    };
    // The long list has 6 + 6 bar counts and 3 columns of 5 note values, 27 items in all. The
    // short one drops 6 bars and the whole second column, which leaves 5 + 15 = 20 items in four
    // columns, yet the minimum column count asked for stays at 5.
    const Case cases[] = {
        { false, "1 bar|1.5 bars|2 bar|3 bars|4 bars|6 bars/8 bars|12 bars|16 bars|24 bars|32 bars|64 bars/"
                 "1/2|1/4|1/8|1/16|1/32/1/2d|1/4d|1/8d|1/16d|1/32d/1/2t|1/4t|1/8t|1/16t|1/32t/" },
        { true, "1 bar|1.5 bars|2 bar|3 bars|4 bars/"
                "1/2|1/4|1/8|1/16|1/32/1/2d|1/4d|1/8d|1/16d|1/32d/1/2t|1/4t|1/8t|1/16t|1/32t/" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.short_list);
        page->menus.clear();
        page->show_rate_popup ("gain_slider", "rate_slider", "Rate", c.short_list);
        ASSERT_EQ (page->menus.size(), 1u);
        EXPECT_EQ (columns_of (page->menus.back()), c.columns);
        EXPECT_EQ (page->last_options->getMinimumNumColumns(), 5);
        EXPECT_EQ (page->last_options->getTargetComponent(), widget<juce::Component> ("gain_slider"));
    }
}

TEST_F (PageBaseWindow, ARatePickIsOneNamedUndoStepThatUndoTakesBack)
{
    auto rate = param ("cfo1_RATE");
    auto& undo = *editor.ui()->_undo_manager;
    const float before = rate->value->get_value_01();
    const int steps = undo.getUndoDescriptions().size();

    page->show_rate_popup ({}, "rate_slider", "Set LFO 1 rate", false);
    // A dotted quarter is 8/3 cycles per bar, the value expected below. The menu writes it with a
    // small "d", whereas the label shows "1/4D".
    page->pick (page->item_texts().indexOf ("1/4d"));

    EXPECT_FLOAT_EQ (rate->value->get_value_01(), rate->value->convert_to_01 (8.0f / 3.0f));
    EXPECT_EQ (undo.getUndoDescriptions().size(), steps + 1);
    EXPECT_EQ (undo.getUndoDescription(), "Set LFO 1 rate");
    ASSERT_TRUE (undo.undo());
    EXPECT_FLOAT_EQ (rate->value->get_value_01(), before);
}

TEST_F (PageBaseWindow, ARateMenuOfASliderWithoutAParameterOpensAndItsItemsDoNothing)
{
    struct Case
    {
        const char* slider;
        juce::StringArray lines;
    };
    const Case cases[] = { { "unbound_slider", {} }, { "no_such_slider", { "UixSet failed" } } };
    auto& undo = *editor.ui()->_undo_manager;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slider);
        page->menus.clear();
        EXPECT_EQ (static_errors_of ([&] { page->show_rate_popup ({}, c.slider, "Rate", false); }), c.lines);
        ASSERT_EQ (page->menus.size(), 1u);
        // An ASSERT, because the loop below picks by index and each index must exist.
        ASSERT_EQ (page->item_texts().size(), 27);

        // Taken after the menu opened, so the comparison covers the picks alone: none of them may
        // add an undo step or move the rate of another slider's parameter.
        const auto steps = undo.getUndoDescriptions();
        const float rate = value_01 ("cfo1_RATE");
        for (int i = 0; i < 27; ++i)
            page->pick (i);
        EXPECT_EQ (undo.getUndoDescriptions(), steps);
        EXPECT_EQ (value_01 ("cfo1_RATE"), rate);
    }
}

TEST_F (PageBaseWindow, ATempoPickSetsTheTempoAndStopsTheHostSyncInOneStep)
{
    auto& undo = *editor.ui()->_undo_manager;
    auto bpm = param ("cfo1_BPM");
    for (const bool synced : { true, false })
    {
        SCOPED_TRACE (synced);
        // These preparing writes open no undo step of their own, so the count taken below rises by
        // the pick alone. Running both sync states shows that undo restores the state found before
        // the pick and does not simply switch sync on.
        page->set_param_01 ("cfo1_SYNC", synced ? 1.0f : 0.0f);
        page->set_param_ranged ("cfo1_BPM", 100.0f);
        const float bpm_before = bpm->value->get_value_01();
        const int steps = undo.getUndoDescriptions().size();

        page->menus.clear();
        page->show_bpm_popup ({}, "cfo1_SYNC", "cfo1_BPM", "Set LFO 1 tempo");
        ASSERT_EQ (page->menus.size(), 1u);
        const auto texts = page->item_texts();
        // One item for each whole tempo from 20 to 199, 180 in all, so "140" sits at index 120.
        // With no column breaks among the items, the layout rests on the minimum of 18 columns.
        ASSERT_EQ (texts.size(), 180);
        EXPECT_EQ (texts[0], "20");
        EXPECT_EQ (texts[179], "199");
        EXPECT_EQ (columns_of (page->menus.back()).indexOfChar ('/'), -1); // the columns are the menu's own
        EXPECT_EQ (page->last_options->getMinimumNumColumns(), 18);

        page->pick (texts.indexOf ("140"));
        EXPECT_TRUE (page->is_param_off ("cfo1_SYNC"));
        EXPECT_FLOAT_EQ (bpm->value->get_value_01(), bpm->value->convert_to_01 (140.0f));
        EXPECT_EQ (undo.getUndoDescriptions().size(), steps + 1);
        EXPECT_EQ (undo.getUndoDescription(), "Set LFO 1 tempo");

        ASSERT_TRUE (undo.undo());
        EXPECT_EQ (page->is_param_on ("cfo1_SYNC"), synced);
        EXPECT_FLOAT_EQ (bpm->value->get_value_01(), bpm_before);
    }
}

TEST_F (PageBaseWindow, TheTempoLabelShowsTheHostTempoWhileSyncedElseTheTempoParameter)
{
    // Written directly in place of a playing host, so the test can choose the tempo the synced
    // label sees.
    auto& host_bpm = editor.instance.processor->_playhead->_atomic_bpm;
    auto* label = widget<TextLabel> ("probe_label");
    struct Case
    {
        bool synced;
        double host;
        float tempo;
        const char* text;
    };
    // 120.5 has to become 121, which rounding to the nearest even number would not give. The tempo
    // to be shown differs from one row to the next, so each pass has to write over the "probe"
    // that the pass before left in the label.
    const Case cases[] = {
        { true, 120.4, 90.0f, "120" },
        { true, 120.5, 90.0f, "121" }, // halves round up
        { false, 120.5, 90.0f, "90" },
        { false, 120.5, 137.6f, "138" },
    };
    float shown = -1.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        host_bpm.store (c.host);
        page->set_param_01 ("cfo1_SYNC", c.synced ? 1.0f : 0.0f);
        page->set_param_ranged ("cfo1_BPM", c.tempo);
        page->update_bpm_in_ui ("cfo1_SYNC", "cfo1_BPM", "probe_label", shown);
        EXPECT_EQ (label->getText(), c.text);

        // Nothing changed: the label keeps what was set meanwhile.
        label->set_text ("probe");
        page->update_bpm_in_ui ("cfo1_SYNC", "cfo1_BPM", "probe_label", shown);
        EXPECT_EQ (label->getText(), "probe");
    }
}

// ---- Files -------------------------------------------------------------------------------------

TEST (PageBaseFiles, OnlyAnExistingAudioFileFirstInTheListIsAudio)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("page_base_files");
    // Removes what an interrupted run may have left, since the failing ASSERTs below return before
    // the clean-up at the end.
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());
    const auto wav = folder.getChildFile ("take.wav");
    const auto upper = folder.getChildFile ("TAKE.FLAC");
    const auto text = folder.getChildFile ("take.txt");
    const auto wav_folder = folder.getChildFile ("sounds.wav");
    // The contents are a single letter, so the answer cannot come from reading audio data; it
    // rests on the name and on the file being there.
    for (const auto& file : { wav, upper, text })
        ASSERT_TRUE (file.replaceWithText ("x"));
    ASSERT_TRUE (wav_folder.createDirectory());

    struct Case
    {
        const char* what;
        juce::StringArray files;
        bool audio;
    };
    // Only the first entry decides: a wav before a text file is audio, the reverse is not. The
    // folder has a matching extension and still fails because it is no file, and "take.wav"
    // without its path fails although a file of that name lies in the test folder.
    const std::vector<Case> cases {
        { "a wav file", { wav.getFullPathName() }, true },
        { "an upper-case extension", { upper.getFullPathName() }, true },
        { "a wav file first of two", { wav.getFullPathName(), text.getFullPathName() }, true },
        { "a text file first", { text.getFullPathName(), wav.getFullPathName() }, false },
        { "an empty list", {}, false },
        { "a folder", { wav_folder.getFullPathName() }, false },
        { "a missing file", { folder.getChildFile ("gone.wav").getFullPathName() }, false },
        { "a relative name", { "take.wav" }, false },
        { "an empty name", { "" }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TheUixBase::is_audio (c.files), c.audio) << c.what;

    folder.deleteRecursively();
}

} // namespace the_uix_base_test
} // namespace tlvn
