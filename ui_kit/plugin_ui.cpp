#include "ui_kit/plugin_ui.h"

namespace tlvn
{

PluginUi::PluginUi (PluginProcessor& owner)
    : juce::AudioProcessorEditor (owner)
    , Layoutable (this, *this, SizeHints())
    , Logging (owner.get_instance_nbr())
    , _processor (owner)
{
    _name = "plugin_ui";
}

PluginUi::~PluginUi()
{
    unlink_from_all();
}

} // namespace tlvn
