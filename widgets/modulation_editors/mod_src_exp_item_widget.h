#pragma once

#include "ui_kit/std_layouts.h"
#include "ui_kit/ui_kit.h"
#include "widgets/modulation_editors/mod_src_item_widget_base.h"

namespace tlvn
{

/** The fixed strip item of one of the three expression sources (E1, E2, E3): short name, the
    label of its MIDI input ("source", filled by the setup page), depth dial and value bar, built
    from the named layout "setup_mod_item". Selecting it selects its source in "mod_src" like any
    strip item. Message thread only. */
class ModSrcExpItemWidget
    : public H_Layout
    , public ModSrcItemWidgetBase
{
public:
    ModSrcExpItemWidget (PluginUi* plugin_ui, const juce::String& item_name);
    ~ModSrcExpItemWidget() override;

    /** What the name label says about an item of that name; empty for any other name. */
    static juce::String label_tooltip (const juce::String& item_name);

    UiKit _kit { "setup_mod_item" };

protected:
    UiKit& item_kit() override { return _kit; }
};

} // namespace tlvn
