/*
 * Drives ModSrcCFO by hand, with no audio running: a test sets parameters, calls the note and
 * sub-block hooks, and reads phases or values. The hooks advance a phase by increment times
 * samples, in global slot 24 or in the slot of a voice's index, depending on the POLY switch and
 * mono mode. Reading a value takes that phase, shifts it by the position block, looks it up in the
 * drawn shape and sends the result through the LFO's chain. Voices in one numbered sub-block share
 * a reading of the switches; number 0 stands for work outside a render.
 */
#include "modulation/mod_src_cfo.h"
#include "params/float_value.h"
#include "support/allocation_counter.h"
#include "support/fake_mod_src.h"
#include "support/log_capture.h"
#include "support/mapper_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <limits>

namespace tlvn
{
namespace lfo_test
{

/** LFO 1 of a model with its chains, at 48 kHz, sync off, tempo 120, rate 1 (one cycle in two
    seconds), with the given switches. */
struct LfoFixture : test::MapperFixture
{
    // Creating a new LFO resets its parameters to their defaults, so the switches and rates a test
    // needs go in after this call. The sample rate is part of the phase increment and has to be in
    // place before a sub-block runs.
    std::shared_ptr<ModSrcCFO> make_lfo (juce::ValueTree tree = {})
    {
        auto lfo = make<ModSrcCFO> ("CFO", tree);
        lfo->set_sample_rate (48000.0);
        return lfo;
    }

    void on (const char* suffix, bool is_on, int n = 1) const
    {
        param ("cfo" + juce::String (n) + "_" + suffix)->value->set_value_01_wo_um (is_on ? 1.0f : 0.0f);
    }

    /** n synthesizer sub-blocks of 32 samples. */
    static void run_global (ModSrcCFO& lfo, int sub_blocks)
    {
        for (int i = 0; i < sub_blocks; ++i)
        {
            lfo.on_synth_render_subblock_start (32);
            lfo.on_synth_render_subblock_end (32);
        }
    }

    // Calls the voice hooks alone, without the synthesizer's, and leaves _AT_subblock to the
    // caller.
    static void run_voice (ModSrcCFO& lfo, Voice& voice, int sub_blocks)
    {
        for (int i = 0; i < sub_blocks; ++i)
        {
            lfo.on_render_subblock_start (&voice, 32);
            lfo.on_render_subblock_end (&voice, 32);
        }
    }

