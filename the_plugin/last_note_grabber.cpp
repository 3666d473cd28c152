#include "the_plugin/last_note_grabber.h"

#include "core/the_log.h"

#include <algorithm>

namespace tlvn
{

void LastNoteGrabber::set_sample_rate (double rate)
{
    const double samples = rate > 0.0 ? (double)length_seconds * rate : 0.0;
    std::atomic_store (&buffer, std::make_shared<StereoBuffer> ((int)std::min (samples, 1.0e8)));
    sample_rate = rate;
    write_position.store (0);
    state.store (idle);
    start_offset = -1;
    held_notes.store (0);
}

void LastNoteGrabber::AT_note_on (int sample_position) noexcept
{
    if (held_notes.fetch_add (1) == 0)
    {
        write_position.exchange (0);
        state.store (armed);
        start_offset = sample_position;
    }
}

void LastNoteGrabber::AT_note_off() noexcept
{
    int held = held_notes.load();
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
        first = std::clamp (start_offset, 0, n);
    }
    else
    {
        fills = pos < cap && pos + n >= cap;
    }

    const int count = std::min (n - first, cap - pos);
    if (count > 0)
    {
        std::copy (left + first, left + first + count, buffer->left() + pos);
        std::copy (right + first, right + first + count, buffer->right() + pos);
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
