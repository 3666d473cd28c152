#include "the_plugin/plugin_processor.h"

#include "core/simd.h"
#include "the_plugin/model.h"

namespace tlvn
{

PluginProcessor::BusesProperties PluginProcessor::bus_declaration()
{
    return BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (bus_declaration())
    , _registered ((register_instance(), true))
    , _undo_manager_ptr (std::make_shared<TlvnUndoManager> (get_instance_nbr()))
    , _undo_manager (_undo_manager_ptr.get())
    , _playhead (std::make_shared<Playhead> (this))
    , _user_message (std::make_shared<UserMessage>())
    , _bypass_param (std::make_shared<juce::AudioParameterBool> (juce::ParameterID ("byps", 0), "Bypass", false))
{
    // The bypass switch is not in the parameter list: the host reaches it through
    // getBypassParameter, which the product processor answers.
    log ("Loaded as " + juce::String (getWrapperTypeDescription (wrapperType)));
    log ("COMPILATION TIMESTAMP: --------------------- "
         + juce::Time::getCompilationDate().toString (true, true, true, false) + " ---------------------------------");

    SIMD::run_checks (this);

    // Ordinary chunk traffic then needs no allocation on the audio thread.
    _chunk_midi.ensureSize (chunk_midi_reserve_bytes);

    startTimer (timer_period_ms);
}

PluginProcessor::~PluginProcessor()
{
    // Queued deliveries to this instance are dropped from here on.
    unlink_from_all();
    stopTimer();
}

const juce::String PluginProcessor::getName() const
{
    return JucePlugin_Name;
}

void PluginProcessor::prepareToPlay (double sample_rate, int)
{
    if (auto model = get_model())
        model->prepare_to_play (sample_rate);
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

void PluginProcessor::reset()
{
    if (auto model = get_model())
        model->stop_all_sound();
}

void PluginProcessor::getStateInformation (juce::MemoryBlock& dest)
{
    if (auto model = get_model())
        model->_state->get_plugin_state (dest, model->use_xml_to_store_data_in_host());
}

void PluginProcessor::setStateInformation (const void* data, int size)
{
    log ("received call for set_plugin_state");

    if (auto model = get_model())
        model->set_plugin_state (data, size);
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto main_in = layouts.getMainInputChannelSet();
    const auto main_out = layouts.getMainOutputChannelSet();

    if (main_in.size() == 0 && main_out.size() == 0)
        return true;

    if (main_out != juce::AudioChannelSet::stereo())
        return false;

    return main_in.size() == 0;
}

void PluginProcessor::timerCallback()
{
    _settings.reload();
    on_timer_callback();
}

} // namespace tlvn
