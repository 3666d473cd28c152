#pragma once

#include "blocks/the_blocks.h"
#include "the_plugin/model.h"

#include <atomic>
#include <utility>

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

    // ---- LFO rates from a sample's length (the_model_lfo_rate.cpp) ---------------------------
    // The oscillator page lets the LFOs follow a resynthesised sample: a cycle as long as the
    // sample, or a power-of-two multiple or fraction of it. Message thread.

    /** A rate and a tempo ((rate, bpm)) whose cycle of 240 / (bpm x rate) seconds lasts
        `seconds`, doubled or halved into reach, starting from the host tempo; (-1, -1) when no
        pair fits the LFO ranges (those of LFO 1, which all LFOs share). */
    std::pair<double, double> compute_rate_and_bpm_for_sample_duration (double seconds) const;

    /** Sets LFO `lfo` (1..3) to the pair for `seconds`: sync on only when the tempo is the host's
        own, then tempo and rate; one gesture each and no undo transaction of its own (the caller
        names the step). A duration no pair fits changes nothing. */
    void set_lfo_rate_from_duration (int lfo, double seconds);

    /** The LFO entries of the modulation strip, in strip order. */
    juce::Array<juce::ValueTree> get_all_active_lfo_vts() const;

    /** The fitting itself, for the given host tempo and ranges; bounded for every input. */
    static std::pair<double, double> fit_rate_and_bpm (double seconds, double host_bpm, double rate_min,
                                                       double rate_max, double bpm_min, double bpm_max);

    /** The host tempo the LFO rates start from: the transport snapshot's, 120 until a host
        reports one. */
    double get_host_bpm() const;
    // ---- end of LFO rates ----------------------------------------------------------------------

    /** A copy: it shares the processor's definitions. */
    TheBlocks _blocks;
    std::atomic<bool> _tear_down { false };
    double _sample_rate = -1.0;
};

} // namespace tlvn
