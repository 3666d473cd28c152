#include "the_plugin/plugin_processor.h"

#include "core/message_thread_access.h"
#include "core/simd.h"
#include "dsp/no_denormals.h"
#include "the_plugin/model.h"

#include <algorithm>
#include <limits>
#include <utility>

// The host's component handler, to announce a changed latency as the framework's VST3 side does.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant", "-Wextra-semi",
                                     "-Wunused-parameter", "-Wconversion", "-Wsign-conversion", "-Wpedantic",
                                     "-Wdeprecated-declarations", "-Wcast-align", "-Woverloaded-virtual")
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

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
    _chunk_midi.ensureSize (late_midi_reserve_bytes + chunk_midi_reserve_bytes + panic_midi_bytes);
    _late_midi.ensureSize (late_midi_reserve_bytes);

    startTimer (timer_period_ms);
}

PluginProcessor::~PluginProcessor()
{
    take_teardown_access();

    // Queued deliveries to this instance are dropped from here on.
    unlink_from_all();
    stopTimer();

    setIComponentHandler (nullptr);
}

const juce::String PluginProcessor::getName() const
{
    return JucePlugin_Name;
}

void PluginProcessor::prepareToPlay (double sample_rate, int)
{
    _active.store (false);

    // The host renders nothing meanwhile: the grid starts again at the first sample it asks for.
    _chunk_rendered = 0;
    _chunk_left = 0;
    _grid_restart.store (false);
    _late_midi.clear();
    if (auto model = get_model())
        model->prepare_to_play (sample_rate);

    // The framework tells the host when the value changed (its VST3 side asks for one more
    // restart then, from the message thread); the host reads it after this activation.
    setLatencySamples (_latency_samples.load());
    _active.store (true);
}

void PluginProcessor::releaseResources()
{
    _active.store (false);
}

namespace plugin_processor_detail
{
namespace
{

bool events_in_order (const juce::MidiBuffer& midi) noexcept
{
    int last = std::numeric_limits<int>::min();
    for (const auto event : midi)
    {
        if (event.samplePosition < last)
            return false;
        last = event.samplePosition;
    }
    return true;
}

} // namespace
} // namespace plugin_processor_detail

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Restores the caller's floating-point mode however the call ends.
    const ScopedDenormalsOff no_denormals;

    _playhead->AT_update (getPlayHead());

    AT_feed_mpe_instrument (midi);

    auto* const model = AT_get_model();
    const auto* bypass = getBypassParameter();
    const bool bypassed = bypass != nullptr && bypass->getValue() >= 0.5f;

    const int num_samples = buffer.getNumSamples();
    const int num_out_channels = juce::jmin (buffer.getNumChannels(), 2);
    const int chunk = juce::jmax (1, juce::jmin (_max_chunk_size, model != nullptr ? model->_out_buffer.length : _max_chunk_size));

    if (_grid_restart.load (std::memory_order_relaxed) && _grid_restart.exchange (false))
        _chunk_left = 0;
    _chunk_left = juce::jlimit (0, _chunk_rendered, _chunk_left);

    // A MidiBuffer's own calls keep its events in position order, and then one walk through
    // them hands each chunk its own: whatever lies before the block is passed over, whatever
    // lies after it is never reached. Its bytes are the host's to fill, though: a buffer out of
    // order has every event looked at for every chunk.
    const bool in_order = plugin_processor_detail::events_in_order (midi);
    auto next_event = midi.cbegin();
    const auto end_of_events = midi.cend();
    const auto take_events = [&] (int from, int to, juce::MidiBuffer& into, bool at_start) {
        const auto add = [&] (const juce::MidiMessageMetadata& event) {
            into.addEvent (event.data, event.numBytes, at_start ? 0 : event.samplePosition - from);
        };
        if (in_order)
        {
            for (; next_event != end_of_events; ++next_event)
            {
                const auto event = *next_event;
                if (event.samplePosition >= to)
                    break;
                if (event.samplePosition >= from)
                    add (event);
            }
        }
        else
        {
            for (const auto event : midi)
                if (event.samplePosition >= from && event.samplePosition < to)
                    add (event);
        }
    };

    // The samples up to the first grid point in this block were rendered with the chunk that
    // holds them, before their events arrived: those events wait for that grid point.
    const int first_grid_point = juce::jmin (_chunk_left, num_samples);
    if (first_grid_point > 0)
        take_events (0, first_grid_point, _late_midi, true);

    for (int pos = 0; pos < num_samples;)
    {
        if (_chunk_left == 0)
        {
            // A grid point: the whole chunk renders now, with every event it holds that has
            // arrived, the late ones first at its start.
            _chunk_midi.clear();
            for (const auto event : _late_midi)
                _chunk_midi.addEvent (event.data, event.numBytes, 0);
            _late_midi.clear();
            take_events (pos, juce::jmin (pos + chunk, num_samples), _chunk_midi, false);

            // Off the grid, as blocks rendered before it: chunks of the block's own, the last
            // one cut at the block's end.
            _chunk_rendered = _render_on_grid ? chunk : juce::jmin (chunk, num_samples - pos);
            if (model != nullptr)
                model->AT_render_next_block (_chunk_midi, _chunk_rendered);
            _chunk_left = _chunk_rendered;
        }

        const int n = juce::jmin (_chunk_left, num_samples - pos);
        const int offset = _chunk_rendered - _chunk_left;
        if (model != nullptr && ! bypassed)
            for (int ch = 0; ch < num_out_channels; ++ch)
                buffer.copyFrom (ch, pos, (ch == 0 ? model->_out_buffer.left() : model->_out_buffer.right()) + offset, n);

        _chunk_left -= n;
        pos += n;
    }

    // The instrument produces no MIDI.
    midi.clear();
}

