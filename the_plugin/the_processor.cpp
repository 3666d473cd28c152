#include "the_plugin/the_processor.h"

#include "state/checked_tree_reader.h"

namespace tlvn
{

const juce::Identifier TheProcessor::state_type ("Kelb_Plugin");

TheProcessor::TheProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput (
        "Output", juce::AudioChannelSet::stereo(), true)),
      _state (state_type)
{
    register_instance();
}

TheProcessor::~TheProcessor() = default;

const juce::String TheProcessor::getName() const
{
    return JucePlugin_Name;
}

bool TheProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.inputBuses.isEmpty() && layouts.outputBuses.size() == 1
           && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void TheProcessor::prepareToPlay (double, int) {}

void TheProcessor::releaseResources() {}

void TheProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals no_denormals;
    buffer.clear();
    midi.clear();
}

void TheProcessor::getStateInformation (juce::MemoryBlock& dest)
{
    juce::MemoryOutputStream out (dest, false);
    _state.writeToStream (out);
}

void TheProcessor::setStateInformation (const void* data, int size)
{
    if (size <= 0)
        return;

    juce::String why;
    auto tree = CheckedTreeReader::read (data, size_t (size), why);

    // A state of another type or a damaged one leaves the instance as it is.
    if (tree.hasType (state_type))
        _state = tree;
}

} // namespace tlvn

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new tlvn::TheProcessor();
}
