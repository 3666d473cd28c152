#include "blocks/analog_filter_block.h"
#include "blocks/comb_filter_block.h"
#include "blocks/mm_filter_block.h"
#include "blocks/reso_block.h"
#include "blocks/the_blocks.h"

namespace tlvn
{

// The filter chain's block types, in the order of its add menu; their ids are stored in
// presets and host projects, so neither order nor counts change.
void TheBlocks::define_filter_bc()
{
    _fil_def->_current_category = "FILTER";
    _fil_def->add<AnalogFilterBlock> (2, {});
    _fil_def->add<MmFilterBlock> (2, {});
    _fil_def->add<CombFilterBlock> (2, {});
    _fil_def->add<ResoBlock> (2, "z03_00");
    finish (_fil_def);
}

} // namespace tlvn
