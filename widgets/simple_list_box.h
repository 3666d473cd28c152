#pragma once

#include "core/signal.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/named_colour.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace tlvn
{

class PluginUi;

/** A scrolling list of text rows that the layout script sizes ("n_rows": how many rows fit, plus
    one) and colours. It is its own row model: it holds the texts, paints rows that have no row
    component of their own, and turns clicks into signals. Lists with a component per row derive
    from it and use it for the row count, sizing, click signals and scrolling.

    Painting a row costs one text draw whatever the number of rows, so lists of thousands of
    presets scroll smoothly. Message thread only. */
class SimpleListBox
    : public juce::ListBoxModel
    , public juce::Component
    , public Layoutable
{
public:
    explicit SimpleListBox (PluginUi* plugin_ui);
    ~SimpleListBox() override;

    /** The row height of a list `height` pixels high: height ÷ (whole part of `n_rows` + 1),
        at least 1 pixel. The divisor is at least 1 and at most `height`, so negative, NaN and
        huge counts give whole-height or 1 pixel rows instead of a division by zero. */
    static int row_height_for (int height, float n_rows);

    /** Replaces all rows and shows them. */
    void set_items (const juce::StringArray& texts);

    /** Removes every row. */
    void clear_all();

    /** Scrolls as little as needed to show the row whole: a row above the view becomes the top
        row, a row at or below the last whole row gets its bottom edge at the view's bottom.
        A row that shows whole already, or that does not exist, moves nothing. */
    void scroll_to_ensure_row_is_visible (int row);

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;

    /** A popup-menu click (right button or control) emits `_on_row_right_clicked`, any other
        `_on_row_left_clicked` then `_on_row_left_clicked_at` with the press's x to the nearest
        pixel; then every click emits `_on_row_clicked`. Rows that do not exist are ignored. */
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override;

    void resized() override;
    void paint (juce::Graphics&) override {}

    /** The colour of a row: its own colour, else the selection colour for `selected_row`, else
        the text colour. */
    juce::Colour row_colour (int row);

    juce::StringArray items;
    juce::ListBox list_box;

    /** Rows drawn in a colour of their own, whatever the selection. */
    std::map<int, juce::Colour> row_colours;

    /** The row drawn in the selection colour; -1 for none. */
    int selected_row = -1;

    float _n_rows = 8.0f;
    NamedColour _txt_clr { "shade6" };
    /** For the row components of derived lists; the rows painted here do not use it. */
    NamedColour _hoover_clr { "lb_hoover_clr" };
    NamedColour _select_clr { "lb_select_clr" };

    Signal<int> _on_row_clicked { "SimpleListBox::_on_row_clicked" };
    Signal<int> _on_row_right_clicked { "SimpleListBox::_on_row_right_clicked" };
    Signal<int> _on_row_left_clicked { "SimpleListBox::_on_row_left_clicked" };
    Signal<int, int> _on_row_left_clicked_at { "SimpleListBox::_on_row_left_clicked_at" };
    Signal<int> _on_row_double_clicked { "SimpleListBox::_on_row_double_clicked" };

private:
    void apply_row_height();
    bool is_row (int row) { return row >= 0 && row < getNumRows(); }
};

} // namespace tlvn
