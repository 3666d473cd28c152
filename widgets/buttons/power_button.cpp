/*
 * Hands the embedded power icon to the base toggle button, adding no behaviour.
 */
#include "widgets/buttons/power_button.h"

#include "core/binary_image.h"

namespace tlvn
{

PowerButton::PowerButton (PluginUi* plugin_ui)
    : SvgToggleButton (plugin_ui, BinarySvg::create (icon_name))
{
}

PowerButton::~PowerButton() = default;

} // namespace tlvn
