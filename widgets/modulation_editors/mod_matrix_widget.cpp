/*
 * Draws the table of modulations and turns presses in it into requests. _rows holds one entry per
 * pair of source and destination; add_modulation() and remove_modulation() edit it, sort it again
 * once a sort column is set, then have the table refresh its cells. paintCell() draws the text
 * columns, while refreshComponentForCell() supplies the parameter label, depth dial and remove
 * button. The label and the button call back into the matrix for slider presence, font height,
 * entry and registry. The remove button asks the registry only and leaves _rows alone; the row
 * goes when remove_modulation() is called.
 */
#include "widgets/modulation_editors/mod_matrix_widget.h"

#include "core/the_log.h"
#include "params/plugin_param.h"
#include "the_plugin/model.h"
#include "the_plugin/plugin_processor.h"
#include "ui_kit/caption_report.h"
#include "ui_kit/plugin_ui.h"
#include "widgets/modulation_editors/atv_slider.h"

#include <algorithm>

namespace tlvn
{

namespace mod_matrix_widget_detail
{
/** The left 5 % of a cell stay free; the text takes the rest, both truncated. */
juce::Rectangle<int> text_area (int width, int height)
{
    // Each product is cut to whole pixels on its own, so the two can add up to less than the
    // width: 70 gives a left of 3 and a text width of 66.
    return { (int) ((float) width * 0.05f), 0, (int) ((float) width * 0.95f), height };
}

juce::String param_name (const ModMatrixWidget::Entry& e)
{
    // An entry without a destination yields an empty text, here and in the two functions below, so
    // callers can use the result as cell text or sort key without a null test.
    return e.destination != nullptr ? e.destination->description.daw_name : juce::String();
}

juce::String section_name (const ModMatrixWidget::Entry& e)
{
    return e.destination != nullptr ? e.destination->description.section : juce::String();
}

juce::String module_name (const ModMatrixWidget::Entry& e)
{
    return e.destination != nullptr ? e.destination->description.extra_text : juce::String();
}
} // namespace mod_matrix_widget_detail

//==============================================================================
ParamLabel::ParamLabel (PluginUi* plugin_ui, ModMatrixWidget* matrix)
    : Layoutable (plugin_ui, *this, SizeHints())
    , _matrix (matrix)
{
}

ParamLabel::~ParamLabel()
{
    unlink_from_all();
}

void ParamLabel::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void ParamLabel::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void ParamLabel::mouseDown (const juce::MouseEvent&)
{
    if (_plugin_ui != nullptr)
        _plugin_ui->select_slider (_param_id);
}

bool ParamLabel::has_slider() const
{
    if (_matrix != nullptr)
        return _matrix->shows_slider (_param_id);
    return _plugin_ui != nullptr && _plugin_ui->find_slider (_param_id) != nullptr;
}

void ParamLabel::paint (juce::Graphics& g)
{
    g.setFont (juce::Font (_matrix != nullptr ? _matrix->font_height() : 2.0f));
    if (has_slider())
    {
        g.setColour (_observer._hoover_state.get() ? _hover_clr.get_clr() : _text_clr.get_clr());
        // Set while painting, so the tooltip follows the same answer as the colour and changes
        // with it at the next paint.
        set_tooltip (used_tooltip);
    }
    else
    {
        g.setColour (_disabled_clr.get_clr());
        set_tooltip (unused_tooltip);
    }
    const auto area = mod_matrix_widget_detail::text_area (getWidth(), getHeight());
    // The report must get the same text, font and area as the drawing call below, or it would
    // describe a caption that is not on screen.
    report_caption (this, _text, g.getCurrentFont(), area.toFloat(), 1, juce::Justification::left);
    g.drawFittedText (_text, area, juce::Justification::left, 1);
}

//==============================================================================
MMRemoveBtn::MMRemoveBtn (PluginUi* plugin_ui, ModMatrixWidget* matrix)
    : Layoutable (plugin_ui, *this, SizeHints())
    , _matrix (matrix)
{
    set_tooltip (tooltip);
}

MMRemoveBtn::~MMRemoveBtn()
{
    unlink_from_all();
}

void MMRemoveBtn::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void MMRemoveBtn::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void MMRemoveBtn::mouseDown (const juce::MouseEvent&)
{
    _pressed = true;
    repaint();
}

void MMRemoveBtn::mouseUp (const juce::MouseEvent&)
{
    _pressed = false;
    repaint();
    // _row is -1 until refreshComponentForCell() assigns it, so a button not yet given a row does
    // nothing.
    if (_row < 0 || _matrix == nullptr)
        return;

    // A copy: the removal's signals may change the rows.
    const auto entry = _matrix->entry_at (_row);
    if (auto* registry = _matrix->registry())
        registry->user_action_remove_modulation (entry.source_id, entry.destination_id);
}

juce::Rectangle<int> MMRemoveBtn::cross_square (int width, int height)
{
    // The side is half of the smaller dimension, and two halvings centre it: the half-size box in
    // the button, then the square in that box. For 30 by 20, hw is 15, hh and s are 10, so the
    // left is 7 + 2 = 9 and the top 5 + 0 = 5.
    const int hw = (int) ((float) width * 0.5f);
    const int hh = (int) ((float) height * 0.5f);
    const int s = std::min (hw, hh);
    return { (width - hw) / 2 + (hw - s) / 2, (height - hh) / 2 + (hh - s) / 2, s, s };
}

void MMRemoveBtn::paint (juce::Graphics& g)
{
    // Pressed wins over hovered, and only mouseUp() clears it, so the pressed colour stays while
    // the mouse is dragged off the button.
    g.setColour (_pressed ? _down_clr.get_clr() : (_observer._hoover_state.get() ? _hover_clr.get_clr() : _idle_clr.get_clr()));
    const auto sq = cross_square (getWidth(), getHeight()).toFloat();
    const float thickness = 0.08f * sq.getWidth();
    g.drawLine (sq.getX(), sq.getY(), sq.getRight(), sq.getBottom(), thickness);
    g.drawLine (sq.getRight(), sq.getY(), sq.getX(), sq.getBottom(), thickness);
}

//==============================================================================
ModMatrixWidget::ModMatrixWidget (PluginUi* plugin_ui)
    : Layoutable (plugin_ui, *this, SizeHints())
{
    auto& header = _table.getHeader();
    header.addColumn ("REMOVE", remove_column, 30, -1, -1, 257);
    header.addColumn ("MOD SRC", mod_src_column, 70, -1, -1, 17);
    header.addColumn ("DEPTH", depth_column, 40, -1, -1, 17);
    header.addColumn ("PARAM", param_column, 100, -1, -1, 17);
    header.addColumn ("SECTION", section_column, 100, -1, -1, 17);
    header.addColumn ("MODULE", module_column, 100, -1, -1, 17);

    _table.setVisible (true);
    addChildComponent (_table);
    _table.setOutlineThickness (0);
    _table.setVisible (true);
    header.setColumnVisible (mod_src_column, true);

    // The named values are registered by the address of the member, so what is written through a
    // name is what resized(), font_height() and the painting read next.
    _named_strings.add ("back_clr", &_back_clr._name);
    _table.getViewport()->setScrollBarsShown (true, false, false, false);
    _named_floats.add ("n_lines", &_n_lines);
    _named_floats.add ("text_h", &_text_h);
}

ModMatrixWidget::~ModMatrixWidget()
{
    // The table's cells go before the rows they show.
    _table.setModel (nullptr);
    unlink_from_all();
}

ModulationRegistry* ModMatrixWidget::registry() const
{
    if (_plugin_ui == nullptr)
        return nullptr;
    // The caller gets a plain pointer without ownership. The uses here fetch it again each time
    // instead of storing it, and test it for null.
    const auto model = _plugin_ui->_processor.get_model();
    return model != nullptr ? model->_modulation_registry.get() : nullptr;
}

bool ModMatrixWidget::shows_slider (const juce::String& param_id)
{
    constexpr juce::uint32 kept_ms = 250;
    const auto now = juce::Time::getMillisecondCounter();
    // Unsigned subtraction stays right when the millisecond counter wraps: an answer kept 16 ms
    // before the wrap and asked for 16 ms after it has an age of 32.
    if (const auto found = _shown.find (param_id); found != _shown.end() && now - found->second.at_ms < kept_ms)
        return found->second.shown;
    const bool shown = _plugin_ui != nullptr && _plugin_ui->find_slider (param_id) != nullptr;
    // A missing slider is remembered as well as a present one, so neither costs a walk at each
    // paint. The price is that a change can go unnoticed for up to 250 ms.
    _shown[param_id] = { shown, now };
    return shown;
}

float ModMatrixWidget::font_height() const
{
    // Uses the same line count as the row height in resized(), so text keeps its share of the row:
    // a height of 240 with 10 lines and a share of 0.8 gives 240 * 0.8 / 12 = 16, in rows of 20.
    return std::max (2.0f, (float) getHeight() * _text_h / (_n_lines + 2.0f));
}

void ModMatrixWidget::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    // The table and its header keep the colours handed to them here, so a later change shows there
    // after the next resize, while rows and cells read their colours at each paint.
    _table.setColour (juce::ListBox::outlineColourId, _outline_clr.get_clr());
    _table.setColour (juce::ListBox::backgroundColourId, _back_clr.get_clr());
    auto& header = _table.getHeader();
    header.setColour (juce::TableHeaderComponent::textColourId, _header_text_clr.get_clr());
    header.setColour (juce::TableHeaderComponent::backgroundColourId, _header_back_clr.get_clr());
    header.setColour (juce::TableHeaderComponent::outlineColourId, _header_line_clr.get_clr());

