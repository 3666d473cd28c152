/*
 * Draws the kit's look into off-screen images and checks single pixels, whole images or returned
 * options. The fixture first fills a colour table with strong, distinct colours and then holds the
 * shared look, so a drawn part can be told by its colour. Menu item texts pass through two
 * helpers: one reads state markers out of a text, the other marks a text as literal, and the
 * drawing tests combine both. The last tests use no fixture, because they count on being the only
 * holders of the look.
 */
#include "core/binary_image.h"
#include "support/colour_table.h"
#include "support/virtual_display.h"
#include "ui_kit/caption_report.h"
#include "ui_kit/look_and_feel.h"

#include <gtest/gtest.h>

#include <optional>

namespace tlvn
{
namespace look_and_feel_test
{

// Each value repeats one set as text in SetUpTestSuite, so the two lists have to be changed
// together.
const juce::Colour tick_clr (0xff00ff00);
const juce::Colour off_clr (0xffff0000);
const juce::Colour inactive_clr (0xff0000ff);
const juce::Colour text_clr (0xffffffff);
const juce::Colour highlight_back_clr (0xff808080);
const juce::Colour highlight_text_clr (0xffffff00);
const juce::Colour arrow_clr (0xffff00ff);
const juce::Colour icon_clr (0xff00ffff);
const juce::Colour panel_clr (0xff102030);
const juce::Colour shade5_clr (0xff405060);

const juce::String section_mark = juce::String::charToString (PopupItemText::off_mark);

/** Equal up to antialiasing. */
bool near (juce::Colour a, juce::Colour b)
{
    // The channels are bytes, promoted to int before the subtraction, so a negative difference
    // comes out right. Alpha counts too: an untouched transparent pixel never matches an opaque
    // colour.
    return std::abs (a.getRed() - b.getRed()) < 40 && std::abs (a.getGreen() - b.getGreen()) < 40
           && std::abs (a.getBlue() - b.getBlue()) < 40 && std::abs (a.getAlpha() - b.getAlpha()) < 40;
}

/** The kit's look as the framework's default, as an open editor has it, over a colour table
    whose colours tell the marks apart. */
class LookTest : public ::testing::Test
{
protected:
    // Runs once, before googletest builds the first fixture object, so the colours are in the
    // table before this suite's look is made.
    static void SetUpTestSuite()
    {
        test::add_colours ("popup_tick_clr = ff00ff00\npopup_tick_off = ffff0000\n"
                           "popup_tick_inactive = ff0000ff\npopup_text_normal = ffffffff\n"
                           "popup_back_highlighted = ff808080\npopup_text_highlighted = ffffff00\n"
                           "table_arrow = ffff00ff\nalert_icon_clr = ff00ffff\npopup_header = ffffffff\n"
                           "popup_header_line = ff00ff00\npanel_back_clr = ff102030\nshade5 = ff405060\n");
    }

    /** One popup item drawn on a transparent 300 x 30 image. */
    juce::Image item (const juce::String& text, bool ticked, bool active = true, bool highlighted = false,
                      const juce::Drawable* icon = nullptr, const juce::String& shortcut = {}, bool sub_menu = false)
    {
        juce::Image image (juce::Image::ARGB, 300, 30, true);
        juce::Graphics g (image);
        // The argument order differs from this helper's own: the look takes separator, active,
        // highlighted, ticked and sub-menu, while the helper puts ticked first.
        look.drawPopupMenuItem (g, { 0, 0, 300, 30 }, false, active, highlighted, ticked, sub_menu, text, shortcut,
                                icon, nullptr);
        return image;
    }

    static bool same (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    /** The leftmost column between x0 and x1 holding a drawn pixel from row y0 down, or -1. */
    static int leftmost_ink (const juce::Image& image, int x0, int x1, int y0 = 0)
    {
        // Columns run in the outer loop, so the first hit is the leftmost one whatever its row.
        // The threshold of 64 passes over the faint edges of antialiased shapes; x1 itself is not
        // searched.
        for (int x = x0; x < x1; ++x)
            for (int y = y0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y).getAlpha() > 64)
                    return x;
        return -1;
    }

    // A counted holder: the look is made with the first one and destroyed with the last, so a font
    // height changed in one test doesn't last into the next as long as nothing else holds it. The
    // reference below depends on this member and has to be declared after it.
    juce::SharedResourcePointer<DefaultLookAndFeel> shared;
    LookAndFeel& look = shared->_look;

