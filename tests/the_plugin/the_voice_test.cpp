#include "the_plugin/the_voice.h"

#include "params/plugin_param.h"
#include "support/allocation_counter.h"
#include "support/the_synth_fixture.h"
#include "the_plugin/the_synth.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace tlvn
{
namespace the_voice_test
{

using test::TheSynthFixture;

juce::MidiMessage on (int channel, int note) { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100); }
juce::MidiMessage off (int channel, int note) { return juce::MidiMessage::noteOff (channel, note); }
juce::MidiMessage bend (int channel, int value) { return juce::MidiMessage::pitchWheel (channel, value); }

TEST (TheVoice, NotesOutsideOneTo120PlayAtTheNearestEnd)
{
    struct Row
    {
        int note;
        float pitch;
    };
    TheSynthFixture f;
    for (const auto& row : { Row { 0, 1.0f }, Row { 1, 1.0f }, Row { 60, 60.0f }, Row { 120, 120.0f }, Row { 127, 120.0f } })
    {
        f.send (on (2, row.note));
        EXPECT_EQ (f.voice (0)._osc._pitch, row.pitch) << row.note;
        f.send (off (2, row.note));
        f.run();
    }
}

TEST (TheVoice, ChannelOneBendsEveryVoiceAndAMemberChannelOnlyItsOwn)
{
    TheSynthFixture f;
    f.synth._pb_range = 2.0f;
    f.synth._glide_range = 3.0f;
    f.send (on (3, 60));
    f.send (on (4, 64));

    f.send (bend (1, 16383));
    const float up = 8191.0f / 8192.0f;
    EXPECT_FLOAT_EQ (f.voice (0)._osc._pitch, 60.0f + 2.0f * up);
    EXPECT_FLOAT_EQ (f.voice (1)._osc._pitch, 64.0f + 2.0f * up);

    f.send (bend (1, 0x2000));
    f.send (bend (3, 0));
    EXPECT_FLOAT_EQ (f.voice (0)._osc._pitch, 60.0f - 3.0f);
    EXPECT_FLOAT_EQ (f.voice (1)._osc._pitch, 64.0f);
}

TEST (TheVoice, FrequenciesAboveWhatTheRateCarriesFoldDownByOctaves)
{
    TheSynthFixture f;
    auto& osc = f.voice (0)._osc;
    const auto pitch_of = [] (double hz) { return (float) (12.0 * (std::log2 (hz / 440.0) + 5.75)); };

    osc.update_pitch (pitch_of (30000.0));
    EXPECT_NEAR (osc._freq, 15000.0f, 0.1f);
    osc.update_pitch (pitch_of (19000.0));
    EXPECT_NEAR (osc._freq, 19000.0f, 0.1f); // not above 0.4 × 48 kHz
    osc.update_pitch (-200.0f);
    EXPECT_EQ (osc._freq, TheOsc::hz_floor);
    osc.update_pitch (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (osc._freq, TheOsc::hz_floor);

    // A sample sounding octaves above the frequency it is played at folds on what sounds: a
    // piano's top key (3136 Hz) whose set sounds four octaves above its stored pitch plays its
    // fundamental at 12.5 kHz, not at 50 kHz. One sounding below folds as the key does.
    osc.update_pitch (pitch_of (3136.0), 4);
    EXPECT_NEAR (osc._freq, 784.0f, 0.1f);
    osc.update_pitch (pitch_of (1000.0), 4);
    EXPECT_NEAR (osc._freq, 1000.0f, 0.1f); // 16 kHz sounds
    osc.update_pitch (pitch_of (30000.0), -3);
    EXPECT_NEAR (osc._freq, 15000.0f, 0.1f);

    osc._rate = 0.0; // no rate yet: nothing to fold against
    osc.update_pitch (pitch_of (30000.0));
    EXPECT_NEAR (osc._freq, 30000.0f, 1.0f);
}

TEST (TheVoice, ThePitchKeptFromTheLastChunkFollowsEveryInputItWasTakenFrom)
{
    // One oscillator steps through changes of each input in turn (and back); after every step
    // it must hold the bits a first computation gives, so no input may be left out of what it
    // keeps between chunks.
    struct Step
    {
        const char* change;
        float q;
        int sounding_octave;
        double rate;
        float pitch_of_A;
        float coarse;
    };
    const Step steps[] = {
        { "first", 60.0f, 0, 48000.0, 440.0f, 0.0f },
        { "same again", 60.0f, 0, 48000.0, 440.0f, 0.0f },
        { "pitch", 60.5f, 0, 48000.0, 440.0f, 0.0f },
        { "pitch of A", 60.5f, 0, 48000.0, 432.0f, 0.0f },
        { "high pitch", 130.0f, 0, 48000.0, 432.0f, 0.0f },
        { "rate", 130.0f, 0, 22050.0, 432.0f, 0.0f },
        { "sounding octave", 130.0f, 3, 22050.0, 432.0f, 0.0f },
        { "resynthesis tuning", 130.0f, 3, 22050.0, 432.0f, 7.0f },
        { "not a number", std::numeric_limits<float>::quiet_NaN(), 3, 22050.0, 432.0f, 7.0f },
        { "back to the first", 60.0f, 0, 48000.0, 440.0f, 0.0f },
    };
    TheSynthFixture f;
    auto& osc = f.voice (0)._osc;
    auto& fresh = f.voice (1)._osc;
    for (const auto& step : steps)
    {
        f.set ("z05_rozo1_coarse", step.coarse);
        for (auto* o : { &osc, &fresh })
        {
            o->_rate = step.rate;
            o->_pitch_of_A = step.pitch_of_A;
        }
        fresh._pitch_memo = {};
        fresh._ratio_memo = {};
        osc.update_pitch (step.q, step.sounding_octave);
        fresh.update_pitch (step.q, step.sounding_octave);
        EXPECT_EQ (std::bit_cast<uint32_t> (osc._freq), std::bit_cast<uint32_t> (fresh._freq)) << step.change;
        EXPECT_EQ (std::bit_cast<uint32_t> (osc._rozo_ratio), std::bit_cast<uint32_t> (fresh._rozo_ratio)) << step.change;
        EXPECT_EQ (fresh._rozo_ratio != 1.0f, step.coarse != 0.0f) << step.change; // the tuning is heard
    }
}

TEST (TheVoice, WithoutTheTransposeBlockPitchFollowsTheNoteAndTheOctaveSwitch)
{
    TheSynthFixture f;
    ASSERT_EQ (f.voice (0)._osc._transpose, nullptr); // the fixture's voices have no oscillator chain
    f.send (on (2, 57));
    EXPECT_EQ (f.voice (0)._osc._pitch, 57.0f);
    EXPECT_NEAR (f.voice (0)._osc._freq, 220.0f, 1e-3f);

    f.set ("osc1_oct", 1.0f);
    f.run();
    EXPECT_EQ (f.voice (0)._osc._pitch, 69.0f);
    EXPECT_NEAR (f.voice (0)._osc._freq, 440.0f, 1e-3f);
}

/** The oscillator's buffer after the level and balance settled, for one balance. */
std::vector<float> oscillator_output (float pan)
{
    TheSynthFixture f;
    f.use_synthetic_sample();
    f.set ("osc1_pan", pan);
    f.send (on (2, 60));
    std::vector<float> out;
    for (int b = 0; b < 4; ++b)
    {
        f.run();
        out.insert (out.end(), f.voice (0)._osc._buffer.left(), f.voice (0)._osc._buffer.left() + 32);
        out.insert (out.end(), f.voice (0)._osc._buffer.right(), f.voice (0)._osc._buffer.right() + 32);
    }
    return out;
}

TEST (TheVoice, BalanceKeepsTheNearSideAtFullLevelAndSilencesTheFarOne)
{
    const auto centre = oscillator_output (0.0f);
    const auto left = oscillator_output (-1.0f);
    const auto right = oscillator_output (1.0f);
    float energy = 0.0f;
    for (size_t i = 0; i < centre.size(); ++i)
    {
        const bool is_left = (i / 32) % 2 == 0;
        energy += std::abs (centre[i]);
        EXPECT_EQ (left[i], is_left ? centre[i] : 0.0f) << i;
        EXPECT_EQ (right[i], is_left ? 0.0f : centre[i]) << i;
    }
    EXPECT_GT (energy, 0.01f);
}

TEST (TheVoice, TheFilterSectionFadesOutThenIsSkipped)
{
    TheSynthFixture f;
    f.use_synthetic_sample();
    f.set ("fil_on", 1.0f);
    f.set ("fil_chain_mix", 0.0f);   // the crossfade passes the oscillator through
    f.set ("z03_03_fil_gain", 1.0f); // and the section doubles it
    f.send (on (2, 60));
    auto& v = f.voice (0);
    const auto ratio = [&v] {
        double a = 0.0, b = 0.0;
        for (int i = 0; i < 32; ++i)
            a += std::abs (v._scratch.left()[i]), b += std::abs (v._osc._buffer.left()[i]);
        return b > 0.0 ? a / b : 0.0;
    };
    f.run();
    EXPECT_NEAR (ratio(), 2.0, 1e-5);

    f.set ("fil_on", 0.0f);
    f.run();
    EXPECT_TRUE (v._fil_on_smoother.is_ramping());
    EXPECT_NEAR (ratio(), 2.0, 1e-5); // still in the section while its fade runs
    for (int b = 0; b < 31; ++b)
        f.run();
    EXPECT_FALSE (v._fil_on_smoother.is_ramping());
    f.run();
    EXPECT_NEAR (ratio(), 1.0, 1e-5); // skipped: no fil gain
}

TEST (TheVoice, APanickedVoiceIsSilentInItsNextSubBlockThenFree)
{
    TheSynthFixture f;
    f.use_synthetic_sample();
    f.send (on (2, 60));
    f.run();
    f.voice (0).panic();
    EXPECT_TRUE (f.voice (0).isActive());
    f.run();
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ (f.out.left()[i], 0.0f);
    EXPECT_FALSE (f.voice (0).isActive());
    EXPECT_FALSE (f.voice (0)._panic_flag.load());
    EXPECT_EQ (f.synth.get_num_sounding(), 0);

    f.voice (1).panic(); // an idle voice: freed at the next block start, flag cleared
    f.run();
    EXPECT_FALSE (f.voice (1)._panic_flag.load());
}

TEST (TheVoice, AFlaggedVoiceThatIsNotRenderedIsFreedOnceItsNoteIsIdle)
{
    // Idle voices are looked for only after a panic; a flagged voice that no sub-block renders
    // and whose note record is not idle yet keeps its flag, and the look goes on in every block
    // until the record is idle.
    TheSynthFixture f;
    f.use_synthetic_sample();
    f.run();
    auto& v = f.voice (1);
    ASSERT_FALSE (v.isActive());
    v._note_state.store (tlvn::Voice::note_released);
    v.panic();
    for (int b = 0; b < 3; ++b)
    {
        f.run();
        EXPECT_TRUE (v._panic_flag.load()) << "block " << b;
    }
    v._note_state.store (tlvn::Voice::note_idle);
    f.run();
    EXPECT_FALSE (v._panic_flag.load());
}

TEST (TheVoice, AKeyHoldingVoiceInMonoModeStartsItsGeneratorButNoFilterOrPreroll)
{
    TheSynthFixture f;
    f.use_synthetic_sample();
    f.set ("mono_mode", 1.0f);
    f.run();
    f.send (on (2, 60));
    f.send (on (3, 64));
    ASSERT_EQ (f.synth._mono._mono_voice, 0);

    const auto energy = [] (const StereoBuffer& b) {
        float e = 0.0f;
        for (int i = 0; i < 32; ++i)
            e += std::abs (b.left()[i]);
        return e;
    };
    EXPECT_NE (f.voice (1)._sample, nullptr);
    EXPECT_EQ (f.voice (1)._osc._gen.sample, f.voice (1)._sample.get());
    EXPECT_EQ (energy (f.voice (1)._preroll), 0.0f);
    EXPECT_GT (energy (f.voice (0)._preroll), 0.0f);
}

TEST (TheVoice, TheEngineFollowsWhatTheSampleHolds)
{
    for (const bool grains : { false, true })
        for (const float mode : { 0.0f, 1.0f, 2.0f })
        {
            TheSynthFixture f;
            f.use_synthetic_sample (grains);
            f.set ("z08_rozo1_i2_mode", mode);
            f.send (on (2, 60));
            EXPECT_EQ (f.voice (0)._osc._gen.grain_mode, grains) << "mode " << mode;
        }
}

TEST (TheVoice, ACpuModeChangeAppliesAtTheNextNoteOnly)
{
    TheSynthFixture f;
    f.use_synthetic_sample();
    f.send (on (2, 60));
    auto& v = f.voice (0);
    v.set_cpu_mode (2);
    f.run();
    EXPECT_EQ (v._osc._oversampling, 0);
    EXPECT_EQ (v._osc._gen.sample_rate, 48000.0);

    f.send (off (2, 60));
    f.run();
    ASSERT_FALSE (v.isActive());
    f.send (on (2, 62));
    EXPECT_EQ (v._osc._oversampling, 2);
    EXPECT_EQ (v._osc._gen.sample_rate, 192000.0);
    for (int b = 0; b < 10; ++b)
    {
        f.run();
        for (int i = 0; i < 32; ++i)
            ASSERT_TRUE (std::isfinite (f.out.left()[i]));
    }
}

/** Every grain-diffusion line of a voice's generator: the storage each stage holds. */
std::vector<int> diffusion_storage (TheVoice& v)
{
    std::vector<int> sizes;
    for (const auto& stage : v._osc._gen.grain_player->diffuser.stages)
        sizes.push_back (stage->line.buffer.size());
    return sizes;
}

TEST (TheVoice, ACpuModeRaisedWhileNotesPlaySoundsAsWithItsLinesMadeBeforehandAndAllocatesNothing)
{
    // `raised` gets the longer lines the way the setup's CPU menu hands them, while a note
    // plays; `ready` had them from its preparation and takes the same factor directly.
    TheSynthFixture raised, ready { 44100.0 };
    for (auto* f : { &raised, &ready })
        f->use_synthetic_sample (true);
    for (auto* v : ready.synth._the_voices)
        v->_osc.MT_prepare_oversampling (3);
    ready.synth.prepare_to_play (48000.0);
    EXPECT_EQ (diffusion_storage (raised.voice (0)), (std::vector<int> { 4096, 4096 }));
    EXPECT_EQ (diffusion_storage (ready.voice (0)), (std::vector<int> { 32768, 32768 }));

    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    const auto script = [&midi] (int chunk) {
        midi.clear();
        if (chunk == 0)
            midi.addEvent (on (2, 60), 5);
        if (chunk == 20)
            midi.addEvent (on (3, 64), 17);
        if (chunk == 30)
            midi.addEvent (off (2, 60), 0);
        if (chunk == 40)
            midi.addEvent (on (4, 67), 0);
    };
    for (int chunk = 0; chunk < 120; ++chunk)
    {
        if (chunk == 10)
        {
            for (auto* v : raised.synth._the_voices)
                v->set_cpu_mode (3);
            for (auto* v : ready.synth._the_voices)
                v->_cpu_mode = 3;
        }
        script (chunk);
        ready.run (midi);
        {
            test::AllocationCounter counter;
            raised.run (midi);
            ASSERT_EQ (counter.allocations(), 0) << chunk;
            ASSERT_EQ (counter.frees(), 0) << chunk;
        }
        for (int i = 0; i < 32; ++i)
        {
            ASSERT_EQ (std::bit_cast<std::uint32_t> (raised.out.left()[i]), std::bit_cast<std::uint32_t> (ready.out.left()[i]))
                << chunk << ":" << i;
            ASSERT_EQ (std::bit_cast<std::uint32_t> (raised.out.right()[i]), std::bit_cast<std::uint32_t> (ready.out.right()[i]))
                << chunk << ":" << i;
        }
        if (chunk == 25)
        {
            // The note held through the change keeps its factor; the next note starts at 8x.
            EXPECT_EQ (raised.voice (0)._osc._oversampling, 0);
            EXPECT_EQ (raised.voice (1)._osc._oversampling, 3);
            EXPECT_EQ (raised.voice (1)._osc._gen.sample_rate, 384000.0);
            EXPECT_EQ (diffusion_storage (raised.voice (1)), (std::vector<int> { 32768, 32768 }));
        }
    }
    float energy = 0.0f;
    for (int i = 0; i < 32; ++i)
        energy += std::abs (raised.out.left()[i]);
    EXPECT_GT (energy, 0.0f);
    // Voices that started no note since keep their short lines.
    EXPECT_EQ (diffusion_storage (raised.voice (23)), (std::vector<int> { 4096, 4096 }));
}

TEST (TheVoice, AFactorWhoseLinesAreNotMadeYetWaitsForThem)
{
    TheSynthFixture f;
    f.use_synthetic_sample (true);
    auto& v = f.voice (0);
    v._cpu_mode = 2; // asked for without the lines it needs
    f.send (on (2, 60));
    EXPECT_EQ (v._osc._oversampling, 0);
    EXPECT_EQ (v._osc._gen.sample_rate, 48000.0);
    f.send (off (2, 60));
    f.run();
    ASSERT_FALSE (v.isActive());

    v.set_cpu_mode (2);
    f.send (on (2, 62));
    EXPECT_EQ (v._osc._oversampling, 2);
    EXPECT_EQ (v._osc._gen.sample_rate, 192000.0);
}

TEST (TheVoice, APreparationLeavesTheLinesTheFactorAskedForNeedsAndNoMore)
{
    struct Row
    {
        int factor;
        double rate;
        int storage;
    };
    // A host prepares a new rate while nothing plays: that is when the lines are made anew.
    TheSynthFixture f { 44100.0 };
    for (const auto& row : { Row { 4, 48000.0, 65536 }, Row { 0, 96000.0, 8192 }, Row { 2, 48000.0, 16384 },
                             Row { 1, 44100.0, 8192 }, Row { 0, 48000.0, 4096 } })
    {
        for (auto* v : f.synth._the_voices)
            v->set_cpu_mode (row.factor);
        f.synth.prepare_to_play (row.rate);
        for (auto* v : f.synth._the_voices)
            ASSERT_EQ (diffusion_storage (*v), (std::vector<int> { row.storage, row.storage }))
                << row.factor << " at " << row.rate;
    }
}

TEST (TheVoice, RandomMidiLeavesNoNaNAndNoStuckVoice)
{
    for (const bool grains : { false, true })
    {
        TheSynthFixture f;
        f.use_synthetic_sample (grains);
        std::mt19937 rng (grains ? 5u : 9u);
        for (auto* v : f.synth._the_voices)
            v->set_cpu_mode (std::uniform_int_distribution<int> (0, 2) (rng));
        for (int chunk = 0; chunk < 1500; ++chunk)
        {
            if (chunk % 300 == 150)
                f.set ("mono_mode", (chunk / 300) % 2 == 0 ? 1.0f : 0.0f);
            juce::MidiBuffer midi;
            const int events = std::uniform_int_distribution<int> (0, 4) (rng);
            for (int e = 0; e < events; ++e)
                test::add_random_midi_event (midi, rng);
            f.run (midi);
            for (int i = 0; i < 32; ++i)
                ASSERT_TRUE (std::isfinite (f.out.left()[i]) && std::isfinite (f.out.right()[i])) << chunk;
            ASSERT_EQ (f.synth.get_num_sounding(), f.count_active()) << chunk;
        }

        juce::MidiBuffer all_off;
        for (int c = 1; c <= 16; ++c)
            for (int n = 0; n < 128; ++n)
                all_off.addEvent (off (c, n), 0);
        f.run (all_off);
        for (int b = 0; b < 10; ++b)
            f.run();
        EXPECT_EQ (f.count_active(), 0);
        EXPECT_EQ (f.synth.get_num_sounding(), 0);
    }
}

TEST (TheVoice, NoteStartAndRenderAllocateNothing)
{
    TheSynthFixture f;
    f.use_synthetic_sample (true);
    for (auto* v : f.synth._the_voices)
        v->set_cpu_mode (1); // the factor changes at the first counted note start
    juce::MidiBuffer midi;
    for (int i = 0; i < 10; ++i)
        midi.addEvent (on (2 + i, 40 + i), 0);
    f.run (midi); // the framework's note list has grown to its size for the test

    juce::MidiBuffer notes;
    notes.ensureSize (1024);
    test::AllocationCounter counter;
    for (int chunk = 0; chunk < 60; ++chunk)
    {
        notes.clear();
        notes.addEvent (on (13, 70 + chunk % 20), 0);
        notes.addEvent (off (13, 70 + chunk % 20), 16);
        f.run (notes);
    }
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_EQ (counter.frees(), 0);
}

} // namespace
} // namespace tlvn

