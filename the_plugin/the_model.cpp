#include "the_plugin/the_model.h"

namespace tlvn
{

TheModel::TheModel (PluginProcessor& processor, const TheBlocks& blocks)
    : Model (processor)
    , _blocks (blocks)
{
}

TheModel::~TheModel() = default;

void TheModel::prepare_to_play (double sample_rate)
{
    _sample_rate = sample_rate;
}

void TheModel::AT_render_next_block (juce::MidiBuffer& chunk_midi, int num_samples)
{
    _out_buffer.clear (num_samples);
    chunk_midi.clear();
}

} // namespace tlvn
