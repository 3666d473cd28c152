#pragma once

#include "core/zero_pages.h"
#include "dsp/stereo_buffer.h"

#include <algorithm>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <memory>

namespace tlvn
{

/** Records what the instance played since the note that last started from silence (up to 30 s),
    so that the last played sound can be offered as an audio file. The audio loop arms it with the
    chunk's MIDI and feeds it the final output; readers on the message thread copy the buffer's
    pointer, the rate and the write position and use that many samples. */
class LastNoteGrabber
{
public:
    enum State
    {
        idle = 0,
        armed = 1,
        recording = 2
    };

    /** A new, zeroed buffer of (int)(length × rate) samples per channel (off the audio thread);
        back to idle with an empty recording. A reader's copy keeps the old buffer alive. Only
        its first `bring_in_ahead_seconds` are resident: the rest comes in as the recording
        nears it (`MT_bring_in_ahead`). */
    void set_sample_rate (double rate);

    /** For every MIDI event of a chunk, in order. A note-on (velocity above 0) with no note held
        starts a new phrase at its sample position; a note-off or a zero-velocity note-on lowers
        the held count, never below 0. */
    void AT_note_on (int sample_position) noexcept;
    void AT_note_off() noexcept;

    /** Once per chunk with the processed output. The chunk that reaches the end raises the
        overflow flag; later chunks find the buffer full and drop their samples. */
    void AT_record (const float* left, const float* right, int n) noexcept;

    /** Panic: no note is held any more, so the next note-on starts a new recording. Any thread. */
    void reset_held_notes() noexcept { held_notes.store (0); }

    /** Message thread (the model's timer): writes the log line of a full buffer, once per overflow. */
    void MT_report_overflow();

    /** Message thread (the model's timer): makes the buffer resident up to
        `bring_in_ahead_seconds` past the furthest sample that sounded, so the audio thread
        writes only to memory that is there already. */
    void MT_bring_in_ahead() noexcept;

    /** Samples per channel resident so far (the whole buffer where the system cannot bring
        memory in on demand). */
    int resident_samples() const noexcept;

    /** Message thread: true when there is something to read. */
    bool has_recording() const noexcept;

    /** Message thread: the recording's buffer (may be null) and its sample count. */
    std::shared_ptr<StereoBuffer> get_recording (int& samples, double& rate) const;

    int capacity() const noexcept { return buffer != nullptr ? buffer->length : 0; }

    std::atomic<int> state { idle };
    int start_offset = -1;
    std::shared_ptr<StereoBuffer> buffer;
    double sample_rate = -1.0;
    std::atomic<int> write_position { 0 };
    float length_seconds = 30.0f;
    std::atomic<int> held_notes { 0 };
    std::atomic<bool> overflow_pending { false };

    /** What the model's one-second timer keeps resident beyond the furthest sound: three of its
        ticks, so a late tick or two still finds the memory there. */
    static constexpr double bring_in_ahead_seconds = 3.0;

    /** One past the furthest sample written since the buffer was made (audio thread's, and a
        copy for the message thread). Beyond it the buffer still holds its zeros, so silence
        (+0) there needs no write, and untouched memory stays unresident. */
    int sounded_end = 0;
    std::atomic<int> sounded_end_shared { 0 };

private:
    /** The channels' memory; `buffer` views it and shares its life. */
    struct Storage
    {
        ZeroPages left, right;
        StereoBuffer view;
    };
    std::shared_ptr<Storage> _storage_holder;
    Storage* _storage = nullptr; // the buffer's, for bringing memory in
    double _storage_rate = -1.0;
    std::size_t _resident = 0; // samples per channel brought in
    mutable juce::SpinLock _storage_lock;
};

} // namespace tlvn
