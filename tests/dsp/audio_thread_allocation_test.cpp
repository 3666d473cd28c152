// Every processing path of the primitives runs on the audio thread: none may touch the heap.

#include "dsp/midi/arpeggiator.h"
#include "dsp/comb_filter.h"
#include "dsp/compressors.h"
#include "dsp/crush.h"
#include "dsp/diffusers.h"
#include "dsp/fx_holder.h"
#include "dsp/octaved_sine_gen.h"
#include "dsp/midi/note_cleaner.h"
#include "dsp/midi/note_transformer.h"
#include "dsp/oversampling.h"
#include "dsp/simple_compressor.h"
#include "dsp/smooth_switching.h"
#include "dsp/wave_osc.h"
#include "support/allocation_counter.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

namespace tlvn
{
namespace audio_thread_allocation_test
{

// Touches only the two buffers it is handed, so an allocation counted while the holder runs comes
// from the holder and not from the effect inside it.
struct CopyFx : IFx
{
    void process (const StereoBuffer& in, StereoBuffer& out, int n) override
    {
        for (int i = 0; i < n; ++i)
        {
            out.left()[i] = 0.5f * in.left()[i];
            out.right()[i] = 0.5f * in.right()[i];
        }
    }
    void set_sample_rate (double) override {}
    void reset() override {}
};

// Builds the processors first, then wraps their block calls in a table of lambdas. The loop at the
// end runs a lambda for 200 blocks under its own counter. The block number drives the control
// changes, so switching and ramping are measured as well as steady running.
TEST (AudioThread, NoProcessingPathAllocates)
{
    // With counting off, the zero checks below would pass without proving anything, so the test is
    // skipped instead.
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";

    const double sr = 48000.0;

    // Everything is built and prepared first, as owners do off the audio thread.
    FxHolder holder (std::make_shared<CopyFx>());
    float copied = 0.0f;
    // Raises a local that the last line of the test checks, which shows that the holder's path
    // really ran its bindings.
    holder.connections->add_binding ([&copied] { copied += 1.0f; });
    holder.params->detect_tail = true;
    holder.params->clean_wet = true;
    holder.params->mix = 0.5f;
    holder.set_sample_rate (sr);
    StereoBuffer io (32);

    AllpassDiffuser diffuser (2763812, 50.0f);
    for (auto& stage : diffuser.stages)
        stage->set_sample_rate (sr);
    StereoDiffuser stereo_diffuser (27893172, 28140298, 50.0f);

    CombFilter classic;
    classic.set_sample_rate (sr);
    // The same class with its physical flag set, so that both settings of the filter are measured.
    CombFilter physical;
    physical.physical = true;
    physical.filter1_freq = 3000.0f;
    physical.filter1.b0 = 0.5f;
    physical.filter2_on = true;
    physical.filter2.b0 = 1.0f;
    physical.set_sample_rate (sr);

    Crush crush;
    crush.set_sample_rate (sr);
    crush.amplitude_amount = 0.5f;
    crush.phase_amount = 0.5f;

    OversamplingWrapper wrapper;
    wrapper.set_sample_rate (sr);

    WaveOsc oscs[5];
    // One oscillator for each type from 0 to 4; types 0, 2 and 4 seed from the phase and types 1
    // and 3 do not.
    for (int t = 0; t < 5; ++t)
    {
        oscs[t].set_sample_rate (sr);
        oscs[t].type = t;
        oscs[t].frequency = 330.0f;
        oscs[t].seed_from_phase = t % 2 == 0;
    }

    OctavedSineGen octave;
    octave.sample_rate = sr;
    octave.ref_inc = 55.0 / sr;
    octave.position.steps_to_target = 960;

    MultiBandCompressor mbc;
    mbc.use_low = mbc.use_high = true;
    mbc.set_sample_rate (sr);

    // The output stage's arrangement: a limiter and a halving gain, each switched smoothly.
    auto limiter = std::make_shared<SimpleLimiter>();
    limiter->prepare ({ sr, 32, 2 });
    Gainer halver (0.5f);
    SmoothOnOffStereo limiter_stage;
    limiter_stage.set_processor ([limiter] (float* l, float* r, int n) {
        float* channels[] { l, r };
        // The block is only a view of the two channel pointers, so wrapping them here needs no
        // heap, and the limiter writes straight back into the caller's samples.
        juce::dsp::AudioBlock<float> block (channels, 2, (size_t) n);
        limiter->process (juce::dsp::ProcessContextReplacing<float> (block));
    });
    limiter_stage.set_sample_rate (sr);
    SmoothOnOffStereo halving_stage;
    // Captured by reference: the gain has to outlive this stage, which its earlier declaration
    // ensures.
    halving_stage.set_processor ([&halver] (float* l, float* r, int n) { halver.process (l, r, n); });
    halving_stage.set_sample_rate (sr);

    SmoothMode modes;
    // Three modes with gains of 0.5, 0.6 and 0.7. The index is captured by value, since the loop
    // variable is gone by the time a mode runs.
    for (int m = 0; m < 3; ++m)
        modes.add_processor ([m] (float* buf, int n) {
            for (int i = 0; i < n; ++i)
                buf[i] *= 0.5f + 0.1f * (float) m;
        });
    modes.set_sample_rate (sr);

    // Shared by several paths, so a path may start with what the one before left in it. No check
    // reads the samples.
    float mono[32] {};
    // The std::function objects are built before a counter exists, so any heap they need for their
    // captures is not counted.
    const std::function<void (int)> paths[] {
        [&] (int block) {
            holder.request_reset();
            io.left()[0] = block % 7 == 0 ? 0.0f : 0.3f;
            // On for 25 blocks and off for 25, so 200 blocks cross the switch in both directions
            // several times.
            holder.params->on = block % 50 < 25 ? 1.0f : 0.0f;
            holder.process (io, 32);
        },
        [&] (int block) {
            diffuser.set_mod (0.25f, (float) (block % 3) * 0.3f, -0.25f);
            diffuser.process (mono, 32);
            stereo_diffuser.set_mod (0.25f, 0.5f, 0.5f);
        },
        [&] (int block) {
            classic.set_fb (block % 2 == 0 ? 0.5f : -0.3f, false);
            // Rises from 100 to 299 over the run, so the filter is retuned between blocks while
            // the feedback also changes its sign.
            classic.set_freq (100.0f + (float) block);
            classic.process (mono, 32);
            physical.set_fb (0.7f, false);
            physical.process (mono, 32);
        },
        [&] (int block) {
            crush.wet_ramp.set_target ((float) (block % 2));
            crush.process (mono, 32);
        },
        [&] (int block) {
            // The index may change only before the upward call: both calls go through current(),
            // and the way down has to meet the same oversampler as the way up. Over 200 blocks,
            // indices 0 to 4 get 40 turns each.
            wrapper.set_index (block % 5);
            float* up = wrapper.current().AT_up (mono, 32);
            up[0] += 0.1f;
            wrapper.current().AT_down (mono, 32);
        },
        [&] (int block) {
            for (auto& osc : oscs)
            {
                // Restarts the notes at blocks 0, 10, 20 and so on, so note starts are counted
                // along with plain running.
                if (block % 10 == 0)
                    osc.on_note_on (0.25f);
                osc.shape = (float) (block % 4) * 0.3f;
                osc.process (mono, 32);
            }
        },
        [&] (int block) {
            octave.position.set_target ((float) (block % 8));
            octave.update();
            for (int i = 0; i < 32; ++i)
                mono[i] = octave.get_next();
        },
        [&] (int block) {
            // The sample index continues across blocks (block 1 starts at 32), so the sine has no
            // jump at a block edge.
            for (int i = 0; i < 32; ++i)
                io.left()[i] = io.right()[i] = 0.8f * std::sin (0.02f * (float) (block * 32 + i));
            // The low and mid amounts have opposite signs and swap them at each block, so both
            // signs are met in two different bands.
            mbc.low_amount = block % 2 == 0 ? 0.6f : -0.6f;
            mbc.mid_amount = -mbc.low_amount;
            mbc.high_amount = 0.3f;
            mbc.process (io.left(), io.right(), 32);
            if (block % 50 == 0)
                mbc.reset_audio();
        },
        [&] (int block) {
            // A peak of 3.0 is far above full scale, which gives the limiter something to do.
            for (int i = 0; i < 32; ++i)
                io.left()[i] = io.right()[i] = 3.0f * std::sin (0.03f * (float) (block * 32 + i));
            // The two switching periods differ, so the stages meet in all four combinations: both
            // on at block 0, only the limiter at 20, only the halver at 60, neither at 75.
            limiter_stage.fade.set_target (block % 100 < 60 ? 1.0f : 0.0f);
            halving_stage.fade.set_target (block % 30 < 15 ? 1.0f : 0.0f);
            limiter_stage.process (io.left(), io.right(), 32);
            halving_stage.process (io.left(), io.right(), 32);
            if (block % 70 == 0)
                limiter->reset();
        },
        [&] (int block) {
            // Holds a mode for 20 blocks before moving on, which leaves room for a change to
            // finish: blocks 0 to 19 use mode 0, 20 to 39 mode 1.
            modes.set_mode ((block / 20) % 3);
            modes.process (mono, 32);
        },
    };

    for (size_t p = 0; p < std::size (paths); ++p)
    {
        // A new counter for each path lets a failure name its path. Block 0 is counted too, so
        // memory taken on first use also fails the test.
        test::AllocationCounter counter;
        for (int block = 0; block < 200; ++block)
            paths[p] (block);
        EXPECT_EQ (counter.allocations(), 0) << "path " << p;
        EXPECT_EQ (counter.frees(), 0) << "path " << p;
    }
    EXPECT_GT (copied, 0.0f);
}

/** A chord transformer adding the major third and the fifth. */
void make_major (MPChord& chord)
{
    chord.on = true;
    // Offsets in semitones: a played 60 also sounds 64 and 67.
    chord.intervals[1] = 4;
    chord.intervals[2] = 7;
}

/** The key event of a block: 16 channels × 3 keys, pressed and released in waves. */
std::array<juce::uint8, 3> wave_key (int block)
{
    const int channel = block % 16 + 1;
    // The key moves on after a full round of 16 channels, through 40, 45 and 50. Block 21 presses
    // key 45 on channel 6, and block 69, one wave of 48 later, releases the same key.
    const int key = 40 + (block / 16) % 3 * 5;
    const auto press = (block / 48) % 2 == 0;
    // The status byte holds the channel counted from zero in its low four bits: block 21 gives
    // 0x95, 45, 90.
    return { (juce::uint8) ((press ? 0x90 : 0x80) | (channel - 1)), (juce::uint8) key, 90 };
}

// Runs the note processors in a chain over 3000 blocks. The counter spans the whole loop, the
// test's own buffer filling included, which is why both buffers are reserved before it starts.
TEST (AudioThread, NoteProcessorsStayWithinTheirReservesWithoutAllocating)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";

