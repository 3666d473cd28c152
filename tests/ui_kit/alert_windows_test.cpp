#include "ui_kit/alert_windows.h"

#include "ui_kit/named_colour.h"
#include "ui_kit/upper_case_filter.h"

#include "support/test_environment.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <optional>

namespace tlvn
{
namespace alert_windows_test
{

TEST (PresetNameCleaning, DropsMarksSeparatorsAndControlsAndKeepsBlanks)
{
    struct Case
    {
        const char* typed;
        const char* expected;
    };
    const Case cases[] = {
        { "v1.2", "V12" },
        { "it's [mine], \"ok\"", "ITS MINE OK" },
        { "../../etc/passwd", "ETCPASSWD" }, // never a path out of the caller's folder
        { "a\\b", "AB" },
        { "tab\tline\nfeed\rdel\x7f" "bell\x07", "TABLINEFEEDDELBELL" },
        { "  both ends ", "  BOTH ENDS " }, // not trimmed
        { "...", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (AlertWindows::clean_preset_name (c.typed), c.expected) << c.typed;
}

TEST (UpperCaseFilter, TypedTextKeepsTheAllowedCharactersUpToTheLimitInUpperCase)
{
    juce::TextEditor field;
    field.setInputFilter (new UpperCaseFilter (AlertWindows::max_preset_name_length, AlertWindows::preset_name_characters),
                          true);

    field.insertTextAtCaret ("my pad/2 (v1.2+-)_x");
    EXPECT_EQ (field.getText(), "MY PAD2 V1.2+-_X");

    field.insertTextAtCaret (juce::String::repeatedString ("z", 40));
    EXPECT_EQ (field.getText().length(), 36);

    // Text placed by code is not filtered, and nothing more can be typed beyond the limit.
    const auto long_name = juce::String::repeatedString ("it's ", 8);
    field.setText (long_name);
    field.insertTextAtCaret ("q");
    EXPECT_EQ (field.getText(), long_name);
}

//==============================================================================
/** The name window on the test display, driven by key presses through its window while the
    test runs the message loop. */
class PresetNameWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";

        ColourRegistryUpdater embedded; // the product's colour table
    }

    void TearDown() override
    {
        // A window a failed test left open goes with its test.
        while (auto* modal = juce::Component::getCurrentlyModalComponent())
        {
            modal->exitModalState (-1);
            test::run_message_loop_for (20);
        }
    }

    void show (const juce::String& proposal, juce::Component* owner = nullptr)
    {
        AlertWindows::show_get_preset_name_window ("LFO", "ENTER THE NAME OF THE PRESET:", proposal, area,
                                                   [this] (const juce::String& name) {
                                                       EXPECT_FALSE (answer.has_value()) << "called twice";
                                                       answer = name;
                                                   },
                                                   owner);
        window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (window, nullptr);
        field = window->getTextEditor ("preset_name");
        ASSERT_NE (field, nullptr);
        ASSERT_NE (window->getPeer(), nullptr);

        // The window shows before anyone can type: the field settles its proposal on the loop.
        test::run_message_loop_for (30);

        // The caret at the end, nothing selected: typing appends.
        field->grabKeyboardFocus();
        field->setCaretPosition (field->getTotalNumChars());
    }

    void press (const juce::KeyPress& key)
    {
        auto* peer = window->getPeer();
        ASSERT_NE (peer, nullptr);
        if (field->hasKeyboardFocus (false))
        {
            peer->handleKeyPress (key);
            return;
        }

        // A display without a window manager may give no window the focus: the key then goes
        // where the platform would send it, the field and then its parents.
        for (juce::Component* c = field; c != nullptr; c = c->getParentComponent())
            if (c->keyPressed (key))
                return;
    }

    void type (const juce::String& text)
    {
        for (auto c : text)
            press (juce::KeyPress ((int) juce::CharacterFunctions::toUpperCase (c), {}, c));
    }

    /** Runs the loop until the window has gone (after its answer); false when it stays. */
    bool closed()
    {
        return test::run_message_loop_until ([this] { return window == nullptr; });
    }

    const juce::Rectangle<int> area { 200, 150, 401, 301 };
    std::optional<juce::String> answer;
    juce::Component::SafePointer<juce::AlertWindow> window;
    juce::TextEditor* field = nullptr;
};

TEST_F (PresetNameWindowTest, TypedNamesComeBackCleanedOnReturn)
{
    struct Case
    {
        const char* proposal;
        const char* typed;
        const char* in_field;
        const char* returned;
    };
    const Case cases[] = {
        { "", "my pad 2", "MY PAD 2", "MY PAD 2" }, // lower case turns upper, blanks remain
        { "", "a/b\\c", "ABC", "ABC" },             // outside the allowed set: never typed
        { "", "V1.2", "V1.2", "V12" },              // a full stop is typed but not returned
        { "it's Mine", "", "it's Mine", "ITS MINE" }, // the proposal as given until edited
        { "it's", " x", "it's X", "ITS X" },
        { "../patch\tname/", "", "../patch\tname/", "PATCHNAME" }, // a loaded name cannot leave the folder
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.proposal + juce::String (" + ") + c.typed);
        answer.reset();
        show (c.proposal);
        type (c.typed);
        EXPECT_EQ (field->getText(), c.in_field);

        press (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_FALSE (answer.has_value()); // answers come from the message loop, never inside a call
        ASSERT_TRUE (closed());
        EXPECT_EQ (answer, juce::String (c.returned));
    }
}

TEST_F (PresetNameWindowTest, TypingStopsAtThirtySixCharactersButALongProposalStaysWhole)
{
    show ("");
    type (juce::String::repeatedString ("ab", 20));
    EXPECT_EQ (field->getText(), juce::String::repeatedString ("AB", 18));
    press (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (closed());

    const auto long_name = juce::String::repeatedString ("LONG ", 9);
    show (long_name);
    EXPECT_EQ (field->getText(), long_name);
    type ("x");
    EXPECT_EQ (field->getText(), long_name);
    press (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (closed());
    EXPECT_EQ (answer, long_name);
}

TEST_F (PresetNameWindowTest, EscapeAndEmptyNamesCallNothing)
{
    for (const auto& [proposal, key] : { std::pair { "NAME", juce::KeyPress::escapeKey }, std::pair { "", juce::KeyPress::returnKey },
                                         std::pair { "...", juce::KeyPress::returnKey } })
    {
        SCOPED_TRACE (proposal);
        show (proposal);
        press (juce::KeyPress (key));
        ASSERT_TRUE (closed());
        test::run_message_loop_for (50);
        EXPECT_FALSE (answer.has_value());
    }
}

TEST_F (PresetNameWindowTest, CentredOnTheAreaInTheProductsColoursWhichStayForOtherFields)
{
    show ("NAME");
    auto& registry = ColourRegistry::the_registry();

    EXPECT_EQ (window->getBounds().getCentre(), area.getCentre());
    EXPECT_EQ (window->findColour (juce::AlertWindow::backgroundColourId), registry._get_clr ("panel_back_clr"));
    EXPECT_EQ (window->findColour (juce::AlertWindow::textColourId), registry._get_clr ("preset_name_alert_info"));
    EXPECT_EQ (window->findColour (juce::AlertWindow::outlineColourId), registry._get_clr ("preset_name_alert_frame"));

    press (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (closed());

    juce::TextEditor later;
    EXPECT_EQ (later.findColour (juce::TextEditor::outlineColourId), registry._get_clr ("acc_2"));
    EXPECT_EQ (later.findColour (juce::TextEditor::textColourId), registry._get_clr ("preset_name_alert_editor"));
    EXPECT_EQ (later.findColour (juce::TextEditor::backgroundColourId), registry._get_clr ("shade1"));
    EXPECT_EQ (later.findColour (juce::TextEditor::highlightColourId), registry._get_clr ("shade4"));
    EXPECT_EQ (juce::TextButton().findColour (juce::TextButton::buttonColourId), registry._get_clr ("panel_back_clr"));
    EXPECT_EQ (juce::ComboBox().findColour (juce::ComboBox::outlineColourId), registry._get_clr ("shade3"));
    EXPECT_NE (registry._get_clr ("acc_2"), registry._get_clr ("shade3")); // the colours tell apart
}

TEST_F (PresetNameWindowTest, ClosingTheEditorDismissesTheWindowWithoutAnswer)
{
    struct Editor : juce::Component
    {
        Editor() { addAndMakeVisible (page); }
        juce::Component page; // the component the asking page passes
    };

    auto editor = std::make_unique<Editor>();
    show ("NAME", &editor->page);
    type ("X");

    editor.reset();
    EXPECT_EQ (window, nullptr); // gone at once, not only hidden
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);

    test::run_message_loop_for (100);
    EXPECT_FALSE (answer.has_value());
}

} // namespace alert_windows_test
} // namespace tlvn
