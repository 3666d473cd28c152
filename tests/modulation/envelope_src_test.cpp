/*
 * Tests two modulation sources built on the envelope: a numbered one that keeps an envelope of its
 * own per voice, and the main one, which drives the envelope inside the voice. At a sub-block's
 * start the source sets the envelope from the voice's modulated parameters, and at its end it
 * publishes a value in the voice's slot. The numbered source steps its envelope in the end hook,
 * while the main one relies on the voice having stepped before. Values are read per voice or as
 * the largest over the active voices. Expected results come from a plain envelope given the same
 * parameters.
 */
#include "modulation/mod_src_adsr.h"
#include "params/float_value.h"
#include "support/allocation_counter.h"
#include "support/log_capture.h"
#include "support/source_fixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace tlvn
{
namespace envelope_src_test
{

using test::SourceFixture;

/** Counts the gestures a host parameter starts. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    // The end of a gesture comes through the same callback with starting false and is not counted.
    void parameterGestureChanged (int, bool starting) override { starts += starting ? 1 : 0; }
    int starts = 0;
};

struct EnvelopeFixture : SourceFixture
{
    /** Attack 0, decay 10 ms, the sustain and amount given, release 0.1 s, default slopes. */
    void shape (const juce::String& prefix, float sustain, float amount, const juce::String& amount_suffix)
    {
        // An attack of 0 reaches 1 on the first step; at 48 kHz the decay below is 480 samples, or
        // 15 blocks of 32.
        set (prefix + "A", 0.0f);
        set (prefix + "D", 0.01f);
        set (prefix + "S", sustain);
        set (prefix + "R", 0.1f);
        set (prefix + amount_suffix, amount);
    }

    /** What the envelope of a voice would do with the parameters as the source reads them. */
    AnalogADSR reference (const juce::String& prefix, const juce::String& amount_suffix, const Voice& voice) const
    {
        // The result is idle, so the caller starts the note and steps it. It holds the parameters
        // as they are at this moment and does not follow later moves.
        AnalogADSR adsr;
        adsr.sample_rate = synth.sample_rate;
        float p[7];
        // The order is that of block_start's arguments. The amount has another suffix for each
        // kind of source, so it is read on its own after the loop and the null entry is never
        // used.
        const char* suffixes[] = { "A", "D", "S", "R", "ratio_a", "ratio_dr", nullptr };
        for (int i = 0; i < 6; ++i)
            p[i] = param (prefix + suffixes[i])->get_modulated_value (&voice);
        p[6] = param (prefix + amount_suffix)->get_modulated_value (&voice);
        adsr.block_start (32, p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
        return adsr;
    }
};

TEST (ModSrcADSR, NumbersItselfAndReadsTheHostParametersOfItsNumber)
{
    EnvelopeFixture f;
    auto first = f.make<ModSrcADSR> ("ADSR");
    auto second = f.make<ModSrcADSR> ("ADSR");
    // Numbers go out in the order of creation and choose the host parameters: 1 reads the
    // z01_ADSR_01_ set and 2 the z01_ADSR_02_ set.
    EXPECT_EQ (first->_mod_src_index, 1);
    EXPECT_EQ (second->_mod_src_index, 2);
    EXPECT_EQ (first->_params[0], f.param ("z01_ADSR_01_A"));
    EXPECT_EQ (second->_params[6], f.param ("z01_ADSR_02_adsr_amt"));
    EXPECT_EQ (first->_envelopes.size(), 24u);
    EXPECT_EQ (first->_envelopes[3]->sample_rate, 48000.0);
    EXPECT_EQ (first->get_source_name(), "ADSR 1");

    // A third one (a loaded state can hold it) has no host parameters: one log line, silence.
    test::LogCapture log;
    auto third = f.make<ModSrcADSR> ("ADSR");
    EXPECT_FALSE (third->has_params());
    EXPECT_EQ (log.new_lines().size(), 1);
    // From here on the hooks, the reads and the reset run on a source without parameters; each has
    // to cope with that, and the reads give 0.
    auto& voice = f.synth.start (0);
    third->on_note_started (&voice);
    third->on_render_subblock_start (&voice, 32);
    third->on_render_subblock_end (&voice, 32);
    EXPECT_EQ (third->get_value (&voice), 0.0f);
    EXPECT_EQ (third->get_agg_value(), 0.0f);
    third->set_to_defaults();
}

TEST (ModSrcADSR, StepsItsOwnEnvelopeAtTheSubBlockEndAndScalesByTheAskingVoicesAmount)
{
    EnvelopeFixture f;
    f.shape ("z01_ADSR_01_", 0.5f, 0.5f, "adsr_amt");
    auto src = f.make<ModSrcADSR> ("ADSR");
    auto& voice = f.synth.start (2);
    // The parameters do not move in this test, so one reference serves for the 40 blocks.
    auto expected = f.reference ("z01_ADSR_01_", "adsr_amt", voice);

    src->on_note_started (&voice);
    EXPECT_EQ (src->get_published (2), 0.0f);
    expected.note_started();
    for (int block = 0; block < 40; ++block)
    {
        src->on_render_subblock_start (&voice, 32);
        src->on_render_subblock_end (&voice, 32);
        expected.next_samples (32);
        // The slot holds the bare output as a float, without the amount.
        ASSERT_EQ (src->get_published (2), float (expected.output.load())) << block;
    }
    const float amount = f.param ("z01_ADSR_01_adsr_amt")->get_modulated_value (&voice);
    EXPECT_NEAR (amount, 0.5f, 0.01f);
    // The amount comes in on reading. After 1280 samples the 480-sample decay is over, so this is
    // the sustain 0.5 times an amount of 0.5, about 0.25.
    EXPECT_FLOAT_EQ (src->get_value (&voice), amount * float (expected.output.load()));
    EXPECT_EQ (src->_envelopes[2]->amount.load(), amount);
    EXPECT_EQ (voice.envelope.stage.load(), AnalogADSR::idle) << "the voice's own envelope is not touched";

    // A retrigger publishes the present level; a clear goes silent.
    src->on_note_retriggered (&voice);
    EXPECT_EQ (src->get_published (2), float (src->_envelopes[2]->output.load()));
    // The envelope was sounding, so the retrigger holds the attack; from idle it would hold
    // nothing.
    EXPECT_TRUE (src->_envelopes[2]->hold_attack);
    src->on_note_cleared (&voice);
    EXPECT_EQ (src->_envelopes[2]->stage.load(), AnalogADSR::idle);
}

TEST (EnvelopeSources, MonoModeReadsTheMonoVoiceAndTheAggregateIsTheLargestActiveValue)
{
    EnvelopeFixture f;
    f.shape ("z00_main_adsr_", 0.5f, 1.0f, "amt");
    auto main = f.make<ModSrcMainADSR> ("MAIN_ADSR");
    EXPECT_EQ (main->get_agg_value(), 0.0f) << "no active voice";

    auto& low = f.synth.start (0);
    auto& high = f.synth.start (5);
    for (auto* v : { &low, &high })
    {
        main->on_note_started (v);
        main->on_render_subblock_start (v, 32);
    }
    // The voices step their own envelopes: voice 5 reaches the top, voice 0 stays at 0.
    high.envelope.next_sample();
    // The end hook publishes what the voice's envelope holds at that moment, so it has to come
    // after the voice has stepped.
    for (auto* v : { &low, &high })
        main->on_render_subblock_end (v, 32);
    EXPECT_EQ (main->get_value (&low), 0.0f);
    EXPECT_FLOAT_EQ (main->get_value (&high), 1.0f);
    EXPECT_FLOAT_EQ (main->get_agg_value(), 1.0f);

    // The slot of voice 5 keeps its 1, as the mono reads below show; the aggregate drops it
    // because the voice is no longer active, which leaves the 0 of voice 0.
    f.synth.clear (5);
    EXPECT_EQ (main->get_agg_value(), 0.0f) << "only sounding voices count";

    f.synth.mono = true;
    f.synth.mono_voice = 5;
    EXPECT_FLOAT_EQ (main->get_value (&low), 1.0f) << "every voice reads the mono voice";
    EXPECT_FLOAT_EQ (main->get_agg_value(), 1.0f);
    // In mono mode the slot is chosen by mono_voice and not by the asking voice, so a null voice
    // can be given.
    EXPECT_EQ (main->get_value (nullptr), 1.0f);
    f.synth.mono_voice = 40;
    EXPECT_EQ (main->get_value (&low), 0.0f) << "a mono voice beyond the values reads 0";
}

TEST (ModSrcMainADSR, SetsTheVoicesEnvelopeEverySubBlockWithoutSteppingIt)
{
    EnvelopeFixture f;
    f.shape ("z00_main_adsr_", 0.3f, 0.8f, "amt");
    auto src = f.make<ModSrcMainADSR> ("MAIN_ADSR");
    EXPECT_EQ (src->_mod_src_index, -1) << "the main envelope takes no number";
    auto& voice = f.synth.start (1);
    // The rate is set by hand to agree with the reference, which takes the synth's; otherwise the
    // coefficients compared below would differ.
    voice.envelope.sample_rate = 48000.0;

    src->on_note_started (&voice);
    EXPECT_EQ (voice.envelope.stage.load(), AnalogADSR::attack);
    src->on_render_subblock_start (&voice, 32);
    EXPECT_EQ (voice.envelope.output.load(), 0.0) << "not stepped";
    const auto expected = f.reference ("z00_main_adsr_", "amt", voice);
    EXPECT_EQ (voice.envelope.sustain_level, expected.sustain_level);
    EXPECT_EQ (voice.envelope.decay_coef, expected.decay_coef);
    EXPECT_EQ (voice.envelope.amount.load(), expected.amount.load());

    // Stepping falls between the two hooks and belongs to the voice; the test does it in the
    // voice's place.
    voice.envelope.next_samples (32);
    src->on_render_subblock_end (&voice, 32);
    // The main source multiplies the amount in before it publishes, where the numbered one leaves
    // that to the read.
    EXPECT_FLOAT_EQ (src->get_value (&voice), float (voice.envelope.output.load()) * expected.amount.load());

    src->on_note_stopped (&voice);
    EXPECT_EQ (voice.envelope.stage.load(), AnalogADSR::release);
    src->on_note_cleared (&voice);
    EXPECT_EQ (voice.envelope.stage.load(), AnalogADSR::idle);
}

/** Every field block_start sets, for comparing two envelopes. */
std::vector<double> coefficients (const AnalogADSR& e)
{
    // One vector of doubles lets a single comparison cover the fields, with hold_attack as 1 or 0.
    // Output and stage are not among them and are compared separately.
    return { e.attack_rate,  e.attack_base,  e.attack_coef,    e.target_ratio_a,  e.decay_rate,
             e.decay_base,   e.decay_coef,   e.release_rate,   e.release_base,    e.release_coef,
             e.target_ratio_dr, e.sustain_level, double (e.amount.load()), e.hold_attack ? 1.0 : 0.0 };
}

TEST (EnvelopeSources, EveryChunkSoundsAsAFullReadOfTheParametersWouldWhateverMovesBetweenChunks)
{
    // Both kinds beside envelopes that read all seven parameters every chunk, through random
    // parameter moves, the voice modulating its own envelope's parameters, note stops,
    // retriggers and new notes: the outputs, stages and published values agree in every chunk,
    // and every coefficient whenever the envelope is outside its sustain.
    EnvelopeFixture f;
    f.shape ("z00_main_adsr_", 0.5f, 0.8f, "amt");
    f.shape ("z01_ADSR_01_", 0.5f, 0.8f, "adsr_amt");
    auto main = f.make<ModSrcMainADSR> ("MAIN_ADSR");
    auto numbered = f.make<ModSrcADSR> ("ADSR");
    auto& voice = f.synth.start (4);
    voice.envelope.sample_rate = 48000.0;
    auto& own = *numbered->_envelopes[4];

    struct Side
    {
        // Joins a source to the envelope it drives, which is the voice's own for the main source
        // and slot 4 for the numbered one, and to the reference envelope. The two pointers own
        // nothing.
        juce::String prefix, amount;
        EnvelopeSrcBase* source;
        AnalogADSR* envelope;
        AnalogADSR expected;
    };
    Side sides[] = { { "z00_main_adsr_", "amt", main.get(), &voice.envelope, {} },
                     { "z01_ADSR_01_", "adsr_amt", numbered.get(), &own, {} } };
    const char* suffixes[] = { "A", "D", "S", "R", "ratio_a", "ratio_dr" };
    for (auto& side : sides)
    {
        side.expected.sample_rate = 48000.0;
        side.source->on_note_started (&voice);
        side.expected.note_started();
    }

    // The fixed seed repeats the same run of events, so a failure reported with its chunk number
    // can be reproduced.
    juce::Random random (1234);
    int sustained_chunks = 0;
    for (int chunk = 1; chunk <= 6000; ++chunk)
    {
        // Of the 200 values 13 can do something: 6 move a parameter, 3 set a voice offset, 2 stop
        // the note, 1 retriggers and 1 starts a note if idle. In the other chunks nothing is
        // changed from outside, and a source that keeps earlier coefficients still has to match.
        const int event = random.nextInt (200);
        auto& side = sides[random.nextInt (2)];
        if (event < 6)
        {
            // Short times so that every stage comes round often.
            const int which = random.nextInt (7);
            // At 48 kHz the attack and decay come to between 96 and 1056 samples, 3 to 33 chunks,
            // and the release to between 480 and 1440.
            const float ranged[] = { 0.002f + 0.02f * random.nextFloat(), 0.002f + 0.02f * random.nextFloat(),
                                     random.nextFloat(), 0.01f + 0.02f * random.nextFloat(),
                                     0.001f + 10.0f * random.nextFloat(), 0.001f + 10.0f * random.nextFloat(),
                                     random.nextFloat() };
            f.set (side.prefix + (which < 6 ? suffixes[which] : side.amount.toRawUTF8()), ranged[which]);
        }
        else if (event < 9)
        {
            // Events 6 and 7 pick one of the six suffixes and 8 takes the amount. The offset lies
            // between -0.1 and 0.1 and is stored for voice 4, the one that plays.
            const auto id = side.prefix + (event == 8 ? side.amount.toRawUTF8() : suffixes[random.nextInt (6)]);
            f.param (id)->AT_store_voice_offset (4, 0.2f * random.nextFloat() - 0.1f);
        }
        else if (event < 11)
            for (auto& s : sides)
            {
                // Note events go to both sides and to their references alike, so the four
                // envelopes share one course of notes.
                s.source->on_note_stopped (&voice);
                s.expected.note_stopped();
            }
        else if (event == 11)
            for (auto& s : sides)
            {
                // The retrigger goes straight to the envelope and past the source's hook, so the
                // source can learn of the new stage only from the envelope itself at the next
                // sub-block start.
                s.envelope->note_retriggered();
                s.expected.note_retriggered();
            }
        else if (event == 12 && own.stage.load() == AnalogADSR::idle)
            for (auto& s : sides)
            {
                // A new note waits for the numbered envelope to be idle. The main one has other
                // times and may still be in its release when it starts again.
                s.source->on_note_started (&voice);
                s.expected.note_started();
            }

        // Each chunk has a number of its own, counted from 1 because 0 is put back between chunks.
        // The reference reads its parameters under the same number as the sources.
        voice._AT_subblock = (std::uint64_t) chunk;
        main->on_render_subblock_start (&voice, 32);
        numbered->on_render_subblock_start (&voice, 32);
        for (auto& s : sides)
        {
            float p[7];
            for (int i = 0; i < 6; ++i)
                p[i] = f.param (s.prefix + suffixes[i])->get_modulated_value (&voice);
            p[6] = f.param (s.prefix + s.amount)->get_modulated_value (&voice);
            s.expected.block_start (32, p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
            // The amount is compared in the sustain as well, because the values read from a source
            // are scaled by it there too.
            ASSERT_EQ (s.envelope->amount.load(), s.expected.amount.load()) << chunk;
            // Times and slopes do not shape a held level, so a source may leave its coefficients
            // behind during the sustain. The sustain level is still checked through the output
            // below, and once the stage changes the coefficients must be right again in that same
            // chunk.
            if (s.envelope->stage.load() != AnalogADSR::sustain)
                ASSERT_EQ (coefficients (*s.envelope), coefficients (s.expected)) << s.prefix << " " << chunk;
            else
                ++sustained_chunks;
        }
        // The voice's envelope moves before the main source's end hook reads it; the numbered
        // envelope moves inside its own end hook.
        voice.envelope.next_samples (32);
        main->on_render_subblock_end (&voice, 32);
        numbered->on_render_subblock_end (&voice, 32);
        voice._AT_subblock = 0;
        for (auto& s : sides)
        {
            s.expected.next_samples (32);
            // Exact doubles: a coefficient taken over one chunk late would already show here.
            ASSERT_EQ (s.envelope->output.load(), s.expected.output.load()) << s.prefix << " " << chunk;
            ASSERT_EQ (s.envelope->stage.load(), s.expected.stage.load()) << s.prefix << " " << chunk;
        }
        // Read with _AT_subblock back at 0, this still has to equal the amount that was used
        // within the chunk.
        const float main_amount = f.param ("z00_main_adsr_amt")->get_modulated_value (&voice);
        ASSERT_EQ (main->get_published (4), float (voice.envelope.output.load()) * main_amount) << chunk;
        ASSERT_EQ (numbered->get_published (4), float (own.output.load())) << chunk;
    }
    // Both sides count, so 12000 is the most there could be. With too few, the branch that skips
    // the coefficient check would hardly have been tried.
    EXPECT_GT (sustained_chunks, 1000) << "the sustains held long enough to matter";
}

/** Publishes through the envelope sources' own rule, for the bits of a value. */
struct BarePublisher : EnvelopeSrcBase
{
    // The using-declaration below makes publish callable from the test, whatever its access in the
    // base.
    juce::String get_type() const override { return "BARE"; }
    using EnvelopeSrcBase::publish;
};

TEST (EnvelopeSources, APublishedValueChangesWithItsBits)
{
    // A value is published only when it changed: equal values with other bits are a change,
    // so the sign of a zero shows.
    BarePublisher bare;
    // Two slots have the indices 0 and 1, so the 2 used at the end is the first one past them.
    bare._values = std::vector<Atom<float>> (2);
    // 0.0f == -0.0f holds, so a check with == would skip the second value and leave the bits
    // 0x80000000 where 0 is due. 0.25 comes twice to cover a value that did not change.
    for (const float value : { -0.0f, 0.0f, 0.25f, 0.25f, -0.0f })
    {
        bare.publish (1, value);
        // Compared as bits, since EXPECT_EQ on the floats would take the two zeros for equal.
        EXPECT_EQ (std::bit_cast<std::uint32_t> (bare.get_published (1)), std::bit_cast<std::uint32_t> (value));
    }
    bare.publish (2, 1.0f);
    EXPECT_EQ (bare.get_published (2), 0.0f) << "beyond the voices";
}

TEST (EnvelopeSources, SetToDefaultsPutsEachParameterBackInAGestureOfItsOwn)
{
    EnvelopeFixture f;
    auto src = f.make<ModSrcADSR> ("ADSR");
    const char* suffixes[] = { "A", "D", "S", "R", "ratio_a", "ratio_dr", "adsr_amt" };
    std::vector<std::unique_ptr<GestureCounter>> counters;
    for (auto* suffix : suffixes)
    {
        auto p = f.param (juce::String ("z01_ADSR_01_") + suffix);
        // Written before the listener is attached, so a gesture from this call would not be
        // counted.
        p->value->set_value_01_wo_um (0.9f);
        // Held by pointer because the parameter keeps the listener's address, which must not move
        // when the vector grows.
        counters.push_back (std::make_unique<GestureCounter>());
        dynamic_cast<HostParameter&> (*p->value).get_parameter().addListener (counters.back().get());
    }

    src->set_to_defaults();
    for (size_t i = 0; i < counters.size(); ++i)
    {
        auto p = f.param (juce::String ("z01_ADSR_01_") + suffixes[i]);
        EXPECT_EQ (p->value->get_value_01(), p->value->get_default_value_01()) << suffixes[i];
        EXPECT_EQ (counters[i]->starts, 1) << suffixes[i];
        // The counters are destroyed before the fixture, so each has to be taken off its parameter
        // first, or the parameter would keep a dangling pointer.
        dynamic_cast<HostParameter&> (*p->value).get_parameter().removeListener (counters[i].get());
    }
}

TEST (EnvelopeSources, HooksAndValuesAllocateNothing)
{
    EnvelopeFixture f;
    auto numbered = f.make<ModSrcADSR> ("ADSR");
    auto main = f.make<ModSrcMainADSR> ("MAIN_ADSR");
    for (int i = 0; i < 4; ++i)
        f.synth.start (i);

    // Sources and voices exist before the count begins; the note start and stop hooks fall inside
    // it.
    test::AllocationCounter counter;
    for (int block = 0; block < 50; ++block)
        for (int i = 0; i < 4; ++i)
        {
            auto* v = &f.synth.voice (i);
            // The casts give both sources one pointer type, and the braced list needs no heap, so
            // the loop adds nothing to the count.
            for (IModSrc* src : { (IModSrc*) numbered.get(), (IModSrc*) main.get() })
            {
                if (block == 0)
                    src->on_note_started (v);
                src->on_render_subblock_start (v, 32);
                src->on_render_subblock_end (v, 32);
                // Stopping at block 30 leaves 19 more blocks that run after the note-off.
                if (block == 30)
                    src->on_note_stopped (v);
                (void) src->get_value (v);
                (void) src->get_agg_value();
            }
        }
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_EQ (counter.frees(), 0);
}

} // namespace
} // namespace tlvn