    // The two extra lines make room for the header: a height of 240 gives rows of 20 and a header
    // of 30, so ten rows end at 230.
    const float lines = _n_lines + 2.0f;
    _table.setRowHeight ((int) ((float) h / lines));

    struct Share
    {
        int column;
        float share;
    };
    const Share shares[] = { { mod_src_column, 7.0f }, { section_column, 10.0f }, { module_column, 12.0f },
                             { param_column, 10.0f }, { depth_column, 6.0f },   { remove_column, 6.0f } };
    for (const auto& s : shares)
        header.setColumnWidth (s.column, (int) ((float) w * s.share / 46.0f));

    _table.setHeaderHeight ((int) (1.5f * (float) h / lines));
    _table.setBounds (0, 0, w, h);
}

int ModMatrixWidget::getNumRows()
{
    return (int) _rows.size();
}

void ModMatrixWidget::paintRowBackground (juce::Graphics& g, int, int, int, bool)
{
    g.fillAll (_back_clr.get_clr());
}

juce::String ModMatrixWidget::source_text (const juce::String& source_name)
{
    // "EXP1" becomes "E1" and, below, "MACRO3" becomes "M3". The prefix only decides whether to
    // replace; replace() then changes every occurrence in the name.
    if (source_name.startsWith ("EXP"))
        return source_name.replace ("EXP", "E");
    if (source_name.startsWith ("MACRO"))
        return source_name.replace ("MACRO", "M");
    return source_name;
}

