#include "blocks/the_blocks.h"

namespace tlvn
{

// The effect chain's blocks (reverbs, delays, modulation effects, dynamics, distortion)
// register here; until they exist the chain offers nothing.
void TheBlocks::define_fx_bc (int)
{
    finish (_fx1_def);
}

} // namespace tlvn
