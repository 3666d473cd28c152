/*
 * Creates the definitions of every chain and closes them: the constructor makes the fixed and
 * "exp" ones still empty, add_cfo_defs makes and fills the LFO ones, and finish adds parameters
 * only after the block types are in.
 */
#include "blocks/the_blocks.h"

namespace tlvn
{

TheBlocks::TheBlocks()
    : _midi_def (std::make_shared<BlockChainDef> ("ARP", "midi", "Midi", false, false))
    , _osc1_def (std::make_shared<BlockChainDef> ("OSC1", "osc1", "Osc 1", true, true, "osc1_chain_on", "OSC1 Chain On"))
    , _fil_def (std::make_shared<BlockChainDef> ("FIL", "fil", "Fil", true, true))
    , _fx1_def (std::make_shared<BlockChainDef> ("FX1", "fx1", "Fx 1", false, true))
{
    for (int i = 0; i < num_exp_chains; ++i)
    {
        // Ids count from 1 while the array counts from 0: "exp1" sits at index 0, where
        // define_exp_bc (1) looks it up.
        const auto n = juce::String (i + 1);
        _exp_defs[size_t (i)] = std::make_shared<BlockChainDef> ("MOD", "exp" + n, "Exp " + n, false, false);
    }
}

void TheBlocks::add_cfo_defs()
{
    for (int i = 0; i < num_cfo_chains; ++i)
    {
        const auto n = juce::String (i + 1);
        auto def = std::make_shared<BlockChainDef> ("MOD", "cfo" + n, "LFO " + n, false, false);
        _cfo_defs.add (def);
        add_mod_sys_block_chain_def (def, true);
    }
}

void TheBlocks::finish (const std::shared_ptr<BlockChainDef>& def)
{
    def->add_all_param_defs();
    _all_defs.add (def);
}

} // namespace tlvn
