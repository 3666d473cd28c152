/*
 * Supplies the kit's look: embedded fonts, named colours, the trash cursor and the drawing of
 * popup menus, progress bars, alert boxes and table headers. Popup texts may carry marks: as_typed
 * puts one in front of user text, and PopupItemText::read strips or decodes them when an item is
 * drawn. Much of the drawing also passes its text, font and area to report_caption, so changes to
 * a text's placement have to be made in both calls. DefaultLookAndFeel installs the look for the
 * whole process while it lives and afterwards drops the font caches.
 */
#include "ui_kit/look_and_feel.h"

#include "core/binary_image.h"
#include "ui_kit/caption_report.h"
#include "ui_kit/ui_thread_check.h"

namespace tlvn
{
namespace look_and_feel_detail
{
namespace
{

bool is_control_character (juce::juce_wchar c)
{
    // Covers the controls below 0x20, delete (0x7F) and the block 0x80 to 0x9F; the no-break space
    // 0xA0 passes.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

juce::Colour resolved (const char* name)
{
    // The object lives for one lookup, so nothing is kept between calls.
    NamedColour colour (name);
    return colour.get_clr();
}

// Gives null when the resource is absent or empty, so callers have to check before using the face.
juce::Typeface::Ptr embedded_face (const char* resource_name)
{
    int size = 0;
    const auto* data = BinaryResources::get_named_resource (resource_name, size);
    if (data == nullptr || size <= 0)
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data, (size_t)size);
}

juce::Colour with_alpha_times (juce::Colour colour, float factor)
{
    // Rounded and limited at the top only, so the factor must not be negative. Opaque times 0.5
    // gives 128.
    const auto alpha = juce::jmin (255, juce::roundToInt ((float)colour.getAlpha() * factor));
    return colour.withAlpha ((juce::uint8)alpha);
}

} // namespace
} // namespace look_and_feel_detail

juce::String as_typed (const juce::String& text)
{
    juce::String result;
    // Reserved once, because the loop appends one character at a time.
    result.preallocateBytes (text.getNumBytesAsUTF8() + 2);
    result << juce::String::charToString (PopupItemText::as_typed_mark);
    // Steps by whole characters, not bytes, so accented letters survive. Line breaks and tabs are
    // dropped with the other controls: "Bass", a line break and "Lead" become "BassLead".
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (! look_and_feel_detail::is_control_character (c))
            result << juce::String::charToString (c);
    }
    return result;
}

PopupItemText PopupItemText::read (const juce::String& item_text)
{
    PopupItemText item;
    // Tested before the other marks, so user text is never searched for them. An empty string
    // reads as character 0 here.
    if (item_text[0] == as_typed_mark)
    {
        item.text = item_text.substring (1);
        return item;
    }

    item.text = item_text;
    // Without the option mark the text is kept whole, even if it contains one of the other marks.
    if (! item.text.containsChar (option_mark))
        return item;

    const auto without = [] (const juce::String& text, juce::juce_wchar mark)
    { return text.removeCharacters (juce::String::charToString (mark)); };

    // The two flags below are independent, and their marks may stand anywhere in the text, since
    // the whole string is searched and each occurrence removed.
    item.is_option = true;
    item.text = without (item.text, option_mark);
    item.shows_off_mark = item.text.containsChar (off_mark);
    if (item.shows_off_mark)
        item.text = without (item.text, off_mark);
    item.active_colours = item.text.containsChar (active_mark);
    if (item.active_colours)
        item.text = without (item.text, active_mark);
    return item;
}

LookAndFeel::LookAndFeel()
    : _regular_face (look_and_feel_detail::embedded_face ("lato_regular_ttf"))
    , _medium_face (look_and_feel_detail::embedded_face ("lato_medium_ttf"))
    , _bold_face (look_and_feel_detail::embedded_face ("lato_bold_ttf"))
{
    ui_entry ("LookAndFeel::LookAndFeel");
    // This is a copy; nothing changes until setColourScheme, which sets the V4 widget colours
    // again from the scheme. A colour set singly therefore has to come after that call.
    auto scheme = getCurrentColourScheme();
    scheme.setUIColour (ColourScheme::widgetBackground, look_and_feel_detail::resolved ("panel_back_clr"));
    scheme.setUIColour (ColourScheme::outline, look_and_feel_detail::resolved ("shade5"));
    setColourScheme (scheme);

    // If the resource did not load, JUCE's own default face stays in use.
    if (_regular_face != nullptr)
        setDefaultSansSerifTypeface (_regular_face);
}

