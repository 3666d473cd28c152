#include "widget_keywords.h"

#include "../ui_kit/layout_reader.h"

namespace tlvn
{
void register_widget_keywords (LayoutReader& reader)
{
    // Each widget family adds its keywords here, next to the header that declares it.
    juce::ignoreUnused (reader);
}

} // namespace tlvn
