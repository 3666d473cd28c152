#include "the_plugin/the_processor.h"

#include "core/the_vst.h"
#include "params/param_description.h"
#include "state/checked_tree_reader.h"
#include "the_plugin/the_params.h"

namespace tlvn
{

// A reference, so it is bound before any static initialisation runs and never depends on the
// order in which the constants' files are initialised.
const juce::Identifier& TheProcessor::state_type = TheVST::_preset_format_id;

TheProcessor::TheProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput (
        "Output", juce::AudioChannelSet::stereo(), true)),
      _state (state_type)
{
    register_instance();

    // The catalogue must hold the product's table before any host parameter is made from it;
    // a later instance finds every id registered and changes nothing.
    log ("TheProcessor::add params ... ");
    TheParams::add_all();
    log ("Defined " + juce::String (ParamDescription::get_all_param_descriptions().size())
         + " host parameters.");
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
