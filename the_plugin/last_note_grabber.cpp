/*
 * Keeps the latest phrase of output in a fixed-length stereo buffer whose memory is brought in
 * step by step. set_sample_rate builds the buffer; a note-on from silence then moves
 * write_position back to 0, and AT_record appends chunks until the buffer is full, also after the
 * notes are released. The two threads meet in atomics: write_position tells readers how much to
 * use, sounded_end_shared tells MT_bring_in_ahead how far to populate, and overflow_pending hands
 * over the log line.
 */
#include "the_plugin/last_note_grabber.h"

#include "core/the_log.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace tlvn
{

void LastNoteGrabber::set_sample_rate (double rate)
{
    const double samples = rate > 0.0 ? (double)length_seconds * rate : 0.0;
    // The cap keeps the cast within int range; 30 s at 48000 Hz gives 1440000 samples.
    const int n = std::max (0, (int)std::min (samples, 1.0e8));
    auto storage = std::make_shared<Storage>();
    storage->left = ZeroPages ((std::size_t)n * sizeof (float));
    storage->right = ZeroPages ((std::size_t)n * sizeof (float));
    const bool complete = storage->left.size() > 0 && storage->right.size() > 0;
    storage->view = StereoBuffer (static_cast<float*> (storage->left.data()), static_cast<float*> (storage->right.data()),
                                  complete ? n : 0);
    {
        const juce::SpinLock::ScopedLockType lock (_storage_lock);
        _storage = storage.get();
        _storage_holder = storage;
        _resident = complete && storage->left.brought_in_on_demand() ? 0 : (std::size_t)n;
        _storage_rate = rate;
    }
    sounded_end = 0;
    sounded_end_shared.store (0);
    // The pointer aims at the view but owns the whole Storage, so a reader's copy keeps both
    // channels' memory alive.
    std::atomic_store (&buffer, std::shared_ptr<StereoBuffer> (storage, &storage->view));
    sample_rate = rate;
    // Called after the block above has released _storage_lock, which this call takes itself and
    // which is not re-entrant.
    MT_bring_in_ahead();
    write_position.store (0);
    state.store (idle);
    start_offset = -1;
    held_notes.store (0);
}

void LastNoteGrabber::AT_note_on (int sample_position) noexcept
{
    if (held_notes.fetch_add (1) == 0)
    {
        // sounded_end stays as it is: the earlier phrase's samples are still in the buffer and
        // must be overwritten, even by silence.
        write_position.exchange (0);
        state.store (armed);
        start_offset = sample_position;
    }
}

void LastNoteGrabber::AT_note_off() noexcept
{
    int held = held_notes.load();
    // A failed exchange reloads held, so a reset to 0 in between ends the loop instead of taking
    // the count to -1.
    while (held > 0 && ! held_notes.compare_exchange_weak (held, held - 1))
    {
    }
}

void LastNoteGrabber::AT_record (const float* left, const float* right, int n) noexcept
{
    const int s = state.load();
    if (s == idle || buffer == nullptr || n <= 0)
        return;

    int first = 0;
    const int cap = buffer->length;
    int pos = write_position.load();
    bool fills = false;
    if (s == armed)
    {
        state.store (recording);
        // With a start offset of 40 in a 64-sample chunk, 24 samples are stored, from position 0.
        first = std::clamp (start_offset, 0, n);
    }
    else
    {
        // True just for the chunk that crosses the end: afterwards pos equals cap.
        fills = pos < cap && pos + n >= cap;
    }

    const int count = std::min (n - first, cap - pos);
    if (count > 0)
    {
        // Past the furthest sample written so far the buffer holds zeros already: silence there
        // is left unwritten, so its memory is never brought in. Below that point every sample is
        // written, since an earlier phrase may have left sound there.
        int written = count;
        if (pos + count > sounded_end)
        {
            // With pos 800, count 512 and sounded_end 1000, the first 200 samples are always
            // written and the last 312 only if either channel sounds there.
            const int unwritten_from = std::max (pos, sounded_end) - pos;
            const auto silent = [] (const float* x, int length) {
                // Comparing bits makes -0.0 count as sound, since the untouched memory holds +0.
                for (int i = 0; i < length; ++i)
                    if (std::bit_cast<std::uint32_t> (x[i]) != 0u)
                        return false;
                return true;
            };
            if (silent (left + first + unwritten_from, count - unwritten_from)
                && silent (right + first + unwritten_from, count - unwritten_from))
            {
                written = unwritten_from;
            }
            else
            {
                sounded_end = pos + count;
                sounded_end_shared.store (sounded_end, std::memory_order_relaxed);
            }
        }
        std::copy (left + first, left + first + written, buffer->left() + pos);
        std::copy (right + first, right + first + written, buffer->right() + pos);
        // A reader takes the position and then the samples before it: a release store is all
        // it needs, without a full fence on every chunk.
        write_position.store (pos + count, std::memory_order_release);
    }

    // The log allocates and writes a file: the message thread writes the line.
    if (fills)
        overflow_pending.store (true);
}

void LastNoteGrabber::MT_report_overflow()
{
    if (overflow_pending.exchange (false))
        Logging::log_static_msg ("reached end of recording buffer");
}

void LastNoteGrabber::MT_bring_in_ahead() noexcept
{
    // A host may prepare on a thread of its own while the timer ticks here.
    const juce::SpinLock::ScopedLockType lock (_storage_lock);
    if (_storage == nullptr || ! (_storage_rate > 0.0))
        return;
    const auto ahead = (std::size_t) (bring_in_ahead_seconds * _storage_rate);
    // At 48000 Hz with sound up to 100000, the target is 244000 samples, limited to the buffer's
    // length.
    const std::size_t target =
        std::min ((std::size_t) std::max (0, sounded_end_shared.load (std::memory_order_relaxed)) + ahead,
                  (std::size_t) _storage->view.length);
    if (target <= _resident)
        return;
    for (auto* pages : { &_storage->left, &_storage->right })
        pages->populate (_resident * sizeof (float), target * sizeof (float));
    _resident = target;
}

int LastNoteGrabber::resident_samples() const noexcept
{
    const juce::SpinLock::ScopedLockType lock (_storage_lock);
    // _resident can exceed the view's length, which is 0 when an allocation came back empty.
    return _storage != nullptr ? (int)std::min (_resident, (std::size_t)_storage->view.length) : 0;
}

bool LastNoteGrabber::has_recording() const noexcept
{
    return state.load() != idle && std::atomic_load (&buffer) != nullptr && write_position.load() > 0;
}

std::shared_ptr<StereoBuffer> LastNoteGrabber::get_recording (int& samples, double& rate) const
{
    auto copy = std::atomic_load (&buffer);
    rate = sample_rate;
    samples = copy != nullptr ? std::min (write_position.load(), copy->length) : 0;
    return copy;
}

} // namespace tlvn
