#pragma once

#include "blocks/block_chain.h"
#include "blocks/block_chain_def.h"
#include "blocks/block_strip_state.h"
#include "blocks/mapper_blocks.h"
#include "support/source_fixture.h"
#include "support/test_block_model.h"
#include "support/test_blocks.h"

#include <memory>
#include <vector>

namespace tlvn::test
{

/** The mapper chain definition of an expression source ("exp<n>") or an LFO ("cfo<n>"): a pass
    block, two gain blocks and every mapper block, the position block only in LFO chains. Its
    parameters are in the catalogue once this returns. */
inline std::shared_ptr<BlockChainDef> make_mapper_chain_def (const juce::String& id)
{
    auto def = std::make_shared<BlockChainDef> ("MOD", id, id.toUpperCase(), false, false);
    def->_current_category = "MOD";
    def->add<PassBlock> (1, {});
    def->add<GainTestBlock> (2, {});
    def->add<ModSysAmtBlock> (2, {});
    def->add<ModSysCurveBlock> (1, {});
    def->add<ModSysSoftBlock> (1, {});
    def->add<ModSysJitBlock> (1, {});
    def->add<ModSysRndTrigBlock> (1, "z03_02");
    def->add<ModSysVisBlock> (1, "z03_02");
    if (id.startsWith ("cfo"))
        def->add<PhaserOffsetBlock> (1, "z03_03");
    def->add_all_param_defs();
    return def;
}

/** The six mapper chain definitions, made before the model so that their block parameters
    become host parameters, as the processor makes them before its model. */
struct MapperChainDefs
{
    MapperChainDefs()
    {
        for (int n = 1; n <= 3; ++n)
        {
            defs.push_back (make_mapper_chain_def ("exp" + juce::String (n)));
            defs.push_back (make_mapper_chain_def ("cfo" + juce::String (n)));
        }
    }

    std::vector<std::shared_ptr<BlockChainDef>> defs;
};

/** A source fixture whose model holds the mapper chains exp1 .. exp3 and cfo1 .. cfo3, each with
    its strip attached to the state, at 48 kHz. */
struct MapperFixture : MapperChainDefs, SourceFixture
{
    MapperFixture()
    {
        for (int n = 1; n <= 3; ++n)
        {
            environment.exp_chains[(size_t) n - 1] = add_chain (*defs[(size_t) n * 2 - 2]);
            environment.lfo_chains[(size_t) n - 1] = add_chain (*defs[(size_t) n * 2 - 1]);
        }
        undo_manager.clearUndoHistory();
    }

    std::shared_ptr<BlockChain> add_chain (const BlockChainDef& def)
    {
        const auto& id = def._id;
        auto strip = std::make_shared<BlockStripState> (juce::Identifier (id), lock, &undo_manager, &block_model);
        state->attach_part (strip.get());
        auto chain = def.create_block_chain (*strip, nullptr, &block_model);
        chain->set_sample_rate (48000.0);
        strips.push_back (strip);
        chains.push_back (chain);
        return chain;
    }

    BlockStripState& strip_of (const BlockChain& chain) const { return *chain._bss; }

    /** The pooled block of the instance id in the chain, as type T. */
    template <typename T = VoiceBlock>
    std::shared_ptr<T> block (const BlockChain& chain, const juce::String& iid) const
    {
        return std::dynamic_pointer_cast<T> (chain.find_pooled_block (iid));
    }

    /** Appends the block to its chain's strip (the chain publishes the new sequence). */
    template <typename T = VoiceBlock>
    std::shared_ptr<T> append (BlockChain& chain, const juce::String& iid)
    {
        auto found = block<T> (chain, iid);
        chain._bss->user_action_append_block (*found);
        (void) chain.get_latest_sequence();
        return found;
    }

    void set_01_param (const std::shared_ptr<PluginParam>& p, float value_01) const
    {
        p->value->set_value_01_wo_um (value_01);
    }

    /** The host id of a block's parameter, from its generic id. */
    std::shared_ptr<PluginParam> block_param (const VoiceBlock& b, const juce::String& generic_id) const
    {
        return param (b.get_specific_param_id (generic_id));
    }

    TestBlockModel block_model { registry.get(), &undo_manager };
    std::vector<std::shared_ptr<BlockStripState>> strips;
    std::vector<std::shared_ptr<BlockChain>> chains;
};

} // namespace tlvn::test