juce::String ModMatrixWidget::section_text (const juce::String& section)
{
    if (section == "ROZO1")
        return "ROZO";
    if (section == "OSC1")
        return "OSC";
    if (section == "FX1")
        return "FX";
    return section;
}

ModMatrixWidget::Entry ModMatrixWidget::entry_at (int row) const
{
    // The sign is tested before the cast, since -1 would become a huge index. The result is a
    // copy, so it outlasts later changes to _rows.
    return row >= 0 && row < (int) _rows.size() ? _rows[(size_t) row] : Entry {};
}

void ModMatrixWidget::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    const auto entry = entry_at (row);
    g.setFont (juce::Font (font_height()));
    const bool shown = entry.destination != nullptr && shows_slider (entry.destination->description.type_id);
    g.setColour (shown ? _text_clr.get_clr() : _disabled_clr.get_clr());

    juce::String text;
    if (column == mod_src_column)
        text = source_text (entry.source_name);
    else if (column == section_column)
        text = section_text (mod_matrix_widget_detail::section_name (entry));
    else if (column == module_column)
        text = mod_matrix_widget_detail::module_name (entry);

    const auto area = mod_matrix_widget_detail::text_area (width, height);
    // The row's cells draw on the row; the report places them in the matrix.
    report_caption (this, text.toUpperCase(), g.getCurrentFont(),
                    area.toFloat() + _table.getCellPosition (column, row, true).getPosition().toFloat()
                        + _table.getPosition().toFloat(),
                    1, juce::Justification::left);
    g.drawFittedText (text.toUpperCase(), area, juce::Justification::left, 1);

    g.setColour (_header_line_clr.get_clr());
    g.drawLine ((float) width, 0.0f, (float) width, (float) height, 2.0f);
}

// The table hands over the component it last got for a cell, or null, and expects it back or
// deleted. So each branch reuses a component of its own type and otherwise deletes it before
// making a new one. A reused one may have served another row, so everything that depends on the
// row is set again each time.
juce::Component* ModMatrixWidget::refreshComponentForCell (int row, int column, bool, juce::Component* existing)
{
    const auto entry = entry_at (row);

    if (column == param_column)
    {
        auto* label = dynamic_cast<ParamLabel*> (existing);
        if (label == nullptr)
        {
            delete existing;
            label = new ParamLabel (_plugin_ui, this);
        }
        // A reused label of a row without a parameter must not name the previous row's.
        label->_text = mod_matrix_widget_detail::param_name (entry);
        label->_param_id = entry.destination != nullptr ? entry.destination->description.type_id : juce::String();
        label->repaint();
        return label;
    }

    if (column == depth_column)
    {
        auto* dial = dynamic_cast<ATVSlider*> (existing);
        if (dial == nullptr)
        {
            delete existing;
            dial = new ATVSlider (_plugin_ui);
            dial->set_tooltip (depth_tooltip);
        }
        dial->check_destination (entry.destination_id);
        const auto* reg = registry();
        const auto modulation = reg != nullptr ? reg->get_modulation (entry.source_id, entry.destination_id) : nullptr;
        if (modulation != nullptr && modulation->depth != nullptr)
        {
            // The cast is not checked at run time, so it holds only while the depth of a
            // modulation really is a FloatValue.
            dial->sync_to (std::static_pointer_cast<FloatValue> (modulation->depth),
                           _plugin_ui != nullptr ? _plugin_ui->_undo_manager : nullptr);
            dial->_is_enabled.set (true);
        }
        else
        {
            // A reused dial must not keep editing the previous row's modulation.
            dial->release_binding();
            dial->setValue (0.0, juce::dontSendNotification);
            dial->_is_enabled.set (false);
        }
        dial->_size_factor = 0.8f;
        dial->repaint();
        return dial;
    }

    if (column == remove_column)
    {
        auto* button = dynamic_cast<MMRemoveBtn*> (existing);
        if (button == nullptr)
        {
            delete existing;
            button = new MMRemoveBtn (_plugin_ui, this);
        }
        button->_row = row;
        return button;
    }

    delete existing;
    return nullptr;
}