    MPChord chord;
    make_major (chord);
    MPScale scale;
    scale.on = true;
    // Bits 0, 2, 4, 5, 7, 9 and 11 are set, the steps of a major scale counted from bit 0.
    scale.mask = 0b101010110101;
    MPTransposer transposer;
    transposer.on = true;
    transposer.transpose = -13;
    NoteCleaner cleaner;
    RememberMPE mpe;
    ClassicArp arp;
    arp.set_sample_rate (48000.0);
    arp.set_tempo (32.0, 140.0);
    arp.gate = 1.7f;
    arp.octaves = 2;

    // The callers reserve their chunk buffers like the processors do, since buffers are
    // swapped rather than copied.
    juce::MidiBuffer chain;
    chain.ensureSize (8192);
    juce::MidiBuffer arp_chain;
    arp_chain.ensureSize (8192);

    int arp_notes = 0;
    test::AllocationCounter counter;
    for (int block = 0; block < 3000; ++block)
    {
        // Clearing a MidiBuffer keeps its storage, so the reserve made above lasts for the whole
        // loop.
        chain.clear();
        // Up to 16 channels × 3 keys held (each a four-record chord, so 192 records and up to
        // 144 arpeggiator keys), pressed and released in waves, with expression.
        const int channel = block % 16 + 1;
        const auto note = wave_key (block);
        // The position moves through the block while the expression stays at 5 and 7, so the note
        // comes before, between or after those events, for example at 3, 6 or 20.
        chain.addEvent (note.data(), 3, block % 32);
        const juce::uint8 pressure[2] { (juce::uint8) (0xd0 | (channel - 1)), (juce::uint8) (block % 128) };
        chain.addEvent (pressure, 2, 5);
        const juce::uint8 slide[3] { (juce::uint8) (0xb0 | (channel - 1)), 74, (juce::uint8) (block % 100) };
        chain.addEvent (slide, 3, 7);

        // These rewrite the buffer in place, so the order matters: the scale and the transposer
        // also work on the notes that the chord added.
        mpe.process (chain);
        chord.process (chain);
        scale.process (chain);
        transposer.process (chain);

        arp_chain.clear();
        // The arpeggiator gets its own copy of the transformed notes, so the cleaner below still
        // sees the chain without arpeggiated notes.
        for (const auto e : chain)
            arp_chain.addEvent (e.data, e.numBytes, e.samplePosition);
        // Off for the last 100 blocks of each thousand, so switching off with keys held is
        // covered.
        arp.enabled = block % 1000 < 900;
        arp.pattern = (float) (block % 8) / 7.0f;
        arp.process (arp_chain, 32);
        for (const auto e : arp_chain)
            arp_notes += (e.data[0] & 0xf0) == 0x90 ? 1 : 0;
        cleaner.process (chain);
        // Runs at blocks 499, 999 and so on up to 2999, after the cleaner has processed that
        // block.
        if (block % 500 == 499)
            cleaner.release (chain);
    }
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_EQ (counter.frees(), 0);
    EXPECT_GT (arp_notes, 100);
    // The last wave begins pressing at block 2976, so 24 keys are still held after block 2999 and
    // the mappings cannot be empty.
    EXPECT_GT (chord.count, 0);
    EXPECT_LT (chord.count, NoteTransformer::max_mappings);
}

// Here the buffers start without a reserve and may grow while the test fills them. Only the
// processors' own work must stay off the heap.
TEST (AudioThread, NoteProcessorsAllocateNothingForCallerBuffersThatWereNeverReserved)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";

