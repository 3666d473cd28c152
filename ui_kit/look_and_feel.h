#pragma once

#include "ui_kit/layoutable.h"
#include "ui_kit/named_colour.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tlvn
{

/** A menu text that the look draws exactly as given: control characters dropped and a leading
    U+0001 added, which tells the look to read no option markers in it and which it never draws.
    Menus that show names the user or a file chose (presets, files, packs, authors) pass them
    through this, so a name like "50% MIX$" is not taken for an option. */
juce::String as_typed (const juce::String& text);

/** What a popup-menu item's text asks for. An item whose text holds "%" anywhere is an on/off
    option: every "%" goes, a "§" asks for a cross while it is off, a "$" for the active colours
    (both go too). Any other text is drawn as it stands, in the active colours. */
struct PopupItemText
{
    juce::String text;
    bool is_option = false;
    bool shows_off_mark = false;
    bool active_colours = true;

    static PopupItemText read (const juce::String& item_text);

    static constexpr juce::juce_wchar as_typed_mark = 0x0001;
    static constexpr juce::juce_wchar option_mark = '%';
    static constexpr juce::juce_wchar off_mark = 0x00A7; // "§"
    static constexpr juce::juce_wchar active_mark = '$';
};

/** The editor's look: popup menus, alert boxes and table headers in named colours, popup text
    sized to the editor, its own button font and combo-box menu options, the embedded Lato faces
    as the sans-serif typeface, and a trash-can cursor over everything while an item is dragged
    off to be deleted. Whatever it does not draw itself is drawn as the framework's V4 look.

    The framework also asks it for typefaces while components paint on the OpenGL render thread:
    those answers read only the faces loaded at construction. Everything else runs on the
    message thread. */
class LookAndFeel : public juce::LookAndFeel_V4, public TrashCursorSwitch
{
public:
    LookAndFeel();
    ~LookAndFeel() override;

    juce::MouseCursor getMouseCursorFor (juce::Component& component) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int button_height) override;
    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& text_area,
                       juce::TextLayout& text_layout) override;
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool is_separator, bool is_active,
                            bool is_highlighted, bool is_ticked, bool has_sub_menu, const juce::String& text,
                            const juce::String& shortcut_key_text, const juce::Drawable* icon,
                            const juce::Colour* text_colour) override;
    void drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                     const juce::String& section_name) override;
    juce::Font getPopupMenuFont() override;

    /** A linear bar: its track in the bar's background colour with a lighter edge, so it shows
        on a window of the same colour; the done part in the foreground colour; the text over
        both, in black or white by what lies under each letter, at least
        `min_progress_text_px` high. A square bar is the framework's circular one. */
    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                          const juce::String& text) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label) override;
    void drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& column_name,
                                int column_id, int width, int height, bool is_mouse_over, bool is_mouse_down,
                                int column_flags) override;

    /** Lato in three weights for the default sans-serif name: Bold for bold fonts, Medium for
        the styles "Medium" and "Semibold", Regular for the rest. Other names as the framework
        finds them. Any thread. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    void set_show_trash_cursor (bool show) override { _show_trash_cursor = show; }

    /** The popup text height for an editor this many pixels high. */
    static float popup_font_height_for (int editor_height);

    static constexpr float min_progress_text_px = 12.0f;

    /** A table column with this flag shows its title centred. */
    static constexpr int centred_title_flag = 256;

    /** The cursor image shows at this fraction of its pixel size. */
    static constexpr float trash_cursor_scale = 20.0f;

    float _popup_font_height = 20.0f;
    bool _show_trash_cursor = false;
    std::shared_ptr<juce::MouseCursor> _trash_cursor;

    /** The embedded faces, loaded once per look; null where a resource is missing. */
    juce::Typeface::Ptr _regular_face;
    juce::Typeface::Ptr _medium_face;
    juce::Typeface::Ptr _bold_face;
};

/** The one look of all open editors, the framework's default while it lives. Held through
    `juce::SharedResourcePointer`: the first editor makes it, the last one to close ends it. */
class DefaultLookAndFeel
{
public:
    DefaultLookAndFeel();
    ~DefaultLookAndFeel();

    DefaultLookAndFeel (const DefaultLookAndFeel&) = delete;
    DefaultLookAndFeel& operator= (const DefaultLookAndFeel&) = delete;

    LookAndFeel _look;
};

} // namespace tlvn
