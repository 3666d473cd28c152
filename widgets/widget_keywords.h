#pragma once

namespace tlvn
{
class LayoutReader;

/** Teaches `reader` every widget keyword the layout script may name ("Slider", "LED", the
    buttons...). The editor calls this on each reader it makes; there is no static registration,
    so a reader only knows what was added to it and tests can build readers with fewer kinds. */
void register_widget_keywords (LayoutReader& reader);

} // namespace tlvn
