#include "blocks/the_blocks.h"

namespace tlvn
{

// The oscillator chain's blocks register here; until they exist the chain offers nothing.
void TheBlocks::define_osc_bc (int)
{
    finish (_osc1_def);
}

} // namespace tlvn
