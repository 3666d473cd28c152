#pragma once

#include "params/param_description.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tlvn::test
{

/** The least processor that holds host parameters the way the model does: an
    AudioProcessorValueTreeState of root "Kelb_Plugin" built from the catalogue's layout, with an
    undo manager. It renders nothing and needs no audio device. */
class ParamTestProcessor : public juce::AudioProcessor
{
public:
    /** `shared_undo_manager`, when given, takes the place of the processor's own, as the
        instance's undo manager does in the product. */
    explicit ParamTestProcessor (Value2StringAccessor* accessor = nullptr,
                                 juce::UndoManager* shared_undo_manager = nullptr)
        : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
        , apvts (*this, shared_undo_manager != nullptr ? shared_undo_manager : &undo_manager, "Kelb_Plugin",
                 ParamDescription::create_param_layout (accessor))
    {
    }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = apvts.getParameter (id);
        jassert (p != nullptr);
        return *p;
    }

    juce::StringArray parameter_ids() const
    {
        juce::StringArray ids;
        for (auto* p : getParameters())
            if (auto* with_id = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
                ids.add (with_id->getParameterID());
        return ids;
    }

    const juce::String getName() const override { return "ParamTestProcessor"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::UndoManager undo_manager;
    juce::AudioProcessorValueTreeState apvts;
};

} // namespace tlvn::test
