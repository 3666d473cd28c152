#pragma once

#include "blocks/voice_block.h"
#include "support/test_block_model.h"

#include <memory>
#include <vector>

namespace tlvn::test
{

/** A real block registry holding one bare block per instance id it is given. Stands wherever a
    `const BlockRegistry&` is asked for. */
struct FakeBlockRegistry
{
    struct BareBlock : VoiceBlock
    {
        using VoiceBlock::VoiceBlock;
        juce::Array<ParamDef> get_generic_param_defs() const override { return {}; }
        juce::NamedValueSet get_default_properties() const override { return {}; }
    };

    explicit FakeBlockRegistry (const juce::StringArray& instance_ids = {})
    {
        for (const auto& iid : instance_ids)
            blocks.push_back (std::make_shared<BareBlock> ("test_" + iid, iid, iid.upToFirstOccurrenceOf ("_", false, false),
                                                           iid, iid, 1, 0, juce::String(), nullptr, juce::String(),
                                                           juce::StringArray(), juce::StringArray(), &model));
    }

    operator const BlockRegistry&() const { return *model.block_registry; }

    TestBlockModel model;
    std::vector<std::shared_ptr<VoiceBlock>> blocks; // die first, leaving the registry
};

} // namespace tlvn::test