    // For a 300 x 30 item: the state mark's square is centred on (15.5, 15).
    static constexpr int mark_x = 15;
    static constexpr int mark_y = 15;
};

TEST (PopupItemText, MarkersAreReadOnlyInTextsWithAPercentSign)
{
    struct Case
    {
        juce::String text;
        juce::String shown;
        bool option, off_mark, active;
    };
    const auto s = section_mark;
    // A percent sign turns on marker reading: then the percent, mark and dollar characters are
    // taken out wherever they stand, and each sets its flag. The fourth text has all three
    // scattered about and still gives ABC; 50% MIX$ loses both signs and counts as an option.
    // Without a percent sign, or with the as-typed mark in front, the text stays whole, the first
    // two flags are off and the active colours apply.
    const Case cases[] = {
        { "REMEMBER UI DIMENSIONS%" + s + "$", "REMEMBER UI DIMENSIONS", true, true, true },
        { "USE OPENGL%" + s, "USE OPENGL", true, true, false },
        { "SNAP%", "SNAP", true, false, false },
        { "%A" + s + "B$C%" + s + "$", "ABC", true, true, true },
        { "COST $5 " + s + "2", "COST $5 " + s + "2", false, false, true },
        { "50% MIX$", "50 MIX", true, false, true },
        { as_typed ("50% MIX$"), "50% MIX$", false, false, true },
        { as_typed ("A%" + s + "$"), "A%" + s + "$", false, false, true },
        { "", "", false, false, true },
    };
    for (const auto& c : cases)
    {
        const auto item = PopupItemText::read (c.text);
        EXPECT_EQ (item.text, c.shown) << c.text;
        EXPECT_EQ (item.is_option, c.option) << c.text;
        EXPECT_EQ (item.shows_off_mark, c.off_mark) << c.text;
        EXPECT_EQ (item.active_colours, c.active) << c.text;
    }
}

TEST (AsTyped, DropsControlCharactersAndMarksTheText)
{
    const juce::String mark = juce::String::charToString (PopupItemText::as_typed_mark);
    // Control characters below the space, at 0x7f and just above it are dropped, while accented
    // letters stay. In the byte strings the t may follow the hex escape directly because it is no
    // hex digit; a letter from a to f there would be read into the escape.
    const std::pair<juce::String, juce::String> cases[] = {
        { "PAD 7", mark + "PAD 7" },
        { "A\tB\nC\rD", mark + "ABCD" },
        { juce::String::charToString (0x01) + "X" + juce::String::charToString (0x7f), mark + "X" },
        { juce::String::charToString (0x85) + juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9")),
          mark + juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9")) },
        { "", mark },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (as_typed (text), expected) << text;

    // Marked twice, the inner mark is a control character and goes.
    EXPECT_EQ (as_typed (as_typed ("N")), mark + "N");
}

TEST_F (LookTest, OptionItemsShowTheirStateMarkInTheirColours)
{
    // An empty drawable is enough: the item counts as having an icon, yet nothing is painted, so a
    // transparent pixel proves that the state mark gave way to it.
    juce::DrawableComposite icon;
    const auto s = section_mark;
    struct Case
    {
        juce::String text;
        bool ticked;
        bool with_icon;
        std::optional<juce::Colour> mark;
    };
    // With all three markers a ticked item shows the tick colour and an unticked one the off
    // colour. Without the dollar sign both show the inactive colour. Without the off mark an
    // unticked item shows nothing. Without a percent sign the markers aren't read, so only a
    // ticked item shows a mark, in the tick colour.
    const Case cases[] = {
        { "A%" + s + "$", true, false, tick_clr },      { "A%" + s + "$", false, false, off_clr },
        { "A$%" + s, false, false, off_clr },           { "A%" + s, true, false, inactive_clr },
        { "A%" + s, false, false, inactive_clr },       { "A%", true, false, inactive_clr },
        { "A%", false, false, std::nullopt },           { "A$" + s, true, false, tick_clr },
        { "A$" + s, false, false, std::nullopt },       { as_typed ("A%" + s + "$"), false, false, std::nullopt },
        { as_typed ("A%" + s), true, false, tick_clr }, { "A%" + s + "$", true, true, std::nullopt },
        { "A%" + s + "$", false, true, std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto pixel =
            item (c.text, c.ticked, true, false, c.with_icon ? &icon : nullptr).getPixelAt (mark_x, mark_y);
        if (c.mark)
            EXPECT_TRUE (near (pixel, *c.mark)) << c.text << " ticked " << c.ticked << ": " << pixel.toString();
        else
            EXPECT_EQ (pixel.getAlpha(), 0) << c.text << " ticked " << c.ticked << " icon " << c.with_icon;
    }
}

TEST_F (LookTest, OnlyAnActiveHighlightedItemIsFilled)
{
    struct Case
    {
        bool active, highlighted, filled;
    };
    for (const auto& c : { Case { true, true, true }, Case { false, true, false }, Case { true, false, false },
                           Case { false, false, false } })
    {
        // Pixel (2, 2) lies inside the one-pixel border but ahead of the mark and the text, so
        // only the row's fill can colour it.
        const auto pixel = item ("X", false, c.active, c.highlighted).getPixelAt (2, 2);
        if (c.filled)
            EXPECT_TRUE (near (pixel, highlight_back_clr)) << pixel.toString();
        else
            EXPECT_EQ (pixel.getAlpha(), 0) << c.active << c.highlighted;
    }
}

TEST_F (LookTest, TextIsDrawnAsTypedInTheTextColourAndTheShortcutNever)
{
    // Where the look puts the text of a 300 x 30 item: inside the 1-pixel border and the 5-pixel
    // side room, after the icon column (as wide as the font is high) and 3 pixels short of the end.
    const auto draw_reference = [] (const juce::String& text, juce::Colour colour)
    {
        // The rectangle below follows from 300 x 30: 1 and 5 pixels off the left give x = 6, and
        // the icon column, 18.67 rounded to 19, gives 25. The width is 300 - 2 - 10 - 19 - 3 =
        // 266. The font is cut to two thirds of the 28-pixel row, which is 18.67.
        juce::Image image (juce::Image::ARGB, 300, 30, true);
        juce::Graphics g (image);
        juce::Font font (20.0f);
        font.setHeight (28.0f * 2.0f / 3.0f);
        g.setFont (font);
        g.setColour (colour);
        g.drawFittedText (text, { 25, 1, 266, 28 }, juce::Justification::centredLeft, 1, 0.0f);
        return image;
    };

    const auto typed = item (as_typed ("50% MIX$"), false);
    EXPECT_TRUE (same (typed, draw_reference ("50% MIX$", text_clr)));
    EXPECT_FALSE (same (item ("50% MIX$", false), typed));

    EXPECT_TRUE (same (item (as_typed ("50% MIX$"), false, true, false, nullptr, "Ctrl+M"), typed));
    EXPECT_TRUE (same (item (as_typed ("50% MIX$"), false, false),
                       draw_reference ("50% MIX$", text_clr.withAlpha ((juce::uint8)128))));

    const auto highlighted = item ("OPEN", false, true, true);
    juce::Image expected (juce::Image::ARGB, 300, 30, true);
    {
        juce::Graphics g (expected);
        g.setColour (highlight_back_clr);
        g.fillRect (1, 1, 298, 28);
        // The reference image is transparent around its letters, so laying it over the fill gives
        // the same pixels as drawing the text there.
        g.drawImageAt (draw_reference ("OPEN", highlight_text_clr), 0, 0);
    }
    EXPECT_TRUE (same (highlighted, expected));
}

TEST_F (LookTest, ASubMenuItemDrawsItsArrowAtTheRight)
{
    const auto plain = item ("MORE", false);
    const auto with_arrow = item ("MORE", false, true, false, nullptr, {}, true);
    // The short text ends well before x = 200, so ink found from there on belongs to the arrow.
    EXPECT_EQ (leftmost_ink (plain, 200, 300), -1);
    const auto arrow_x = leftmost_ink (with_arrow, 200, 300);
    EXPECT_GT (arrow_x, 280);
    EXPECT_LT (arrow_x, 295);
}

TEST_F (LookTest, ASeparatorIsAFaintLineHalfWayDown)
{
    juce::Image image (juce::Image::ARGB, 300, 30, true);
    {
        juce::Graphics g (image);
        look.drawPopupMenuItem (g, { 0, 0, 300, 30 }, true, true, false, false, false, "IGNORED", {}, nullptr, nullptr);
    }
    // Reduced by 5 at the sides; round (30 * 0.5 - 0.5) = 14 (halves to even) off the top.
    EXPECT_EQ (image.getPixelAt (150, 14).getAlpha(), 0x4C);
    // The side room of 5 ends exactly here: column 4 is empty and column 5 is the first one drawn.
    // 0x4C is 76 of 255, about 30 per cent.
    EXPECT_EQ (image.getPixelAt (4, 14).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (5, 14).getAlpha(), 0x4C);
    EXPECT_EQ (image.getPixelAt (150, 13).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (150, 15).getAlpha(), 0);
}

TEST_F (LookTest, FontsFollowTheEditorAndTheButtonHeight)
{
    // A fortieth of the editor's height fits the rows: 1000 gives 25, 400 would give 10 and is
    // raised to 14, 2000 would give 50 and is held at 40. A height of 0 gets the minimum as well.
    for (const auto& [editor_height, popup] :
         { std::pair { 400, 14.0f }, { 1000, 25.0f }, { 2000, 40.0f }, { 0, 14.0f } })
    {
        look._popup_font_height = LookAndFeel::popup_font_height_for (editor_height);
        EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), popup) << editor_height;
    }
    juce::TextButton button;
    // Six tenths of the button's height, but at least 15: 40 gives 24, while 20 would give 12 and
    // 10 would give 6.
    for (const auto& [height, font] : { std::pair { 20, 15.0f }, { 40, 24.0f }, { 10, 15.0f } })
        EXPECT_FLOAT_EQ (look.getTextButtonFont (button, height).getHeight(), font) << height;
}

TEST_F (LookTest, TheEmbeddedLatoFacesServeTheirWeights)
{
    ASSERT_NE (look._regular_face, nullptr);
    ASSERT_NE (look._medium_face, nullptr);
    ASSERT_NE (look._bold_face, nullptr);
    EXPECT_EQ (look._regular_face->getName(), "Lato");

    EXPECT_EQ (look.getTypefaceForFont (juce::Font (12.0f)), look._regular_face);
    EXPECT_EQ (look.getTypefaceForFont (juce::Font (12.0f, juce::Font::bold)), look._bold_face);
    juce::Font medium (12.0f);
    // juce has no style flag for medium weight, only the style name, so the look has to go by that
    // as well.
    medium.setTypefaceStyle ("Medium");
    EXPECT_EQ (look.getTypefaceForFont (medium), look._medium_face);

    // Installed as the default, every plain font of the process draws in Lato.
    EXPECT_EQ (juce::Font (14.0f).getTypefacePtr()->getName(), "Lato");
}

TEST_F (LookTest, TheColourSchemeTakesThePanelAndOutlineColours)
{
    const auto scheme = look.getCurrentColourScheme();
    EXPECT_EQ (scheme.getUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground), panel_clr);
    EXPECT_EQ (scheme.getUIColour (juce::LookAndFeel_V4::ColourScheme::outline), shade5_clr);
}

TEST_F (LookTest, ComboBoxMenusOpenAtTheBoxWithItsSelection)
{
    juce::ComboBox box;
    box.addItem ("ONE", 1);
    box.addItem ("TWO", 2);
    box.setSelectedId (2, juce::dontSendNotification);
    box.setSize (120, 20);
    juce::Label label;
    // 17 differs from the box's height of 20, so the item height below shows that it comes from
    // the label. The width of 120 comes from the box.
    label.setSize (100, 17);

    const auto options = look.getOptionsForComboBoxPopupMenu (box, label);
    EXPECT_EQ (options.getTargetComponent(), &box);
    EXPECT_EQ (options.getItemThatMustBeVisible(), 2);
    EXPECT_EQ (options.getMinimumWidth(), 120);
    EXPECT_EQ (options.getStandardItemHeight(), 17);
    EXPECT_EQ (options.getInitiallySelectedItemId(), 0);
    EXPECT_EQ (options.getMaximumNumColumns(), 0);
}

TEST_F (LookTest, SectionHeadersDrawTheirLineAtATenthOfTheHeight)
{
    juce::Image image (juce::Image::ARGB, 200, 40, true);
    {
        juce::Graphics g (image);
        look.drawPopupMenuSectionHeader (g, { 0, 0, 200, 40 }, "FILTERS");
    }
    // A one-pixel line centred on y = 4 covers half of rows 3 and 4.
    for (const int y : { 3, 4 })
    {
        EXPECT_EQ (image.getPixelAt (100, y).withAlpha (1.0f), tick_clr) << y;
        EXPECT_NEAR (image.getPixelAt (100, y).getAlpha(), 128, 2) << y;
    }
    EXPECT_EQ (image.getPixelAt (100, 2).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (100, 5).getAlpha(), 0);
    // The name sits at the bottom left, from 12 pixels in.
    EXPECT_GE (leftmost_ink (image, 0, 200, 6), 12);
    // The search starts at row 6, below the line, so the line can't count as the name's ink. The
    // lower bound above also catches a missing name, for which the search returns -1.
    EXPECT_LE (leftmost_ink (image, 0, 200, 6), 16);
}

TEST_F (LookTest, SectionHeadersOfTypedTextDrawTheTextWithoutItsMark)
{
    // Folder names become headings marked to keep their characters; the mark has no glyph.
    juce::StringArray drawn;
    _tested_caption_observer = [&drawn] (const ShownCaption& caption) { drawn.add (caption.text); };
    juce::Image image (juce::Image::ARGB, 200, 40, true);
    {
        juce::Graphics g (image);
        look.drawPopupMenuSectionHeader (g, { 0, 0, 200, 40 }, as_typed ("My Pads"));
        look.drawPopupMenuSectionHeader (g, { 0, 0, 200, 40 }, "FILTERS");
    }
    // The observer captures the local list by reference, so it has to be cleared before the test
    // returns and the list is destroyed.
    _tested_caption_observer = nullptr;
    EXPECT_EQ (drawn, juce::StringArray ({ "My Pads", "FILTERS" }));
}

TEST_F (LookTest, TableHeadersCentreFlaggedTitlesBesideTheSortArrow)
{
    juce::TableHeaderComponent header;
    header.setColour (juce::TableHeaderComponent::textColourId, juce::Colours::white);
    const auto column = [&] (int flags)
    {
        juce::Image image (juce::Image::ARGB, 200, 24, true);
        juce::Graphics g (image);
        look.drawTableHeaderColumn (g, header, "NAME", 1, 200, 24, false, false, flags);
        return image;
    };

    const auto sorted_centred = column (juce::TableHeaderComponent::sortedForwards | LookAndFeel::centred_title_flag);
    const auto plain = column (0);

    // The arrow fills a strip of height / 2 at the right of the 4-pixel inset, less 2 all round.
    const auto arrow = sorted_centred.getPixelAt (200 - 4 - 6, 12);
    // The strip is 24 / 2 = 12 wide and ends at 200 - 4 = 196, so its middle is 6 further left, at
    // x = 190.
    EXPECT_TRUE (near (arrow, arrow_clr)) << arrow.toString();
    EXPECT_EQ (plain.getPixelAt (200 - 4 - 6, 12).getAlpha(), 0);

    EXPECT_LE (leftmost_ink (plain, 0, 200), 6);
    EXPECT_GT (leftmost_ink (sorted_centred, 0, 200), 40);
}

TEST_F (LookTest, AlertIconsAreCutOutOfTheirShapes)
{
    struct Case
    {
        juce::MessageBoxIconType type;
        bool icon;
    };
    for (const auto& c :
         { Case { juce::MessageBoxIconType::NoIcon, false }, Case { juce::MessageBoxIconType::InfoIcon, true },
           Case { juce::MessageBoxIconType::QuestionIcon, true } })
    {
        juce::AlertWindow alert ("T", "message", c.type);
        // Black is far from the icon's colour, so the sampled pixel tells icon from background;
        // the empty text layout adds no letters.
        alert.setColour (juce::AlertWindow::backgroundColourId, juce::Colours::black);
        alert.setSize (300, 200);
        juce::TextLayout layout;
        juce::Image image (juce::Image::ARGB, 300, 200, true);
        {
            juce::Graphics g (image);
            look.drawAlertBox (g, alert, { 0, 0, 300, 150 }, layout);
        }
        // Inside the icon's circle, left of its character.
        const auto pixel = image.getPixelAt (12, 50);
        EXPECT_EQ (near (pixel, icon_clr), c.icon) << (int)c.type << ": " << pixel.toString();
        EXPECT_TRUE (near (image.getPixelAt (250, 100), juce::Colours::black));
    }
}

TEST_F (LookTest, TheTrashCursorReplacesEveryCursorWhileSwitchedOn)
{
    const auto image = BinaryImage::create ("trash_png");
    EXPECT_EQ (image.getWidth(), 500);
    EXPECT_EQ (image.getHeight(), 500);

    if (! test::has_display())
        GTEST_SKIP() << "no display";

    juce::Component component;
    component.setMouseCursor (juce::MouseCursor::IBeamCursor);
    EXPECT_EQ (look.getMouseCursorFor (component), juce::MouseCursor (juce::MouseCursor::IBeamCursor));
    // The cursor is made on first use, so asking while the switch is off must not create it.
    EXPECT_EQ (look._trash_cursor, nullptr);

    // Switched through any element, as a strip does while an item is dragged off it.
    struct Element : juce::Component, Layoutable
    {
        Element()
            : Layoutable (nullptr, *this, SizeHints())
        {
        }
    } element;
    element.show_trash_mouse_cursor (true);
    ASSERT_TRUE (look._show_trash_cursor);

    const auto trash = look.getMouseCursorFor (component);
    ASSERT_NE (look._trash_cursor, nullptr);
    EXPECT_EQ (trash, *look._trash_cursor);
    EXPECT_NE (trash, juce::MouseCursor (juce::MouseCursor::IBeamCursor));
    const auto* kept = look._trash_cursor.get();
    EXPECT_EQ (look.getMouseCursorFor (element), trash);
    EXPECT_EQ (look._trash_cursor.get(), kept);

    element.show_trash_mouse_cursor (false);
    EXPECT_EQ (look.getMouseCursorFor (component), juce::MouseCursor (juce::MouseCursor::IBeamCursor));
}

TEST (DefaultLookAndFeel, TheFirstHolderInstallsItAndTheLastOneClearsIt)
{
    // Gives null when the default look is some other class, such as juce's own, which takes over
    // once none is installed.
    const auto kit_default = [] { return dynamic_cast<LookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()); };
    ASSERT_EQ (kit_default(), nullptr);
    {
        juce::SharedResourcePointer<DefaultLookAndFeel> first;
        EXPECT_EQ (kit_default(), &first->_look);
        // An unusual height marks this instance: it must survive the second holder's end, and the
        // look made afterwards must start at 20 again.
        first->_look._popup_font_height = 33.0f;
        {
            juce::SharedResourcePointer<DefaultLookAndFeel> second;
            EXPECT_EQ (&second->_look, &first->_look);
        }
        EXPECT_EQ (kit_default(), &first->_look);
        EXPECT_FLOAT_EQ (kit_default()->_popup_font_height, 33.0f);
    }
    EXPECT_EQ (kit_default(), nullptr);

