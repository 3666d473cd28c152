#pragma once

#include "ui_kit/named_colour.h"

#include <juce_core/juce_core.h>

namespace tlvn::test
{

/** Adds the lines of a colour text ("name = AARRGGBB" a line) to the process's colour registry,
    over what it holds. */
inline void add_colours (const juce::String& table)
{
    juce::MemoryInputStream in (table.toRawUTF8(), table.getNumBytesAsUTF8(), false);
    ColourRegistry::the_registry()._read_from_stream (in);
}

} // namespace tlvn::test
