/*
 * Shows presets as rows with a favourite star and a name, and tells clicks on the star from clicks
 * on the rest. `set_presets` stores the presets and a tutorial flag for each, then hands the names
 * to the base list; painting, tooltips and clicks look the preset up by row number in that stored
 * array. Painting and click handling both take their layout from `PresetRowGeometry::of`, so they
 * agree on the star's place. A click changes no favourite here: it only emits a signal with the
 * preset and its row.
 */
#include "widgets/preset_widgets/preset_list_widget.h"

#include "core/binary_image.h"
#include "core/the_vst.h"
#include "presets/preset_collection.h"

namespace tlvn
{

// With w = 200, h = 20 and fav_w = 0.25 the column is 50 wide and the star 16 square at (17, 2).
// The text part is 150 wide, its margin 4, so the name starts at 54.
PresetRowGeometry PresetRowGeometry::of (int w, int h, float fav_w)
{
    PresetRowGeometry g;
    g.column = juce::jmax (0, w - (int) ((1.0f - fav_w) * (float) w));
    g.side = (int) (0.8f * (float) h);
    g.star = { (g.column - g.side) / 2, (h - g.side) / 2, g.side, g.side };

    const int before_text = (int) (fav_w * (float) w);
    const int text_w = juce::jmax (0, w - before_text);
    const int margin = (int) (0.03f * (float) text_w);
    // Margins that come out below 3 pixels are set to 2, so on narrow rows the name keeps a gap.
    g.text = { before_text + (margin >= 3 ? margin : 2), 0, text_w, h };
    return g;
}

// ---- PresetListItem ----------------------------------------------------------------------------

PresetListItem::PresetListItem (PluginUi* ui, PresetListWidget& list)
    : Layoutable (ui, *this, SizeHints())
    , owner (list)
{
}

PresetListItem::~PresetListItem()
{
    unlink_from_all();
}

juce::String PresetListItem::tooltip_for (const PresetInfo& info)
{
    // Builds "pack - subfolder:   name.ext (by author)", leaving out the subfolder for the
    // `no_subdirs` marker and the author when empty.
    auto text = info.pack();
    if (info.subfolder() != PresetInfo::no_subdirs)
        text << " - " << info.subfolder();
    text << ":   " << info.name() << info.file().getFileExtension();
    if (info.author().isNotEmpty())
        text << " (by " << info.author() << ")";
    return text;
}

void PresetListItem::update_info (int new_row)
{
    // `paint` reads the preset through this number, so it has to follow whenever the item is given
    // another row.
    row = new_row;
    set_tooltip (tooltip_for (owner.preset_at (row)));
}

void PresetListItem::paint (juce::Graphics& g)
{
    const auto geometry = PresetRowGeometry::of (getWidth(), getHeight(), owner._fav_w);

    // An icon that could not be made is null; the row then shows its name without a star.
    const auto& icon = owner.is_favourite (row) ? owner._fav_on_icon : owner._fav_off_icon;
    if (icon != nullptr)
        icon->drawWithin (g, geometry.star.toFloat(), juce::RectanglePlacement::centred, 1.0f);

    // Asked for at each paint, so a change of selection or hover shows only after a repaint.
    g.setColour (owner.text_colour (row, _observer._hoover_state.get()));
    g.setFont (juce::Font (owner._text_h * (float) getHeight()));
    g.drawText (owner.preset_at (row).name(), geometry.text, juce::Justification::centredLeft, true);
}

// ---- PresetListWidget --------------------------------------------------------------------------

namespace preset_list_widget_detail
{
/** The embedded star with its opaque white in the colour of `clr`. */
std::shared_ptr<juce::Drawable> recoloured_icon (const char* resource, NamedColour& clr)
{
    // The colour is read once, at this call; a later change of `clr` needs a new icon.
    auto icon = BinarySvg::create (resource);
    if (icon != nullptr)
        icon->replaceColour (juce::Colours::white, clr.get_clr());
    return icon;
}
} // namespace preset_list_widget_detail

using preset_list_widget_detail::recoloured_icon;

// The icons read `_fav_on_clr` and `_fav_off_clr` while they are initialised, so both colours must
// be constructed before them.
PresetListWidget::PresetListWidget (PluginUi* ui, std::shared_ptr<PresetCollection> favourites)
    : SemiSimpleListBox<PresetListItem> (ui)
    , _fav_on_icon (recoloured_icon ("fav_on_svg", _fav_on_clr))
    , _fav_off_icon (recoloured_icon ("fav_off_svg", _fav_off_clr))
    , _favourites (std::move (favourites))
{
    _named_strings.add ("normal_clr", &_normal_clr._name);
    _named_strings.add ("sel_clr", &_sel_clr._name);
    _named_floats.add ("text_h", &_text_h);
    _named_floats.add ("fav_w", &_fav_w);

    // The preset is looked up when the click arrives, so it comes from the latest `set_presets`.
    _on_row_right_clicked.connect (this, [this] (int r) { _on_context_requested.emit (preset_at (r), r); });
    _on_row_left_clicked_at.connect (this, [this] (int r, int x) { handle_click_at (r, x); });
}

PresetListWidget::~PresetListWidget()
{
    unlink_from_all();
}

void PresetListWidget::set_presets (const juce::Array<PresetInfo>& infos)
{
    presets = infos;
    juce::StringArray names;
    names.ensureStorageAllocated (infos.size());
    tutorial_rows.clearQuick();
    tutorial_rows.ensureStorageAllocated (infos.size());
    // Found once: finding the folder looks at the disk, which for thousands of rows took most
    // of a rebuild.
    // And compared as text: walking up the folders of thousands of files took most of what
    // was left.
    const auto tutorials = tutorials_folder().getFullPathName() + juce::File::getSeparatorString();
    const bool case_matters = juce::File::areFileNamesCaseSensitive();
    for (const auto& info : infos)
    {
        names.add (info.name());
        const auto path = info.file().getFullPathName();
        // The separator at the end of `tutorials` keeps a sibling folder such as "TUTORIALS2" from
        // matching.
        const bool inside = case_matters ? path.startsWith (tutorials) : path.startsWithIgnoreCase (tutorials);
        // The disk is asked only about files whose path lies inside the folder.
        tutorial_rows.add (inside && info.file().existsAsFile());
    }
    // Comes last, so that rows built from here on find their preset and flag.
    set_items (names);
}

PresetInfo PresetListWidget::preset_at (int r) const
{
    // Rows out of range, -1 included, give a default `PresetInfo`, so callers need no check of
    // their own.
    return juce::isPositiveAndBelow (r, presets.size()) ? presets.getReference (r) : PresetInfo();
}

bool PresetListWidget::is_favourite (int r) const
{
    if (_favourites == nullptr || ! juce::isPositiveAndBelow (r, presets.size()))
        return false;
    // Looked up afresh on each call, so a changed collection shows at the next paint.
    return _favourites->get_entries().contains (presets.getReference (r).universal_path());
}

juce::File PresetListWidget::tutorials_folder()
{
    return TheVST::get_plugin_factory_dir().getChildFile ("TUTORIALS");
}

bool PresetListWidget::is_tutorial (const juce::File& file)
{
    return file.isAChildOf (tutorials_folder()) && file.existsAsFile();
}

bool PresetListWidget::is_tutorial_row (int r) const
{
    // Answers from the flags of the last `set_presets`; a file deleted since then still counts.
    return juce::isPositiveAndBelow (r, tutorial_rows.size()) && tutorial_rows.getUnchecked (r);
}

juce::Colour PresetListWidget::text_colour (int r, bool hovered)
{
    // Selection outranks hover, and the tutorial colour appears only on a selected row.
    if (r == selected_row)
        return is_tutorial_row (r) ? _tutorial_clr.get_clr() : _sel_clr.get_clr();
    if (hovered)
        return _hoover_clr.get_clr();
    return _normal_clr.get_clr();
}

void PresetListWidget::handle_click_at (int r, int x)
{
    // The list has components only for rows in view; for others this is null and the click is
    // dropped.
    auto* item = dynamic_cast<PresetListItem*> (list_box.getComponentForRowNumber (r));
    if (item == nullptr)
        return;

    const auto geometry = PresetRowGeometry::of (item->getWidth(), item->getHeight(), _fav_w);
    // Only x counts, so the column above and below the star acts as the star too.
    if (x < geometry.star_edge())
        _on_fav_clicked.emit (preset_at (r), r);
    else
        _on_preset_clicked.emit (preset_at (r), r);
}

PresetListItem* PresetListWidget::make_row_item (int r)
{
    auto* item = new PresetListItem (_plugin_ui, *this);
    item->update_info (r);
    // The text colour depends on hover, hence the repaint.
    item->_observer._on_hoover_changed.connect (item, [item] (bool) { item->repaint(); });
    return item;
}

void PresetListWidget::update_row_item (PresetListItem& item, int r)
{
    // The hover connection captures the item, not its row, so a reused item needs no new one.
    item.update_info (r);
}

} // namespace tlvn
