#pragma once

#include "blocks/the_blocks.h"
#include "the_plugin/model.h"

#include <atomic>

namespace tlvn
{

/** The product's model: the generic model with the processor's chain definitions. It keeps its
    host state binary. Until the synthesizer, its strips and the output stage join it, it renders
    silence. */
class TheModel : public Model
{
public:
    TheModel (PluginProcessor& processor, const TheBlocks& blocks);
    ~TheModel() override;

    void prepare_to_play (double sample_rate) override;
    void stop_all_sound() override {}

    /** Audio thread: the chunk's output, silence for now. */
    void AT_render_next_block (juce::MidiBuffer& chunk_midi, int num_samples) override;
    using Model::AT_render_next_block;

    /** Raises the tear-down flag: from here on nothing starts new work. */
    void on_tear_down() override { _tear_down.store (true); }

    bool use_xml_to_store_data_in_host() const override { return false; }

    /** A copy: it shares the processor's definitions. */
    TheBlocks _blocks;
    std::atomic<bool> _tear_down { false };
    double _sample_rate = -1.0;
};

} // namespace tlvn
