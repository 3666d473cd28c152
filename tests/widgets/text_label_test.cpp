/*
 * Exercises an editable label at two levels: some tests call it directly with no window, while the
 * EditingTest ones drive it with clicks and keys in a test window and are skipped when there is no
 * display. Heard listens to the label's signals and stores what they carry, so a test acts first
 * and then compares the stored lists. Typing and closing keys travel as posted messages, so the
 * message loop has to run between the act and the check. The text area is worked out while
 * painting, so tests paint into an image before they read it.
 */
#include "widgets/text_label.h"
#include "widgets/widget_keywords.h"

#include "support/colour_table.h"
#include "support/desktop_window.h"
#include "support/test_environment.h"
#include "support/virtual_display.h"
#include "ui_kit/layout_reader.h"
#include "ui_kit/std_layouts.h"
#include "ui_kit/ui_kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace tlvn
{
namespace text_label_test
{

/** Records what a label's signals carry, in order. */
struct Heard : Receiver
{
    explicit Heard (TextLabel& label)
    {
        label._on_new_text_entered.connect (this, [this] (juce::String t) { entered.add (t); });
        label._on_text_changed.connect (this, [this] (juce::String t) { typed.add (t); });
        label._on_mouse_down_on_text.connect (this, [this] { events.add ("down"); });
        label._on_mouse_up_on_text.connect (this, [this] { events.add ("up"); });
        label._on_popup_click_on_text.connect (this, [this] { events.add ("popup"); });
    }

    // The connected lambdas hold this object's address, so the links are cut before the arrays
    // they write to are destroyed.
    ~Heard() override { unlink_from_all(); }

    // The mouse signals share one array, which lets a test check their order relative to each
    // other. Entered and typed texts are kept apart, so the order between those two is not
    // recorded.
    juce::StringArray entered, typed, events;
};

TEST (TextLabel, SetTextUpperCasesAndIgnoresAnUnchangedText)
{
    TextLabel label (nullptr, "first");
    EXPECT_EQ (label.getText(), "first");

    label._only_uppercase = 1.0f;
    int changes = 0;
    label.onTextChange = [&] { ++changes; };

    label.set_text ("abc");
    EXPECT_EQ (label._text, "ABC");
    EXPECT_EQ (label.getText(), "ABC");
    test::run_message_loop_for (5); // the framework announces text changes asynchronously
    const int after_first = changes;
    // At least one notification is required, not an exact number. The count reached here is the
    // baseline for the unchanged texts below.
    EXPECT_GE (after_first, 1);

    // "ABC" equals the stored text as it stands, "abc" only once it is upper-cased. Neither may
    // notify, so the comparison has to use the converted text.
    label.set_text ("ABC");
    label.set_text ("abc");
    test::run_message_loop_for (5);
    EXPECT_EQ (changes, after_first);

    // A "text" key written by the layout script shows at the next resize, upper-cased.
    label._text = "from script";
    // The label had no size until now, so these bounds are a real change and trigger the resize.
    label.setBounds (0, 0, 80, 20);
    EXPECT_EQ (label.getText(), "FROM SCRIPT");
    EXPECT_EQ (label._text, "FROM SCRIPT");
}

TEST (TextLabel, PlacementKeysMapEveryOtherValueToCentred)
{
    using J = juce::Justification;
    struct Case
    {
        float h, v;
        int flags;
    };
    // Keys are matched exactly, not by sign, rounding or clamping: 0.5, -0.99 and 2 all mean
    // centred. The last case shows that the two axes are decided independently.
    const Case cases[] = {
        { -1.0f, -1.0f, J::left | J::top },
        { 1.0f, 1.0f, J::right | J::bottom },
        { 0.0f, 0.0f, J::horizontallyCentred | J::verticallyCentred },
        { 0.5f, 0.5f, J::horizontallyCentred | J::verticallyCentred },
        { -0.99f, 2.0f, J::horizontallyCentred | J::verticallyCentred },
        { -1.0f, 1.0f, J::left | J::bottom },
    };

    TextLabel label (nullptr, "x");
    for (const auto& c : cases)
    {
        label._h_just = c.h;
        label._v_just = c.v;
        // One label serves all the cases, so each update has to replace both flags left by the
        // case before.
        label.update_text();
        EXPECT_EQ (label.getJustificationType().getFlags(), c.flags) << c.h << " " << c.v;
    }
}

TEST (TextLabel, FontNeverGoesBelowTwoPixelsAndTextAreaCoversOnlyGlyphs)
{
    TextLabel label (nullptr, "");
    label.setVisible (true);
    label.setBounds (0, 0, 200, 10);
    label._text_h = 0.1f;
    // A tenth of the 10 px height would be 1 px, which is raised to the minimum of 2. With 0.8 the
    // share is 8 px and is used unchanged.
    EXPECT_FLOAT_EQ (label.font_height(), 2.0f);
    label._text_h = 0.8f;
    EXPECT_FLOAT_EQ (label.font_height(), 8.0f);

    juce::Image image (juce::Image::ARGB, 200, 40, true);

    // Empty text: nothing drawn, the whole label is the text area.
    label.setBounds (0, 0, 200, 40);
    {
        juce::Graphics g (image);
        label.paint (g);
    }
    EXPECT_EQ (label.text_area, juce::Rectangle<float> (0, 0, 200, 40));

    // A short word centred: the area is the glyphs' box, well inside the label, and a
    // leading blank adds nothing to it.
    label.set_text ("  I");
    {
        juce::Graphics g (image);
        label.paint (g);
    }
    const auto area = label.text_area;
    EXPECT_FALSE (area.isEmpty());
    // The label is 200 px wide with its middle at 100, so the glyph box must lie within 20 px of
    // the middle on either side.
    EXPECT_GT (area.getX(), 80.0f);
    EXPECT_LT (area.getRight(), 120.0f);
    EXPECT_LE (area.getHeight(), 40.0f);

    // A left-placed text starts at the left edge.
    label._h_just = -1.0f;
    label.set_text ("I  ");
    {
        juce::Graphics g (image);
        label.paint (g);
    }
    EXPECT_LT (label.text_area.getX(), 10.0f);
    // The trailing blanks may not widen the area: it has to match the centred "I" to within one
    // pixel.
    EXPECT_LT (label.text_area.getWidth(), area.getWidth() + 1.0f);
}

/** A label inside an element inside a plain component inside an element. */
struct GreyChain
{
    GreyChain()
    {
        outer.addAndMakeVisible (plain);
        plain.addAndMakeVisible (inner);
        inner.addAndMakeVisible (label);
    }

    // Members are declared from the outermost to the innermost, so destruction runs the other way
    // and each child goes before its parent.
    V_Layout outer { nullptr, SizeHints() };
    juce::Component plain;
    V_Layout inner { nullptr, SizeHints() };
    TextLabel label { nullptr, "text" };
};

TEST (TextLabel, TextColourFollowsGreyingThroughElementsAndDisabling)
{
    test::add_colours ("text_normal = ff010101\ntext_disabled = ff020202\ngrayed_out_label = ff030303\n");
    const juce::Colour normal (0xff010101), disabled (0xff020202), grey (0xff030303);

    GreyChain chain;
    EXPECT_EQ (chain.label.text_colour(), normal);

    chain.inner.set_grayed_out (true);
    EXPECT_EQ (chain.label.text_colour(), grey);
    chain.inner.set_grayed_out (false);

    // A greyed element above a plain component is out of reach.
    chain.outer.set_grayed_out (true);
    EXPECT_EQ (chain.label.text_colour(), normal);
    chain.outer.set_grayed_out (false);

    // Disabling does pass through a plain component, because a component counts as enabled only if
    // its parents are too. The label is two levels below and still takes the disabled colour.
    chain.plain.setEnabled (false);
    EXPECT_EQ (chain.label.text_colour(), disabled);

    // Greying wins over disabling.
    chain.label.set_grayed_out (true);
    // The plain component is still disabled here, so both conditions hold at once and the result
    // shows which has priority.
    EXPECT_EQ (chain.label.text_colour(), grey);
}

TEST (TextLabel, LayoutKeywordsBuildDisplayAndEditableLabels)
{
    const char* script = "NL=page\n"
                         "    VL = rows\n"
                         "        Label = caption text = \"Hello\" h_just = -1 max_len = 4\n"
                         "        TextEditor = name_field only_uppercase = 1\n";
    // The order matters: keywords are registered first, then the script is read, then the page is
    // built, and only after that can its components be looked up by name.
    LayoutReader reader (0);
    register_widget_keywords (reader);
    // The stream does not copy the text (last argument false), so the script must outlive it, as a
    // string literal does.
    juce::MemoryInputStream in (script, std::strlen (script), false);
    reader._preprocess (in);

    UiKit kit ("page");
    reader.add (kit);

    // The cast gives null both for a name that was not found and for a component of another type,
    // so the assertions below cover both.
    auto* caption = dynamic_cast<TextLabel*> (kit._try_get_as_component ("caption"));
    auto* field = dynamic_cast<TextLabel*> (kit._try_get_as_component ("name_field"));
    ASSERT_NE (caption, nullptr);
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (caption->_text, "Hello");
    EXPECT_EQ (caption->_h_just, -1.0f);
    EXPECT_EQ (caption->_max_len, 4.0f);
    EXPECT_FALSE (caption->isEditableOnSingleClick());
    EXPECT_TRUE (field->isEditableOnSingleClick());
    EXPECT_FALSE (field->isEditableOnDoubleClick());
    EXPECT_FALSE (field->doesLossOfFocusDiscardChanges());
    EXPECT_TRUE (field->getWantsKeyboardFocus());
    EXPECT_EQ (field->_only_uppercase, 1.0f);
}

/** An editable label in a window, as the "TextEditor" keyword makes it. */
class EditingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        window = std::make_unique<test::DesktopWindow>();
        label.make_editable();
        window->add (label, { 20, 20, 200, 40 });
        label.repaint();
        test::run_message_loop_for (20);
        force_paint();
    }

    // This also runs after a skipped SetUp, when no editor is open and the window pointer is still
    // null; both calls then do nothing.
    void TearDown() override
    {
        label.hideEditor (true);
        // Members are destroyed in reverse order, so without this reset the label would be
        // destroyed before the window it was added to.
        window.reset();
    }

    /** Paints into an image, so that `text_area` is current without waiting for the window. */
    void force_paint()
    {
        juce::Image image (juce::Image::ARGB, label.getWidth(), label.getHeight(), true);
        juce::Graphics g (image);
        label.paint (g);
    }

    juce::Point<float> centre() { return window->at (label, label.getLocalBounds().getCentre().toFloat()); }

    // Gives null when the click opened no editor. The label owns the editor, so the pointer is
    // stale once editing ends and tests call this again for each round.
    juce::TextEditor* open()
    {
        window->click (centre());
        return label.getCurrentTextEditor();
    }

    /** Return and Escape reach the label through the editor's posted messages. */
    void key (int code)
    {
        // An editor must be open, since the pointer is used unchecked. The wait ends when the
        // label has closed it.
        window->key (*label.getCurrentTextEditor(), juce::KeyPress (code));
        test::run_message_loop_until ([this] { return label.getCurrentTextEditor() == nullptr; });
    }

    /** The editor announces typing through a posted message. */
    void type (juce::TextEditor& field, const juce::String& text)
    {
        // The count is taken before the insertion, so the wait ends on a new announcement and not
        // on one left from earlier typing.
        const int before = heard.typed.size();
        field.insertTextAtCaret (text);
        test::run_message_loop_until ([&] { return heard.typed.size() > before; });
    }

    std::unique_ptr<test::DesktopWindow> window;
    TextLabel label { nullptr, "a" };
    Heard heard { label };
};

