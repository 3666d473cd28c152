// The model's audio loop, its preparation and the panic it carries out for the message thread.

#include "the_plugin/the_model.h"

#include "blocks/block_chain.h"
#include "dsp/clouds_reverb.h"
#include "the_plugin/the_out.h"
#include "the_plugin/the_synth.h"

namespace tlvn
{

namespace the_model_audio_detail
{
namespace
{

bool is_note_on_or_off (const juce::MidiMessageMetadata& event) noexcept
{
    return event.numBytes > 0 && event.data[0] >= 0x80 && event.data[0] <= 0x9f;
}

/** What the synthesizer cannot use and would copy to the heap: system exclusive and any other
    event longer than a channel message. */
bool is_long_message (const juce::MidiMessageMetadata& event) noexcept
{
    return event.numBytes > 3 || (event.numBytes > 0 && event.data[0] == 0xf0);
}

/** Keeps the events `keep` accepts, in order, through `scratch`. Both buffers keep their
    storage: `midi` only shrinks, and `scratch` is reserved for a chunk's events. */
template <typename Keep>
void filter_midi (juce::MidiBuffer& midi, juce::MidiBuffer& scratch, const Keep& keep) noexcept
{
    scratch.clear();
    for (const auto event : midi)
        if (keep (event))
            scratch.addEvent (event.data, event.numBytes, event.samplePosition);

    midi.clear();
    for (const auto event : scratch)
        midi.addEvent (event.data, event.numBytes, event.samplePosition);
}

} // namespace
} // namespace the_model_audio_detail

void TheModel::prepare_to_play (double sample_rate)
{
    if (_midi_chain != nullptr)
        _midi_chain->set_sample_rate (sample_rate);
    if (_synth != nullptr)
        _synth->prepare_to_play (sample_rate);
    if (_out != nullptr)
        _out->set_sample_rate (sample_rate);
    if (_fx1_chain != nullptr)
        _fx1_chain->set_sample_rate (sample_rate);
    for (auto& chain : _exp_chains)
        if (chain != nullptr)
            chain->set_sample_rate (sample_rate);

    _sample_rate = sample_rate;
    load_mute_gain.set_sample_rate (sample_rate);
    _last_note_grabber.set_sample_rate (sample_rate);

    // The limiter's look-ahead is counted in samples at this rate.
    update_latency();
}

void TheModel::timerCallback()
{
    _last_note_grabber.MT_report_overflow();
    _last_note_grabber.MT_bring_in_ahead();
    CloudsFX::RevCtrler::MT_report_block_size();
}

void TheModel::panic()
{
    if (_midi_chain != nullptr)
        _midi_chain->_panic_countdown.exchange (BlockChain::panic_chunks);
    if (_synth != nullptr)
        _synth->panic();

    // The effect chain, the limiter and the recorder belong to the audio thread: it resets them
    // at the start of its next chunk, so the panic still silences within one chunk.
    _panic_requested.store (true, std::memory_order_release);
    if (_out != nullptr)
        _out->request_limiter_reset();
}

void TheModel::AT_count_held_notes (const juce::MidiBuffer& midi) noexcept
{
    for (const auto event : midi)
    {
        if (event.numBytes < 3)
            continue;
        const auto status = event.data[0] & 0xf0;
        if (status == 0x90 && event.data[2] > 0)
            _last_note_grabber.AT_note_on (event.samplePosition);
        else if (status == 0x80 || status == 0x90)
            _last_note_grabber.AT_note_off();
    }
}

void TheModel::AT_run_midi_chain (juce::MidiBuffer& midi, int num_samples) noexcept
{
    if (_midi_chain == nullptr)
        return;

    auto& countdown = _midi_chain->_panic_countdown;
    const int counter = countdown.load();
    auto* sequence = _midi_chain->AT_adopt_sequence().sequence;

    // A panic (re)starts: the blocks forget what they held before the chunk's events reach them.
    if (counter >= BlockChain::panic_chunks)
    {
        _keys_started_in_panic.reset();
        if (sequence != nullptr)
            for (auto* block : sequence->_blocks)
            {
                block->AT_apply_pending_insert();
                block->on_midi_panic();
            }
    }

    const bool on = _midi_chain->is_switched_on();
    if (sequence != nullptr)
        for (auto* block : sequence->_blocks)
        {
            block->AT_apply_pending_insert();
            block->process_midi (midi, num_samples, on);
        }

    if (counter <= 0)
        return;

    // All notes off on one channel per chunk, from 16 down to 1, ahead of the chunk's own events
    // and sparing the keys played since the panic began: a load never swallows what the player
    // plays right after it.
    for (const auto event : midi)
    {
        if (! the_model_audio_detail::is_note_on_or_off (event) || event.numBytes < 3)
            continue;
        const auto key = size_t ((event.data[0] & 0x0f) * 128 + (event.data[1] & 0x7f));
        _keys_started_in_panic.set (key, (event.data[0] & 0xf0) == 0x90 && event.data[2] > 0);
    }

    const int channel = juce::jmin (counter, BlockChain::panic_chunks);
    _midi_scratch.clear();
    for (int note = 0; note < 128; ++note)
    {
        if (_keys_started_in_panic.test (size_t ((channel - 1) * 128 + note)))
            continue;
        const juce::uint8 off[] = { (juce::uint8) (0x80 + channel - 1), (juce::uint8) note, 0 };
        _midi_scratch.addEvent (off, 3, 0);
    }
    for (const auto event : midi)
        _midi_scratch.addEvent (event.data, event.numBytes, event.samplePosition);

    midi.clear();
    for (const auto event : _midi_scratch)
        midi.addEvent (event.data, event.numBytes, event.samplePosition);

    countdown.fetch_add (-1);
}

void TheModel::AT_render_next_block (juce::MidiBuffer& midi, int num_samples)
{
    const int n = juce::jlimit (0, _out_buffer.length, num_samples);
    const bool loading = is_loading_patch.load();

    // What the message thread's panic left for this chunk; a look first, so a quiet chunk pays
    // no locked exchange.
    if (_panic_requested.load (std::memory_order_acquire) && _panic_requested.exchange (false, std::memory_order_acq_rel))
    {
        if (_fx1_chain != nullptr)
            _fx1_chain->panic();
        _last_note_grabber.reset_held_notes();
    }

    load_mute_gain.set_target (loading ? 0.0f : 1.0f);

    // While a preset loads no note starts or ends; controllers and the rest pass.
    if (loading)
        the_model_audio_detail::filter_midi (midi, _midi_scratch, [] (const auto& event) { return ! the_model_audio_detail::is_note_on_or_off (event); });

    if (_synth != nullptr)
        _synth->_mpe_memory.process (midi);

    AT_count_held_notes (midi);
    AT_run_midi_chain (midi, n);

    // The synthesizer clears what it renders into itself.
    if (n > 0 && _synth == nullptr)
        _out_buffer.clear (n);

    if (n > 0 && _synth != nullptr)
    {
        bool has_long_message = false;
        for (const auto event : midi)
            has_long_message = has_long_message || the_model_audio_detail::is_long_message (event);
        if (has_long_message)
            the_model_audio_detail::filter_midi (midi, _midi_scratch, [] (const auto& event) { return ! the_model_audio_detail::is_long_message (event); });

        _synth->render_next_block (_out_buffer, midi, n);
    }

    float* left = _out_buffer.left();
    float* right = _out_buffer.right();
    if (_out != nullptr)
        _out->AT_process (left, right, n);
    _last_note_grabber.AT_record (left, right, n);

    // After the meters and the recorder: they see the unmuted signal.
    if (n > 0 && (loading || load_mute_gain.countdown > 0))
        for (int i = 0; i < n; ++i)
        {
            const float gain = load_mute_gain.next();
            left[i] *= gain;
            right[i] *= gain;
        }

    midi.clear();
}

} // namespace tlvn
