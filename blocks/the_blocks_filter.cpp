#include "blocks/the_blocks.h"

namespace tlvn
{

// The filter chain's blocks register here; until they exist the chain offers nothing.
void TheBlocks::define_filter_bc()
{
    finish (_fil_def);
}

} // namespace tlvn
