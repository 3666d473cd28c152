#include "dsp/midi/arpeggiator.h"

#include "dsp/midi/midi_bytes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tlvn
{

SortedKeys::SortedKeys()
{
    keys.reserve ((size_t) max_keys);
    play_order.reserve ((size_t) max_keys);
}

bool SortedKeys::add (const ArpKey& key)
{
    const auto at = std::lower_bound (keys.begin(), keys.end(), key);
    if (at != keys.end() && *at == key)
        at->velocity = key.velocity;
    else if (keys.size() < (size_t) max_keys)
        keys.insert (at, key);
    else
        return false;

    if (keep_order)
    {
        std::erase (play_order, key);
        play_order.push_back (key);
    }
    return true;
}

void SortedKeys::remove (const ArpKey& key)
{
    const auto at = std::lower_bound (keys.begin(), keys.end(), key);
    if (at != keys.end() && *at == key)
        keys.erase (at);
    if (keep_order)
        std::erase (play_order, key);
}

void SortedKeys::remove_channels (int first, int last) noexcept
{
    const auto in_span = [first, last] (const ArpKey& k) { return k.channel >= first && k.channel <= last; };
    std::erase_if (keys, in_span);
    std::erase_if (play_order, in_span);
}

void SortedKeys::clear() noexcept
{
    keys.clear();
    play_order.clear();
}

FlexibleEventDelay::FlexibleEventDelay()
{
    events.reserve ((size_t) max_events);
}

bool FlexibleEventDelay::add (int64_t time, const juce::MidiMessage& message)
{
    if (! has_room())
        return false;
    events.push_back ({ time, message });
    return true;
}

std::vector<FlexibleEventDelay::Event>::iterator FlexibleEventDelay::find_earliest() noexcept
{
    auto earliest = events.end();
    for (auto it = events.begin(); it != events.end(); ++it)
        if (earliest == events.end() || it->time < earliest->time)
            earliest = it;
    return earliest;
}

void TicDivider::set_sample_rate (double sr) noexcept
{
    if (! (sr > 0.0) || ! std::isfinite (sr))
        return;
    sample_rate = sr;
    if (cycle_rate > 0.0)
        samples_per_tic = sample_rate * 240.0 * tic_fraction / cycle_rate;
}

void TicDivider::set_tempo (double rate, double bpm) noexcept
{
    const double new_cycle_rate = rate * bpm * 0.0625;
    const double new_samples_per_tic = sample_rate * 240.0 * tic_fraction / new_cycle_rate;
    if (! (new_samples_per_tic > 0.0) || ! std::isfinite (new_samples_per_tic))
        return;
    cycle_rate = new_cycle_rate;
    samples_per_tic = new_samples_per_tic;
}

void TicDivider::step_through (const juce::MidiBuffer& in, int n)
{
    auto it = in.cbegin();
    const auto end = in.cend();
    while (it != end && (*it).samplePosition < 0)
        ++it;

    for (int i = 0; i < n; ++i)
    {
        for (; it != end && (*it).samplePosition == i; ++it)
            _handle_next_msg ((*it).getMessage(), i);

        ++sample_counter;
        if ((double) sample_counter >= next_tic_at)
        {
            tic += 1.0;
            next_tic_at += samples_per_tic;
            _handle_next_tic (i, tic);
        }
    }
}

ArpPlayer::ArpPlayer()
{
    tic_fraction = 1.0 / 768.0;
    set_tempo (default_rate, default_bpm);
}

void ArpPlayer::process (juce::MidiBuffer& buffer, int n)
{
    if (n <= 0)
        return;

    if (! enabled)
    {
        if (active)
            switch_off (buffer);
        else
            cleaner.process (buffer);
        return;
    }

    if (! active)
    {
        switch_on (buffer, n);
        return;
    }

    double gate_samples = (double) get_gate() * tics_per_beat * samples_per_tic;
    if (! (gate_samples > 0.0))
        gate_samples = 0.0;
    gate_length = (int) std::min (gate_samples, 2.0e9);

    output.clear();
    step_through (buffer, n);
    delay.process (output, n, gate_length);
    cleaner.process (output.buffer());
    output.hand_over (buffer);
}

void ArpPlayer::switch_on (juce::MidiBuffer& buffer, int n)
{
    delay.clear();
    output.clear();
    cleaner.release (output); // the notes that passed while the player was off
    active = true;

    // Keys pressed in this very block go to the player; passed on as they are, they would sound
    // with nothing left to end them, since their note-offs will be the player's to take.
    // The pattern itself starts with the next block.
    for (const auto event : buffer)
        if (event.samplePosition >= 0 && event.samplePosition < n)
            _handle_next_msg (event.getMessage(), event.samplePosition);

    output.hand_over (buffer);
}

void ArpPlayer::switch_off (juce::MidiBuffer& buffer)
{
    keys.clear();
    output.clear();
    // The waiting note-offs end their notes; the cleaner counts them, so its release adds only
    // what they leave, and every note ends once.
    delay.flush (output);
    cleaner.process (output.buffer());
    cleaner.release (output);
    active = false;

    // The block's own events already belong to the stream the switched-off player passes on:
    // through the cleaner, a key pressed now is counted, so its note-off will get through.
    cleaner.process (buffer);
    for (const auto event : buffer)
    {
        if (MidiBytes::note_kind (event.data, event.numBytes) == MidiBytes::NoteKind::note_off)
            output.add_release (event.data, event.numBytes, event.samplePosition);
        else
            output.add_capped (event.data, event.numBytes, event.samplePosition);
    }

    output.hand_over (buffer);
}

void ArpPlayer::play_note (int channel, int note, uint8_t velocity)
{
    if (! delay.has_room() || ! output.capped_room_for (MidiOutput::event_bytes (3)))
        return;
    channel = juce::jlimit (1, 16, channel);

    // The same note still sounding from an earlier step (a restart a few samples after a beat,
    // a gate longer than a step, two keys folding onto one note) ends here first: a second
    // note-on would leave the synthesizer a voice that its one note-off cannot end.
    delay.take_out (output, gate_length, beat_position, [channel, note] (const juce::MidiMessage& m) {
        return m.getChannel() == channel && m.getNoteNumber() == note;
    });

    const uint8_t on[3] { (uint8_t) (0x90 | (channel - 1)), (uint8_t) note, velocity };
    if (output.add_capped (on, 3, beat_position))
        delay.add (delay.now + beat_position, juce::MidiMessage (0x80 | (channel - 1), note, velocity));
}

void ArpPlayer::restart() noexcept
{
    beat_index = -1;
    step = -1;
    next_beat_tic = -1.0;
}

void ArpPlayer::panic() noexcept
{
    keys.clear();
    delay.clear();
    cleaner.keys.clear();
    restart();
}

void ArpPlayer::follow_bar_start (double host_last_bar_start)
{
    if (host_last_bar_start != last_bar_start)
    {
        handle_bar_sync_event();
        last_bar_start = host_last_bar_start;
    }
}

void ArpPlayer::_handle_next_tic (int position, double tic_number)
{
    if (next_beat_tic == -1.0)
        next_beat_tic = tic_number;
    if (next_beat_tic > tic_number)
        return;

    next_beat_tic += tics_per_beat;
    beat_index = (beat_index + 1) % std::max (1, beats_per_cycle);
    beat_position = position;
    step = step + 1;
    if (step >= steps)
        step %= std::max (1, steps);
    handle_beat (beat_index, step);
}

void ArpPlayer::_handle_next_msg (const juce::MidiMessage& message, int position)
{
    const auto* data = message.getRawData();
    switch (MidiBytes::note_kind (data, message.getRawDataSize()))
    {
        case MidiBytes::NoteKind::note_on:
            if (! keys.add ({ MidiBytes::channel_of (data[0]), data[1], MidiBytes::to_velocity (data[2]) }))
                break; // no room: the key is not held, and its release finds nothing
            if (! (legato && keys.size() > 1))
                handle_retrigger();
            break;
        case MidiBytes::NoteKind::note_off:
            keys.remove ({ MidiBytes::channel_of (data[0]), data[1], 0.0f });
            break;
        case MidiBytes::NoteKind::malformed:
            break;
        case MidiBytes::NoteKind::other:
            if (const auto span = MidiBytes::channels_ended_by (data, message.getRawDataSize()); ! span.empty())
            {
                // The host let go of these keys (on stop, typically, without note-offs): the
                // arpeggio stops playing them and their sounding notes end here.
                keys.remove_channels (span.first, span.last);
                delay.take_out (output, gate_length, position,
                                [span] (const juce::MidiMessage& m) { return span.contains (m.getChannel()); });
            }
            output.add_capped (message, position);
            break;
    }
}

ClassicArp::ClassicArp()
{
    keys.keep_order = true;
}

int ClassicArp::steps_for_setting (float setting) noexcept
{
    if (std::isnan (setting))
        return 8;
    const auto r = (int) std::round (juce::jlimit (-1000.0f, 1000.0f, setting));
    const int limited = std::min (r, 32);
    return limited < 4 ? 8 : limited;
}

void ClassicArp::set_retrigger_mode (int retrigger_mode) noexcept
{
    retrigger = retrigger_mode == on_note_on || retrigger_mode == on_first_note;
    legato = retrigger_mode == on_first_note;
}

int ClassicArp::mode_for_pattern (float pattern_01) noexcept
{
    const float x = pattern_01 * 7.0f;
    if (! (x > 0.0f))
        return 0;
    return std::min (7, (int) std::round (std::min (x, 7.0f)));
}

void ClassicArp::handle_beat (int, int step_number)
{
    const int n = keys.size();
    if (n == 0)
        return;

    mode = mode_for_pattern (pattern);
    const int span = std::max (0, octaves) + 1;
    const int s = std::max (0, step_number);

    const ArpKey* key = nullptr;
    int k = 0;
    switch (mode)
    {
        case 0:
            key = &keys.keys[(size_t) (s % n)];
            k = (s / n) % span;
            break;
        case 1:
            key = &keys.keys[(size_t) ((s / span) % n)];
            k = s % span;
            break;
        case 2:
            key = &keys.keys[(size_t) (n - 1 - s % n)];
            k = (s / n) % span;
            break;
        case 3:
            key = &keys.keys[(size_t) (n - 1 - (s / span) % n)];
            k = s % span;
            break;
        case 4:
        {
            const int period = 2 * n - 2 >= 2 ? 2 * n - 2 : 1;
            const int q = s % period;
            key = &keys.keys[(size_t) (q < n ? q : 2 * n - 2 - q)];
            k = (s / period) % span;
            break;
        }
        case 5:
        {
            const int period = 2 * n;
            const int q = s % period;
            key = &keys.keys[(size_t) (q < n ? q : 2 * n - 1 - q)];
            k = (s / period) % span;
            break;
        }
        case 6:
            key = &keys.keys[(size_t) random.nextInt (n)];
            k = (s / n) % span;
            break;
        default:
        {
            // The play order holds the same keys as the set while keep_order is on; without it
            // the set's order stands in.
            const auto& order = keys.play_order.empty() ? keys.keys : keys.play_order;
            const int m = (int) order.size();
            key = &order[(size_t) (s % m)];
            k = (s / m) % span;
            break;
        }
    }

    play_note (key->channel, MidiBytes::fold_note (key->note + 12 * k), MidiBytes::velocity_byte (key->velocity));
}

void ClassicArp::handle_retrigger()
{
    if (retrigger)
        restart();
}

void ClassicArp::handle_bar_sync_event()
{
    if (bar_sync)
        restart();
}

} // namespace tlvn
