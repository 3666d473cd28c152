#pragma once

#include <juce_core/juce_core.h>

namespace tlvn
{

/** The model's registry of the live blocks of all its chains. The import of stored states asks
    it only whether a block with a given instance id (the "BLOCK_IID" a stored block node holds)
    can exist in this product; the blocks themselves enter and leave it. */
class BlockRegistry
{
public:
    virtual ~BlockRegistry() = default;

    /** True when one of the registered blocks has exactly this instance id. */
    virtual bool has_block_with_iid (const juce::String& iid) const = 0;
};

} // namespace tlvn