void ModMatrixWidget::sortOrderChanged (int column, bool forwards)
{
    // Remembered so that later additions and removals can sort again. Until a header sets it, the
    // column is -1 and new rows simply go to the end.
    _sort_column = column;
    _sort_forwards = forwards;
    sort (column, forwards);
}

void ModMatrixWidget::sort (int column, bool forwards)
{
    using namespace mod_matrix_widget_detail;
    const auto by_text = [] (juce::String (*key) (const Entry&)) {
        // Compares the full names, not the shortened texts on screen: "OSC1" is shown as "OSC" but
        // still sorts as "OSC1", before "OSC2". Entries without a destination have an empty key
        // and come first in forward order.
        return [key] (const Entry& a, const Entry& b) { return key (a).compare (key (b)) < 0; };
    };

    // Stable, so rows of equal keys keep their places when a row comes or goes.
    if (column == section_column)
        std::stable_sort (_rows.begin(), _rows.end(), by_text (&section_name));
    else if (column == module_column)
        std::stable_sort (_rows.begin(), _rows.end(), by_text (&module_name));
    else if (column == param_column)
        std::stable_sort (_rows.begin(), _rows.end(), by_text (&param_name));
    else if (column == depth_column)
    {
        // A pair the registry lacks sorts as depth 0.
        const auto* reg = registry();
        const auto depth_01 = [reg] (const Entry& e) {
            const auto m = reg != nullptr ? reg->get_modulation (e.source_id, e.destination_id) : nullptr;
            return m != nullptr && m->depth != nullptr ? m->depth->get_value_01() : 0.5f;
        };
        // The depths are read once per row before sorting, so the keys cannot change between
        // comparisons, which std::stable_sort needs for a consistent order. Depths of 0.9, 0.2 and
        // a missing one give the keys 0.9, 0.2 and 0.5, hence the order 0.2, missing, 0.9.
        std::vector<std::pair<float, Entry>> keyed;
        keyed.reserve (_rows.size());
        for (const auto& e : _rows)
            keyed.emplace_back (depth_01 (e), e);
        std::stable_sort (keyed.begin(), keyed.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < keyed.size(); ++i)
            _rows[i] = keyed[i].second;
    }
    else
        std::stable_sort (_rows.begin(), _rows.end(),
                   [] (const Entry& a, const Entry& b) { return a.source_name.compare (b.source_name) < 0; });

    if (! forwards)
        std::reverse (_rows.begin(), _rows.end());
}

void ModMatrixWidget::add_modulation (const Entry& entry)
{
    // The two ids together identify a row. A second add of a listed pair keeps the old entry and
    // does not replace it.
    const bool listed = std::any_of (_rows.begin(), _rows.end(), [&entry] (const Entry& e) {
        return e.source_id == entry.source_id && e.destination_id == entry.destination_id;
    });
    if (! listed)
        _rows.push_back (entry);
    if (_sort_column >= 0)
        sort (_sort_column, _sort_forwards);
    _table.updateContent();
}

void ModMatrixWidget::remove_modulation (const juce::String& source_id, const juce::String& destination_id)
{
    const auto found = std::find_if (_rows.begin(), _rows.end(), [&] (const Entry& e) {
        return e.source_id == source_id && e.destination_id == destination_id;
    });
    if (found == _rows.end())
    {
        TheLog::log_static_msg ("Cant remove modulation from mod-matrix as it does not exist: src=" + source_id
                                + " dest=" + destination_id);
        return;
    }

    _rows.erase (found);
    // Erasing and shrinking can both move the remaining entries, so no reference or iterator into
    // _rows, found included, may be used after this.
    _rows.shrink_to_fit();
    if (_sort_column >= 0)
        sort (_sort_column, _sort_forwards);
    _table.updateContent();
}

} // namespace tlvn
