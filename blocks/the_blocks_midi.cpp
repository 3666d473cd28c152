#include "blocks/midi/midi_arp_block.h"
#include "blocks/midi/midi_note_blocks.h"
#include "blocks/the_blocks.h"

namespace tlvn
{

// The MIDI chain offers its four blocks in this order, one instance each, numbered all the same
// ("MidiArp_1"), without categories or version prefixes.
void TheBlocks::define_midi_bc()
{
    _midi_def->_current_category = {};
    _midi_def->add<MidiChordBlock> (1, {}, BlockNumbering::forced);
    _midi_def->add<MidiArpBlock> (1, {}, BlockNumbering::forced);
    _midi_def->add<MidiScaleBlock> (1, {}, BlockNumbering::forced);
    _midi_def->add<MidiTransposeBlock> (1, {}, BlockNumbering::forced);
    finish (_midi_def);
}

} // namespace tlvn
