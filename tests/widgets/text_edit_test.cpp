#include "widgets/text_edit.h"

#include "support/colour_table.h"
#include "support/desktop_window.h"
#include "support/test_environment.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <memory>

namespace tlvn
{
namespace text_edit_test
{

const juce::Colour unfocused (0xff505050), focused (0xffe0e0e0), frame (0xff00ff00), placeholder (0xff909090);

void add_test_colours()
{
    test::add_colours ("shade5 = ff909090\nshade9 = ffe0e0e0\ninvisible = 00000000\n"
                       "notes_txt = ff505050\nnotes_frame = ff00ff00\n");
}

/** What the field's signals carry, in order. */
struct Heard : Receiver
{
    explicit Heard (TextEdit& field)
    {
        field._on_text_changed.connect (this, [this] (juce::String t) { typed.add (t); });
        field._on_focus_lost.connect (this, [this] (juce::String t) { lost.add (t); });
    }
    ~Heard() override { unlink_from_all(); }
    juce::StringArray typed, lost;
};

TEST (TextEdit, ANewFieldShowsThePlaceholderOnNoBackgroundAndReturnBreaksTheLine)
{
    add_test_colours();
    TextEdit field (nullptr);
    field.setBounds (0, 0, 200, 100);

    EXPECT_EQ (field.getTextToShowWhenEmpty(), "ENTER TEXT");
    EXPECT_TRUE (field.findColour (juce::TextEditor::backgroundColourId).isTransparent());
    EXPECT_TRUE (field.findColour (juce::TextEditor::outlineColourId).isTransparent());
    EXPECT_EQ (field.findColour (juce::TextEditor::textColourId), placeholder); // "shade5"
    EXPECT_EQ (field.findColour (juce::TextEditor::highlightColourId), juce::Colour (0x33ffffffu));
    EXPECT_TRUE (field.isMultiLine());
    EXPECT_FALSE (field.isReadOnly());

    Heard heard (field);
    field.setText ("line", false);
    field.moveCaretToEnd();
    field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    test::run_message_loop_for (5); // the framework announces text changes asynchronously
    EXPECT_EQ (field.getText(), "line\n");
    EXPECT_EQ (heard.typed.size(), 1);
    EXPECT_EQ (heard.typed[0], "line\n");
    EXPECT_TRUE (heard.lost.isEmpty());
}

TEST (TextEdit, FontIsTheKeysShareOfTheHeightWithNoMinimum)
{
    struct Case
    {
        int height;
        float text_h, expected;
    };
    const Case cases[] = { { 700, 0.07f, 49.0f }, { 100, 0.1f, 10.0f }, { 10, 0.1f, 1.0f } };
    for (const auto& c : cases)
    {
        TextEdit field (nullptr);
        field._text_h = c.text_h;
        field.setText ("words", false);
        field.setBounds (0, 0, 300, c.height);
        EXPECT_NEAR (field.getFont().getHeight(), c.expected, 0.01f) << c.height;
    }
}

/** The colour table is there before any field looks a colour up. */
struct WithColours
{
    WithColours() { add_test_colours(); }
};

/** A field and a plain panel beside it in a window of the test display. */
struct FocusTest
    : ::testing::Test
    , WithColours
{
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        field._text_clr._name = "notes_txt";
        field._edit_frame_clr._name = "notes_frame";
        field.setText ("kept notes", false);
        window = std::make_unique<test::DesktopWindow>();
        window->add (field, { 10, 10, 200, 100 });
        window->add (panel, { 10, 150, 200, 100 });
        field.update_clrs();
    }

    /** Whether the test's window holds the display's keyboard focus. */
    bool kept_the_display() const
    {
        auto* peer = window->peer();
        return peer != nullptr && peer->isFocused();
    }

    bool focus()
    {
        field.grabKeyboardFocus();
        test::run_message_loop_until ([this] { return field.hasKeyboardFocus (false); });
        return field.hasKeyboardFocus (false);
    }

    TextEdit field { nullptr };
    juce::Component panel;
    Heard heard { field };
    std::unique_ptr<test::DesktopWindow> window;
};

TEST_F (FocusTest, FocusSwitchesTheTextColourAndAPressElsewhereEmitsTheWholeTextOnce)
{
    EXPECT_EQ (field.findColour (juce::TextEditor::textColourId), unfocused);

    // On a screen that other test processes share, a window of theirs may take the display's
    // focus in the middle of a try, and the field then loses its focus for a cause that is not
    // the press under test: such a try says nothing about the field and is made again. A try in
    // which the window kept the display's focus throughout is the one judged.
    for (int attempt = 1;; ++attempt)
    {
        heard.lost.clear();
        if (! focus())
            GTEST_SKIP() << "the display gives no window the keyboard focus";
        const bool had_focus = field.has_focus;
        const auto focused_text = field.findColour (juce::TextEditor::textColourId);
        const auto focused_frame = field.findColour (juce::TextEditor::focusedOutlineColourId);

        // The panel takes no focus itself: the press beside the field still ends the editing.
        window->click (window->at (panel, { 20.0f, 20.0f }));
        test::run_message_loop_until ([this] { return ! field.hasKeyboardFocus (false); });
        const bool has_focus_after_press = field.has_focus;
        const auto text_after_press = field.findColour (juce::TextEditor::textColourId);
        const auto lost_after_press = heard.lost;
        const bool window_kept_the_display = kept_the_display();

        // A press inside the field keeps the focus.
        const bool refocused = focus();
        window->click (window->at (field, { 20.0f, 20.0f }));
        test::run_message_loop_for (20);
        const bool kept_focus = field.hasKeyboardFocus (false);

        if (! (window_kept_the_display && kept_the_display()) && attempt < 5)
            continue;

        EXPECT_TRUE (had_focus);
        EXPECT_EQ (focused_text, focused);
        EXPECT_EQ (focused_frame, frame);
        EXPECT_FALSE (has_focus_after_press);
        EXPECT_EQ (text_after_press, unfocused);
        EXPECT_EQ (lost_after_press, juce::StringArray ("kept notes")); // unchanged text too, once
        ASSERT_TRUE (refocused);
        EXPECT_TRUE (kept_focus);
        EXPECT_EQ (heard.lost.size(), 1);
        break;
    }
}

TEST_F (FocusTest, EscapeGivesUpTheFocusOnlyWithTheKey)
{
    struct Case
    {
        float escape_unfocus;
        bool keeps_focus;
    };
    for (const auto& c : { Case { 0.0f, true }, Case { 1.0f, false } })
    {
        field._escape_unfocus = c.escape_unfocus;
        if (! focus())
            GTEST_SKIP() << "the display gives no window the keyboard focus";
        heard.lost.clear();
        window->key (field, juce::KeyPress (juce::KeyPress::escapeKey));
        test::run_message_loop_for (10);
        // Focus moves through the window system's messages: a loaded or sanitized run takes longer.
        const int lost = c.keeps_focus ? 0 : 1;
        test::run_message_loop_until ([&] { return field.hasKeyboardFocus (false) == c.keeps_focus && heard.lost.size() == lost; });
        EXPECT_EQ (field.hasKeyboardFocus (false), c.keeps_focus) << c.escape_unfocus;
        EXPECT_EQ (heard.lost.size(), c.keeps_focus ? 0 : 1) << c.escape_unfocus;
    }
}

} // namespace text_edit_test
} // namespace tlvn
