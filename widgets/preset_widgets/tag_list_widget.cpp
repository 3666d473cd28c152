/*
 * Shows a vertical list of chips that clicks switch on and off. A chip's text is kept twice: in
 * the base list's `items`, which gives the row count, and with its state in `labels`, which the
 * row items paint from, so the two arrays must keep the same length and order. A click arrives
 * through the base's `_on_row_clicked`, flips the entry in `labels` and is then reported through
 * `_on_toggled`.
 */
#include "widgets/preset_widgets/tag_list_widget.h"

#include "ui_kit/caption_report.h"

namespace tlvn
{

// ---- TagListItem -------------------------------------------------------------------------------

TagListItem::TagListItem (PluginUi* ui, TagListWidget& list, int r)
    : Layoutable (ui, *this, SizeHints())
    , row (r)
    , owner (list)
{
    set_tooltip (tooltip);
}

TagListItem::~TagListItem()
{
    unlink_from_all();
}

int TagListItem::margin_for (int w)
{
    // The product is truncated: 150 pixels give 4.5 and so 4, while 80 pixels give 2.4 and fall to
    // the minimum of 2.
    const int m = (int) (0.03f * (float) w);
    return m >= 3 ? m : 2;
}

void TagListItem::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    g.setColour (owner.is_selected (row) ? owner._sel_clr.get_clr() : owner._normal_clr.get_clr());
    const juce::Font font (owner._text_h * (float) h);
    g.setFont (font);
    const juce::Rectangle<int> area (margin_for (w), 0, w, h);
    g.drawText (owner.label_text (row), area, juce::Justification::topLeft, true);
    // What shows is the part of the box inside the chip.
    report_caption (this, owner.label_text (row), font, area.getIntersection (getLocalBounds()).toFloat(), 1,
                    juce::Justification::topLeft);
}

// ---- TagListWidget -----------------------------------------------------------------------------

TagListWidget::TagListWidget (PluginUi* ui)
    : SemiSimpleListBox<TagListItem> (ui)
{
    _named_strings.add ("normal_clr", &_normal_clr._name);
    _named_strings.add ("sel_clr", &_sel_clr._name);
    _named_floats.add ("text_h", &_text_h);

    // The base emits this signal last, after the right-click or left-click ones, so a slot on
    // those still sees the chip's state from before the flip.
    _on_row_clicked.connect (this, [this] (int index) { toggle (index); });
}

TagListWidget::~TagListWidget()
{
    unlink_from_all();
}

void TagListWidget::append_label (const juce::String& text, bool selected)
{
    labels.add ({ text, selected });
    items.add (text);
    list_box.updateContent();
    repaint();
}

void TagListWidget::set_labels (const juce::Array<LabelInfo>& chips)
{
    // With a different count both flags start false and the loop never runs; otherwise the first
    // differing text ends it.
    bool same_texts = chips.size() == labels.size();
    bool same_states = same_texts;
    for (int i = 0; same_texts && i < chips.size(); ++i)
    {
        same_texts = chips.getReference (i).text == labels.getReference (i).text;
        same_states = same_states && chips.getReference (i).selected == labels.getReference (i).selected;
    }
    if (same_texts && same_states)
        return;

    labels = chips;
    if (! same_texts)
    {
        juce::StringArray texts;
        texts.ensureStorageAllocated (chips.size());
        for (const auto& chip : chips)
            texts.add (chip.text);
        set_items (texts);
        return;
    }
    list_box.repaint();
    repaint();
}

void TagListWidget::clear_all()
{
    labels.clear();
    // Qualified, since the plain name would call this method again. The base's version is not
    // virtual: called through a SimpleListBox it empties `items` alone.
    SimpleListBox::clear_all();
}

juce::String TagListWidget::label_text (int index) const
{
    return juce::isPositiveAndBelow (index, labels.size()) ? labels.getReference (index).text : juce::String();
}

bool TagListWidget::is_selected (int index) const
{
    return juce::isPositiveAndBelow (index, labels.size()) && labels.getReference (index).selected;
}

void TagListWidget::toggle (int index)
{
    bool state = true;
    if (juce::isPositiveAndBelow (index, labels.size()))
    {
        auto& label = labels.getReference (index);
        label.selected = ! label.selected;
        state = label.selected;
    }

    // The owner may clear or delete the list in its slot.
    BailoutChecker checker (this);
    // `state` was copied out beforehand, so `label` is not read once slots run. After any result
    // but go_on the list may be gone, and no member is touched.
    if (checker.emit (_on_toggled, index, state) != BailoutState::go_on)
        return;
    list_box.repaint();
    repaint();
}

TagListItem* TagListWidget::make_row_item (int r)
{
    return new TagListItem (_plugin_ui, *this, r);
}

void TagListWidget::update_row_item (TagListItem& item, int r)
{
    // The number is enough, because the item keeps no text or state of its own: paint looks both
    // up by row.
    item.row = r;
}

} // namespace tlvn