TEST_F (EditingTest, ReturnCommitsAndEmitsOnlyAChange)
{
    auto* field = open();
    ASSERT_NE (field, nullptr);
    // The editor is given the text the label already has, so Return closes it without an entered
    // signal.
    field->setText ("a", false);
    key (juce::KeyPress::returnKey);
    EXPECT_EQ (label.getCurrentTextEditor(), nullptr);
    EXPECT_TRUE (heard.entered.isEmpty());

    field = open();
    ASSERT_NE (field, nullptr);
    // With everything selected the typed "b" replaces the "a"; otherwise the result would be "ab".
    field->selectAll();
    type (*field, "b");
    EXPECT_EQ (heard.typed, juce::StringArray ("b"));
    key (juce::KeyPress::returnKey);
    EXPECT_EQ (label.getText(), "b");
    EXPECT_EQ (label._text, "b");
    EXPECT_EQ (heard.entered, juce::StringArray ("b"));
}

TEST_F (EditingTest, EscapeDiscardsWhileFocusLossAndClicksElsewhereCommit)
{
    juce::TextEditor other;
    window->add (other, { 20, 200, 100, 30 });

    auto* field = open();
    ASSERT_NE (field, nullptr);
    type (*field, "zz");
    key (juce::KeyPress::escapeKey);
    EXPECT_EQ (label.getCurrentTextEditor(), nullptr);
    EXPECT_EQ (label.getText(), "a");
    EXPECT_TRUE (heard.entered.isEmpty());

    // A click elsewhere in the window while the editor is open.
    field = open();
    ASSERT_NE (field, nullptr);
    type (*field, "q");
    window->click (window->at (other, { 5.0f, 5.0f }));
    test::run_message_loop_until ([this] { return label.getCurrentTextEditor() == nullptr; });
    EXPECT_EQ (label.getText(), "aq");
    EXPECT_EQ (heard.entered, juce::StringArray ("aq"));

    // The window losing the keyboard focus (the user switches to another application).
    field = open();
    ASSERT_NE (field, nullptr);
    // This check comes late so that the Escape and click parts are still tested on a display that
    // gives no focus.
    if (! field->hasKeyboardFocus (false))
        GTEST_SKIP() << "the display gives no window the keyboard focus";
    type (*field, "r");
    // The peer is told of the loss directly, so no second application is needed.
    window->peer()->handleFocusLoss();
    test::run_message_loop_until ([this] { return label.getCurrentTextEditor() == nullptr; });
    EXPECT_EQ (label.getText(), "aqr");
    EXPECT_EQ (heard.entered, juce::StringArray ("aq", "aqr"));
    // The list spans the whole test. "azz" stays in it although Escape discarded that text,
    // because typing is announced before anything is committed.
    EXPECT_EQ (heard.typed, juce::StringArray ("azz", "aq", "aqr")); // losing the focus is no typing
}