void PluginProcessor::set_latency_samples (int samples)
{
    const int before = _latency_samples.exchange (samples);

    // Held with a reference of this call's own: the host may replace it meanwhile.
    Steinberg::FUnknown* handler = nullptr;
    {
        const juce::SpinLock::ScopedLockType lock (_component_handler_lock);
        handler = _component_handler;
        if (handler != nullptr)
            handler->addRef();
    }

    if (handler == nullptr)
    {
        setLatencySamples (samples);
        return;
    }

    // Inactive, the next activation sets it. The handler is the one the VST3 side keeps as an
    // IComponentHandler and hands over as its base.
    if (samples != before && _active.load() && MessageThreadAccess::this_thread_has_it())
        static_cast<Steinberg::Vst::IComponentHandler*> (handler)->restartComponent (Steinberg::Vst::kLatencyChanged);

    handler->release();
}

void PluginProcessor::setIComponentHandler (Steinberg::FUnknown* handler)
{
    if (handler != nullptr)
        handler->addRef();

    Steinberg::FUnknown* replaced = nullptr;
    {
        const juce::SpinLock::ScopedLockType lock (_component_handler_lock);
        replaced = std::exchange (_component_handler, handler);
    }

    if (replaced != nullptr)
        replaced->release();
}

void PluginProcessor::AT_feed_mpe_instrument (const juce::MidiBuffer& midi)
{
    if (_mpe_instrument == nullptr)
        return;
    auto& instrument = *_mpe_instrument;

    // A look first: the locked exchange only when a restart waits.
    if (_mpe_restart.load (std::memory_order_relaxed) && _mpe_restart.exchange (false))
        instrument.release_all_notes();

    if (_mpe_watched.load (std::memory_order_relaxed))
        for (const auto event : midi)
        {
            // System messages mean nothing to the instrument, and a long one would be copied to
            // the heap.
            if (event.numBytes < 1 || event.numBytes > 3 || event.data[0] >= 0xf0)
                continue;

            const juce::MidiMessage message (event.data, event.numBytes, event.samplePosition);
            if (event.numBytes == 3 && message.isController()
                && _rpn_detector.completes_parameter_message (message.getChannel(), message.getControllerNumber(),
                                                              message.getControllerValue()))
                continue;

            instrument.process_next_midi_event (message);
        }

    // Published only when something changed, so a quiet block copies nothing.
    if (instrument.get_change_count() == _mpe_published_changes)
        return;
    _mpe_published_changes = instrument.get_change_count();

    auto& out = _mpe_notes.back();
    const int held = instrument.get_num_playing_notes();
    const int first = std::max (0, held - MpeNotes::capacity);
    out.num_notes = held - first;
    for (int i = 0; i < out.num_notes; ++i)
        out.notes[(size_t) i] = instrument.get_note (first + i);
    out.changes = _mpe_published_changes;
    _mpe_notes.publish();
}

void PluginProcessor::watch_mpe_display (bool watching)
{
    _mpe_watchers = std::max (0, _mpe_watchers + (watching ? 1 : -1));
    _mpe_watched.store (_mpe_watchers > 0, std::memory_order_relaxed);
    _mpe_restart.store (true);
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

void PluginProcessor::reset()
{
    _grid_restart.store (true);
    if (auto model = get_model())
        model->stop_all_sound();
}

void PluginProcessor::getStateInformation (juce::MemoryBlock& dest)
{
    const MessageThreadAccess access ("state save");
    if (auto model = get_model())
        model->_state->get_plugin_state (dest, model->use_xml_to_store_data_in_host());
}

void PluginProcessor::setStateInformation (const void* data, int size)
{
    log ("received call for set_plugin_state");

    const MessageThreadAccess access ("state load");
    if (auto model = get_model())
        model->set_plugin_state (data, size);
}

void PluginProcessor::take_teardown_access()
{
    if (! _teardown_access.has_value())
        _teardown_access.emplace ("instance destruction");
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
