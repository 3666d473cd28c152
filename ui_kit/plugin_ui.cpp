#include "ui_kit/plugin_ui.h"

namespace tlvn
{

PluginUi::PluginUi (PluginProcessor& owner)
    : juce::AudioProcessorEditor (owner)
    , Layoutable (this, *this, SizeHints())
    , Logging (owner.get_instance_nbr())
    , _processor (owner)
    , _ogl_disabled (owner._settings.get_bool ("DISABLE_OPEN_GL"))
{
    _name = "plugin_ui";
}

PluginUi::~PluginUi()
{
    unlink_from_all();
}

} // namespace tlvn
