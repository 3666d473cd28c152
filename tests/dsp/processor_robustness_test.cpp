// Every processor of the DSP layer in the robustness table, and the suite that runs every row
// of the table (the blocks add theirs in their own test files) through every check.

#include "dsp/chorus.h"
#include "dsp/clouds_reverb.h"
#include "dsp/comb_filter.h"
#include "dsp/compressors.h"
#include "dsp/crush.h"
#include "dsp/diffusers.h"
#include "dsp/equalisers.h"
#include "dsp/fx_holder.h"
#include "dsp/grain_fx.h"
#include "dsp/micro_looper.h"
#include "dsp/modal_bank.h"
#include "dsp/octaved_sine_gen.h"
#include "dsp/oversampling.h"
#include "dsp/phaser.h"
#include "dsp/shimmer.h"
#include "dsp/simple_reverb.h"
#include "dsp/simple_compressor.h"
#include "dsp/smooth_switching.h"
#include "dsp/stereo_delay.h"
#include "dsp/wave_osc.h"
#include "support/processor_robustness.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

namespace tlvn::test
{
namespace processor_robustness_test
{

/** A value between lo and hi, evenly on a log scale. */
float log_between (juce::Random& random, float lo, float hi)
{
    // Both ends must be above zero. A draw of 0.5 gives the geometric mean: between 25 and 10000
    // that is 25 * sqrt(400) = 500.
    return lo * std::pow (hi / lo, random.nextFloat());
}

float between (juce::Random& random, float lo, float hi)
{
    // nextFloat is below 1, so the range runs from lo towards hi; a draw of 0.25 between -1 and 1
    // gives -0.5.
    return lo + (hi - lo) * random.nextFloat();
}

/** A mono processor as a stereo one: one instance per channel. */
template <typename Processor, typename Prepare, typename Randomise, typename Process>
ProcessorUnderTest mono_pair (std::shared_ptr<std::array<Processor, 2>> pair, Prepare prepare, Randomise randomise,
                              Process process)
{
    // The three functions each hold the shared pointer by value, so the two processors live as
    // long as the ProcessorUnderTest that uses them.
    return { [pair, prepare] (double sr)
             {
                 for (auto& p : *pair)
                     prepare (p, sr);
             },
             [pair, randomise] (juce::Random& random)
             {
                 // One draw for both channels, so they stay alike.
                 const auto state = random.nextInt64();
                 for (auto& p : *pair)
                 {
                     // A fresh generator from the same state for each channel gives both the same
                     // settings, however many numbers randomise takes. The outer generator moves
                     // on by one draw per call.
                     juce::Random same (state);
                     randomise (p, same);
                 }
             },
             [pair, process] (float* left, float* right, int n)
             {
                 process ((*pair)[0], left, n);
                 process ((*pair)[1], right, n);
             } };
}

ProcessorUnderTest comb (bool physical)
{
    return mono_pair (
        std::make_shared<std::array<CombFilter, 2>>(),
        [physical] (CombFilter& c, double sr)
        {
            // The flag is set again at each preparation, before the rate, so the comb already
            // knows its kind when it is prepared.
            c.physical = physical;
            c.set_sample_rate (sr);
        },
        [physical] (CombFilter& c, juce::Random& random)
        {
            c.set_freq (log_between (random, 25.0f, 10000.0f));
            // Feedback covers the whole range from -1 to 1 with the second argument either way, so
            // the loop is tried right up to its limits.
            c.set_fb (between (random, -1.0f, 1.0f), random.nextBool());
            if (physical)
            {
                c.loop_gain = between (random, 0.91f, 0.99f);
                // A gentle one-pole low-pass in the loop, or none.
                const float pole = between (random, 0.0f, 0.9f);
                c.filter1_freq = random.nextBool() ? 1000.0f : -1.0f;
                // The two coefficients belong together: they keep the low-pass at unity gain at
                // DC, so it does not raise the loop gain. A pole of 0.9 gives b0 = 0.1 and a1 =
                // -0.9, and 0.1 / (1 - 0.9) = 1.
                c.filter1.b0 = 1.0f - pole;
                c.filter1.a1 = -pole;
            }
        },
        [] (CombFilter& c, float* x, int n) { c.process (x, n); });
}

ProcessorUnderTest diffuser()
{
    // The two channels are built with different first arguments, so the same settings need not
    // give the same output left and right.
    auto pair = std::make_shared<std::array<AllpassDiffuser, 2>> (
        std::array<AllpassDiffuser, 2> { AllpassDiffuser (27893172, 50.0f), AllpassDiffuser (28140298, 50.0f) });
    return { [pair] (double sr)
             {
                 // The rate is handed to each stage directly, so a stage added to the diffuser is
                 // prepared here without further changes.
                 for (auto& d : *pair)
                     for (auto& stage : d.stages)
                         stage->set_sample_rate (sr);
             },
             [pair] (juce::Random& random)
             {
                 // Drawn once, before the loop, so both channels get the same modulation; drawing
                 // inside the loop would set them apart.
                 const float rate = between (random, 0.0f, 2.0f);
                 const float depth = between (random, 0.0f, 1.0f);
                 const float g = between (random, -0.7f, 0.7f);
                 for (auto& d : *pair)
                     d.set_mod (rate, depth, g);
             },
             [pair] (float* left, float* right, int n)
             {
                 (*pair)[0].process (left, n);
                 (*pair)[1].process (right, n);
             } };
}

ProcessorUnderTest crush()
{
    return mono_pair (
        std::make_shared<std::array<Crush, 2>>(), [] (Crush& c, double sr) { c.set_sample_rate (sr); },
        [] (Crush& c, juce::Random& random)
        {
            // The wet level goes through its ramp while the amounts are written directly, so those
            // can jump between blocks.
            c.wet_ramp.set_target (random.nextFloat());
            c.amplitude_amount = random.nextFloat();
            c.phase_amount = random.nextFloat();
            c.clip_on = random.nextBool();
        },
        [] (Crush& c, float* x, int n) { c.process (x, n); });
}

ProcessorUnderTest oversampler (int exponent)
{
    return mono_pair (
        std::make_shared<std::array<OverSampler, 2>>(),
        [exponent] (OverSampler& os, double sr)
        {
            // Takes an exponent: 1 gives the twofold row and 4 the sixteenfold one.
            os.set_factor (exponent);
            os.set_base_rate (sr);
        },
        [] (OverSampler&, juce::Random&) {},
        [] (OverSampler& os, float* x, int n) { os.AT_process (x, n, [] (float*, int) {}); });
}

void randomise_bands (MultiBandCompressor& m, juce::Random& random)
{
    // Also used by the on/off switch below, which runs the same compressor. Amounts cover both
    // signs, so each band is tried in both directions.
    m.use_low = random.nextBool();
    m.use_high = random.nextBool();
    m.low_amount = between (random, -1.0f, 1.0f);
    m.mid_amount = between (random, -1.0f, 1.0f);
    m.high_amount = between (random, -1.0f, 1.0f);
    m.clip_sum = random.nextBool();
}

ProcessorUnderTest multiband()
{
    auto m = std::make_shared<MultiBandCompressor>();
    return { [m] (double sr) { m->set_sample_rate (sr); }, [m] (juce::Random& random) { randomise_bands (*m, random); },
             [m] (float* left, float* right, int n) { m->process (left, right, n); } };
}

template <typename Compressor>
ProcessorUnderTest compressor (bool randomised)
{
    // One instance takes both channels, since this kind of compressor is prepared and run as
    // stereo.
    auto c = std::make_shared<Compressor>();
    return { [c] (double sr) {
                // The braces fill a juce::dsp::ProcessSpec: sample rate, maximum block size,
                // number of channels.
                c->prepare ({ sr, 32, 2 });
            },
             [c, randomised] (juce::Random& random)
             {
                 // Leaves before any number is drawn, so the limiter keeps the settings it was
                 // built with.
                 if (! randomised)
                     return;
                 c->threshold = between (random, -60.0f, 0.0f);
                 c->set_knee (between (random, 0.0f, 12.0f));
                 c->slope = between (random, -0.99f, 0.0f);
                 c->makeup_gain = between (random, 0.0f, 12.0f);
             },
             [c] (float* left, float* right, int n)
             {
                 float* channels[] { left, right };
                 // The block only points at the two channel buffers and copies nothing, so
                 // processing in place writes straight back to left and right.
                 juce::dsp::AudioBlock<float> block (channels, 2, (size_t)n);
                 c->process (juce::dsp::ProcessContextReplacing<float> (block));
             } };
}

/** A stereo comb as the holder's effect. */
struct CombFx : IFx
{
    std::array<CombFilter, 2> combs;