TEST_F (EditingTest, TheFilterDropsControlCharactersThenCutsToMaxLenThenUpperCases)
{
    struct Case
    {
        float max_len, upper, multiline;
        juce::String allowed, typed, expected;
    };
    // 20000 characters, every second one a control character. Dropping those first and then
    // cutting to 5 gives "XXXXX"; cutting first would leave just three letters.
    const juce::String huge = juce::String::repeatedString ("x\x01", 10000);
    // A limit of 0 means no limit, and an empty allowed string allows every printable character.
    // Multi-line fields keep the line feed but lose the carriage return, while single-line ones
    // lose both.
    const Case cases[] = {
        { 12.0f, 0.0f, 1.0f, {}, "abcdefghijklm", "abcdefghijkl" },
        { 12.0f, 1.0f, 1.0f, {}, "abc\tdef\x7fg", "ABCDEFG" },
        { 0.0f, 0.0f, 1.0f, "ab", "a-b-c-a", "aba" },
        { 5.0f, 1.0f, 0.0f, {}, huge, "XXXXX" },
        { 0.0f, 0.0f, 1.0f, {}, "line\none\r", "line\none" },
        { 0.0f, 0.0f, 0.0f, {}, "line\none", "lineone" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed.substring (0, 20));
        label._max_len = c.max_len;
        label._only_uppercase = c.upper;
        label._edit_multiline = c.multiline;
        label.allowed_chars = c.allowed;
        // Emptied after the keys are set, so that each case starts with its full limit available.
        label.set_text ({});
        auto* field = open();
        ASSERT_NE (field, nullptr);
        field->insertTextAtCaret (c.typed);
        EXPECT_EQ (field->getText(), c.expected);
        // A further character beyond the limit is refused.
        if (c.expected.length() == (int) c.max_len)
        {
            field->insertTextAtCaret ("y");
            EXPECT_EQ (field->getText(), c.expected);
        }
        // The text is discarded and the editor closed, so the next case opens a fresh one under
        // its own keys.
        label.hideEditor (true);
    }
}

