#pragma once

#include "dsp/stereo_buffer.h"
#include "modulation/mod_src_provider.h"
#include "modulation/mod_src_registry.h"
#include "modulation/mod_strip_state.h"
#include "modulation/modulation_registry.h"
#include "modulation/modulation_updater.h"
#include "params/mod_sys.h"
#include "params/param_description.h"
#include "params/param_registry.h"
#include "state/lock_with_counter.h"
#include "state/the_state.h"
#include "state/tlvn_undo_manager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <memory>

namespace tlvn
{

class PluginProcessor;
class SynthView;

/** The part of an instance's objects that does not depend on the product: the host-parameter
    tree (one host parameter per catalogue entry flagged for the host, in ascending id order
    unless every entry has an order), the state owner, the parameter registry, the modulation
    system's hub and registries, the state lock and the two output buffers the product model
    renders each chunk into. It restores the state the host hands back and answers the host
    parameters' requests for texts of the product's own.

    The processor owns the model through a shared pointer; the model keeps a reference to the
    processor and is destroyed before it. Message thread, except where said. */
class Model
    : public Value2StringAccessor
    , public Logging
{
public:
    explicit Model (PluginProcessor& processor);

    /** Detaches the host parameters from the processor's parameters, which outlive the model,
        before the members go. */
    ~Model() override;

    /** The registered text of the value for the parameter id; empty (default formatting) when
        the id has none. Any thread: hosts ask for texts on their own threads. */
    juce::String get_specific_conversion (juce::String id, float value) override;

    virtual void prepare_to_play (double sample_rate) = 0;
    virtual void stop_all_sound() = 0;

    /** Renders one chunk of at most the processor's chunk size into `_out_buffer`; nothing here.
        Audio thread. */
    virtual void AT_render_next_block (juce::MidiBuffer& chunk_midi, int num_samples);

    /** A render entry that writes into the given arrays; nothing here, and never called by the
        processor, which renders through the entry above. Audio thread. */
    virtual void AT_render_next_block (float* left, float* right, int num_samples);

    /** The product processor calls it before it releases the model. */
    virtual void on_tear_down() = 0;

    /** The form of the host blob: XML here; a product model may keep it binary. Writer and
        reader both ask, so they always agree. */
    virtual bool use_xml_to_store_data_in_host() const { return true; }

    /** Restores a host blob through the state owner (failures are its to report) and forgets the
        preset file the state came from. Runs on the host's calling thread, with the message
        thread's rights there (the processor takes them); applied on return. */
    virtual void set_plugin_state (const void* data, int size);

    /** Ties the mod strip to the live sources: first, under the state lock, every sanitizer of
        the strip vets the strip's own tree (so it holds its mandatory sources); then a source
        tree entering the strip becomes a live source of the provider, built by its kind's
        factory for the synthesizer; a tree leaving it takes its live source away, together with
        every modulation aimed at that source's own host parameters. The sources of the trees
        already in the strip are made at once, in strip order. The product model calls it once, after its synthesizer exists and the
        strip holds its mandatory entries. Message thread. */
    void init_the_mod_sys (const SynthView* synth, ModSrcProvider* provider, ModSrcRegistry* registry,
                           ModStripState* strip);

    TlvnUndoManager* const _undo_manager;
    PluginProcessor& _processor;
    StereoBuffer _out_buffer;
    const int _num_voices;
    std::shared_ptr<juce::AudioProcessorValueTreeState> _apvts;

    // The modulation system: the hub first, then its parts, each entering itself in the hub so
    // that any of them finds the others.
    std::shared_ptr<IModSys> _mod_sys;
    std::shared_ptr<ModSrcRegistry> _mod_src_registry;
    std::shared_ptr<ModSrcProvider> _mod_src_provider;

    std::shared_ptr<LockWithCounter> _state_lock;
    std::shared_ptr<ParamRegistry> _param_registry;
    std::shared_ptr<TheState> _state;
    std::shared_ptr<ModulationRegistry> _modulation_registry;
    std::shared_ptr<ModulationUpdater> _modulation_updater;
    std::shared_ptr<ModStripState> _mod_strip_state;

    /** Texts of the product's own by parameter id; fixed after construction. */
    std::map<juce::String, std::function<juce::String (float)>> _specific_conversions;

protected:
    /** What a product model adds to what every new source gets: its setup and the chains its
        expression and LFO sources map their values through. Nothing here. */
    virtual void complete_mod_src_environment (ModSrcEnvironment&) const {}

private:
    /** What a kind's factory gets besides the tree. */
    ModSrcEnvironment mod_src_environment (const SynthView* synth, const ModSrcProvider* provider) const;

    JUCE_DECLARE_NON_COPYABLE (Model)
};

} // namespace tlvn
