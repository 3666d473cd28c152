/*
 * Drives a whole synth with MIDI and parameter changes, then compares its output and internal
 * fields with exact or near values. Each case builds a new fixture, so no voice, held note or
 * parameter carries over. An event given to send() has taken effect when the call returns, while a
 * parameter set by name is taken up in a later block, which is why set() is followed by run()
 * before the result is read. A plain run() advances 32 frames, and a second argument sets another
 * length.
 */
#include "the_plugin/the_synth.h"

#include "params/plugin_param.h"
#include "support/allocation_counter.h"
#include "support/log_capture.h"
#include "support/the_synth_fixture.h"
#include "the_plugin/the_voice.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tlvn
{
namespace the_synth_test
{

using test::TheSynthFixture;

juce::MidiMessage on (int channel, int note) { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100); }
juce::MidiMessage off (int channel, int note) { return juce::MidiMessage::noteOff (channel, note); }

/** The voices' envelopes release slowly, so released notes stay active for the test. */
void slow_releases (TheSynthFixture& f)
{
    // Writes into the envelopes directly, so it has to be called before the note-offs whose tails
    // it is meant to stretch.
    for (auto* v : f.synth._voices)
    {
        v->_env.release_coef = 0.9999;
        v->_env.release_base = 0.0;
    }
}

TEST (TheSynth, WithTheEffectOffTheOutputIsTheDrySumAndSwitchingItOnRamps)
{
    TheSynthFixture f;
    f.use_synthetic_sample();
    // The mix is fully wet while the effect is off, so a dry output can come only from the switch.
    f.set ("fx1_mix", 1.0f);
    f.send (on (2, 60));
    f.run();
    bool sound = false;
    for (int i = 0; i < 32; ++i)
    {
        ASSERT_EQ (f.out.left()[i], f.synth._dry.left()[i]);
        ASSERT_EQ (f.out.right()[i], f.synth._dry.right()[i]);
        // Two silent buffers would also be equal, so at least one non-zero frame is required.
        sound = sound || f.out.left()[i] != 0.0f;
    }
    EXPECT_TRUE (sound);

    f.set ("fx1_on", 1.0f);
    f.run();
    EXPECT_TRUE (f.synth._dry_wet.is_ramping());
    EXPECT_EQ (f.synth._dry_wet.steps_to_target, 959); // 20 ms at 48 kHz
    // One block moves the ramp 32 of its 959 steps, from 0 to about 0.033.
    EXPECT_NEAR (f.synth._dry_wet.current, 32.0f / 959.0f, 1e-6f);

    // Right after a rate change the first value is taken at once.
    f.synth.prepare_to_play (44100.0);
    // The ramp was barely started, yet the value lands on 1 without ramping at the new rate.
    f.run();
    EXPECT_FALSE (f.synth._dry_wet.is_ramping());
    EXPECT_EQ (f.synth._dry_wet.current, 1.0f);
}

TEST (TheSynth, MoreThanEightSoundingVoicesAreTooMany)
{
    // The counts lie at the limit, one above it and two above it.
    for (const int notes : { 8, 9, 10 })
    {
        TheSynthFixture f;
        slow_releases (f);
        juce::MidiBuffer first, rest;
        for (int i = 0; i < notes; ++i)
            (i < 8 ? first : rest).addEvent (on (2 + i, 50 + i), 0);
        f.run (first); // the first eight reach full level
        // A single frame makes a single sub-block, so at most one voice can be sent into its
        // release before the checks.
        f.run (rest, 1);
        EXPECT_EQ (f.synth.get_num_sounding(), notes);

        // One voice per sub-block goes into the 5 ms release, and then no longer counts.
        int tailing = 0;
        for (auto* v : f.synth._voices)
            tailing += v->is_tailing_out() ? 1 : 0;
        EXPECT_EQ (tailing, notes > 8 ? 1 : 0) << notes;
        // With 10 notes, one tails out and 9 still count, which is above 8. With 9 notes, 8 remain
        // and the limit is met. The sounding count above still includes the tailing voice.
        EXPECT_EQ (f.synth.too_many_voices(), notes > 9) << notes;
        // The next block tails out one more voice, which brings the case of 10 down to 8.
        f.run();
        EXPECT_FALSE (f.synth.too_many_voices()) << notes;
    }
}

TEST (TheSynth, TheVoiceToTailOutProtectsTheLowestAndHighestHeldNotes)
{
    struct Row
    {
        const char* name;
        std::vector<int> notes;    // started in this order, on channels 2, 3, ...
        std::vector<int> released; // indices of notes let go
        int expected;              // voice index, -1 for none
    };
    // In the first row 50 and 70 are protected as lowest and highest, and 60 is older than 65, so
    // index 0 goes. In the third, note 62 is let go before 60, but the choice follows the order of
    // starting, so index 0 goes again. With only 60 and 70 held, the top note gives way and the
    // bass stays.
    const std::vector<Row> rows {
        { "oldest unprotected", { 60, 50, 70, 65 }, {}, 0 },
        { "released first", { 60, 50, 70, 65 }, { 3 }, 3 },
        { "oldest released", { 60, 62, 50, 70 }, { 1, 0 }, 0 },
        { "only low and top held", { 60, 70 }, {}, 1 },
        { "a single held note", { 60 }, {}, 0 },
        { "released low is no longer protected", { 50, 60, 70 }, { 0 }, 0 },
        { "no voices", {}, {}, -1 },
    };
    for (const auto& row : rows)
    {
        TheSynthFixture f;
        for (size_t i = 0; i < row.notes.size(); ++i)
            f.send (on (2 + (int) i, row.notes[i]), 1);
        // Must come between the note-ons and the note-offs, or a released voice could end before
        // the choice is made.
        slow_releases (f);
        for (const int r : row.released)
            f.send (off (2 + r, row.notes[(size_t) r]), 1);

        auto* chosen = f.synth.find_voice_for_fast_tailout (nullptr);
        EXPECT_EQ (chosen == nullptr ? -1 : chosen->_index, row.expected) << row.name;
    }
}

TEST (TheSynth, TurningMonoOnPanicsEveryVoice)
{
    TheSynthFixture f;
    juce::MidiBuffer midi;
    for (int i = 0; i < 3; ++i)
        midi.addEvent (on (2 + i, 60 + i), 0);
    f.run (midi);
    ASSERT_EQ (f.count_active(), 3);

    // The three notes began in polyphonic mode. The switch drops them and does not hand them to
    // the mono logic as held keys, so the held count ends at 0 and the mono voice at -1, meaning
    // none.
    f.set ("mono_mode", 1.0f);
    f.run();
    EXPECT_TRUE (f.synth._mono._on);
    EXPECT_EQ (f.count_active(), 0);
    EXPECT_EQ (f.synth.get_num_sounding(), 0);
    EXPECT_EQ (f.synth._mono._num_held, 0);
    EXPECT_EQ (f.synth._mono._mono_voice, -1);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (f.out.left()[i], 0.0f);
}

TEST (TheSynth, AGlideTimeChangeHalfwayContinuesFromWhereTheGlideIs)
{
    TheSynthFixture f;
    f.set ("mono_mode", 1.0f);
    f.set ("legato_time", 1.0f);
    f.run();
    // A reference, so the later checks see the same glide object after the time change.
    auto& glide = f.synth._mono._glide;
    ASSERT_EQ (glide.steps_to_target, f.synth._mono.glide_steps());
    ASSERT_GT (glide.steps_to_target, 40000);
    glide.set_value (60.0);
    glide.set_target (72.0);
    // Half the steps from 60 to 72 puts the glide at about 66.
    glide.skip (glide.steps_to_target / 2);
    const double halfway = glide.current;
    ASSERT_NEAR (halfway, 66.0, 0.01);

    f.set ("legato_time", 0.5f);
    // The block-start hook is called alone, so the new time is picked up without any rendering
    // that would move the glide.
    f.synth.on_render_next_block_start (f.out, {}, 32);
    EXPECT_DOUBLE_EQ (f.synth._mono._glide_time_s, (double) f.synth._legato_time->get_modulated_value (nullptr));
    const int steps = f.synth._mono.glide_steps();
    EXPECT_EQ (glide.countdown, steps);
    EXPECT_EQ (glide.current, halfway);
    EXPECT_DOUBLE_EQ (glide.target, 72.0);
    // The remaining distance of about 6 semitones is spread over the full new glide time, not over
    // the half that was left.
    EXPECT_DOUBLE_EQ (glide.step, (72.0 - halfway) / steps);
    // Leaves exactly one step, so the following next() has to arrive at the target.
    glide.skip (steps - 1);
    EXPECT_NEAR (glide.next(), 72.0, 1e-9);
}

TEST (TheSynth, SampleLengthOfThePlaceholderAndOfAnEmptySlot)
{
    TheSynthFixture f;
    const auto placeholder = f.synth._samples[0].get_next();
    ASSERT_NE (placeholder, nullptr);
    // Sample numbers count from 1: number 1 reads slot 0 and number 2 reads slot 1. The larger
    // number 7 also ends at slot 1.
    EXPECT_EQ (f.synth.get_length_in_s (1), placeholder->duration);
    EXPECT_EQ (f.synth.get_length_in_s (7), f.synth._samples[1].get_next()->duration);

    test::LogCapture log;
    // An emptied slot gives a length of 1 second and logs an error. The capture has to exist
    // before the call to see it.
    f.synth._samples[1].set_next (nullptr);
    EXPECT_EQ (f.synth.get_length_in_s (2), 1.0);
    EXPECT_TRUE (log.static_errors().contains ("Cant determine length of sample 2 as it does not exist"));
}

TEST (TheSynth, AtFactorSevenTheOscillatorPlaysAtSixteenTimesTheRate)
{
    TheSynthFixture f;
    auto& osc = f.voice (0)._osc;
    // The factor is an exponent of two, so 7 would mean 128 times. It is held at 16 times: 48000 *
    // 16 = 768000.
    osc._oversampling = 7;
    // The rate has to be set after the factor, because this call derives the oversampled rate and
    // the generator's rate from it.
    osc.set_playback_sample_rate (48000.0);
    EXPECT_EQ (osc._os_left.current().oversampled_rate, 768000.0);
    EXPECT_EQ (osc._gen.sample_rate, 768000.0);
    EXPECT_EQ (osc.get_playback_rate(), 768000.0);

    osc._oversampling = 0; // no stage: the generator renders into the holder's own buffer
    osc.set_playback_sample_rate (48000.0);
    EXPECT_EQ (osc._work_left, osc._buffer.left());
    EXPECT_EQ (osc._gen.sample_rate, 48000.0);
}

TEST (TheSynth, APanicFromTheMessageThreadIsCarriedOutAtTheNextBlock)
{
    TheSynthFixture f;
    f.set ("mono_mode", 1.0f);
    f.run();
    f.send (on (2, 60));
    f.send (on (3, 64));
    // The second key is only held in mono mode, yet its voice counts as active, hence the 2 below.
    ASSERT_EQ (f.synth._mono._num_held, 2);

    // The call leaves voices and held notes as they are. The next run() does the work, silences
    // that same block and clears the flags.
    f.synth.panic();
    EXPECT_EQ (f.count_active(), 2); // nothing happens off the audio thread
    EXPECT_EQ (f.synth._mono._num_held, 2);

    f.run();
    EXPECT_EQ (f.count_active(), 0);
    EXPECT_EQ (f.synth.get_num_sounding(), 0);
    EXPECT_EQ (f.synth._mono._num_held, 0);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ (f.out.left()[i], 0.0f);
    for (auto* v : f.synth._the_voices)
        EXPECT_FALSE (v->_panic_flag.load());
}

TEST (TheSynth, ExtremeSetupValuesAndNoSampleGiveNoNaN)
{
    for (const float range : { 0.0f, 48.0f, -1.0f })
    {
        TheSynthFixture f;
        f.synth._pb_range = range;
        f.synth._glide_range = range;
        f.synth._pitch_of_A = 469.0f;
        // The field was written directly, so the synth has to be told before the new tuning is
        // used.
        f.synth.on_master_pitch_of_A_changed();
        f.synth._samples[0].set_next (nullptr); // no sample at all
        // A CPU mode applies from the next note start, so it is set before the notes are sent.
        for (auto* v : f.synth._the_voices)
            v->set_cpu_mode (4);
        juce::MidiBuffer midi;
        // The wheel's 14-bit ends are used: fully up on channel 1, which bends every voice, and
        // fully down on channel 2. Both sit at frame 0, ahead of the notes, so the highest and
        // lowest keys start already bent.
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 0);
        midi.addEvent (juce::MidiMessage::pitchWheel (2, 0), 0);
        midi.addEvent (on (2, 127), 1);
        midi.addEvent (on (1, 0), 2);
        f.run (midi);
        for (int b = 0; b < 20; ++b)
        {
            f.run();
            for (int i = 0; i < 32; ++i)
                ASSERT_TRUE (std::isfinite (f.out.left()[i]) && std::isfinite (f.out.right()[i])) << range;
        }
    }
}

TEST (TheSynth, TheAudioPathAllocatesNothingPanicIncluded)
{
    TheSynthFixture f;
    f.set ("fx1_on", 1.0f);
    juce::MidiBuffer midi;
    // Twelve notes exceed the limit of eight, so the fast tail-out runs in this test too.
    for (int i = 0; i < 12; ++i)
        midi.addEvent (on (2 + i, 40 + 2 * i), i);
    f.run (midi);

    // Created after the first block, so setup and the first note starts are not counted.
    test::AllocationCounter counter;
    for (int b = 0; b < 100; ++b)
    {
        if (b == 50)
            f.synth.panic();
        // Block lengths cycle through 1 to 32 frames, with the panic falling in the middle of the
        // run.
        f.run ({}, 1 + b % 32);
    }
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_EQ (counter.frees(), 0);
    EXPECT_EQ (f.synth.get_num_sounding(), 0);
}

} // namespace
} // namespace tlvn
