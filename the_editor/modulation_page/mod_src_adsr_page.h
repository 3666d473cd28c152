#pragma once

#include "ui_kit/std_layouts.h"
#include "ui_kit/ui_kit.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tlvn
{

class AnalogADSRWidget2;
class ModulationRegistry;
class ParamRegistry;
class PluginUi;
class SimpleListBox;
class SubPresetHandler;

/** The edit page of an envelope source: the main envelope's (layout "main_adsr_page", parameters
    "z00_main_adsr_*") or a numbered envelope's (layout "adsr_page", parameters "z01_ADSR_nn_*").
    A header with the sub-preset button, the attack, decay and release times as text, the
    envelope display below it and seven dials beside it, all from the layout script; code builds
    the display "adsr_display", the button "burger" and the list "dests" of the parameters the
    envelope modulates (led by "VOICE GAIN" on the main page), which the layout may show.

    The caller binds the page's dials to the envelope's parameters (its kit is `_kit`) and places
    the page. A click on a destination opens its menu: remove the modulation, or select the
    parameter's slider. Message thread only. */
class ModSrcMainAdsrWidget : public H_Layout
{
public:
    ModSrcMainAdsrWidget (PluginUi* editor, juce::ValueTree source_tree, std::shared_ptr<ModulationRegistry> mod_reg,
                          std::shared_ptr<ParamRegistry> params, bool is_main);
    ~ModSrcMainAdsrWidget() override;

    /** The envelope's parameter ids are this and a suffix: "z00_main_adsr" on the main page,
        else "z01_ADSR_" and the source's index with at least two digits. */
    static juce::String param_prefix (const juce::ValueTree& source_tree, bool is_main);

    /** Refills the destination list from the registry. */
    void update_dests();

    /** Writes the attack, decay and release times into "a_time", "d_time" and "r_time"; an
        envelope without parameters leaves them empty. */
    void on_envelope_changed();

    /** A time in seconds as the header shows it: "4.2ms" below 10 ms, whole milliseconds up to
        100 ms, then seconds with two decimals ("0.10s"). Single-precision comparisons. */
    static juce::String time_as_string (float seconds);

    /** The menu of the list's row: nothing for "VOICE GAIN"; a row the list holds no more gives
        a menu with an empty name, whose items then do nothing harmful. */
    void on_dest_clicked (int row);

    /** Where a row is on the screen, the menu's anchor; the whole list for a row it does not
        show. */
    juce::Rectangle<int> row_area (int row) const;

    const juce::String _layout_name;
    UiKit _kit;
    juce::String _source_id;
    std::shared_ptr<ModulationRegistry> _mod_reg;
    const bool _is_main;

    /** Null outside the product editor. */
    std::unique_ptr<SubPresetHandler> _sub_presets;

    SimpleListBox* _dests = nullptr;
    AnalogADSRWidget2* _display = nullptr;

    /** The screen area the last destination menu was anchored at. */
    juce::Rectangle<int> _menu_area;

    /** Where the last sub-preset menu opened. */
    juce::Component::SafePointer<juce::Component> _sub_preset_anchor;

    /** Set by tests: gets the destination menus, with their options and close callback, in
        place of the screen. */
    std::function<void (juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int)>)> _tested_menus;
};

} // namespace tlvn
