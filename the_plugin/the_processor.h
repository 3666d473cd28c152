#pragma once

#include "blocks/the_blocks.h"
#include "the_plugin/plugin_processor.h"
#include "the_plugin/the_model.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tlvn
{

/** The audio component a host creates for each instance of the product: the generic processor
    with the product's chain definitions and their block menus, its parameter catalogue, the
    crash handler, the product model and the MPE zone layout of the processor's own instrument.

    The crash handler is installed unless the environment variable "TLVN_NO_CRASH_HANDLER" is
    set (tests and test hosts set it, so a failing test reports as a failure, not as a crash
    log and SIGKILL). */
class TheProcessor : public PluginProcessor
{
public:
    TheProcessor();
    ~TheProcessor() override;

    /** The product editor on this processor and its model's host-parameter tree. Defined with the
        editor, which lives above this folder. */
    juce::AudioProcessorEditor* create_plugin_ui() override;

    std::shared_ptr<Model> get_model() const override { return _model; }
    Model* AT_get_model() const noexcept override { return _model.get(); }
    juce::AudioProcessorParameter* getBypassParameter() const override { return _bypass_param.get(); }

    /** Gives the processor's own instrument its zones: the legacy mode first (a range of 24 over
        channels 1-16) when it is not in it, pitch bend tracked over all notes of a channel, then
        a lower zone of 15 member channels with a per-note bend range of 48 and a master range
        of 24, and no upper zone. */
    static void configure_mpe_instrument (MpeInstrument& instrument);

    /** The root type of the state the host stores: the product's state format. */
    static const juce::Identifier& state_type;

    TheBlocks _blocks;
    std::shared_ptr<TheModel> _model;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TheProcessor)
};

} // namespace tlvn
