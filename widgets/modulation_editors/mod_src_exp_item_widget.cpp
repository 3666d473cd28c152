/*
 * Builds the strip item of one expression source from named parts in a kit, hands the kit to the
 * layout reader, and then joins the "mod_src" selection group. The base class finds the parts
 * again by the names "svl", "ATV" and "label", so these must stay as they are.
 */
#include "widgets/modulation_editors/mod_src_exp_item_widget.h"

#include "ui_kit/plugin_ui.h"
#include "widgets/modulation_editors/atv_slider.h"
#include "widgets/modulation_editors/mod_src_value_widget.h"
#include "widgets/text_label.h"

namespace tlvn
{

ModSrcExpItemWidget::ModSrcExpItemWidget (PluginUi* plugin_ui, const juce::String& item_name)
    : H_Layout (plugin_ui, SizeHints())
    , ModSrcItemWidgetBase ("ModSrcSetupWidget::_is_selected")
{
    _kit.add_initial_component ("setup_mod_item", this, false);
    _kit.add_initial_component ("ATV", new ATVSlider (plugin_ui), true);
    _kit.add_initial_component ("svl", new SelectableLayout<V_Layout> (plugin_ui, SizeHints()), true);
    _kit.add_initial_component ("label", new TextLabel (plugin_ui, item_name), true);
    _kit.add_initial_component ("value", new ModSrcValueWidget (plugin_ui), true);

    if (plugin_ui != nullptr)
        plugin_ui->_layout_reader.add (_kit);

    const auto tooltip = label_tooltip (item_name);
    if (tooltip.isNotEmpty())
        if (auto* label = get_name_label())
            label->set_tooltip (tooltip);

    // Comes last because it looks up "svl" and "label" in the filled kit, through a virtual call
    // that the base constructor could not make.
    join_mod_src_group (plugin_ui, this);
}

ModSrcExpItemWidget::~ModSrcExpItemWidget()
{
    // The base with the selection state is destroyed before H_Layout, so the group's link into it
    // is cut first.
    unlink_from_all();
}

juce::String ModSrcExpItemWidget::label_tooltip (const juce::String& item_name)
{
    if (item_name == "E1")
        return "Expression 1 - this is modulation source for NOTE-ONSET - usually set to midi-velocity.";
    if (item_name == "E2")
        return "Expression 2 - this is modulation source for INTENSITY - eg modwheel or MPE-pressure.";
    if (item_name == "E3")
        return "Expression 3 - this is modulation source for TIMBRE - eg CC11 or MPE-slide.";
    return {};
}

} // namespace tlvn