    MPChord chord;
    make_major (chord);
    MPTransposer transposer;
    transposer.on = true;
    transposer.transpose = 5;
    NoteCleaner cleaner;
    ClassicArp arp;
    arp.enabled = true;
    arp.octaves = 2;

    // The host's buffers, reused from block to block but never reserved; only the processors'
    // own calls are counted, not the host filling its buffers.
    juce::MidiBuffer chain;
    juce::MidiBuffer arp_chain;
    int64_t allocations = 0;
    // The counter lives just around the call, and its result is added to a sum that outlasts it.
    // Filling or destroying a buffer must therefore stay outside the lambda passed in.
    const auto counted = [&allocations] (auto&& call) {
        test::AllocationCounter counter;
        call();
        allocations += counter.allocations();
    };

    int arp_notes = 0;
    for (int block = 0; block < 2000; ++block)
    {
        chain.clear();
        arp_chain.clear();
        const auto note = wave_key (block);
        chain.addEvent (note.data(), 3, block % 32);
        arp_chain.addEvent (note.data(), 3, block % 32);

        counted ([&] {
            chord.process (chain);
            transposer.process (chain);
            cleaner.process (chain);
            arp.process (arp_chain, 32);
        });
        for (const auto e : arp_chain)
            arp_notes += (e.data[0] & 0xf0) == 0x90 ? 1 : 0;

        // A buffer the cleaner has never seen, fresh every block.
        juce::MidiBuffer fresh;
        // Filling the new buffer takes heap memory, so it happens before the counted call; its
        // destruction at the end of the loop body is not counted either.
        fresh.addEvent (note.data(), 3, 0);
        counted ([&] { cleaner.process (fresh); });
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_GT (arp_notes, 10);
}

} // namespace
} // namespace tlvn