TEST_F (EditingTest, EditorOpensWithCaretAtEndOrAllSelected)
{
    label.set_text ("hello");
    auto* field = open();
    ASSERT_NE (field, nullptr);
    EXPECT_TRUE (field->getHighlightedRegion().isEmpty());
    EXPECT_EQ (field->getCaretPosition(), 5);
    EXPECT_EQ (field->getFont().getHeight(), 32.0f); // 40 px × 0.8
    label.hideEditor (true);

    label._select_all_on_edit = 1.0f;
    label.update_text();
    field = open();
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, 5));
}

TEST_F (EditingTest, DragsAndPopupClicksOpenNoEditorAndOnlyGlyphPressesSignal)
{
    label.set_text ("I");
    // The text has just changed, so the area is brought up to date before the glyph position is
    // taken from it.
    force_paint();
    const auto glyph = window->at (label, label.text_area.getCentre());
    const auto beside = window->at (label, { 3.0f, 3.0f });
    ASSERT_FALSE (label.text_area.contains (juce::Point<float> (3.0f, 3.0f)));

    window->drag (centre(), centre() + juce::Point<float> (30.0f, 0.0f));
    EXPECT_EQ (label.getCurrentTextEditor(), nullptr);
    // The drag started at the centre, where the glyph is, so any signals it caused are dropped
    // before the clicks are counted.
    heard.events.clear();

    window->click (glyph, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (label.getCurrentTextEditor(), nullptr);
    window->click (glyph, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (label.getCurrentTextEditor(), nullptr);
    // Control with the left button and the right button must each give the same three signals,
    // with the popup between press and release.
    EXPECT_EQ (heard.events.joinIntoString (" "), "down popup up down popup up");
    heard.events.clear();

    window->click (beside);
    EXPECT_TRUE (heard.events.isEmpty());
    EXPECT_NE (label.getCurrentTextEditor(), nullptr); // the whole label opens the editor
}

TEST_F (EditingTest, DisabledAncestorOpensNoEditor)
{
    window->window.setEnabled (false);
    EXPECT_EQ (open(), nullptr);
    // The same click opens an editor once the window is enabled again, which shows that the null
    // above came from the disabling and not from a missed click.
    window->window.setEnabled (true);
    EXPECT_NE (open(), nullptr);
}

} // namespace text_label_test
} // namespace tlvn
