#include "the_plugin/last_note_grabber.h"

#include "support/allocation_counter.h"
#include "support/log_capture.h"
#include "support/sanitizers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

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

/** How many of the pages under n floats from p are resident in the process. */
int resident_pages (const float* p, int n)
{
    const auto page = (std::uintptr_t) ::sysconf (_SC_PAGESIZE);
    const auto first = (std::uintptr_t) p / page * page;
    const auto last = ((std::uintptr_t) (p + n) + page - 1) / page * page;
    std::vector<unsigned char> flags ((last - first) / page);
    if (::mincore ((void*) first, last - first, flags.data()) != 0)
        return -1;
    return (int) std::count_if (flags.begin(), flags.end(), [] (unsigned char f) { return (f & 1) != 0; });
}

/** Minor page faults of the calling thread so far. */
long thread_page_faults()
{
    rusage usage {};
    ::getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

TEST (LastNoteGrabber, OnlyTheStartOfTheBufferIsResidentUntilTheRecordingNearsTheRest)
{
    Recorder r (48000.0);
    const int page_floats = (int) ::sysconf (_SC_PAGESIZE) / (int) sizeof (float);
    const int ahead = (int) (LastNoteGrabber::bring_in_ahead_seconds * 48000.0);
    if (r.grabber.resident_samples() == r.grabber.capacity())
        GTEST_SKIP() << "this system brings every page in at once";
    ASSERT_EQ (r.grabber.resident_samples(), ahead);
    const auto& buffer = *r.grabber.buffer;
    const int ahead_pages = (ahead + page_floats - 1) / page_floats;
    for (const float* channel : { buffer.left(), buffer.right() })
    {
        EXPECT_GE (resident_pages (channel, buffer.length), ahead_pages - 1);
        EXPECT_LE (resident_pages (channel, buffer.length), ahead_pages + 1);
    }

    // The recording's code runs first on a recorder of its own: the first run of code brings
    // its own pages in (where they lie depends on the build's layout), and those faults are
    // not the buffer's.
    {
        Recorder warm (48000.0);
        warm.grabber.AT_note_on (0);
        for (int chunk = 0; chunk < 4; ++chunk)
            warm.chunk (32);
    }

    // Ten seconds of sound, the model's timer ticking once a second: the audio thread's writes
    // land on memory brought in before, and the memory follows the sound by the lead.
    r.grabber.AT_note_on (0);
    long faults = 0;
    for (int chunk = 0; chunk < 15000; ++chunk)
    {
        if (chunk % 1500 == 0)
            r.grabber.MT_bring_in_ahead();
        const long before = thread_page_faults();
        r.chunk (32);
        faults += thread_page_faults() - before;
    }
#if ! defined(TLVN_ADDRESS_SANITIZER) && ! defined(TLVN_THREAD_SANITIZER)
    // (A sanitizer's own shadow of fresh memory faults in as it is first checked.)
    EXPECT_EQ (faults, 0);
#endif
    EXPECT_EQ (r.grabber.write_position.load(), 480000);
    EXPECT_EQ (r.grabber.sounded_end, 480000);
    r.grabber.MT_bring_in_ahead();
    EXPECT_EQ (r.grabber.resident_samples(), 480000 + ahead);
    EXPECT_LE (resident_pages (buffer.left(), buffer.length), (480000 + ahead) / page_floats + 2);
}

/** One chunk of n samples of value v on both channels. */
void feed (LastNoteGrabber& g, float v, int n = 32)
{
    const std::vector<float> x ((size_t) n, v);
    g.AT_record (x.data(), x.data(), n);
}

TEST (LastNoteGrabber, SilencePastTheFurthestSoundIsLeftUnwrittenAndReadsTheSame)
{
    Recorder r (48000.0);
    auto& g = r.grabber;
    const auto reads = [&g] (int from, int to, float v) {
        int n = 0;
        double rate = 0.0;
        const auto rec = g.get_recording (n, rate);
        if (to > n)
            return false;
        for (int i = from; i < to; ++i)
            if (std::bit_cast<std::uint32_t> (rec->left()[i]) != std::bit_cast<std::uint32_t> (v)
                || std::bit_cast<std::uint32_t> (rec->right()[i]) != std::bit_cast<std::uint32_t> (v))
                return false;
        return true;
    };

    g.AT_note_on (0);
    feed (g, 0.5f, 64);
    g.AT_note_off();
    for (int i = 0; i < 100; ++i)
        feed (g, 0.0f); // the tail is recorded, but its memory is left alone
    EXPECT_EQ (g.write_position.load(), 64 + 3200);
    EXPECT_EQ (g.sounded_end, 64);
    EXPECT_TRUE (reads (0, 64, 0.5f));
    EXPECT_TRUE (reads (64, 3264, 0.0f));

    feed (g, -0.0f); // a negative zero is a sample of its own and is written
    EXPECT_EQ (g.sounded_end, 3296);
    EXPECT_TRUE (reads (3264, 3296, -0.0f));
    feed (g, 0.25f);
    EXPECT_TRUE (reads (3296, 3328, 0.25f));

    // A new phrase's silence is written where the earlier phrase sounded, and left out past it.
    g.AT_note_on (0);
    for (int i = 0; i < 200; ++i)
        feed (g, 0.0f);
    EXPECT_EQ (g.sounded_end, 3328);
    EXPECT_TRUE (reads (0, 6400, 0.0f));

    // Sound after unwritten silence: the silence between still reads as zeros.
    feed (g, 1.0f, 16);
    EXPECT_EQ (g.sounded_end, 6416);
    EXPECT_TRUE (reads (3328, 6400, 0.0f));
    EXPECT_TRUE (reads (6400, 6416, 1.0f));
}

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