    void process (const StereoBuffer& in, StereoBuffer& out, int n) override
    {
        // The combs work in place, so the input is copied to the output first and processed there.
        std::copy (in.left(), in.left() + n, out.left());
        std::copy (in.right(), in.right() + n, out.right());
        combs[0].process (out.left(), n);
        combs[1].process (out.right(), n);
    }
    void set_sample_rate (double sr) override
    {
        for (auto& c : combs)
        {
            c.set_sample_rate (sr);
            // Pitch and feedback are fixed here, after the rate, because the random settings of
            // this row go to the holder and never reach the combs.
            c.set_freq (220.0f);
            c.set_fb (0.7f, true);
        }
    }
    void reset() override
    {
        for (auto& c : combs)
            c.reset();
    }
};

ProcessorUnderTest fx_holder()
{
    // The holder gets its effect as a shared pointer; the test keeps no pointer of its own, so the
    // combs are reached through the holder alone.
    auto holder = std::make_shared<FxHolder> (std::make_shared<CombFx>());
    return { [holder] (double sr) { holder->set_sample_rate (sr); },
             [holder] (juce::Random& random)
             {
                 auto& p = *holder->params;
                 p.mix = random.nextFloat();
                 p.gain_db = between (random, -20.0f, 6.0f);
                 // Off in about one draw out of four, so the holder is switched both ways in the
                 // course of a run but spends most of it sounding.
                 p.on = random.nextInt (4) == 0 ? 0.0f : 1.0f;
                 p.detect_tail = random.nextBool();
                 p.clean_wet = random.nextBool();
             },
             [holder] (float* left, float* right, int n)
             {
                 StereoBuffer io (left, right, n);
                 holder->process (io, n);
             } };
}

ProcessorUnderTest smooth_on_off()
{
    auto m = std::make_shared<MultiBandCompressor>();
    auto s = std::make_shared<SmoothOnOffStereo>();
    // The switch knows the compressor just as a function. The lambda holds m by value, which keeps
    // it alive inside s.
    s->set_processor ([m] (float* left, float* right, int n) { m->process (left, right, n); });
    return { [m, s] (double sr)
             {
                 // Both need the rate: the compressor for its own processing, the switch for its
                 // fade.
                 m->set_sample_rate (sr);
                 s->set_sample_rate (sr);
             },
             [m, s] (juce::Random& random)
             {
                 randomise_bands (*m, random);
                 // Sets the target and not the value, so turning on or off goes through the fade.
                 // A new draw may come before the last fade has ended and turn it round halfway.
                 s->fade.set_target (random.nextBool() ? 1.0f : 0.0f);
             },
             [s] (float* left, float* right, int n) { s->process (left, right, n); } };
}

ProcessorUnderTest smooth_mode()
{
    // Keeps each channel's two processors beside the switch that chooses between them, since the
    // switch calls them through references.
    struct Channel
    {
        CombFilter comb;
        AllpassDiffuser diffuser { 2763812, 50.0f };
        SmoothMode mode;
    };
    auto channels = std::make_shared<std::array<Channel, 2>>();
    for (auto& c : *channels)
    {
        // The lambdas refer to c inside the heap array, so a Channel must never be copied or moved
        // after this point. The functions returned below hold the array and keep these references
        // valid.
        c.mode.add_processor ([&c] (float* x, int n) { c.comb.process (x, n); });
        c.mode.add_processor ([&c] (float* x, int n) { c.diffuser.process (x, n); });
        c.mode.set_switch_times (0.02f, 480);
    }
    return { [channels] (double sr)
             {
                 for (auto& c : *channels)
                 {
                     // The switch does not pass the rate on to what it calls, so comb, diffuser
                     // stages and switch are each prepared here.
                     c.comb.set_sample_rate (sr);
                     c.comb.set_fb (0.6f, true);
                     for (auto& stage : c.diffuser.stages)
                         stage->set_sample_rate (sr);
                     c.diffuser.set_mod (0.25f, 0.5f, -0.25f);
                     c.mode.set_sample_rate (sr);
                 }
             },
             [channels] (juce::Random& random)
             {
                 // Gives 0 or 1, one for each processor added above. Mode and pitch are drawn once
                 // and given to both channels, so they switch together.
                 const int mode = random.nextInt (2);
                 const float hz = log_between (random, 25.0f, 10000.0f);
                 for (auto& c : *channels)
                 {
                     c.mode.set_mode (mode);
                     // The comb is retuned even when the diffuser is chosen, so it may come back
                     // at another pitch than it left with.
                     c.comb.set_freq (hz);
                 }
             },
             [channels] (float* left, float* right, int n)
             {
                 (*channels)[0].mode.process (left, n);
                 (*channels)[1].mode.process (right, n);
             } };
}

ProcessorUnderTest wave_osc()
{
    return mono_pair (
        std::make_shared<std::array<WaveOsc, 2>>(),
        [] (WaveOsc& o, double sr)
        {
            o.set_sample_rate (sr);
            // The note starts during preparation, so the oscillator is already sounding when the
            // first block arrives.
            o.on_note_on (0.3f);
        },
        [] (WaveOsc& o, juce::Random& random)
        {
            // nextInt (5) gives 0 to 4, so the waveform can change in the middle of a note.
            o.type = random.nextInt (5);
            o.frequency = log_between (random, 20.0f, 20000.0f);
            o.shape = random.nextFloat();
            o.gain = between (random, 0.1f, 1.0f);
        },
        [] (WaveOsc& o, float* x, int n)
        {
            // Wipes the test signal first, so that the result is the oscillator alone and not a
            // mix with the input.
            std::fill (x, x + n, 0.0f);
            o.process (x, n);
        });
}

ProcessorUnderTest octaved_sine()
{
    auto gen = std::make_shared<OctavedSineGen>();
    return { [gen] (double sr)
             {
                 gen->sample_rate = sr;
                 // The increment is in cycles per sample: 50 Hz at 48000 is about 0.00104. It is
                 // derived from the rate, so it has to be set again with each new rate, and update
                 // follows once the fields are in place.
                 gen->ref_inc = 50.0 / sr;
                 gen->position.set_sample_rate (sr);
                 gen->update();
             },
             [gen] (juce::Random& random)
             {
                 // update is called after the target, as in the preparation above, so the
                 // generator works from the new position.
                 gen->position.set_target (between (random, 0.0f, 7.0f));
                 gen->update();
             },
             [gen] (float* left, float* right, int n)
             {
                 // The input is ignored and one generator feeds both channels. get_next is called
                 // once per sample; calling it for each channel would run the tone at twice the
                 // speed.
                 for (int i = 0; i < n; ++i)
                     left[i] = right[i] = gen->get_next();
             } };
}

ProcessorUnderTest gainer()
{
    auto g = std::make_shared<Gainer>();
    // A plain gain has nothing that depends on the rate, so its preparation does nothing.
    return { [] (double) {}, [g] (juce::Random& random) { g->gain = between (random, 0.1f, 4.0f); },
             [g] (float* left, float* right, int n) { g->process (left, right, n); } };
}

/** A stereo effect run in place, as the shimmer reverb runs its delay. */
template <typename Fx, typename Randomise>
ProcessorUnderTest stereo_fx (Randomise randomise)
{
    // Fx needs a default constructor, set_sample_rate and a process that accepts the same buffer
    // as input and output.
    auto fx = std::make_shared<Fx>();
    return { [fx] (double sr) { fx->set_sample_rate (sr); }, [fx, randomise] (juce::Random& random) { randomise (*fx, random); },
             [fx] (float* left, float* right, int n)
             {
                 StereoBuffer io (left, right, n);
                 fx->process (io, io, n);
             } };
}

ProcessorUnderTest stereo_delay()
{
    return stereo_fx<StereoDelay> (
        [] (StereoDelay& d, juce::Random& random)
        {
            d.cross = random.nextFloat();
            // Reaches past 0 and 1 on both sides, so a mix outside its normal range is tried as
            // well.
            d.mix = between (random, -0.2f, 1.2f);
            d.feedback_l = between (random, -0.95f, 0.95f);
            d.feedback_r = between (random, -0.95f, 0.95f);
            // Each tap gets its own delay, so output and feedback taps of one channel usually
            // differ. The order of the list decides which draw goes to which tap.
            for (auto* tap : { &d.out_tap_l, &d.out_tap_r, &d.fb_tap_l, &d.fb_tap_r })
                tap->set_delay (between (random, 0.0f, 2000.0f));
        });
}

ProcessorUnderTest stereo_delay2()
{
    return stereo_fx<StereoDelay2> (
        [] (StereoDelay2& d, juce::Random& random)
        {
            d.ping_pong = random.nextFloat();
            d.symmetric = random.nextFloat();
            d.feedback = between (random, 0.0f, 0.95f);
            // Includes negative times, down to -10 ms, which no real delay can have; the effect
            // must cope with them.
            d.time_ms = between (random, -10.0f, 100.0f);
            // The two ranges overlap between 200 and 2000 Hz, so the low-pass can fall below the
            // high-pass and leave little of the band.
            d.lowpass_hz = log_between (random, 200.0f, 20000.0f);
            d.highpass_hz = log_between (random, 10.0f, 2000.0f);
        });
}

ProcessorUnderTest chorus()
{
    return stereo_fx<Chorus> (
        [] (Chorus& c, juce::Random& random)
        {
            c.depth = random.nextFloat();
            c.rate = random.nextFloat();
            // Kept at or below 0.9, so the feedback loop dies away instead of growing.
            c.feedback = between (random, 0.0f, 0.9f);
            c.thickness = random.nextFloat();
        });
}

ProcessorUnderTest phaser()
{
    return stereo_fx<Phaser> (
        [] (Phaser& p, juce::Random& random)
        {
            p.rate = log_between (random, 0.01f, 20.0f);
            p.depth = random.nextFloat();
            p.centre_hz = log_between (random, 20.0f, 20000.0f);
            // Both signs are drawn, since positive feedback subtracts the output from the input
            // and negative feedback adds it. Staying within 0.95 keeps the loop decaying.
            p.feedback = between (random, -0.95f, 0.95f);
        });
}

ProcessorUnderTest channel_eq()
{
    return stereo_fx<ChannelEQ> (
        [] (ChannelEQ& e, juce::Random& random)
        {
            // These switches are floats and get values between 0 and 1, not just the two ends, so
            // a band may be partly on.
            for (auto* on : { &e.hp_on, &e.ls_on, &e.bell1_on, &e.bell2_on, &e.hs_on })
                *on = random.nextFloat();
            for (auto* hz : { &e.hp_hz, &e.ls_hz, &e.bell1_hz, &e.bell2_hz, &e.hs_hz })
                *hz = log_between (random, 10.0f, 20000.0f);
            // One entry fewer than the lists above, because the high-pass has no gain.
            for (auto* db : { &e.ls_db, &e.bell1_db, &e.bell2_db, &e.hs_db })
                *db = between (random, -24.0f, 12.0f);
        });
}

ProcessorUnderTest smart_eq()
{
    return mono_pair (
        std::make_shared<std::array<SmartEQ, 2>>(), [] (SmartEQ& e, double sr) { e.set_sample_rate (sr); },
        [] (SmartEQ& e, juce::Random& random)
        {
            float a[5];
            // Filled one by one before the call: C++ leaves the order in which arguments are
            // evaluated open, so draws inside the call could reach different parameters under
            // another compiler.
            for (auto& v : a)
                v = random.nextFloat();
            e.set_params (a[0], a[1], a[2], a[3], a[4]);
        },
        [] (SmartEQ& e, float* x, int n) { e.process (x, n); });
}

ProcessorUnderTest grain_fx()
{
    return stereo_fx<GrainFx> (
        [] (GrainFx& fx, juce::Random& random)
        {
            // The settings are written to the implementation object directly, since fx itself just
            // holds it.
            auto& g = *fx.impl;
            g.random.setSeed (random.nextInt64()); // both twins of a check draw the same grains
            g.skew = between (random, -1.0f, 1.0f);
            g.overlap = between (random, 0.1f, 4.0f);
            g.pitch_st = between (random, -24.0f, 24.0f);
            g.forward_chance = random.nextFloat();
            g.rate = log_between (random, 0.5f, 200.0f);
            g.jitter_s = between (random, 0.0f, 0.05f); // grains start within what a short run recorded
            // Zero about half the time and otherwise a tempo from 60 to 240, so a run moves
            // between having a beat and having none.
            g.beat_bpm = random.nextBool() ? 0.0f : between (random, 60.0f, 240.0f);
            g.scan_speed = between (random, 0.0f, 0.25f);
            g.spread = random.nextFloat();
            g.detune_st = between (random, 0.0f, 12.0f);
            g.glitter = between (random, -1.0f, 1.0f);
            g.offset_s = between (random, 0.0f, 0.02f);
        });
}

ProcessorUnderTest micro_looper()
{
    // The constructor already needs a rate; the preparation then replaces it with the one under
    // test.
    auto looper = std::make_shared<MicroLooper> (48000.0);
    return { [looper] (double sr) { looper->set_sample_rate (sr); },
             [looper] (juce::Random& random)
             {
                 looper->update_controls (random.nextFloat(), between (random, -0.9f, 0.9f), random.nextFloat(),
                                          random.nextBool() ? 1 : 0);
             },
             [looper] (float* left, float* right, int n) { looper->process (left, right, n); } };
}

ProcessorUnderTest modal_bank()
{
    // ModalBank takes a constructor argument here, so the array is built element by element. Both
    // get the same argument to keep the two channels alike.
    return mono_pair (
        std::make_shared<std::array<ModalBank, 2>> (std::array<ModalBank, 2> { ModalBank (0), ModalBank (0) }),
        [] (ModalBank& b, double sr) { b.set_sample_rate (sr); },
        [] (ModalBank& b, juce::Random& random)
        { b.set_params (log_between (random, 20.0f, 5000.0f), random.nextFloat(), between (random, -50.0f, 50.0f), 0.0f); },
        [] (ModalBank& b, float* x, int n) { b.process (x, n); });
}

ProcessorUnderTest clouds_reverb()
{
    return stereo_fx<CloudsReverb> (
        [] (CloudsReverb& r, juce::Random& random)
        {
            // Loops over addresses so that the draws are written into the reverb itself and not
            // into copies.
            for (auto* control : { &r.early, &r.lush, &r.space, &r.size })
                *control = random.nextFloat();
        });
}

ProcessorUnderTest shimmer()
{
    return stereo_fx<Shimmer2> (
        [] (Shimmer2& s, juce::Random& random)
        {
            s.size = random.nextFloat();
            // Runs from 20000 down to just above 100 Hz, evenly in hertz. Most draws therefore
            // leave the filter fairly open, unlike the log-scaled cutoffs of the delay.
            s.cutoff_hz = 20000.0f - between (random, 0.0f, 19900.0f);
            s.shift = between (random, -12.0f, 12.0f);
            s.drunk = random.nextFloat();
        });
}

ProcessorUnderTest simple_reverb()
{
    return stereo_fx<SimpleReverb> (
        [] (SimpleReverb& r, juce::Random& random)
        {
            r.room_size = random.nextFloat();
            r.width = random.nextFloat();
            r.damping = random.nextFloat();
            // Fixed, not drawn, so the level of the reverb does not vary with the random settings.
            r.gain = 0.7f;
        });
}

// Each row joins a test name to a function that builds a new ProcessorUnderTest; factories that
// take an argument are wrapped in a lambda. The numbers belong to the single processor, so a new
// effect needs its own. A factory should take its randomness from the generator it is handed, or
// two instances from one row would no longer sound alike.
const RobustnessRows dsp_rows {
    { "CombClassic", [] { return comb (false); }, 2.0f, 2.0f },
    { "CombPhysical", [] { return comb (true); }, 8.0f, 8.0f },
    { "AllpassDiffuser", diffuser, 40.0f, 4.0e6f },
    { "Crush", crush, 4.0f, 1.0e6f },
    { "OverSampler2x", [] { return oversampler (1); }, 3.0f, 3.0e5f },
    { "OverSampler16x", [] { return oversampler (4); }, 3.0f, 3.0e5f },
    { "MultiBandCompressor", multiband, 100.0f, 1.0e7f },
    { "Limiter", [] { return compressor<SimpleLimiter> (false); }, 2.0f, 10.0f },
    { "Compressor", [] { return compressor<SimpleCompressor> (true); }, 16.0f, 1.0e7f },
    { "FxHolder", fx_holder, 8.0f, 1.0e6f },
    { "SmoothOnOffStereo", smooth_on_off, 100.0f, 1.0e7f },
    { "SmoothMode", smooth_mode, 40.0f, 4.0e6f },
    { "WaveOsc", wave_osc, 2.0f, 2.0f },
    { "OctavedSineGen", octaved_sine, 1.0f, 1.0f },
    { "StereoDelay", stereo_delay, 40.0f, 4.0e6f },
    { "StereoDelay2", stereo_delay2, 100.0f, 1.0e7f },
    { "Chorus", chorus, 100.0f, 1.0e7f },
    { "Phaser", phaser, 100.0f, 1.0e7f },
    { "ChannelEQ", channel_eq, 40.0f, 4.0e6f },
    { "SmartEQ", smart_eq, 40.0f, 4.0e6f },
    { "GrainFx", grain_fx, 40.0f, 4.0e6f },
    { "MicroLooper", micro_looper, 100.0f, 1.0e7f },
    { "ModalBank", modal_bank, 1.0f, 1.0f },
    { "Gainer", gainer, 4.0f, 4.0e5f, true, true },
    { "CloudsReverb", clouds_reverb, 4.0f, 1.0e7f },
    { "Shimmer", shimmer, 4.0f, 1.0e7f },
    { "SimpleReverb", simple_reverb, 4.0f, 1.0e7f },
};

// Adds nothing to the GoogleTest base; the class gives the suite its name and its parameter type.
struct ProcessorRobustness : ::testing::TestWithParam<RobustnessCase>
{
};

TEST_P (ProcessorRobustness, StaysFiniteBoundedAndComesBackFromAbuse)
{
    // GetParam returns the row of this test, so one body serves the whole table and a failure
    // names the processor.
    check_robustness (GetParam());
}

TEST_P (ProcessorRobustness, RecoversFromOneBrokenSampleOrABurstWithin100Ms)
{
    check_recovery (GetParam());
}

TEST_P (ProcessorRobustness, ALongCallSoundsExactlyLikeTheSameSignalInPiecesOf32)
{
    // An exact match needs the state at the end of one piece to carry into the next. A processor
    // that updates something once per call, not at fixed sample positions, would fail here.
    check_chunking (GetParam());
}

// GoogleTest asks for the values while it is being initialised, after static objects such as
// dsp_rows have been built. The row name becomes part of the test name, so it must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (Table, ProcessorRobustness, ::testing::ValuesIn (robustness_table()),
                          [] (const ::testing::TestParamInfo<RobustnessCase>& info) { return info.param.name; });

} // namespace
} // namespace tlvn::test
