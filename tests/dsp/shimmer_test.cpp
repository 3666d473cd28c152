// The shimmer reverb and its parts, and the framework reverb wrapper.

#include "dsp/equalisers.h"
#include "dsp/shimmer.h"
#include "dsp/simple_reverb.h"
#include "support/allocation_counter.h"
#include "support/log_capture.h"
#include "support/reverb_fixtures.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <chrono>
#include <array>
#include <cmath>
#include <vector>

namespace tlvn
{
namespace shimmer_test
{

TEST (PitchShift, ShiftsAreClampedAndSetTheAntiAliasLowPass)
{
    struct Row
    {
        float shift, ratio, cutoff;
    };
    // The ratio is 2^(shift / 12), with the shift held to ±12 semitones: 15 gives the same 2 as
    // 12, and -30 the same 0.5 as -12. Shifting up halves the cutoff to 10000 Hz, so that content
    // doubled in frequency stays below 20000 Hz; shifting down keeps 20000 Hz.
    for (const auto& row : { Row { 12.0f, 2.0f, 10000.0f }, Row { -12.0f, 0.5f, 20000.0f }, Row { 15.0f, 2.0f, 10000.0f },
                             Row { -30.0f, 0.5f, 20000.0f } })
    {
        PitchShift p;
        p.set_sample_rate (44100.0);
        p.set_shift (row.shift);
        EXPECT_EQ (p.ratio, row.ratio) << row.shift;
        // Built with the same helper the expected cutoff is fed to, so the comparison shows which
        // cutoff was chosen, not whether the filter design is right.
        Biquad expected;
        EqCoefficients::butterworth_lowpass (expected, row.cutoff, 44100.0);
        EXPECT_EQ (p.lowpass.b0, expected.b0) << row.shift;
        EXPECT_EQ (p.lowpass.a1, expected.a1) << row.shift;
    }
}

TEST (Shimmer, SizesAt44100Hz)
{
    Shimmer2 s;
    s.set_sample_rate (44100.0);
    // A grain lasts 0.1 s at this rate.
    EXPECT_EQ (s.pitch->grain_len, 4410);
    EXPECT_EQ (s.pitch->ring.size, 16384);
    // The width tap lies 882 samples back, 20 ms at 44100 Hz, and 1024 is the next power of two
    // that holds it.
    EXPECT_EQ (s.conv->width_line.size, 1024);
    EXPECT_EQ (s.conv->width_tap.whole, 882);
    EXPECT_NEAR (s.pitch->window[2205], 0.5f, 1e-3f) << "Hann times 4 / 8";
    // Integer division rounds the even spacing of 551.25 down, so the ages start 0, 551, 1102,
    // 1653, 2205.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (s.pitch->grains[(size_t) i].age, i * 4410 / 8);
}

TEST (Shimmer, SizeSetsTheLoopDelaysMixAndFeedback)
{
    // The two ends of the size range: mix goes from 0.3 to 0.6 and feedback from 0 to 0.95.
    for (const auto& [size, mix, feedback] : { std::tuple { 0.0f, 0.3f, 0.0f }, std::tuple { 1.0f, 0.6f, 0.95f } })
    {
        Shimmer2 s;
        s.set_sample_rate (44100.0);
        s.size = size;
        StereoBuffer io (32);
        // One block has to run before the delay's fields are read, so that the new size can reach
        // them.
        s.process (io, io, 32);
        EXPECT_FLOAT_EQ (s.delay->mix, mix);
        EXPECT_FLOAT_EQ (s.delay->feedback_l, feedback);
        EXPECT_FLOAT_EQ (s.delay->feedback_r, feedback);
        EXPECT_EQ (s.delay->cross, 1.0f);
        // The same times are expected at both sizes: 0.55 s is 24255 samples. The targets are
        // compared rather than the taps' present positions.
        EXPECT_FLOAT_EQ (s.delay->out_tap_l.target, 0.55f * 44100.0f);
        EXPECT_FLOAT_EQ (s.delay->fb_tap_r.target, 0.811f * 44100.0f);
    }
}

TEST (Conv, FullWidthPutsTheLeftOutputOnTheRight883SamplesLater)
{
    Conv c;
    c.set_sample_rate (44100.0);
    c.mix = 0.0f; // the dry path, whatever the convolution holds
    c.width = 1.0f;
    std::vector<float> l (2000), r (2000);
    std::vector<float> x (2000, 0.0f);
    x[10] = 1.0f;
    // 2000 is not a multiple of 32, so the last block has 16 samples and short blocks are covered
    // too.
    for (int start = 0; start < 2000; start += 32)
    {
        const int n = std::min (32, 2000 - start);
        Buffer in (x.data() + start, n);
        StereoBuffer out (l.data() + start, r.data() + start, n);
        c.process (in, out, n);
    }
    for (int i = 0; i < 2000; ++i)
    {
        // The impulse at 10 must leave the left channel exactly as it was; on the right it arrives
        // at 10 + 883 = 893, within a small tolerance.
        EXPECT_EQ (l[(size_t) i], i == 10 ? 1.0f : 0.0f) << i;
        EXPECT_NEAR (r[(size_t) i], i == 893 ? 1.0f : 0.0f, 1e-3f) << i;
    }
}

TEST (Conv, AResponseNoReaderAcceptsIsLoggedAndSkipped)
{
    Conv c;
    c.set_sample_rate (48000.0);
    test::LogCapture log;
    const char junk[] = "RIFF but not a wave file at all";
    EXPECT_FALSE (c.load_impulse_response (junk, sizeof (junk)));
    TheLog::log_static_msg ("next"); // the log counts a repeat of the line before instead of writing it
    EXPECT_FALSE (c.load_impulse_response (nullptr, 0));
    // One error for the junk bytes and one for the null pointer; the line logged between them
    // keeps the second from being folded into the first.
    EXPECT_EQ (log.static_errors().size(), 2);
    const auto wav = test::make_response_wav (0.2);
    // A refused response must leave the object able to load a good one.
    EXPECT_TRUE (c.load_impulse_response (wav.getData(), wav.getSize()));
}

TEST (Conv, WhileIdleTakesUpAFinishedResponseAndConvolvesTheNextSoundWithItAlone)
{
    // The reference takes the response up while processing silence, crossfading for 50 ms from
    // the unit impulse before it, and is reset afterwards; the idle one never processes before
    // its sound. The same sound must come out of both, from the first sample.
    const auto wav = test::make_response_wav (0.3);
    // Brings a Conv to the point where its response is in use, either by idling or by processing
    // silence. Returns false if the response is refused or does not arrive within the time limit.
    const auto loaded = [&wav] (Conv& c, bool idle) {
        c.set_sample_rate (48000.0);
        c.mix = 1.0f;
        if (! c.load_impulse_response (wav.getData(), wav.getSize()))
            return false;
        std::array<float, 32> silence {};
        StereoBuffer out (32);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (test::hang_guard_ms);
        // Until the response is taken up, the convolution holds a one-sample impulse, so a size
        // above 1 marks the change.
        while (c.convolution.getCurrentIRSize() <= 1)
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            if (idle)
                c.idle();
            else
                c.process (Buffer (silence.data(), 32), out, 32);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        for (int k = 0; idle && k < 10; ++k)
            c.idle(); // taken up once: idling on changes nothing
        // 200 blocks are 6400 samples, 133 ms at 48 kHz, well past the 50 ms crossfade.
        for (int k = 0; ! idle && k < 200; ++k)
            c.process (Buffer (silence.data(), 32), out, 32);
        if (! idle)
            c.reset();
        return true;
    };
    Conv reference, idle;
    ASSERT_TRUE (loaded (reference, false));
    ASSERT_TRUE (loaded (idle, true)) << "an idle convolution never took up its response";
    ASSERT_EQ (idle.convolution.getCurrentIRSize(), reference.convolution.getCurrentIRSize());

    std::vector<float> in (9600, 0.0f);
    in[0] = 1.0f;
    // Sample 700 is the 29th of its block, so the second impulse tests a start in the middle of a
    // block.
    in[700] = -0.5f;
    for (auto* c : { &reference, &idle })
        c->width = 0.0f;
    StereoBuffer a (32), b (32);
    for (size_t start = 0; start < in.size(); start += 32)
    {
        reference.process (Buffer (in.data() + start, 32), a, 32);
        idle.process (Buffer (in.data() + start, 32), b, 32);
        // Exact equality: even a trace of the crossfade or of the earlier unit impulse in one of
        // the two would fail here.
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ (b.left()[i], a.left()[i]) << "sample " << start + (size_t) i;
    }
}

TEST (Shimmer, ALoadedResponseSoundsAndResetGivesSilence)
{
    Shimmer2 s;
    s.set_sample_rate (44100.0);
    s.shift = 12.0f;
    ASSERT_TRUE (test::load_response_and_wait (s));

    std::vector<float> l (44100), r (44100);
    // A single impulse in each channel; everything else in the output comes from the effect.
    l[100] = r[100] = 0.5f;
    test::run_in_pieces (s, l, r);
    EXPECT_GT (test::rms (l), 1e-4);
    EXPECT_GT (test::rms (r), 1e-4);
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_LE (std::abs (l[i]), 1.5f) << "the loop is clamped to ±1 before the output diffusers";

    // The impulse's tail may still be ringing here, and reset() has to remove it: the following
    // 0.2 s of silence must come out as exact zeros, not just quietly.
    s.reset();
    std::vector<float> sl (8820, 0.0f), sr (8820, 0.0f);
    test::run_in_pieces (s, sl, sr);
    for (size_t i = 0; i < sl.size(); ++i)
        ASSERT_TRUE (sl[i] == 0.0f && sr[i] == 0.0f) << i << ": " << sl[i] << ", " << sr[i];
}

TEST (Shimmer, TheLoopRingsOutInSilenceAtItsLongestSettings)
{
    // Without a response the convolution passes the loop through unfiltered. The first row is
    // what the robustness table's shimmer row draws from juce::Random (3).
    struct Row
    {
        const char* what;
        float size, cutoff_hz, shift, drunk;
    };
    std::vector<Row> rows { { "the robustness row's draw", 0.0f, 0.0f, 0.0f, 0.0f },
                            { "size 1, no shift", 1.0f, 20000.0f, 0.0f, 0.25f },
                            { "size 1, an octave up", 1.0f, 20000.0f, 12.0f, 0.25f },
                            { "size 1, an octave down, dark", 1.0f, 1000.0f, -12.0f, 0.9f } };
    {
        // Overwrites the zeros of the first row. The order of the four draws matters, since each
        // takes the next number of the seeded sequence; swapping two would test other settings.
        juce::Random draw (3);
        auto& row = rows.front();
        row.size = draw.nextFloat();
        row.cutoff_hz = 20000.0f - 19900.0f * draw.nextFloat();
        row.shift = -12.0f + 24.0f * draw.nextFloat();
        row.drunk = draw.nextFloat();
    }

    const double sr = 48000.0;
    for (const auto& row : rows)
    {
        Shimmer2 s;
        s.set_sample_rate (sr);
        s.size = row.size;
        s.cutoff_hz = row.cutoff_hz;
        s.shift = row.shift;
        s.drunk = row.drunk;

        // 1 s of full-scale noise, then 60 s of silence: the RMS of every second.
        juce::Random random (4);
        std::vector<double> rms_db;
        std::vector<float> l ((size_t) sr), r ((size_t) sr);
        // The effect is kept across the seconds, so each one continues the ringing of the last.
        // The buffers are refilled every time because processing overwrites them.
        for (int second = 0; second < 61; ++second)
        {
            for (size_t i = 0; i < l.size(); ++i)
            {
                l[i] = second == 0 ? 2.0f * random.nextFloat() - 1.0f : 0.0f;
                r[i] = second == 0 ? 2.0f * random.nextFloat() - 1.0f : 0.0f;
            }
            test::run_in_pieces (s, l, r);
            rms_db.push_back (20.0 * std::log10 (std::max (0.5 * (test::rms (l) + test::rms (r)), 1e-15)));
        }
        // Every fifth second's level, 13 values, is attached to the failure messages to show how
        // the ringing developed.
        juce::String trace;
        for (size_t k = 0; k < rms_db.size(); k += 5)
            trace << juce::String (rms_db[k], 1) << " ";
        // The longest size feeds its delay back at 0.95 by itself, about half a decibel less
        // each second; what grew through the rings follows the falling ceiling.
        const double loudest = *std::max_element (rms_db.begin() + 1, rms_db.end());
        // The noise second is left out of the maximum, so the 20 dB drop is measured from the
        // loudest second of the ringing itself.
        EXPECT_LT (rms_db.back(), loudest - 20.0) << row.what << ": " << trace;
        // Each second is compared with the one five before it, with 1 dB of slack for fluctuation.
        // Starting at 10 makes second 5 the earliest reference, so a build-up just after the noise
        // is not counted as growth.
        for (size_t k = 10; k < rms_db.size(); ++k)
            EXPECT_LT (rms_db[k], rms_db[k - 5] + 1.0) << row.what << ", second " << k << ": never grows: " << trace;
    }
}

TEST (Shimmer, ProcessingAllocatesNothing)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";
    Shimmer2 s;
    s.set_sample_rate (48000.0);
    ASSERT_TRUE (test::load_response_and_wait (s));
    StereoBuffer io (32);
    // Created only after the response has loaded, because loading may allocate; from here on
    // nothing may.
    test::AllocationCounter counter;
    for (int k = 0; k < 200; ++k)
    {
        // Shift, cutoff and size change from block to block, so whatever is recomputed for new
        // settings is held to the rule as well. The shift steps through -12 to 12.
        s.shift = (float) (k % 25) - 12.0f;
        s.cutoff_hz = 2000.0f + (float) k;
        s.size = (float) (k % 10) / 10.0f;
        io.left()[0] = 0.3f;
        s.process (io, io, 32);
    }
    // Still inside the counted stretch, so reset() may not allocate either.
    s.reset();
    EXPECT_EQ (counter.allocations(), 0);
}

//==============================================================================
TEST (SimpleReverb, InPlaceEqualsOutOfPlaceAndTheGainScalesTheFrameworkReverb)
{
    SimpleReverb in_place, separate;
    for (auto* r : { &in_place, &separate })
    {
        r->set_sample_rate (48000.0);
        r->gain = 0.7f;
        r->room_size = 0.8f;
    }
    juce::Reverb reference;
    reference.setSampleRate (48000.0);
    // Only the room size and the gain are set on the two wrappers, so the other values here pin
    // down the ones SimpleReverb uses by itself.
    juce::Reverb::Parameters p;
    p.roomSize = 0.8f;
    p.damping = 0.5f;
    p.wetLevel = 0.66f;
    p.dryLevel = 0.0f;
    p.width = 0.5f;
    reference.setParameters (p);
    // The blockers keep state from sample to sample, so each channel has its own and both live
    // outside the block loop.
    DcBlocker dl, dr;

    juce::Random random (9);
    for (int k = 0; k < 200; ++k)
    {
        float a[32], b[32], c[32], d[32], ol[32], orr[32];
        for (int i = 0; i < 32; ++i)
        {
            a[i] = c[i] = random.nextFloat() - 0.5f;
            b[i] = d[i] = random.nextFloat() - 0.5f;
        }
        StereoBuffer io (a, b, 32);
        in_place.process (io, io, 32);
        StereoBuffer in (c, d, 32), out (ol, orr, 32);
        // Has to run before c and d are filtered below. It must also leave its input untouched, as
        // the reference is computed from the same arrays.
        separate.process (in, out, 32);
        for (int i = 0; i < 32; ++i)
        {
            c[i] = dl.process (c[i]);
            d[i] = dr.process (d[i]);
        }
        reference.processStereo (c, d, 32);
        for (int i = 0; i < 32; ++i)
        {
            ASSERT_EQ (a[i], ol[i]);
            ASSERT_EQ (b[i], orr[i]);
            // The gain is applied last, after the DC blocker and the reverb, and the match is
            // exact.
            ASSERT_EQ (a[i], c[i] * 0.7f);
        }
    }
}

TEST (SimpleReverb, ConstantInputDecaysAway)
{
    SimpleReverb r;
    r.set_sample_rate (48000.0);
    // The input stays at 1 for all 5 s, so the output can only die away if the constant part is
    // removed before the reverb.
    std::vector<float> l (5 * 48000, 1.0f), rr (5 * 48000, 1.0f);
    test::run_in_pieces (r, l, rr);
    // The first 0.1 s must be audible; otherwise an effect that outputs nothing would pass the
    // check on the last second.
    EXPECT_GT (test::rms (std::vector<float> (l.begin(), l.begin() + 4800)), 1e-3);
    EXPECT_LT (test::rms (std::vector<float> (l.end() - 48000, l.end())), 1e-4);
}

TEST (SimpleReverb, ProcessingAllocatesNothing)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";
    SimpleReverb r;
    r.set_sample_rate (48000.0);
    StereoBuffer io (32);
    test::AllocationCounter counter;
    for (int k = 0; k < 100; ++k)
    {
        // A new room size for every block, from 0 to 0.99, brings the parameter update into the
        // count.
        r.room_size = (float) k / 100.0f;
        io.left()[3] = 0.5f;
        r.process (io, io, 32);
    }
    r.reset();
    EXPECT_EQ (counter.allocations(), 0);
}

} // namespace
} // namespace tlvn
