#pragma once

#include "modulation/modulation_registry.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/named_colour.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

namespace tlvn
{

class ModMatrixWidget;

/** The name of a row's modulated parameter: coloured while hovered, greyed when the editor shows
    no slider for it, and a press finds and selects that slider. Made by the matrix only. */
class ParamLabel
    : public juce::Component
    , public Layoutable
{
public:
    ParamLabel (PluginUi* plugin_ui, ModMatrixWidget* matrix);
    ~ParamLabel() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** Whether the editor shows a slider of the parameter. */
    bool has_slider() const;

    static constexpr const char* used_tooltip =
        "The name of the modulated parameter. Click to locate and select this parameter in the UI";
    static constexpr const char* unused_tooltip = "Currently this parameter is not used in the preset.";

    juce::String _text;
    ModMatrixWidget* _matrix;
    juce::String _param_id;
    NamedColour _hover_clr { "mod_mat_param" };
    NamedColour _text_clr { "mod_mad_text" };
    NamedColour _disabled_clr { "mod_max_disabled" };
};

/** The cross that removes a row's modulation: the removal happens at the release, wherever the
    mouse is then, as one undo step of the registry. Made by the matrix only. */
class MMRemoveBtn
    : public juce::Component
    , public Layoutable
{
public:
    MMRemoveBtn (PluginUi* plugin_ui, ModMatrixWidget* matrix);
    ~MMRemoveBtn() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    static constexpr const char* tooltip = "Click to remove this modulation.";

    /** The square of the cross in a button of that size: left, top and side. */
    static juce::Rectangle<int> cross_square (int width, int height);

    ModMatrixWidget* _matrix;
    int _row = -1;
    NamedColour _hover_clr { "mod_mat_remove" };
    NamedColour _down_clr { "mod_mat_remove_down" };
    NamedColour _idle_clr { "mod_mat_remove_no_hoover" };
    bool _pressed = false;
};

/** The table of every modulation of the instance: source, depth dial, parameter, section and
    module, and a remove button per row. It owns no modulation data: the modulation page adds
    and removes its rows as the registry announces them. A clicked header sorts the rows, and
    later additions and removals keep that order. Message thread only. */
class ModMatrixWidget
    : public juce::Component
    , public juce::TableListBoxModel
    , public Layoutable
{
public:
    using Entry = ModulationRegistry::ModMatEntry;

    enum ColumnIds
    {
        mod_src_column = 1,
        section_column = 2,
        module_column = 3,
        param_column = 4,
        depth_column = 5,
        remove_column = 6
    };

    explicit ModMatrixWidget (PluginUi* plugin_ui);
    ~ModMatrixWidget() override;

    void resized() override;
    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int column, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell (int row, int column, bool selected, juce::Component* existing) override;
    void sortOrderChanged (int column, bool forwards) override;

    static constexpr const char* depth_tooltip = "Drag to change the depth of this modulation.";

    /** Adds a row unless the pair is listed; keeps the sort; refreshes in any case. */
    void add_modulation (const Entry& entry);

    /** Removes the pair's row (a pair not listed is logged); keeps the sort; refreshes. */
    void remove_modulation (const juce::String& source_id, const juce::String& destination_id);

    /** Orders the rows by the column's key; backwards reverses the whole order. */
    void sort (int column, bool forwards);

    /** The row's entry, or an empty one beyond the list. */
    Entry entry_at (int row) const;

    /** The font of every text: the matrix's share of its height, at least 2 pixels. */
    float font_height() const;

    /** The shortened texts of the source and section columns (before upper-casing). */
    static juce::String source_text (const juce::String& source_name);
    static juce::String section_text (const juce::String& section);

    /** Whether the editor shows a slider of the parameter. The look-up walks every component of
        the editor and a frame asks it for each text of each row, so an answer is kept for a
        quarter of a second. */
    bool shows_slider (const juce::String& param_id);

    /** The instance's registry, through the editor; null without one. */
    ModulationRegistry* registry() const;

    juce::TableListBox _table { {}, this };
    NamedColour _back_clr { "mod_mat_back" };
    NamedColour _header_text_clr { "mad_mat_header_text" };
    NamedColour _header_back_clr { "mad_mat_header_back" };
    NamedColour _header_line_clr { "mad_mat_header_line" };
    NamedColour _outline_clr { "invisible" };
    NamedColour _text_clr { "mod_mad_text" };
    NamedColour _disabled_clr { "mod_max_disabled" };
    std::vector<Entry> _rows;
    float _n_lines = 10.0f;
    float _text_h = 0.8f;
    int _sort_column = -1;
    bool _sort_forwards = true;

private:
    struct Shown
    {
        bool shown;
        juce::uint32 at_ms;
    };
    std::map<juce::String, Shown> _shown;
};

} // namespace tlvn
