#include "blocks/mapper_blocks.h"
#include "blocks/the_blocks.h"
#include "core/the_log.h"

namespace tlvn
{

void TheBlocks::define_exp_bc (int number)
{
    if (number < 1 || number > num_exp_chains)
    {
        TheLog::log_static_msg ("TheBlocks::define_exp_bc: no expression chain " + juce::String (number));
        return;
    }
    add_mod_sys_block_chain_def (_exp_defs[size_t (number - 1)], false);
}

// Every mapper chain offers the same blocks in the same order; an LFO chain offers POS too, at
// the head of its strip (sort order -10, one unnumbered instance). The categories only shape the
// add menu: three differently named separator groups, POS above them without a header. The ids
// formed here are host parameter ids stored in presets and host projects: neither the order, the
// counts nor the prefixes change.
void TheBlocks::add_mod_sys_block_chain_def (std::shared_ptr<BlockChainDef> def, bool is_lfo)
{
    if (def == nullptr)
        return;

    if (is_lfo)
        def->add<PhaserOffsetBlock> (1, "z03_03", BlockNumbering::single, BlockChainDef::single_sort_order);

    def->_current_category = "-";
    def->add<ModSysAmtBlock> (3, {});
    def->add<ModSysCurveBlock> (2, {});
    def->add<ModSysSoftBlock> (2, {});

    def->_current_category = "-2";
    def->add<ModSysJitBlock> (2, {});
    def->add<ModSysRndTrigBlock> (2, "z03_02");

    def->_current_category = "-3";
    def->add<ModSysVisBlock> (2, "z03_02");

    finish (def);
}

} // namespace tlvn
