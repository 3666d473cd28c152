#include "blocks/the_blocks.h"

namespace tlvn
{

void TheBlocks::define_exp_bc (int number)
{
    jassert (number >= 1 && number <= num_exp_chains);
    if (number >= 1 && number <= num_exp_chains)
        add_mod_sys_block_chain_def (_exp_defs[size_t (number - 1)], false);
}

// The mapper blocks (POS for LFO chains only, then AMT, CURVE, SOFT, JIT, NOTE-RANDOM,
// VISUALIZER) register here; until they exist the chains offer nothing.
void TheBlocks::add_mod_sys_block_chain_def (std::shared_ptr<BlockChainDef> def, bool)
{
    if (def != nullptr)
        finish (def);
}

} // namespace tlvn
