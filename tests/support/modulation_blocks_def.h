#pragma once

// A filter chain definition of the tests' and benchmarks' own holding the voice modulation
// blocks.

#include "blocks/am_block.h"
#include "blocks/block_chain_def.h"
#include "blocks/fm_block.h"
#include "blocks/orb_mod_block.h"
#include "blocks/rm_block.h"

#include <memory>

namespace tlvn::test
{

/** Chain "fil": FM twice, orbit, AM and ring three times each; their parameters are in the
    catalogue once this returns. */
inline std::shared_ptr<BlockChainDef> make_modulation_blocks_def()
{
    auto def = std::make_shared<BlockChainDef> ("FIL", "fil", "Fil", true, true);
    def->_current_category = "MODULATION";
    def->add<FMBlock> (2, {});
    def->add<OrbModBlock> (3, {});
    def->add<AMBlock> (3, {});
    def->add<RMBlock> (3, {});
    def->add_all_param_defs();
    return def;
}

} // namespace tlvn::test
