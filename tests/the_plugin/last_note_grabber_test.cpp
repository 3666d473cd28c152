#include "the_plugin/last_note_grabber.h"

#include "support/allocation_counter.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tlvn
{
namespace last_note_grabber_test
{

/** A recorder fed with numbered samples (left n, right −n). */
struct Recorder
{
    LastNoteGrabber grabber;
    std::vector<float> left, right;
    float next = 1.0f;

    explicit Recorder (double rate = 48000.0)
        : left (32)
        , right (32)
    {
        grabber.set_sample_rate (rate);
    }

    /** One chunk of n samples numbered on from the last, so recorded samples show their origin. */
    void chunk (int n)
    {
        left.resize ((size_t)n);
        right.resize ((size_t)n);
        for (int i = 0; i < n; ++i)
        {
            left[(size_t)i] = next;
            right[(size_t)i] = -next;
            next += 1.0f;
        }
        grabber.AT_record (left.data(), right.data(), n);
    }
};

TEST (LastNoteGrabber, SetSampleRateSizesThirtySecondsAndReturnsToIdle)
{
    Recorder r (44100.0);
    EXPECT_EQ (r.grabber.capacity(), 1323000);
    EXPECT_EQ (r.grabber.state.load(), LastNoteGrabber::idle);
    EXPECT_FALSE (r.grabber.has_recording());
    r.chunk (32); // idle: nothing recorded
    EXPECT_EQ (r.grabber.write_position.load(), 0);

    r.grabber.AT_note_on (0);
    r.chunk (32);
    int n = 0;
    double rate = 0.0;
    auto held = r.grabber.get_recording (n, rate);
    r.grabber.set_sample_rate (48000.0);
    EXPECT_EQ (n, 32);
    EXPECT_EQ (held->left()[31], 64.0f); // the reader's copy outlives the new buffer
    EXPECT_EQ (r.grabber.state.load(), LastNoteGrabber::idle);
    EXPECT_EQ (r.grabber.held_notes.load(), 0);
}

TEST (LastNoteGrabber, EachRateGetsThirtySecondsOfSilenceWhateverWasRecordedBefore)
{
    Recorder r (44100.0);
    r.grabber.AT_note_on (0);
    r.chunk (32);

    const struct
    {
        double rate;
        int samples;
    } cases[] = { { 44100.0, 1323000 }, { 48000.0, 1440000 }, { 96000.0, 2880000 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        r.grabber.set_sample_rate (c.rate);
        const auto& buffer = *r.grabber.buffer;
        ASSERT_EQ (buffer.length, c.samples);
        const auto silent = [&] (const float* channel)
        { return std::all_of (channel, channel + buffer.length, [] (float x) { return x == 0.0f; }); };
        EXPECT_TRUE (silent (buffer.left()));
        EXPECT_TRUE (silent (buffer.right()));
        EXPECT_EQ (r.grabber.sample_rate, c.rate);
        EXPECT_EQ (r.grabber.write_position.load(), 0);
        EXPECT_EQ (r.grabber.start_offset, -1);
        EXPECT_EQ (r.grabber.state.load(), LastNoteGrabber::idle);

        // Recorded into before the next rate comes.
        r.grabber.AT_note_on (3);
        r.chunk (32);
    }
}

TEST (LastNoteGrabber, ANoteOnMidChunkRecordsFromItsSample)
{
    Recorder r;
    r.grabber.AT_note_on (10);
    r.chunk (32);
    EXPECT_EQ (r.grabber.write_position.load(), 22);
    EXPECT_EQ (r.grabber.state.load(), LastNoteGrabber::recording);
    EXPECT_EQ (r.grabber.buffer->left()[0], 11.0f);
    EXPECT_EQ (r.grabber.buffer->right()[21], -32.0f);

    // A note-on at the chunk's end copies nothing in that chunk.
    Recorder late;
    late.grabber.AT_note_on (32);
    late.chunk (32);
    EXPECT_EQ (late.grabber.write_position.load(), 0);
    late.chunk (32);
    EXPECT_EQ (late.grabber.buffer->left()[0], 33.0f);
}

TEST (LastNoteGrabber, PhrasesRestartOnlyFromSilence)
{
    Recorder r;
    r.grabber.AT_note_on (0);
    r.chunk (32);
    r.grabber.AT_note_on (5); // legato: a second note before the first is released
    r.grabber.AT_note_off();
    r.chunk (32);
    r.grabber.AT_note_off();
    r.grabber.AT_note_off(); // never below 0
    EXPECT_EQ (r.grabber.held_notes.load(), 0);
    r.chunk (32); // the tail after the release is recorded too
    EXPECT_EQ (r.grabber.write_position.load(), 96);
    EXPECT_EQ (r.grabber.buffer->left()[95], 96.0f);

    r.grabber.AT_note_on (3); // a new phrase: the earlier one is lost
    r.chunk (32);
    EXPECT_EQ (r.grabber.write_position.load(), 29);
    EXPECT_EQ (r.grabber.buffer->left()[0], 100.0f);

    // Panic with a note held: the next note-on starts afresh.
    r.grabber.reset_held_notes();
    r.grabber.AT_note_on (0);
    r.chunk (32);
    EXPECT_EQ (r.grabber.write_position.load(), 32);
}

TEST (LastNoteGrabber, AFullBufferKeepsTheStartAndLogsOnceFromTheMessageThread)
{
    test::LogCapture log;
    Recorder r (10.0); // 300 samples
    r.grabber.AT_note_on (0);
    {
        test::AllocationCounter counter;
        for (int i = 0; i < 20; ++i)
            r.chunk (32);
        EXPECT_EQ (counter.allocations(), 0);
        EXPECT_EQ (counter.frees(), 0);
    }
    EXPECT_EQ (r.grabber.write_position.load(), 300);
    EXPECT_EQ (r.grabber.buffer->left()[299], 300.0f);
    EXPECT_TRUE (r.grabber.overflow_pending.load());
    EXPECT_EQ (log.texts().size(), 0); // nothing from the audio thread

    r.grabber.MT_report_overflow();
    r.grabber.MT_report_overflow();
    EXPECT_EQ (log.texts().joinIntoString ("|").contains ("reached end of recording buffer"), true);
    EXPECT_EQ (log.new_lines().size(), 1);

    // A new phrase fills up again and reports again (after another line: the log counts
    // repeats of the line before instead of writing them).
    TheLog::log_static_msg ("between");
    r.grabber.AT_note_off();
    r.grabber.AT_note_on (0);
    for (int i = 0; i < 20; ++i)
        r.chunk (32);
    r.grabber.MT_report_overflow();
    EXPECT_EQ (log.new_lines().size(), 3);
}

} // namespace
} // namespace tlvn
