#pragma once

#include "core/signal.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/named_colour.h"
#include "widgets/semi_simple_list_box.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tlvn
{

class PluginUi;
class TagListWidget;

/** One chip of a tag list: its label, drawn in the selected or the unselected colour. */
class TagListItem
    : public ForwardsMouseToRow<juce::Component>
    , public Layoutable
{
public:
    TagListItem (PluginUi* ui, TagListWidget& owner, int row);
    ~TagListItem() override;

    void paint (juce::Graphics& g) override;

    /** The text margin of a chip `w` pixels wide: 3 % of the width when that is 3 pixels or
        more, else 2. */
    static int margin_for (int w);

    static constexpr const char* tooltip = "Click to toggle selection. Right-click to 'solo' selection.";

    int row = -1;
    TagListWidget& owner;
};

/** A vertical list of chips that are each selected or not. Every click on a chip, whatever the
    button or keys, flips it and reports (index, new state); the owner decides what a right
    click means. It knows nothing of what the chips stand for: its owner fills it and may set a
    chip's state directly. Message thread only. */
class TagListWidget : public SemiSimpleListBox<TagListItem>
{
public:
    struct LabelInfo
    {
        juce::String text;
        bool selected = false;
    };

    explicit TagListWidget (PluginUi* ui);
    ~TagListWidget() override;

    /** Appends a chip and shows it. */
    void append_label (const juce::String& text, bool selected);

    /** Removes every chip. */
    void clear_all();

    /** Shows exactly these chips, as `clear_all` and an `append_label` for each would, with one
        update of the list box instead of one per chip; chips equal to those shown change
        nothing, and chips that differ only in their states are repainted, not rebuilt. */
    void set_labels (const juce::Array<LabelInfo>& chips);

    /** The label of chip `index`; empty for one that does not exist. */
    juce::String label_text (int index) const;

    /** Whether chip `index` exists and is selected. */
    bool is_selected (int index) const;

    NamedColour _normal_clr { "text_off" };
    NamedColour _sel_clr { "text_on" };
    float _text_h = 0.7f;

    juce::Array<LabelInfo> labels;

    /** After a chip was flipped: its index and its new state. */
    Signal<int, bool> _on_toggled { "TagListWidget::_on_toggled" };

protected:
    TagListItem* make_row_item (int row) override;
    void update_row_item (TagListItem& item, int row) override;

private:
    /** Flips chip `index` and reports it; an index outside the chips reports true and changes
        nothing. */
    void toggle (int index);
};

} // namespace tlvn
