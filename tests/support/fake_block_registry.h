#pragma once

#include "blocks/block_registry.h"

namespace tlvn::test
{

/** A block registry that holds the instance ids it is given. */
struct FakeBlockRegistry : BlockRegistry
{
    explicit FakeBlockRegistry (juce::StringArray instance_ids = {})
        : iids (std::move (instance_ids))
    {
    }

    bool has_block_with_iid (const juce::String& iid) const override { return iids.contains (iid); }

    juce::StringArray iids;
};

} // namespace tlvn::test
