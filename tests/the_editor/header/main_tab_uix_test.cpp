#include "core/the_log.h"
#include "modulation/mod_strip_state.h"
#include "params/float_value.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "support/editor_fixture.h"
#include "support/log_capture.h"
#include "support/page_test_layout.h"
#include "the_editor/header/main_tab_uix.h"
#include "the_editor/the_ui.h"
#include "ui_kit/selectable.h"
#include "ui_kit/tabbed_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace tlvn
{
namespace main_tab_uix_test
{

// The order is that of the pages in main_tabs: browse_btn is page 0, osc1_btn page 2 and mod_btn
// page 5. The tests use a button's position here as the page index they expect, so a new tab has
// to be inserted at its page's place.
const juce::StringArray buttons { "browse_btn", "midi_btn", "osc1_btn", "fil_btn", "fx1_btn", "mod_btn" };

/** A page that shows the selected parameter, as the modulation page does: counts its refreshes. */
class SelectedSliderPage
    : public TheUixBase
    , public SelectedSliderView
{
public:
    using TheUixBase::TheUixBase;
    // Unlinks here, while the object is still whole and its members and bases have not been
    // destroyed yet.
    ~SelectedSliderPage() override { unlink_from_all(); }

    void update_selected_slider_display() override { ++refreshes; }

    int refreshes = 0;
};

/** A member of a selection group, standing in for a modulation source item. */
struct SourceItem : Selectable
{
    ~SourceItem() override { unlink_from_all(); }
};

/** The product editor of a real instance on the pages' test layout. */
class MainTabsWindow : public ::testing::Test
{
protected:
    // Without a display the skip returns before the editor is opened, and the test body does not
    // run.
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";

        editor.use_layout_script (test::page_test_layout());
        ASSERT_TRUE (open());
    }

    // Also used to reopen the editor within a test. The page pointer is fetched anew each time,
    // because the page of the closed editor is gone.
    bool open()
    {
        const bool opened = editor.open() != nullptr;
        tabs = editor.page<MainTabUix>();
        return opened && tabs != nullptr;
    }

    /** Opens the editor with the product's pages but those that show the selected parameter (the
        modulation page), and with `with_display_page` the counting page in their place. */
    bool open_without_display_views (bool with_display_page)
    {
        display_page = nullptr;
        // Replaces the function that supplies the editor's pages. It captures this fixture, so it
        // is taken out again as soon as the editor is open.
        TheUi::_tested_page_pieces = [this, with_display_page] (TheUi& ui) {
            auto pieces = make_page_pieces (ui);
            // Finds the pages by the interface they implement and not by name, so any product page
            // that shows the selected parameter is left out.
            pieces.erase (std::remove_if (pieces.begin(), pieces.end(),
                                          [] (const auto& piece) { return dynamic_cast<SelectedSliderView*> (piece.get()) != nullptr; }),
                          pieces.end());
            if (with_display_page)
            {
                auto page = std::make_unique<SelectedSliderPage> (&ui);
                // The editor takes ownership in the next line. This pointer only observes and is
                // valid until the editor closes.
                display_page = page.get();
                pieces.push_back (std::move (page));
            }
            return pieces;
        };
        const bool opened = editor.open() != nullptr;
        // The hook is static and would otherwise also supply the pages of editors opened later.
        TheUi::_tested_page_pieces = nullptr;
        tabs = editor.page<MainTabUix>();
        // The last condition fails when the counting page was wanted but the hook never ran, so a
        // test can't go on with a null page.
        return opened && tabs != nullptr && (display_page != nullptr) == with_display_page;
    }

    TheModel& model() { return editor.instance.model(); }

    template <typename T>
    T* widget (const juce::String& name)
    {
        return component_as<T> (editor.ui()->_uikit._try_get_as_component (name));
    }

    void press (const juce::String& name)
    {
        auto* element = widget<Layoutable> (name);
        // A failed assertion in a helper ends only the helper. The test goes on, with the failure
        // recorded.
        ASSERT_NE (element, nullptr) << name;
        // Emits the signal a mouse press would cause, without a real mouse event.
        element->_observer._on_mouse_down.emit();
    }

    int shown_page() { return widget<TabbedLayout> ("main_tabs")->getCurrentTabIndex(); }

    juce::String frame_clr (const juce::String& name) { return widget<Layoutable> (name)->_frame_clr._name; }

    /** Every button piece's frame colour is the current tab's for `current` and the other tabs'
        for the rest. */
    void expect_colours_for (const juce::String& current)
    {
        // Checks every button and not just the current one, so that a button left in the current
        // colours after a switch is found.
        for (const auto& button : buttons)
            for (const auto& piece : MainTabUix::piece_colours)
                EXPECT_EQ (frame_clr (button + piece.suffix), button == current ? piece.current : piece.other)
                    << button << piece.suffix;
    }

    void set_on (const juce::String& param_id, bool on)
    {
        // Switches a module through its parameter: 1 is on and 0 is off.
        tabs->set_param_01 (param_id, on ? 1.0f : 0.0f);
    }

    test::EditorFixture editor;
    MainTabUix* tabs = nullptr;
    SelectedSliderPage* display_page = nullptr;
};

TEST_F (MainTabsWindow, ANewInstanceShowsTheOscillatorTab)
{
    EXPECT_EQ (model()._uix_state._main_tab_button._value, "osc1_btn");
    EXPECT_EQ (shown_page(), 2);
    expect_colours_for ("osc1_btn");
}

// A press has to clear three things besides changing the page: the tab inside the modulation page,
// the stored source id and the selected item of the group.
TEST_F (MainTabsWindow, ATabButtonShowsItsPageMarksItAndReturnsTheModulationTabToItsMatrix)
{
    auto& selected_source = model()._mod_strip_state->_selected_mod_src_uuid;
    auto group = editor.ui()->_selection_groups.get ("mod_src");
    SourceItem item;

    for (int k = 0; k < buttons.size(); ++k)
    {
        SCOPED_TRACE (buttons[k]);
        // Sets all three again in each round, because the previous press has reset them and a
        // press that does nothing would otherwise go unnoticed.
        widget<TabbedLayout> ("mod_tab")->switch_to_page ("lfo_page");
        selected_source.set ("some_lfo");
        group->_the_selected.set (&item);

        press (buttons[k]);

        EXPECT_EQ (shown_page(), k);
        EXPECT_EQ (model()._uix_state._main_tab_button._value, buttons[k]);
        expect_colours_for (buttons[k]);
        EXPECT_EQ (widget<TabbedLayout> ("mod_tab")->_tab_name.get(), "NOSRC");
        EXPECT_EQ (selected_source.get(), ModStripState::NO_SRC);
        // This also means that the group no longer points to the local item when the test ends.
        EXPECT_EQ (group->_the_selected.get(), nullptr);
    }
}

TEST_F (MainTabsWindow, APageShownFromElsewhereBecomesTheCurrentTab)
{
    // Goes the opposite way from a press: the page changes first, and the stored id and the
    // colours have to follow.
    widget<TabbedLayout> ("main_tabs")->switch_to_page ("fx1_tab");
    EXPECT_EQ (model()._uix_state._main_tab_button._value, "fx1_btn");
    expect_colours_for ("fx1_btn");

    press ("browse_top");
    EXPECT_EQ (shown_page(), 0);
    EXPECT_EQ (model()._uix_state._main_tab_button._value, "browse_btn");
    expect_colours_for ("browse_btn");
}

TEST_F (MainTabsWindow, APowerButtonTakesTheUserToItsModuleOnlyWhileTheModuleIsOn)
{
    // The power button and its parameter are listed separately because they can differ: osc1_on
    // belongs to osc1_chain_on.
    struct Case
    {
        const char* power;
        const char* param;
        bool on;
        const char* shown;
    };
    const std::vector<Case> cases {
        { "fil_on", "fil_on", true, "fil_btn" },         { "fil_on", "fil_on", false, "browse_btn" },
        { "fx1_on", "fx1_on", true, "fx1_btn" },         { "midi_on", "midi_on", true, "midi_btn" },
        { "midi_on", "midi_on", false, "browse_btn" },   { "osc1_on", "osc1_chain_on", true, "osc1_btn" },
        { "osc1_on", "osc1_chain_on", false, "browse_btn" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.power) + (c.on ? " on" : " off"));
        // Each case starts on the browse tab, so browse_btn as the result means that the press did
        // not switch.
        tabs->switch_to_tab ("browse_btn");
        set_on (c.param, c.on);
        press (c.power);
        EXPECT_EQ (model()._uix_state._main_tab_button._value, c.shown);
        EXPECT_EQ (shown_page(), buttons.indexOf (c.shown));
    }
}

