#pragma once

#include "core/the_log.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tlvn
{

/** The audio component a host creates for each instance.

    For now it has the product's bus layout and MIDI behaviour, keeps its state as one value
    tree and renders silence; the synthesis engine takes over processBlock later. */
class TheProcessor
    : public juce::AudioProcessor
    , public Logging
{
public:
    TheProcessor();
    ~TheProcessor() override;

    const juce::String getName() const override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void prepareToPlay (double sample_rate, int max_block_size) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& dest) override;
    void setStateInformation (const void* data, int size) override;

    /** The root type of the state the host stores: the product's state format. */
    static const juce::Identifier& state_type;

private:
    juce::ValueTree _state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TheProcessor)
};

} // namespace tlvn