    juce::SharedResourcePointer<DefaultLookAndFeel> again;
    EXPECT_FLOAT_EQ (again->_look._popup_font_height, 20.0f);
}

// Text drawn in the default font leaves the embedded face in the framework's caches of faces and
// of glyph shapes; once the last editor's look is gone, those caches let go of it. (One more hold
// of the framework's own, a font it keeps until shut-down, stays.)
TEST (DefaultLookAndFeel, TheLastHolderTakesTheEmbeddedFacesOutOfTheFontCaches)
{
    // This extra reference keeps the face alive after the look is gone, so that its count can
    // still be read.
    juce::Typeface::Ptr face;
    int while_drawn = 0;
    {
        juce::SharedResourcePointer<DefaultLookAndFeel> shared;
        face = shared->_look._regular_face;
        ASSERT_NE (face, nullptr);

        juce::Image image (juce::Image::ARGB, 200, 40, true);
        {
            juce::Graphics g (image);
            g.setFont (juce::Font (20.0f));
            g.drawText ("Glyphs 0123", image.getBounds(), juce::Justification::centred);
        }
        // Counted while the look and the caches still hold the face. Losing the look alone would
        // leave exactly this number less 2, which fails the strict comparison below, so at least
        // one cached hold must have gone too.
        while_drawn = face->getReferenceCount();
    }
    // The look held it twice (its own face and its default sans-serif face).
    EXPECT_LT (face->getReferenceCount(), while_drawn - 2);
}

} // namespace look_and_feel_test
} // namespace tlvn