#include "modulation/mod_src_adsr.h"

namespace tlvn
{
namespace the_voice_test
{

TEST (TheVoice, TheMainEnvelopeShapesTheVoiceAndEndsItsNote)
{
    test::TheSynthFixture f;
    f.provider->remove_mod_src (f.envelope);
    ModSrcEnvironment environment;
    environment.synth = &f.synth;
    environment.params = f.model.registry.get();
    std::shared_ptr<IModSrc> main (ModSrcMainADSR::factory ({}, "main", environment));
    f.provider->add_mod_src (main);

    f.use_synthetic_sample();
    f.set ("z00_main_adsr_A", 0.01f);
    f.set ("z00_main_adsr_D", 0.05f);
    f.set ("z00_main_adsr_S", 0.5f);
    f.set ("z00_main_adsr_R", 0.05f);
    f.send (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100));
    auto& v = f.voice (0);
    for (int b = 0; b < 300; ++b) // 200 ms: attack and decay done
        f.run();
    EXPECT_EQ (v._env.stage.load(), AnalogADSR::sustain);
    EXPECT_NEAR (v._env.output.load(), 0.5, 1e-6);
    EXPECT_GT (std::abs (f.out.left()[31]) + std::abs (f.out.right()[31]), 0.0f);

    f.send (juce::MidiMessage::noteOff (2, 60));
    EXPECT_EQ (v._env.stage.load(), AnalogADSR::release);
    int blocks = 0;
    while (v.isActive() && blocks < 2000)
        f.run(), ++blocks;
    EXPECT_FALSE (v.isActive());
    // A release is timed as a full fall from 1: from half level, on the default almost straight
    // slope, it takes about half its 50 ms.
    EXPECT_NEAR (blocks * 32 / 48.0, 25.0, 3.0);
    EXPECT_EQ (f.synth.get_num_sounding(), 0);
}

} // namespace
} // namespace tlvn
