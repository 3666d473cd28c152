#include "widgets/slider_styles/bar_dial_styles.h"
#include "widgets/slider_styles/image_bar_styles.h"
#include "widgets/slider_styles/slider_style.h"
#include "widgets/slider_styles/symbol_styles.h"

namespace tlvn
{

void register_slider_styles (SliderStyleFactory& factory)
{
    // Each family of styles adds one call here, next to the header that declares it.
    add_bar_and_dial_styles (factory);
    add_image_bar_styles (factory);
    add_symbol_styles (factory);
}

} // namespace tlvn