LookAndFeel::~LookAndFeel()
{
    _trash_cursor.reset();
}

float LookAndFeel::popup_font_height_for (int editor_height)
{
    // 2.5 % of the editor height within limits: 400 gives 14, 800 gives 20 and 2000 gives 40.
    return juce::jlimit (14.0f, 40.0f, 0.025f * (float)editor_height);
}

juce::Typeface::Ptr LookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Only fonts that ask for the default sans-serif are mapped to the embedded faces; a font with
    // a name of its own goes to the base class.
    if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName() && _regular_face != nullptr)
    {
        const auto style = font.getTypefaceStyle();
        // Tested before the medium weight. "Bold Italic" gets the bold face and plain "Italic"
        // falls through to the regular one; a face that did not load is replaced by the regular
        // one.
        if (font.isBold() || style.containsIgnoreCase ("bold"))
            return _bold_face != nullptr ? _bold_face : _regular_face;
        if (style.equalsIgnoreCase ("Medium") || style.equalsIgnoreCase ("Semibold"))
            return _medium_face != nullptr ? _medium_face : _regular_face;
        return _regular_face;
    }
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

juce::MouseCursor LookAndFeel::getMouseCursorFor (juce::Component& component)
{
    ui_entry ("LookAndFeel::getMouseCursorFor");
    if (! _show_trash_cursor)
        return juce::LookAndFeel_V4::getMouseCursorFor (component);

    // Made at the first use and kept. If the image cannot be loaded, the hidden cursor is kept in
    // its place, so loading is not tried again at each mouse move.
    if (_trash_cursor == nullptr)
    {
        const auto image = BinaryImage::create ("trash_png");
        _trash_cursor = image.isValid() ? std::make_shared<juce::MouseCursor> (image, 0, 0, trash_cursor_scale)
                                        : std::make_shared<juce::MouseCursor> (juce::MouseCursor::NoCursor);
    }
    return *_trash_cursor;
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int button_height)
{
    // A button 40 high gets 24, one 20 high gets the minimum of 15 instead of 12.
    return juce::Font (juce::jmax (15.0f, 0.6f * (float)button_height));
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    // Section headings and submenu arrows are sized from this height; drawPopupMenuItem replaces
    // it with one taken from the row.
    return juce::Font (_popup_font_height);
}

juce::PopupMenu::Options LookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // The label's height becomes the row height, from which drawPopupMenuItem derives its text
    // size, so the list's text grows with the box. With nothing selected the id is 0, which
    // matches no item.
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withItemThatMustBeVisible (box.getSelectedId())
        .withMinimumWidth (box.getWidth())
        .withStandardItemHeight (label.getHeight());
}

void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    // Menus open often; the colour is looked up again only when its name would change.
    static NamedColour back ("popup_back_clr");
    g.fillAll (back.get_clr());
}

