#include "widgets/simple_list_box.h"

#include "ui_kit/component_observer.h"

#include <cmath>

namespace tlvn
{

SimpleListBox::SimpleListBox (PluginUi* plugin_ui)
    : Layoutable (plugin_ui, *this, SizeHints())
{
    addAndMakeVisible (list_box);
    apply_row_height();
    list_box.setModel (this);
    list_box.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);

    _named_floats.add ("n_rows", &_n_rows);
    _named_strings.add ("txt_clr", &_txt_clr._name);
    _named_strings.add ("hoover_clr", &_hoover_clr._name);
}

SimpleListBox::~SimpleListBox()
{
    unlink_from_all();
    list_box.setModel (nullptr);
}

int SimpleListBox::row_height_for (int height, float n_rows)
{
    // The script's count is whole rows plus one. Counts outside 0 .. height (negative, NaN,
    // huge) have no sensible whole part: they are held to the range first.
    int divisor = 1;
    if (n_rows > 0.0f) // false for NaN
        divisor = (int) std::floor (juce::jmin (n_rows, (float) juce::jmax (height, 1))) + 1;

    return juce::jmax (height / divisor, 1);
}

void SimpleListBox::apply_row_height()
{
    // The list also sets its scroll steps: one row vertically, 20 px across.
    list_box.setRowHeight (row_height_for (getHeight(), _n_rows));
}

void SimpleListBox::set_items (const juce::StringArray& texts)
{
    items = texts;
    list_box.updateContent();
    repaint();
}

void SimpleListBox::clear_all()
{
    items.clear();
    list_box.updateContent();
    repaint();
}

void SimpleListBox::scroll_to_ensure_row_is_visible (int row)
{
    if (is_row (row))
        list_box.scrollToEnsureRowIsOnscreen (row);
}

int SimpleListBox::getNumRows()
{
    return items.size();
}

juce::Colour SimpleListBox::row_colour (int row)
{
    const auto own = row_colours.find (row);
    if (own != row_colours.end())
        return own->second;
    if (row == selected_row)
        return _select_clr.get_clr();
    return _txt_clr.get_clr();
}

void SimpleListBox::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    // A row with a component of its own is drawn by that component.
    if (list_box.getComponentForRowNumber (row) != nullptr)
        return;

    g.setColour (row_colour (row));
    g.setFont (juce::Font (0.7f * (float) list_box.getRowHeight()));
    g.drawText (row >= 0 && row < items.size() ? items[row] : juce::String(), juce::Rectangle<int> (2, 0, width - 2, height),
                juce::Justification::centredLeft, true);
}

void SimpleListBox::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (! is_row (row))
        return;

    // The list reports a click at the press or at the release: the event's own buttons count
    // as well as those held now.
    const bool popup = ComponentObserver::is_popup_press() || e.mods.isRightButtonDown() || e.mods.isCtrlDown();

    // A slot may clear or delete the list: nothing more is emitted once one did.
    BailoutChecker checker (this);
    if (popup)
    {
        if (checker.emit (_on_row_right_clicked, row) != BailoutState::go_on)
            return;
    }
    else
    {
        if (checker.emit (_on_row_left_clicked, row) != BailoutState::go_on)
            return;
        if (checker.emit (_on_row_left_clicked_at, row, juce::roundToInt (e.position.x)) != BailoutState::go_on)
            return;
    }
    checker.emit (_on_row_clicked, row);
}

void SimpleListBox::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (is_row (row))
        _on_row_double_clicked.emit (row);
}

void SimpleListBox::resized()
{
    list_box.setBounds (getLocalBounds());
    apply_row_height();
    list_box.updateContent();
}

} // namespace tlvn
