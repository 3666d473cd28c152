#include "blocks/the_blocks.h"

namespace tlvn
{

// The MIDI blocks (chord, arpeggiator, scale, transpose) register here, one forced-numbered
// instance each; until they exist the chain offers nothing.
void TheBlocks::define_midi_bc()
{
    finish (_midi_def);
}

} // namespace tlvn
