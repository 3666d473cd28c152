#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace tlvn::fuzz
{

/** A tree's stored form: trees compare by it, since a NaN property equals nothing, not even
    itself. */
inline juce::MemoryBlock tree_bytes (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    return block;
}

} // namespace tlvn::fuzz
