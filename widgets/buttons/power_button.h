#pragma once

#include "widgets/buttons/svg_action_button.h"

namespace tlvn
{

class PluginUi;

/** The on/off switch of a section: the embedded power icon (a white ring around a white disc),
    toggled by a click like every icon switch. Message thread only. */
class PowerButton : public SvgToggleButton
{
public:
    explicit PowerButton (PluginUi* plugin_ui);
    ~PowerButton() override;

    /** The embedded resource the icon comes from. */
    static constexpr const char* icon_name = "power_svg";
};

} // namespace tlvn
