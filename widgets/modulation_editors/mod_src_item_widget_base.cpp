/*
 * Keeps a strip item's selected state in step with the "mod_src" group and colours its name and
 * marks to match. join_mod_src_group() needs the derived class's kit to be filled; from then on
 * each change in the group arrives in selection_changed(), which sets the property and colours
 * again.
 */
#include "widgets/modulation_editors/mod_src_item_widget_base.h"

#include "ui_kit/plugin_ui.h"
#include "ui_kit/ui_kit.h"
#include "widgets/modulation_editors/atv_slider.h"
#include "widgets/text_label.h"

namespace tlvn
{

ModSrcItemWidgetBase::ModSrcItemWidgetBase (const juce::String& selected_property_name)
    : _is_selected (selected_property_name, false)
{
}

ModSrcItemWidgetBase::~ModSrcItemWidgetBase() = default;

SelectableLayout<V_Layout>* ModSrcItemWidgetBase::get_selectable_layout()
{
    return item_kit().get_as<SelectableLayout<V_Layout>> ("svl");
}

ATVSlider* ModSrcItemWidgetBase::get_atv()
{
    return item_kit().get_as<ATVSlider> ("ATV");
}

TextLabel* ModSrcItemWidgetBase::get_name_label()
{
    return item_kit().get_as<TextLabel> ("label");
}

void ModSrcItemWidgetBase::set_hide_selection_frame (bool hide)
{
    _hide_selection_frame = hide;
    update_colour();
}

void ModSrcItemWidgetBase::join_mod_src_group (PluginUi* plugin_ui, Receiver* receiver)
{
    auto* svl = get_selectable_layout();
    if (plugin_ui == nullptr || svl == nullptr)
    {
        update_colour();
        return;
    }

    plugin_ui->_selection_groups.attach_to ("mod_src", svl);
    const auto group = plugin_ui->_selection_groups.get ("mod_src");
    group->_the_selected._on_change.connect (receiver, [this] (Selectable* selected) { selection_changed (selected); });
    // The connection reports later changes only, so the selection that already exists is taken
    // over here.
    _is_selected.set (group->_the_selected.get() == static_cast<Selectable*> (svl));
    update_colour();
}

void ModSrcItemWidgetBase::selection_changed (Selectable* selected)
{
    const juce::WeakReference<Receiver> alive (&_is_selected);
    // Without the null test, an item lacking "svl" would count as selected whenever the group has
    // no selection, as both pointers would be null.
    _is_selected.set (selected != nullptr && selected == static_cast<Selectable*> (get_selectable_layout()));
    // A slot of the property may have removed the item.
    if (alive.get() != nullptr)
        update_colour();
}

void ModSrcItemWidgetBase::update_colour()
{
    // Hiding affects the look alone; _is_selected still tells the real state.
    const bool shown_selected = _is_selected.get() && ! _hide_selection_frame;
    if (auto* label = get_name_label())
    {
        label->_text_clr = shown_selected ? _sel_clr : _normal_clr;
        label->repaint();
    }
    if (auto* svl = get_selectable_layout())
    {
        svl->_indicator_clr = shown_selected ? _sel_clr : _invisible_clr;
        svl->repaint();
    }
}

} // namespace tlvn
