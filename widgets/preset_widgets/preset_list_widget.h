#pragma once

#include "core/signal.h"
#include "presets/preset_info.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/named_colour.h"
#include "widgets/semi_simple_list_box.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tlvn
{

class PluginUi;
class PresetCollection;
class PresetListWidget;

/** Where the parts of one preset row lie, for a row `w` × `h` pixels and a star column that is
    `fav_w` of the width. Integer pixels, every product truncated toward zero. */
struct PresetRowGeometry
{
    /** The star's column width c and the star's side s. */
    int column = 0;
    int side = 0;
    /** The square the star is drawn in, centred in its column and in the row. */
    juce::Rectangle<int> star;
    /** The name's area: after the star column and a margin, as wide as the row minus the
        column. */
    juce::Rectangle<int> text;

    /** The right edge of the star: a press left of it is a star click, at or right of it a
        click on the name. */
    int star_edge() const { return star.getRight(); }

    static PresetRowGeometry of (int w, int h, float fav_w);
};

/** One row of the preset list: a favourite star and the preset's name, with the preset's pack,
    folder, file and author as its tooltip. */
class PresetListItem
    : public ForwardsMouseToRow<juce::Component>
    , public Layoutable
{
public:
    PresetListItem (PluginUi* ui, PresetListWidget& owner);
    ~PresetListItem() override;

    /** Shows `row`: sets the row and the tooltip. */
    void update_info (int row);

    void paint (juce::Graphics& g) override;

    /** The tooltip of a preset: pack [+ " - " + sub-folder] + ":   " + name + extension
        [+ " (by " + author + ")"]. */
    static juce::String tooltip_for (const PresetInfo& info);

    int row = -1;
    PresetListWidget& owner;
};

/** The browser's list of presets, one row per preset of `presets`: a star that shows whether
    the preset is a favourite (a member of the favourites collection as last read) and its name.
    A press on the star reports a favourite click, a press on the name a preset click, a popup
    press (right button or Control) a context request; the browser page acts on them.

    The colours and sizes come from the layout script ("normal_clr", "sel_clr", "text_h",
    "fav_w"). The selected row is drawn in the selection colour, or in the tutorial colour when
    its preset is a tutorial that existed when the rows were set: painting reads no file, as it
    may run on the render thread once per frame. Message thread only. */
class PresetListWidget : public SemiSimpleListBox<PresetListItem>
{
public:
    /** `favourites` may be null: no star is then on. */
    PresetListWidget (PluginUi* ui, std::shared_ptr<PresetCollection> favourites);
    ~PresetListWidget() override;

    /** Shows these presets, row i the entry i, and repaints; looks up once which are
        tutorials. */
    void set_presets (const juce::Array<PresetInfo>& infos);

    /** The preset of `row`; one without a record (every field empty) for a row that does not
        exist. */
    PresetInfo preset_at (int row) const;

    /** Whether the preset of `row` is among the favourites' entries (no file read). */
    bool is_favourite (int row) const;

    /** The colour the name of `row` is drawn in, `hovered` telling whether the pointer is over
        it. */
    juce::Colour text_colour (int row, bool hovered);

    /** Whether the file lies beneath the factory's tutorials folder and exists (reads the
        disk). */
    static bool is_tutorial (const juce::File& file);

    /** The factory's tutorials folder. */
    static juce::File tutorials_folder();

    /** Whether the preset of `row` was a tutorial when the rows were set (no file read). */
    bool is_tutorial_row (int row) const;

    /** A press at `x` in `row`: a favourite click left of the star's right edge, otherwise a
        preset click. Nothing for a row without its item on screen. */
    void handle_click_at (int row, int x);

    NamedColour _normal_clr { "text_on" };
    NamedColour _sel_clr { "text_selected" };
    NamedColour _fav_on_clr { "fav_icon" };
    NamedColour _fav_off_clr { "fav_icon_off" };
    NamedColour _tutorial_clr { "tutorial_clr" };
    float _text_h = 0.7f;
    float _fav_w = 0.1f;

    Signal<PresetInfo, int> _on_preset_clicked { "PresetListWidget::_on_preset_clicked" };
    Signal<PresetInfo, int> _on_context_requested { "PresetListWidget::_on_context_requested" };
    Signal<PresetInfo, int> _on_fav_clicked { "PresetListWidget::_on_fav_clicked" };

    /** Row i shows entry i; the browser page fills it (with `set_presets`). */
    juce::Array<PresetInfo> presets;

    /** The patch's file, whose row the browser page marks as the selected row. */
    juce::File current_file;

    /** The stars, white in their files, recoloured when the list was made. */
    std::shared_ptr<juce::Drawable> _fav_on_icon;
    std::shared_ptr<juce::Drawable> _fav_off_icon;

    std::shared_ptr<PresetCollection> _favourites;

private:
    /** Entry i tells whether `presets[i]` is a tutorial, found by `set_presets`. */
    juce::Array<bool> tutorial_rows;

protected:
    PresetListItem* make_row_item (int row) override;
    void update_row_item (PresetListItem& item, int row) override;
};

} // namespace tlvn