    double global_phase (const ModSrcCFO& lfo) const { return lfo._phasor->slots[24].phase.load(); }
};

TEST (ModSrcCFO, ANewLfoIsNumberedRenamedAndResetAStoredOneKeepsItsSettings)
{
    // Both rates are moved off their default first: the fresh LFO must put its own back to 1,
    // while the stored one must leave 8 alone.
    LfoFixture f;
    f.set ("cfo1_RATE", 8.0f);
    f.set ("cfo2_RATE", 8.0f);

    juce::ValueTree fresh ("CFO");
    fresh.setProperty ("object_id", juce::Uuid().toString(), nullptr);
    auto lfo = f.make_lfo (fresh);
    EXPECT_EQ (lfo->_mod_src_index, 1);
    EXPECT_EQ (lfo->_object_id, "CFO_1");
    EXPECT_EQ (fresh["object_id"].toString(), "CFO_1");
    EXPECT_EQ (lfo->get_source_name(), "LFO 1");
    EXPECT_FLOAT_EQ (f.param ("cfo1_RATE")->value->get_ranged_value(), 1.0f) << "reset to its default";
    EXPECT_EQ (lfo->used_host_params(),
               (juce::StringArray { "cfo1_BPM", "cfo1_RATE", "cfo1_SYNC", "cfo1_POLY", "cfo1_RETRIG", "cfo1_LOOPS" }));

    juce::ValueTree stored ("CFO");
    stored.setProperty ("object_id", "CFO_2", nullptr);
    stored.setProperty ("MOD_SRC_INDEX", 2, nullptr);
    auto second = f.make_lfo (stored);
    EXPECT_EQ (second->_object_id, "CFO_2");
    EXPECT_NEAR (f.param ("cfo2_RATE")->value->get_ranged_value(), 8.0f, 0.01f) << "a loaded LFO keeps it";
    // LFO 2 belongs to chain 1, counted from 0, and the link runs both ways: the mapper knows its
    // chain and the chain its mapper.
    EXPECT_EQ (second->_mapper.get_blockchain(), f.environment.lfo_chains[1]);
    EXPECT_EQ (f.environment.lfo_chains[1]->get_mapper_chain(), &second->_mapper);
}

TEST (ModSrcCFO, AFourthLfoLogsOnceAndStaysSilent)
{
    LfoFixture f;
    juce::ValueTree stored ("CFO");
    stored.setProperty ("MOD_SRC_INDEX", 4, nullptr);
    // The capture has to exist before the LFO is made, since the one line is logged during that
    // call.
    test::LogCapture log;
    auto lfo = f.make_lfo (stored);
    EXPECT_EQ (log.new_lines().size(), 1);
    EXPECT_FALSE (lfo->is_usable());

    // An unusable LFO can still receive the hooks, so they must do nothing, and its reads must
    // give 0.
    auto& voice = f.synth.start (0);
    lfo->on_note_started (&voice);
    lfo->on_render_subblock_start (&voice, 32);
    lfo->on_synth_render_subblock_start (32);
    lfo->on_note_cleared (&voice);
    EXPECT_EQ (lfo->get_value (&voice), 0.0f);
    EXPECT_EQ (lfo->get_agg_value(), 0.0f);
    EXPECT_EQ (lfo->get_phase (&voice), 0.0f);
    EXPECT_FALSE (lfo->is_bipolar());
    lfo->before_remove();

    juce::ValueTree bad ("CFO");
    bad.setProperty ("MOD_SRC_INDEX", -7, nullptr);
    EXPECT_FALSE (f.make_lfo (bad)->is_usable());
}

TEST (ModSrcCFO, TheGlobalPhaseAdvancesHalfACycleInASecondAndWraps)
{
    LfoFixture f;
    auto lfo = f.make_lfo();
    // The rate's default, 1, reads 0.99999988 through its skewed range in single precision.
    LfoFixture::run_global (*lfo, 1500); // 48,000 samples
    EXPECT_NEAR (f.global_phase (*lfo), 0.5, 1e-6);
    EXPECT_NEAR (lfo->get_value (nullptr), 0.0f, 1e-3f) << "bipolar by default: the ramp's middle";
    EXPECT_TRUE (lfo->is_bipolar());

    // 1875 * 32 = 60,000 samples are 1.25 s, or 0.625 of a cycle; 0.5 + 0.625 = 1.125 wraps to
    // 0.125.
    LfoFixture::run_global (*lfo, 1875);
    EXPECT_NEAR (f.global_phase (*lfo), 0.125, 1e-6) << "looped";

    // Synced: the host's tempo.
    f.on ("SYNC", true);
    f.synth.playhead._atomic_bpm = 60.0;
    // 60 BPM halves the speed to a quarter cycle per second: 750 * 32 = 24,000 samples last 0.5 s
    // and add 0.125 to the 0.125 already there.
    LfoFixture::run_global (*lfo, 750);
    EXPECT_NEAR (f.global_phase (*lfo), 0.25, 1e-6);
}

TEST (ModSrcCFO, ASyncedLfoRunsAtTheHostTempoHeldWithinTheTempoRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    LfoFixture f;
    auto lfo = f.make_lfo();
    f.on ("SYNC", true);
    const auto& phasor = *lfo->_phasor;

    // The increment at 120 BPM; every other tempo scales it. The tempo as stored by whoever
    // wrote it: the readers bound it themselves.
    f.synth.playhead._atomic_bpm = 120.0;
    const double at_120 = phasor.compute_increment (nullptr);
    ASSERT_GT (at_120, 0.0);

    // The first of a pair is the stored tempo, the second the one used. Positive finite tempos are
    // held to 20..400, so 19 counts as 20 and 1.0e300 as 400. Zero, negative, infinite and NaN
    // values count as 120; a plain clamp would turn -60 into 20 instead.
    const std::pair<double, double> cases[] {
        { 60.0, 60.0 },   { 20.0, 20.0 },    { 400.0, 400.0 }, { 19.0, 20.0 },   { 1.0e-300, 20.0 },
        { 401.0, 400.0 }, { 1.0e9, 400.0 },  { 1.0e300, 400.0 }, { 0.0, 120.0 }, { -0.0, 120.0 },
        { -60.0, 120.0 }, { -1.0e9, 120.0 }, { nan, 120.0 },   { inf, 120.0 },   { -inf, 120.0 },
    };
    for (const auto& [host, used] : cases)
    {
        f.synth.playhead._atomic_bpm = host;
        EXPECT_NEAR (phasor.compute_increment (nullptr), at_120 * used / 120.0, at_120 * 1e-12) << "host tempo " << host;
    }

    // Off sync the LFO's own tempo counts, whatever the host reports.
    f.on ("SYNC", false);
    f.synth.playhead._atomic_bpm = 1.0e9;
    EXPECT_NEAR (phasor.compute_increment (nullptr), at_120, at_120 * 1e-6);
}

TEST (ModSrcCFO, EveryChunkStepsByTheQuotientOfItsOwnTempoRateAndSampleRate)
{
    // Between chunks one input moves, then back; the step taken must be the one computed from
    // that chunk's inputs, to the bit, for the global slot and a voice's.
    struct Case
    {
        const char* name;
        std::function<void (LfoFixture&, ModSrcCFO&)> move, back;
    };
    const auto set_01 = [] (const char* id, float v) {
        return [=] (LfoFixture& f, ModSrcCFO&) { f.param (id)->value->set_value_01_wo_um (v); };
    };
    const Case cases[] = {
        { "own tempo", set_01 ("cfo1_BPM", 0.9f), set_01 ("cfo1_BPM", 0.263158f) },
        { "rate", set_01 ("cfo1_RATE", 0.8f), set_01 ("cfo1_RATE", 0.5f) },
        { "rate modulated",
          [] (LfoFixture& f, ModSrcCFO&) {
              // The global slot reads the aggregated sum and a voice's slot reads that voice's
              // offset, so both are written to serve the runs with and without POLY.
              auto p = f.param ("cfo1_RATE");
              p->modulated_value._agg_sum.store (0.25f);
              p->AT_store_voice_offset (0, 0.25f);
          },
          [] (LfoFixture& f, ModSrcCFO&) {
              auto p = f.param ("cfo1_RATE");
              p->modulated_value._agg_sum.store (0.0f);
              p->AT_store_voice_offset (0, 0.0f);
          } },
        { "host tempo, synced",
          [] (LfoFixture& f, ModSrcCFO&) {
              // The move back leaves SYNC on and changes the tempo alone. The expected step is
              // computed from the inputs of the moment, so nothing has to return to its first
              // value.
              f.on ("SYNC", true);
              f.synth.playhead._atomic_bpm = 97.0;
          },
          [] (LfoFixture& f, ModSrcCFO&) { f.synth.playhead._atomic_bpm = 120.0; } },
        { "sample rate", [] (LfoFixture&, ModSrcCFO& lfo) { lfo.set_sample_rate (96000.0); },
          [] (LfoFixture&, ModSrcCFO& lfo) { lfo.set_sample_rate (48000.0); } },
    };
    for (const bool poly : { false, true })
        for (const auto& c : cases)
        {
            LfoFixture f;
            auto lfo = f.make_lfo();
            f.on ("POLY", poly);
            auto& voice = f.synth.start (0);
            lfo->on_note_started (&voice);
            auto& slot = lfo->_phasor->slots[poly ? 0 : 24];
            const Voice* reader = poly ? &voice : nullptr;
            const auto chunk = [&] (const char* when) {
                // The framework numbers each sub-block; the voice's reads are kept per number.
                ++voice._AT_subblock;
                const double before = slot.phase.load();
                if (poly)
                    LfoFixture::run_voice (*lfo, voice, 1);
                else
                    LfoFixture::run_global (*lfo, 1);
                // Asking for the increment after the chunk gives the reference, as the inputs have
                // not moved since. An increment kept from the chunk before would differ once an
                // input has moved.
                const double expected = lfo->_phasor->compute_increment (reader);
                EXPECT_EQ (slot.increment.load(), expected) << c.name << ", " << when << ", poly " << poly;
                EXPECT_EQ (slot.phase.load(), before + 32.0 * expected) << c.name << ", " << when << ", poly " << poly;
            };
            chunk ("first");
            chunk ("steady");
            c.move (f, *lfo);
            chunk ("moved");
            c.back (f, *lfo);
            chunk ("back");
        }
}

TEST (ModSrcCFO, AOneShotStopsAtOneAndTheNextNoteRestartsIt)
{
    LfoFixture f;
    auto lfo = f.make_lfo();
    f.on ("LOOPS", false);
    f.on ("RETRIG", false);
    f.on ("BIPOLAR", false);

    auto& voice = f.synth.start (0);
    lfo->on_note_started (&voice);
    // 4000 * 32 = 128,000 samples are 1.33 cycles, so the phase would pass the end; it is held at
    // exactly 1, not wrapped, and the slot stops running.
    LfoFixture::run_global (*lfo, 4000);
    EXPECT_EQ (f.global_phase (*lfo), 1.0);
    EXPECT_FALSE (lfo->_phasor->slots[24].running.load());
    EXPECT_FLOAT_EQ (lfo->get_value (nullptr), 1.0f) << "holds the shape's end";

    lfo->on_note_started (&voice);
    EXPECT_EQ (f.global_phase (*lfo), 0.0) << "even with retrig off";

    // Looping without retrig: a new note leaves the phase alone.
    f.on ("LOOPS", true);
    // Moves the phase to about 0.033, so that a restart to 0 would show in the comparison.
    LfoFixture::run_global (*lfo, 100);
    const double phase = f.global_phase (*lfo);
    lfo->on_note_started (&voice);
    EXPECT_EQ (f.global_phase (*lfo), phase);

    // With retrig, in mono mode only the mono voice restarts it.
    f.on ("RETRIG", true);
    f.synth.mono = true;
    f.synth.mono_voice = 3;
    lfo->on_note_started (&voice);
    EXPECT_EQ (f.global_phase (*lfo), phase);
    lfo->on_note_retriggered (&f.synth.voice (3));
    EXPECT_EQ (f.global_phase (*lfo), 0.0);
}

TEST (ModSrcCFO, PolyPhasesRunPerVoiceExceptInMonoMode)
{
    LfoFixture f;
    auto lfo = f.make_lfo();
    f.on ("POLY", true);
    auto& a = f.synth.start (0);
    auto& b = f.synth.start (1);
    lfo->on_note_started (&a);
    // 750 sub-blocks last half a second, a quarter cycle; voice b gets half as many and ends at
    // 0.125.
    LfoFixture::run_voice (*lfo, a, 750);
    lfo->on_note_started (&b);
    LfoFixture::run_voice (*lfo, b, 375);
    LfoFixture::run_global (*lfo, 100);
    EXPECT_NEAR (lfo->_phasor->slots[0].phase.load(), 0.25, 1e-6);
    EXPECT_NEAR (lfo->_phasor->slots[1].phase.load(), 0.125, 1e-6);
    EXPECT_EQ (f.global_phase (*lfo), 0.0) << "the global phase does not run";
    EXPECT_FALSE (lfo->_phasor->slots[24].running.load());
    EXPECT_NEAR (lfo->get_phase (&a), 0.25f, 1e-6f);

    // The aggregate keeps the value of larger magnitude: voice 1's -0.375 replaces voice 0's -0.25.
    EXPECT_NEAR (lfo->get_agg_value(), -0.375f, 1e-3f);

    lfo->on_note_cleared (&a);
    LfoFixture::run_voice (*lfo, a, 100);
    EXPECT_NEAR (lfo->_phasor->slots[0].phase.load(), 0.25, 1e-6) << "a cleared voice's phase stops";

    // Mono mode overrides POLY. The global phase starts from 0 here, so 750 sub-blocks take it to
    // 0.25, while voice b's own slot was left at 0.125.
    f.synth.mono = true;
    EXPECT_FALSE (lfo->_phasor->works_per_voice());
    LfoFixture::run_global (*lfo, 750);
    EXPECT_NEAR (lfo->get_phase (&b), 0.25f, 1e-6f) << "mono mode: the global phase";
}

TEST (ModSrcCFO, ThePositionBlockShiftsTheReadPosition)
{
    LfoFixture f;
    auto lfo = f.make_lfo();
    auto& chain = *f.environment.lfo_chains[0];
    auto pos = f.block<PhaserOffsetBlock> (chain, "PhiOffsetAmt");
    ASSERT_NE (pos, nullptr);
    // The LFO keeps direct pointers to the block's parameters. They are bound before the block is
    // put in the strip, so having them does not mean that a shift applies.
    EXPECT_EQ (lfo->_phase_offset_block, pos);
    EXPECT_EQ (lfo->_phase_offset_amount, f.block_param (*pos, "Offset"));
    EXPECT_EQ (lfo->_phase_offset_mode, f.block_param (*pos, "Mode"));
    EXPECT_EQ (lfo->_phase_offset_on, pos->_on_param);

    lfo->_phasor->slots[24].phase.store (0.8);
    EXPECT_FLOAT_EQ (lfo->get_phase (nullptr), 0.8f) << "not in the strip: no shift";

    f.append (chain, "PhiOffsetAmt");
    const auto offset = f.block_param (*pos, "Offset");
    const auto mode = f.block_param (*pos, "Mode");
    const struct
    {
        double phase;
        float offset;
        bool clamp;
        float expected;
    } cases[] = {
        { 0.8, 0.3f, false, 0.1f }, { 0.8, 0.3f, true, 1.0f },  { 0.8, 0.5f, false, 0.3f },
        { 0.2, -0.5f, false, 0.7f }, { 0.2, -0.5f, true, 0.0f }, { 1.0, 1.0f, false, 1.0f },
        { 0.4, 0.0f, false, 0.4f },  { 0.4, 0.0f, true, 0.4f },
    };
    // 0.8 + 0.3 = 1.1 wraps to 0.1 or clamps to 1, and 0.2 - 0.5 = -0.3 wraps to 0.7 or clamps to
    // 0. In wrapping mode 1 + 1 = 2 reads 1 and not 0, so a phase at the end of the shape stays at
    // the end.
    for (const auto& c : cases)
    {
        lfo->_phasor->slots[24].phase.store (c.phase);
        offset->value->set_value_01_wo_um (offset->value->convert_to_01 (c.offset));
        mode->value->set_value_01_wo_um (c.clamp ? 1.0f : 0.0f);
        EXPECT_NEAR (lfo->get_phase (nullptr), c.expected, 1e-5f) << c.phase << " " << c.offset << " " << c.clamp;
    }

    f.set_01_param (pos->_on_param, 0.0f);
    EXPECT_FLOAT_EQ (lfo->get_phase (nullptr), 0.4f) << "switched off: no shift";
    f.set_01_param (pos->_on_param, 1.0f);
    chain._bss->user_action_remove_all();
    EXPECT_FLOAT_EQ (lfo->get_phase (nullptr), 0.4f) << "removed: no shift";

    // The position block never changes the value passing through, and is inert elsewhere.
    EXPECT_EQ (pos->map (nullptr, 0.37f), 0.37f);
    auto exp_pos = f.block<PhaserOffsetBlock> (chain, "PhiOffsetAmt");
    test::FakeModSrc other;
    // Initialising the block with a source that is not an LFO, or with none, must be accepted; the
    // two calls check nothing else.
    exp_pos->_on_initialize (&other);
    exp_pos->_on_initialize (nullptr);
}

TEST (ModSrcCFO, ShapesFromTheTreeReachTheAudioSideAndTheChainSeesTheValue)
{
    LfoFixture f;
    auto lfo = f.make_lfo();
    f.on ("BIPOLAR", false);
    lfo->_phasor->slots[24].phase.store (0.25);
    EXPECT_NEAR (lfo->get_value (nullptr), 0.25f, 1e-5f);

    // A falling ramp drawn in the editor.
    MSEGData falling;
    falling.points.clearQuick();
    falling.points.add ({ 0, 1, 0 });
    falling.points.add ({ 1, 0, 0 });
    lfo->_tree.setProperty ("MSEG", falling.as_var(), nullptr);
    EXPECT_NEAR (lfo->get_value (nullptr), 0.75f, 1e-5f) << "the message thread reads the newest shape";
    // The launch policy forces the read onto another thread, so it does not take the message
    // thread's path. get() waits for it, so this thread changes nothing meanwhile.
    const float audio = std::async (std::launch::async, [&] { return lfo->get_value (nullptr); }).get();
    EXPECT_NEAR (audio, 0.75f, 1e-5f);

    // The chain maps the value: an amount block at 0.5.
    auto amt = f.append<ModSysAmtBlock> (*f.environment.lfo_chains[0], "ModSysAmt_1");
    f.set (amt->get_specific_param_id ("Amt"), 0.5f);
    EXPECT_NEAR (lfo->get_value (nullptr), 0.375f, 1e-5f);

    // Bipolar: -0.5 .. +0.5 from the ramp, and the chain's blocks learn it at the sub-block.
    f.on ("BIPOLAR", true);
    auto& voice = f.synth.start (2);
    lfo->on_render_subblock_start (&voice, 32);
    EXPECT_TRUE (amt->is_bipolar());
    // Removing the shape brings the rising ramp back. Centred, it runs from -0.5 to 0.5, and the
    // amount 0.5 halves the ends to -0.25 and 0.25. POLY is off, so the voice reads the phase
    // stored in slot 24.
    lfo->_tree.removeProperty ("MSEG", nullptr);
    for (const auto& c : { std::pair { 0.0, -0.25f }, std::pair { 1.0, 0.25f } })
    {
        lfo->_phasor->slots[24].phase.store (c.first);
        EXPECT_NEAR (lfo->get_value (&voice), c.second, 1e-5f);
    }
}

TEST (ModSrcCFO, SwitchesMovedBetweenChunksReachEveryVoiceInTheNextChunk)
{
    // The voices of a sub-block share one read of the switches; the next sub-block, and a hook
    // outside any render (a note's start), reads them again.
    LfoFixture f;
    auto lfo = f.make_lfo();
    auto amt = f.append<ModSysAmtBlock> (*f.environment.lfo_chains[0], "ModSysAmt_1");
    Voice* voices[] = { &f.synth.start (5), &f.synth.start (9) };
    f.on ("POLY", true); // the voices' own phases run from their notes on
    for (auto* voice : voices)
        lfo->on_note_started (voice);

    struct Step
    {
        bool bipolar, poly;
        std::uint64_t subblock; // 0: outside a render
    };
    // Each step differs from the one before in at least one switch and carries a new number or 0,
    // so a reading kept from the previous step would fail the checks.
    const Step steps[] = { { false, false, 101 }, { true, false, 102 }, { true, true, 103 }, { false, true, 0 },
                           { false, false, 104 }, { true, true, 0 },    { false, true, 105 } };
    for (const auto& step : steps)
    {
        f.on ("BIPOLAR", step.bipolar);
        f.on ("POLY", step.poly);
        lfo->on_synth_render_subblock_start (32);
        for (auto* voice : voices)
        {
            // The voice's phase is stepped in the start hook, so the comparison can come before
            // the end hook; it must have moved exactly when POLY is on.
            const double phase = lfo->_phasor->slots[(size_t) voice->_index].phase.load();
            voice->_AT_subblock = step.subblock;
            lfo->on_render_subblock_start (voice, 32);
            EXPECT_EQ (lfo->_mapper.is_bipolar(), step.bipolar) << step.subblock;
            EXPECT_EQ (amt->is_bipolar(), step.bipolar) << step.subblock;
            EXPECT_EQ (lfo->_phasor->slots[(size_t) voice->_index].phase.load() != phase, step.poly) << step.subblock;
            lfo->on_render_subblock_end (voice, 32);
            voice->_AT_subblock = 0;
        }
        lfo->on_synth_render_subblock_end (32);
    }
}

TEST (ModSrcCFO, VoiceHooksHaveWorkPerVoiceWithAChainBlockOrToHandOnABipolarSwitch)
{
    LfoFixture f;
    auto lfo = f.make_lfo();
    auto& voice = f.synth.start (3);
    auto& chain = *f.environment.lfo_chains[0];
    struct Step
    {
        const char* what;
        std::function<void()> change;
        bool work;
    };
    // Handing on a changed BIPOLAR switch is work for a single round: turning the LFO unipolar
    // gives true once, the voice hooks below tell the mapper, and the next step gives false. POLY
    // or a block in the chain keeps the answer true for as long as it lasts.
    const Step steps[] = {
        { "a new LFO is bipolar, its mapper not yet", [] {}, true },
        { "the first voice told the mapper", [] {}, false },
        { "per voice", [&] { f.on ("POLY", true); }, true },
        { "shared again", [&] { f.on ("POLY", false); }, false },
        { "unipolar", [&] { f.on ("BIPOLAR", false); }, true },
        { "the mapper knows it", [] {}, false },
        { "a block in the chain", [&] { f.append (chain, "ModSysAmt_1"); }, true },
        { "the chain emptied", [&] { chain._bss->user_action_remove_all(); }, false },
    };
    std::uint64_t subblock = 40;
    for (const auto& step : steps)
    {
        step.change();
        lfo->on_synth_render_subblock_start (32);
        // The number is raised once here and then given to the voice, so the question and the
        // hooks refer to the same sub-block. The hooks run after a false answer too.
        EXPECT_EQ (lfo->AT_has_voice_work (++subblock), step.work) << step.what;
        voice._AT_subblock = subblock;
        lfo->on_render_subblock_start (&voice, 32);
        lfo->on_render_subblock_end (&voice, 32);
        voice._AT_subblock = 0;
        lfo->on_synth_render_subblock_end (32);
    }
}

TEST (ModSrcCFO, BeforeRemoveEmptiesItsChainAndHooksAllocateNothing)
{
    LfoFixture f;
    auto lfo = f.make_lfo();
    auto& chain = *f.environment.lfo_chains[0];
    f.append (chain, "ModSysSoft");
    f.append (chain, "ModSysJit");
    f.append (chain, "PhiOffsetAmt");
    f.on ("POLY", true);
    for (int i = 0; i < 4; ++i)
        f.synth.start (i);

    // Blocks, switches and notes are in place before counting starts. Notes begin in round 0 and
    // stop in round 40, so the rounds after a release are counted too.
    test::AllocationCounter counter;
    for (int block = 0; block < 50; ++block)
    {
        lfo->on_synth_render_subblock_start (32);
        for (int i = 0; i < 4; ++i)
        {
            auto* v = &f.synth.voice (i);
            if (block == 0)
                lfo->on_note_started (v);
            lfo->on_render_subblock_start (v, 32);
            (void) lfo->get_value (v);
            lfo->on_render_subblock_end (v, 32);
            if (block == 40)
                lfo->on_note_stopped (v);
        }
        (void) lfo->get_agg_value();
        lfo->on_synth_render_subblock_end (32);
    }
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_EQ (counter.frees(), 0);

    // Emptying the chain edits its tree and comes after the counts have been read, so it is not
    // part of them.
    lfo->before_remove();
    EXPECT_EQ (chain._bss->get_value_tree().getNumChildren(), 0);
}

} // namespace
} // namespace tlvn