TEST_F (MainTabsWindow, ASwitchedOffModuleGreysItsButtonsAndPageButTheOscillatorKeepsItsPage)
{
    struct Case
    {
        const char* param;
        juce::StringArray greyed;
        juce::StringArray kept;
    };
    // The pieces ending in _con and _back are never greyed. The oscillator's page is kept too, and
    // its strip and mix widget are greyed in its place.
    const std::vector<Case> cases {
        { "fil_on", { "fil_tab", "fil_on", "fil_btn", "fil_btn_indicator" }, { "fil_btn_con", "fil_btn_back" } },
        { "fx1_on", { "fx1_tab", "fx1_on", "fx1_btn", "fx1_btn_indicator" }, { "fx1_btn_con", "fx1_btn_back" } },
        { "midi_on", { "midi_tab", "midi_on", "midi_btn", "midi_btn_indicator" }, { "midi_btn_con", "midi_btn_back" } },
        { "osc1_chain_on", { "osc1_strip", "osc1_mix_lo", "osc1_on", "osc1_btn", "osc1_btn_indicator" },
          { "osc1_tab", "osc1_btn_con", "osc1_btn_back" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.param);
        // Off comes first and on second, so both directions are checked and the module is on again
        // for the next case.
        for (const bool on : { false, true })
        {
            set_on (c.param, on);
            for (const auto& name : c.greyed)
                EXPECT_EQ (widget<Layoutable> (name)->_grayed_out, ! on) << name << (on ? " on" : " off");
            for (const auto& name : c.kept)
                EXPECT_FALSE (widget<Layoutable> (name)->_grayed_out) << name;
        }
    }
}

TEST_F (MainTabsWindow, HostAutomationOnAnotherThreadGreysTheModuleOnTheMessageThread)
{
    // Starts from on, so that the greying seen later can only come from the host's change.
    set_on ("midi_on", true);
    auto* host = dynamic_cast<HostParameter*> (model()._param_registry->get_param ("midi_on")->value.get());
    ASSERT_NE (host, nullptr);

    // The thread has ended before the message loop runs, so the change has to be carried over to
    // the message thread and can't depend on the other thread still being alive.
    std::thread ([host] { host->get_parameter().setValueNotifyingHost (0.0f); }).join();
    EXPECT_TRUE (test::run_message_loop_until ([this] { return widget<Layoutable> ("midi_btn")->_grayed_out; }));
    EXPECT_TRUE (widget<Layoutable> ("midi_tab")->_grayed_out);
}

TEST_F (MainTabsWindow, NothingSwitchesWhileAPatchLoadsOrForAnIdThatIsNoTab)
{
    tabs->switch_to_tab ("fil_btn");

    struct Case
    {
        const char* what;
        bool loading;
        const char* button;
        juce::StringArray lines;
    };
    // During loading the request is dropped without a log line. An unknown id is logged and then
    // ignored.
    const std::vector<Case> cases {
        { "while loading", true, "fx1_btn", {} },
        { "no such tab", false, "tags_btn", { "MainTabUix - switch to tab with btn_id = tags_btn" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        model().is_loading_patch = c.loading;
        TheLog::log_static_msg (juce::String ("probe ") + c.what);
        test::LogCapture capture;
        tabs->switch_to_tab (c.button);
        // Reset before the checks, so that the flag does not reach into the next case.
        model().is_loading_patch = false;

        juce::StringArray lines;
        // Keeps only the lines about switching or failing, so that unrelated log output does not
        // upset the comparison.
        for (const auto& text : capture.texts())
            if (text.contains ("switch to tab") || text.contains ("failed"))
                lines.add (text);
        EXPECT_EQ (lines, c.lines);
        EXPECT_EQ (model()._uix_state._main_tab_button._value, "fil_btn");
        EXPECT_EQ (shown_page(), 3);
        expect_colours_for ("fil_btn");
    }
}

TEST_F (MainTabsWindow, TheTabSurvivesClosingAndReopeningTheEditor)
{
    press ("fil_btn");
    // The model belongs to the instance and not to the editor, so the stored tab id is still there
    // when the new editor opens.
    editor.close();
    ASSERT_TRUE (open());

    EXPECT_EQ (shown_page(), 3);
    expect_colours_for ("fil_btn");
}

TEST_F (MainTabsWindow, ARebuiltLayoutShowsTheCurrentTabWithItsColours)
{
    press ("fx1_btn");
    // The rebuild has to apply the stored tab to the new widgets, both the page and the colours.
    editor.ui()->refresh_layout();

    EXPECT_EQ (model()._uix_state._main_tab_button._value, "fx1_btn");
    EXPECT_EQ (shown_page(), 4);
    expect_colours_for ("fx1_btn");
}

TEST_F (MainTabsWindow, EverySwitchRefreshesTheSelectedParameterDisplayAndWorksWithoutOne)
{
    // Without a page that shows the selected parameter the switch is logged and still done.
    editor.close();
    ASSERT_TRUE (open_without_display_views (false));
    TheLog::log_static_msg ("probe without display");
    {
        test::LogCapture capture;
        tabs->switch_to_tab ("mod_btn");
        EXPECT_TRUE (capture.static_errors().contains ("UixSet failed"));
        EXPECT_EQ (shown_page(), 5);
    }

    editor.close();
    ASSERT_TRUE (open_without_display_views (true));
    ASSERT_NE (display_page, nullptr);
    // Opening the editor may already have refreshed the page, so the test compares with the count
    // taken here and not with zero.
    const int refreshes = display_page->refreshes;
    tabs->switch_to_tab ("midi_btn");
    // At least one more, since a single switch is allowed to refresh the display more than once.
    EXPECT_GE (display_page->refreshes, refreshes + 1);
    EXPECT_EQ (shown_page(), 1);
}

} // namespace main_tab_uix_test
} // namespace tlvn
