// Turns fuzz bytes into stored vars the way they reach the readers in practice: as property
// values of a binary value tree (host state, preset files), parsed by the checked reader.

#pragma once

#include "state/checked_tree_reader.h"

#include <cstddef>
#include <cstdint>

namespace tlvn::fuzz
{

template <typename Visit>
void for_each_stored_var (const uint8_t* data, size_t size, Visit&& visit)
{
    juce::String why;
    const auto tree = CheckedTreeReader::read (data, size, why);
    if (! tree.isValid())
        return;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        visit (tree.getProperty (tree.getPropertyName (i)));

    // One level down too, where the state keeps its parts.
    for (const auto& child : tree)
        for (int i = 0; i < child.getNumProperties(); ++i)
            visit (child.getProperty (child.getPropertyName (i)));
}

} // namespace tlvn::fuzz