// Works from the outside in, cutting strips off `r`: mark or icon on the left, arrow on the right,
// and the text gets what remains, so the order of the cuts decides the layout. The shortcut text
// and the caller's colour are ignored.
void LookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool is_separator,
                                     bool is_active, bool is_highlighted, bool is_ticked, bool has_sub_menu,
                                     const juce::String& text, const juce::String&, const juce::Drawable* icon,
                                     const juce::Colour*)
{
    using look_and_feel_detail::resolved;

    if (is_separator)
    {
        auto r = area.reduced (5, 0);
        const auto h = juce::jmax (0, r.getHeight());
        // Leaves the line in the middle row: of a height of 9, 4 rows are cut off and the fifth is
        // filled.
        r.removeFromTop (juce::jmin (h, juce::roundToInt ((float)h * 0.5f - 0.5f)));
        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha ((juce::uint8)0x4C));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    // Disabled items are drawn at half the normal alpha.
    auto text_colour = look_and_feel_detail::with_alpha_times (resolved ("popup_text_normal"), is_active ? 1.0f : 0.5f);
    auto r = area.reduced (1);

    // A disabled item under the mouse gets no highlight.
    if (is_active && is_highlighted)
    {
        g.setColour (resolved ("popup_back_highlighted"));
        g.fillRect (r);
        text_colour = resolved ("popup_text_highlighted");
    }

    g.setColour (text_colour);
    // The padding is 5 % of the width, at most 5 pixels: a width of 60 gives 3, 200 gives 5.
    r = r.reduced (juce::jmin (5, area.getWidth() / 20), 0);

    auto font = getPopupMenuFont();
    // The text takes two thirds of the row, so a row of 24, reduced to 22, gets about 14.7.
    font.setHeight ((float)r.getHeight() * 2.0f / 3.0f);
    g.setFont (font);

    const auto item = PopupItemText::read (text);
    // This column is cut off even when it stays empty, so the texts of ticked and unticked items
    // line up.
    auto icon_area = r.removeFromLeft (juce::roundToInt (font.getHeight()));

    // An icon takes the place of the tick and the off mark. It is shrunk to fit but not enlarged,
    // and the text moves right by a further third of the row.
    if (icon != nullptr)
    {
        icon->drawWithin (g, icon_area.toFloat(),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 0.6f);
        r.removeFromLeft (juce::roundToInt ((float)r.getHeight() / 3.0f));
    }
    else if (is_ticked || item.shows_off_mark)
    {
        const auto w = (float)icon_area.getWidth();
        // The mark is 0.4 of the column with 0.3 free on either side: in a column of 15 it starts
        // at 4.5 and is 6 wide.
        const auto d = 0.4f * w;
        const juce::Rectangle<float> mark ((float)icon_area.getX() + 0.3f * w,
                                           icon_area.toFloat().getCentreY() - 0.5f * d, d, d);
        // A tick wins over the off mark; the cross is drawn for unticked items that carry that
        // mark.
        if (is_ticked)
        {
            g.setColour (resolved (item.active_colours ? "popup_tick_clr" : "popup_tick_inactive"));
            g.fillEllipse (mark);
        }
        else
        {
            g.setColour (resolved (item.active_colours ? "popup_tick_off" : "popup_tick_inactive"));
            g.drawLine ({ mark.getTopLeft(), mark.getBottomRight() }, w / 7.0f);
            g.drawLine ({ mark.getBottomLeft(), mark.getTopRight() }, w / 7.0f);
        }
        // The arrow and the text below use the current colour, which the mark has changed.
        g.setColour (text_colour);
    }

    if (has_sub_menu)
    {
        // Taken from the menu font, not the row's font. An ascent of 20 gives a strip of 12 and an
        // arrow 7.2 wide and 12 high.
        const auto ascent = getPopupMenuFont().getAscent();
        const auto arrow = r.removeFromRight ((int)(0.6f * ascent));
        const auto x = (float)arrow.getX();
        const auto y = (float)(r.getY() + r.getHeight() / 2);
        juce::Path path;
        path.startNewSubPath (x, y - 0.3f * ascent);
        path.lineTo (x + 0.36f * ascent, y);
        path.lineTo (x, y + 0.3f * ascent);
        g.strokePath (path, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    r.removeFromRight (3);
    // Scale 0 selects JUCE's default limit for squeezing; text that is still too long ends in an
    // ellipsis.
    g.drawFittedText (item.text, r, juce::Justification::centredLeft, 1, 0.0f);
    // Reports the text without its marks, as the reader sees it.
    report_caption (nullptr, item.text, g.getCurrentFont(), r.toFloat(), 1, juce::Justification::centredLeft);
}

void LookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                              const juce::String& section_name)
{
    using look_and_feel_detail::resolved;

    g.setColour (resolved ("popup_header_line"));
    // In a header 30 high the rule lies 3 below the top, and the text stands on the bottom of a
    // box 24 high.
    const auto y = (float)area.getY() + 0.1f * (float)area.getHeight();
    g.drawLine ((float)area.getX(), y, (float)area.getRight(), y, 1.0f);

    // Headings made from user text (folder names) carry the mark that keeps their characters as
    // typed; the mark itself has no glyph and would show as a box.
    const auto heading = section_name[0] == PopupItemText::as_typed_mark ? section_name.substring (1) : section_name;
    g.setFont (getPopupMenuFont());
    g.setColour (resolved ("popup_header"));
    // The text is inset by 12 on the left and 4 on the right, 16 in all.
    g.drawFittedText (heading, area.getX() + 12, area.getY(), area.getWidth() - 16,
                      (int)((float)area.getHeight() * 0.8f), juce::Justification::bottomLeft, 1, 0.0f);
    // Repeats the truncation to int, so the reported box equals the drawn one: a height of 33
    // gives 26, not 26.4.
    report_caption (nullptr, heading, g.getCurrentFont(),
                    { (float)area.getX() + 12.0f, (float)area.getY(), (float)area.getWidth() - 16.0f,
                      (float)(int)((float)area.getHeight() * 0.8f) }, 1, juce::Justification::bottomLeft);
}

void LookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                                   const juce::String& text)
{
    // Square bars are left to the base class.
    if (width == height)
    {
        juce::LookAndFeel_V4::drawProgressBar (g, bar, width, height, progress, text);
        return;
    }

    const auto track_clr = bar.findColour (juce::ProgressBar::backgroundColourId);
    const auto done_clr = bar.findColour (juce::ProgressBar::foregroundColourId);
    const auto area = juce::Rectangle<float> ((float)width, (float)height);
    const float corner = 0.5f * (float)height;

    g.setColour (track_clr);
    g.fillRoundedRectangle (area, corner);
    g.setColour (track_clr.brighter (0.8f));
    // Pulled in by half the line's width, so the whole line lies inside the bar.
    g.drawRoundedRectangle (area.reduced (0.5f), corner, 1.0f);

    // A bar of unknown length shows no done part: the text says what happens.
    const bool known = progress >= 0.0 && progress <= 1.0;
    // A width of 200 at progress 0.25 gives 50. An unknown length gives an empty rectangle whose
    // right edge is 0, so the text code below treats the whole bar as track.
    const auto done = area.withWidth (known ? (float)width * (float)progress : 0.0f);
    if (! done.isEmpty())
    {
        juce::Graphics::ScopedSaveState clip (g);
        juce::Path track;
        track.addRoundedRectangle (area, corner);
        // Clipping to the track rounds the filled part at the bar's ends and leaves its moving
        // edge straight, even when it is narrower than the corner. The saved state ends with this
        // block, so the text is not clipped by it.
        g.reduceClipRegion (track);
        g.setColour (done_clr);
        g.fillRect (done);
    }

    if (text.isEmpty())
        return;
    g.setFont (juce::Font (juce::jmax (min_progress_text_px, 0.6f * (float)height)));
    // The text is drawn once per part with the same layout, clipped to that part, so a letter
    // across the boundary changes between black and white exactly there. Both parts round the same
    // boundary, so they meet without a gap.
    const auto draw_over = [&] (juce::Rectangle<float> part, juce::Colour ground) {
        if (part.isEmpty())
            return;
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (part.toNearestInt());
        g.setColour (ground.getPerceivedBrightness() > 0.5f ? juce::Colours::black : juce::Colours::white);
        g.drawText (text, area, juce::Justification::centred, false);
    };
    draw_over (done, done_clr);
    draw_over (area.withLeft (done.getRight()), track_clr);
    report_caption (&bar, text, g.getCurrentFont(), area, 1);
}

void LookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& text_area,
                                juce::TextLayout& text_layout)
{
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), 4.0f, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    // Stays in force to the end: it protects the outline just drawn and cuts the icon, which
    // begins above and left of the box.
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), 4.0f);

    // At most 130. With extra components or more than two buttons the text's height limits it too:
    // a text 60 high allows 110.
    auto icon_size = juce::jmin (130, bounds.getHeight() + 20);
    if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
        icon_size = juce::jmin (icon_size, text_area.getHeight() + 50);
    // Shifted out by a tenth of its size, so an icon of 130 starts at -13.
    const juce::Rectangle<int> icon_rect (-icon_size / 10, -icon_size / 10, icon_size, icon_size);

    int icon_space = 0;
    const auto type = alert.getAlertType();
    if (type != juce::MessageBoxIconType::NoIcon)
    {
        icon_space = 80;
        juce::Path icon;
        juce::Colour colour;
        juce::juce_wchar character;
        const auto r = icon_rect.toFloat();

        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            icon.addTriangle (r.getX() + r.getWidth() * 0.5f, r.getY(), r.getRight(), r.getBottom(), r.getX(),
                              r.getBottom());
            icon = icon.createPathWithRoundedCorners (5.0f);
            colour = juce::Colour (0x66FF2A00);
            character = '!';
        }
        else
        {
            icon.addEllipse (r);
            colour = look_and_feel_detail::resolved ("alert_icon_clr");
            // Types other than warning and information get the question mark.
            character = type == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
        }

        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (juce::Font (r.getHeight() * 0.9f, juce::Font::bold),
                              juce::String::charToString (character), r.getX(), r.getY(), r.getWidth(), r.getHeight(),
                              juce::Justification::centred, 1, 0.0f);
        glyphs.createPath (icon);
        // With the even-odd rule the character, added to the same path as the shape, becomes a
        // hole that shows the background.
        icon.setUsingNonZeroWinding (false);
        g.setColour (colour);
        g.fillPath (icon);
    }

    // The text comes after the icon, which can reach beyond the 80 pixels kept free, so where they
    // overlap the text is on top.
    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    text_layout.draw (g, juce::Rectangle<int> (bounds.getX() + icon_space, 30, bounds.getWidth(),
                                               bounds.getHeight() - getAlertWindowButtonHeight() - 20)
                             .toFloat());
}

void LookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header,
                                         const juce::String& column_name, int column_id, int width, int height,
                                         bool is_mouse_over, bool is_mouse_down, int column_flags)
{
    const auto highlight = header.findColour (juce::TableHeaderComponent::highlightColourId);
    // Pressed wins over hovered, which uses the same colour at 0.625 of its alpha.
    if (is_mouse_down)
        g.fillAll (highlight);
    else if (is_mouse_over)
        g.fillAll (highlight.withMultipliedAlpha (0.625f));

    // Leaves 4 pixels on each side; a column narrower than 8 gets an empty area, not a negative
    // one.
    juce::Rectangle<int> area (4, 0, juce::jmax (0, width - 8), height);

    constexpr auto sorted = juce::TableHeaderComponent::sortedForwards | juce::TableHeaderComponent::sortedBackwards;
    if ((column_flags & sorted) != 0)
    {
        const bool forwards = (column_flags & juce::TableHeaderComponent::sortedForwards) != 0;
        juce::Path arrow;
        // Y grows downwards, so -0.8 makes the arrow of a forward sort point up.
        arrow.addTriangle (0.0f, 0.0f, 0.5f, forwards ? -0.8f : 0.8f, 1.0f, 0.0f);
        // Cut from the title's area, so the title cannot run under the arrow. A header 24 high
        // gives a strip of 12, or the whole area if that is narrower.
        const auto room = area.removeFromRight (juce::jmin (height / 2, area.getWidth())).reduced (2).toFloat();
        g.setColour (look_and_feel_detail::resolved ("table_arrow"));
        g.fillPath (arrow, arrow.getTransformToScaleToFit (room, true));
    }

    g.setColour (header.findColour (juce::TableHeaderComponent::textColourId));
    g.setFont (juce::Font ((float)height * 0.5f, juce::Font::bold));
    const auto centred = (column_flags & centred_title_flag) != 0;
    const auto placement = centred ? juce::Justification::centred : juce::Justification::centredLeft;
    // The column draws at its own origin; the report places it in the header.
    const auto column_x = header.getColumnPosition (header.getIndexOfColumnId (column_id, true)).getX();
    report_caption (&header, column_name, g.getCurrentFont(), area.toFloat().translated ((float) column_x, 0.0f), 1, placement);
    g.drawFittedText (column_name, area, placement, 1);
}

DefaultLookAndFeel::DefaultLookAndFeel()
{
    // JUCE keeps this pointer without owning the look. Either instance's destructor would reset
    // the default, so only one should be alive at a time.
    juce::LookAndFeel::setDefaultLookAndFeel (&_look);
}

DefaultLookAndFeel::~DefaultLookAndFeel()
{
    // Must happen here, before `_look` is destroyed as a member; null makes JUCE return to its own
    // default look.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    // The last editor is closing. The framework's font caches hold the embedded faces and the
    // shapes of every glyph drawn in them, for nothing until another editor opens (which loads
    // the faces again): they go with the look.
    juce::Typeface::clearTypefaceCache();
}

} // namespace tlvn
