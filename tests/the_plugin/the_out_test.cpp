#include "dsp/recovery.h"
#include "params/param_description.h"
#include "params/param_registry.h"
#include "support/allocation_counter.h"
#include "support/log_capture.h"
#include "support/test_plugin.h"
#include "the_plugin/the_out.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tlvn
{
namespace the_out_test
{

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float subnormal = 1.0e-40f;

/** An instance's output stage at 0 dB with both switches off, and the means to feed it. */
struct OutStage : ::testing::Test
{
    OutStage() { set_gain_db (0.0f); }

    FloatValue& value (const char* id) { return *processor.model()._param_registry->get_param (id)->value; }
    void set_gain_db (float db) { value ("master_gain").set_value_01_wo_um (value ("master_gain").convert_to_01 (db)); }
    void set_switch (const char* id, bool on) { value (id).set_value_01_wo_um (on ? 1.0f : 0.0f); }

    /** Runs n samples of a constant (both channels) in chunks of 32 and returns the left output. */
    std::vector<float> run (float input, int n)
    {
        std::vector<float> out;
        for (int done = 0; done < n; done += 32)
        {
            const int k = std::min (32, n - done);
            float l[32], r[32];
            std::fill (l, l + k, input);
            std::fill (r, r + k, input);
            stage.AT_process (l, r, k);
            out.insert (out.end(), l, l + k);
        }
        return out;
    }

    test::TestProcessor processor;
    TheOut stage { processor.model() };
};

TEST (TheOutCurves, SoftClipAndSanitising)
{
    struct Case
    {
        float in;
        float clipped;
    };
    const Case cases[] {
        { 0.9f, 0.9f },   { 1.0f, 1.0f },        { -1.0f, -1.0f },         { 1.5f, 1.4583334f },
        { 2.0f, 5.0f / 3.0f }, { 2000.0f, 5.0f / 3.0f }, { inf, 5.0f / 3.0f }, { -3.0f, -5.0f / 3.0f },
        { -inf, -5.0f / 3.0f }, { -1.5f, -1.4583334f }, { subnormal, subnormal }, { 0.0f, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (TheOut::soft_clip (c.in), c.clipped) << c.in;
    EXPECT_EQ (TheOut::soft_clip (nan), 0.0f);

    // Continuous with slope 1 at 1 and slope 0 at 2.
    EXPECT_NEAR (TheOut::soft_clip (1.0001f), 1.0001f, 1e-6f);
    EXPECT_NEAR (TheOut::soft_clip (1.9999f), 5.0f / 3.0f, 1e-6f);

    float samples[] { 1024.0f, -1024.0f, 1024.001f, 2000.0f, subnormal, -subnormal, inf, -inf, nan, 0.5f, -0.25f, 0.0f };
    const float kept[] { 1024.0f, -1024.0f, 0, 0, 0, 0, 0, 0, 0, 0.5f, -0.25f, 0.0f };
    TheOut::sanitise (samples, int (std::size (samples)));
    for (size_t i = 0; i < std::size (samples); ++i)
        EXPECT_EQ (samples[i], kept[i]) << i;

    EXPECT_EQ (TheOut::gain_factor_for_db (-100.0f), 0.0f);
    EXPECT_EQ (TheOut::gain_factor_for_db (-140.0f), 0.0f);
    EXPECT_GT (TheOut::gain_factor_for_db (-99.9f), 0.0f);
    EXPECT_FLOAT_EQ (TheOut::gain_factor_for_db (-80.0f), 1.0e-4f);
    EXPECT_FLOAT_EQ (TheOut::gain_factor_for_db (6.0f), 1.9952623f);
}

TEST_F (OutStage, StartsOffAndTakesChangesAtOnceBeforeARateIsSet)
{
    EXPECT_EQ (stage._samples_since_clip.load(), 100000);
    EXPECT_EQ (stage._samples_since_limiting.load(), 100000);
    EXPECT_EQ (stage.get_did_clip(), 0);
    EXPECT_EQ (stage._sample_rate, -1.0);

    // 0.9 passes untouched from the first sample; 1.0 is not clipping, 1.5 is.
    for (float x : run (0.9f, 64))
        ASSERT_EQ (x, 0.9f);
    run (1.0f, 32);
    EXPECT_EQ (stage._samples_since_clip.load(), 100000 + 96);

    EXPECT_FLOAT_EQ (run (1.5f, 32).back(), 1.4583334f);
    EXPECT_EQ (stage._samples_since_clip.load(), 0);
    EXPECT_EQ (stage.get_did_clip(), 2);

    // The gain too jumps: -80 dB at once, and large input then never counts as clipping.
    set_gain_db (-80.0f);
    EXPECT_FLOAT_EQ (run (5.0f, 32).front(), 5.0e-4f);
    EXPECT_EQ (stage._samples_since_clip.load(), 32);
}

TEST_F (OutStage, EveryGainChangeReachesTheOutputAndABackAndForthToo)
{
    // Before a rate the gain jumps: each chunk shows the gain of its own start.
    for (const float db : { 0.0f, -6.0f, -6.0f, -20.0f, 0.0f, -6.0f })
    {
        set_gain_db (db);
        EXPECT_EQ (run (0.5f, 32).back(), 0.5f * TheOut::gain_factor_for_db (db)) << db;
    }
}

TEST_F (OutStage, AMissingParameterIsLoggedOnceAndItsDefaultHolds)
{
    // An instance whose registry lacks all three.
    auto& model = processor.model();
    const auto registry = model._param_registry;
    model._param_registry = std::make_shared<ParamRegistry> (nullptr, nullptr, 24);
    test::LogCapture log;
    TheOut bare (model);
    model._param_registry = registry;

    const auto lines = log.texts();
    for (const auto* id : { "master_gain", "minus_6db", "limiter_on" })
        EXPECT_EQ (std::count_if (lines.begin(), lines.end(), [id] (const juce::String& line)
                                  { return line.contains ("misses its parameter") && line.contains (juce::String ("id=") + id + " "); }),
                   1)
            << id << "\n" << lines.joinIntoString ("\n");

    bare.set_sample_rate (48000.0);
    EXPECT_EQ (bare.get_latency_samples(), 0) << "the limiter is off by default";
    float l[32], r[32];
    for (int chunk = 0; chunk < 100; ++chunk)
    {
        std::fill (l, l + 32, 0.25f);
        std::fill (r, r + 32, 0.25f);
        bare.AT_process (l, r, 32);
    }
    const float default_db = ParamDescription::get_all_param_descriptions()["master_gain"].get_ranged_default();
    EXPECT_FLOAT_EQ (l[31], TheOut::soft_clip (0.25f * TheOut::gain_factor_for_db (default_db)));
    EXPECT_EQ (log.texts().size(), lines.size()) << "logged once, not per chunk";
}

TEST_F (OutStage, TheGainRampsFromZeroOver20msAfterTheFirstRate)
{
    for (const double sr : { 44100.0, 48000.0 })
    {
        test::TestProcessor fresh_processor;
        TheOut fresh (fresh_processor.model());
        auto& gain = *fresh_processor.model()._param_registry->get_param ("master_gain")->value;
        gain.set_value_01_wo_um (gain.convert_to_01 (0.0f));
        fresh.set_sample_rate (sr);

        const int steps = int (std::floor (double (0.02f) * sr)); // 881 and 959
        std::vector<float> out;
        for (int done = 0; done < steps + 64; done += 32)
        {
            float l[32], r[32];
            std::fill (l, l + 32, 0.5f);
            std::fill (r, r + 32, 0.5f);
            fresh.AT_process (l, r, 32);
            out.insert (out.end(), l, l + 32);
        }

        EXPECT_NEAR (out[0], 0.5f / float (steps), 1e-6f) << sr;
        EXPECT_NEAR (out[size_t (steps / 2 - 1)], 0.25f, 1e-3f) << sr;
        EXPECT_LT (out[size_t (steps - 2)], 0.5f) << sr;
        EXPECT_EQ (out[size_t (steps - 1)], 0.5f) << sr;
        EXPECT_EQ (out.back(), 0.5f) << sr;
    }
}

TEST_F (OutStage, MinusSixDbFadesBeforeTheGainAndMovesBehindTheLimiter)
{
    stage.set_sample_rate (48000.0);
    run (0.5f, 2048); // the gain ramp settles

    set_switch ("minus_6db", true);
    const auto fade = run (0.5f, 2400 + 64);
    EXPECT_NEAR (fade[1199], 0.375f, 1e-3f) << "halfway through the 50 ms crossfade";
    EXPECT_GT (fade[2398], 0.25f);
    EXPECT_FLOAT_EQ (fade[2399], 0.25f);

    // A halved signal that the gain pushes over full scale is clipped after the halving.
    set_gain_db (12.0f);
    run (0.5f, 2048);
    EXPECT_FLOAT_EQ (run (0.5f, 32).back(), TheOut::soft_clip (0.25f * TheOut::gain_factor_for_db (12.0f)));
    set_gain_db (0.0f);
    run (0.5f, 2048);

    // With the limiter on the halving comes after it: the limiter sees 0.5, under its knee, so it
    // only applies its -0.2 dB make-up, and the result is halved.
    set_switch ("limiter_on", true);
    const auto moved = run (0.5f, 4800);
    const float expected = 0.5f * std::pow (10.0f, -0.2f / 20.0f) * 0.5f;
    EXPECT_NEAR (moved.back(), expected, 1e-4f);
    for (float x : moved)
        ASSERT_TRUE (std::isfinite (x) && x >= 0.0f && x <= 0.5f);

    // Both crossfades overlap: the pre stage fades out while the limiter and post stages fade in.
    EXPECT_EQ (stage._pre_stage.fade.target, 0.0f);
    EXPECT_EQ (stage._limiter_stage.fade.target, 1.0f);
    EXPECT_EQ (stage._post_stage.fade.target, 1.0f);

    // The limiter on its own crossfades in over 50 ms as well, and out again.
    set_switch ("minus_6db", false);
    run (0.5f, 4800);
    set_switch ("limiter_on", false);
    const auto off = run (0.5f, 2400 + 64);
    EXPECT_GT (off[1199], expected * 2.0f);
    EXPECT_LT (off[1199], 0.5f);
    EXPECT_EQ (off.back(), 0.5f);
}

TEST_F (OutStage, ClipLightTimeline)
{
    stage.set_sample_rate (48000.0);
    run (0.5f, 2048);
    EXPECT_EQ (stage.get_did_clip(), 0);

    // Loud but under full scale with the limiter on: limiting only.
    set_switch ("limiter_on", true);
    run (0.9f, 4800);
    EXPECT_EQ (stage.get_did_clip(), 1);
    EXPECT_LT (stage._limiter->get_max_gain_reduction(), TheOut::limiting_threshold_db);

    // Clipping wins while the limiter also works.
    run (1.5f, 32);
    EXPECT_EQ (stage.get_did_clip(), 2);
    run (0.9f, 9984);
    EXPECT_EQ (stage.get_did_clip(), 2) << "9984 samples after the clipping chunk";
    run (0.9f, 32);
    EXPECT_EQ (stage.get_did_clip(), 1) << "10016 samples after";

    // Quiet: the limiter releases within some 50 ms, and the light goes out 10000 samples after
    // its last reduction.
    run (0.1f, 9984);
    EXPECT_EQ (stage.get_did_clip(), 1);
    run (0.1f, 4800);
    EXPECT_EQ (stage.get_did_clip(), 0);
}

TEST (PeakMeter, DecaySnapAndHold)
{
    for (const auto& [sr, hold] : { std::pair { 44100.0, 21520 }, std::pair { 48000.0, 23424 } })
    {
        PeakMeter meter;
        meter.set_sample_rate (sr);
        EXPECT_EQ (meter._hold_samples, hold) << sr;
        EXPECT_NEAR (double (hold) / sr, 0.488, 1.0 / sr);

        // A clipping sample then silence: the level falls by the decay per sample and snaps to 0.
        std::vector<float> chunk (32, 0.0f);
        chunk[0] = 1.5f;
        meter.AT_process (chunk.data(), 32);
        EXPECT_TRUE (meter._clipped.load());
        EXPECT_FLOAT_EQ (meter._peak_max, 1.5f);
        EXPECT_NEAR (meter._level.load(), 1.5f * std::pow (0.9996824f, 31.0f), 1e-5f);

        std::fill (chunk.begin(), chunk.end(), 0.0f);
        int samples = 32;
        while (meter._clipped.load())
        {
            meter.AT_process (chunk.data(), 32);
            samples += 32;
            ASSERT_LT (samples, 2 * hold);
        }
        // The flag goes with the first chunk that ends past the hold time.
        EXPECT_GT (samples, hold) << sr;
        EXPECT_LE (samples, hold + 32 + 32) << sr;

        // The level snaps to 0 on the first quiet sample after it fell to 0.001 or below.
        const int to_floor = int (std::ceil (std::log (0.001 / 1.5) / std::log (double (0.9996824f))));
        while (meter._level.load() > 0.0f)
        {
            meter.AT_process (chunk.data(), 32);
            samples += 32;
            ASSERT_LT (samples, 2 * to_floor);
        }
        EXPECT_GE (samples, to_floor) << sr;
        EXPECT_LE (samples, std::max (to_floor, hold + 32) + 64) << sr;

        // Exactly at the snap: a level at or below 0.001 drops to 0 on the next quiet sample.
        PeakMeter snap;
        const float at_floor[] { 0.001f, 0.0f };
        snap.AT_process (at_floor, 1);
        EXPECT_EQ (snap._level.load(), 0.001f);
        snap.AT_process (at_floor + 1, 1);
        EXPECT_EQ (snap._level.load(), 0.0f);
        EXPECT_FALSE (snap._clipped.load());
    }
}

// A settled gain takes the chunk on whole registers and soft-clips only a chunk that needs it:
// every sample must still be the soft clip of its own product, and only a product beyond ±1
// counts as clipping, whichever sample of the chunk and channel it is in.
TEST_F (OutStage, ASettledGainGivesEachSampleTheSoftClipOfItsProduct)
{
    stage.set_sample_rate (48000.0);
    set_gain_db (3.0f);
    run (0.0f, 1024); // past the 20 ms ramp
    ASSERT_FALSE (stage._gain_ramp.is_ramping());
    const float g = TheOut::gain_factor_for_db (3.0f);

    struct Case
    {
        const char* name;
        int at;          // the sample set to `value`, on the left unless negative (then right)
        float value;
        bool clips;
    };
    const Case cases[] {
        { "all within", 0, 0.5f, false },     { "just within", 5, 0.99f / g, false },
        { "first beyond", 0, 0.75f, true },   { "last beyond, right", -31, -0.8f, true },
        { "broken input, the chunk silenced ahead", 9, nan, false }, { "infinite, silenced too", 17, inf, false },
        { "huge negative", 30, -3000.0f, true }, { "subnormal", 3, subnormal, false },
    };
    for (const auto& c : cases)
    {
        float l[32], r[32];
        for (int i = 0; i < 32; ++i)
        {
            l[i] = 0.6f * std::sin (0.3f * (float) i);
            r[i] = -0.65f * std::cos (0.2f * (float) i);
        }
        (c.at >= 0 ? l[c.at] : r[-c.at]) = c.value;
        const bool broken = ! std::isfinite (c.value);
        float want_l[32], want_r[32];
        for (int i = 0; i < 32; ++i)
        {
            want_l[i] = broken ? 0.0f : TheOut::soft_clip (l[i] * g);
            want_r[i] = broken ? 0.0f : TheOut::soft_clip (r[i] * g);
        }
        TheOut::sanitise (want_l, 32);
        TheOut::sanitise (want_r, 32);
        const auto since = stage._samples_since_clip.load();
        stage.AT_process (l, r, 32);
        for (int i = 0; i < 32; ++i)
        {
            ASSERT_EQ (l[i], want_l[i]) << c.name << ", sample " << i;
            ASSERT_EQ (r[i], want_r[i]) << c.name << ", sample " << i;
        }
        EXPECT_EQ (stage._samples_since_clip.load(), c.clips ? 0 : since + 32) << c.name;
    }
}

// Ahead of the gain, the switched-off halver silences a chunk that holds a sample no signal
// reaches (beyond 1e9, infinite, not a number) and counts a recovery; a chunk short of that is
// not its business. The stage may take that look later, where its gain already proves the chunk
// clean, so every gain must still give the halver's answer: the least the parameter reaches,
// silence itself (whose products all lie within ±1; the default of a missing parameter may be
// that low) and a gain still ramping.
TEST_F (OutStage, TheHalversLookForBrokenSamplesHoldsAtEveryGain)
{
    stage.set_sample_rate (48000.0);
    const auto param = stage._master_gain;
    const auto set_any_gain_db = [&] (float db) {
        // Below the parameter's range only as the default of a missing one.
        stage._master_gain = db >= -80.0f ? param : nullptr;
        stage._master_gain_default = db;
        if (db >= -80.0f)
            set_gain_db (db);
    };
    struct Case
    {
        const char* name;
        float db;
        float value; // at sample 7 of one channel
        bool right;
    };
    const Case cases[] {
        { "beyond the limit, 0 dB", 0.0f, 2.0e9f, false },        { "beyond the limit, -80 dB", -80.0f, -2.0e9f, true },
        { "beyond the limit, silence", -100.0f, 3.0e9f, false },   { "not a number, silence", -100.0f, nan, true },
        { "infinite, -80 dB", -80.0f, inf, false },                { "large but sane, -80 dB", -80.0f, -5.0e8f, false },
        { "large but sane, silence", -100.0f, 9.0e8f, true },      { "large but sane, 0 dB", 0.0f, 5.0e8f, true },
        { "ordinary, -80 dB", -80.0f, 0.25f, false },
    };
    for (const bool ramping : { false, true })
        for (const auto& c : cases)
        {
            // Settled at the case's gain, or 10 ms into a ramp towards it from 6 dB above.
            set_any_gain_db (ramping ? c.db + 6.0f : c.db);
            run (0.0f, 2048);
            if (ramping)
            {
                set_any_gain_db (c.db);
                run (0.0f, 480);
                ASSERT_TRUE (stage._gain_ramp.is_ramping()) << c.name;
            }
            const float g = stage._gain_ramp.target;

            float l[32], r[32];
            for (int i = 0; i < 32; ++i)
            {
                l[i] = 0.5f * std::sin (0.3f * (float) i);
                r[i] = -0.4f * std::cos (0.2f * (float) i);
            }
            (c.right ? r : l)[7] = c.value;
            const bool broken = ! Recovery::is_sane (c.value);
            const auto recoveries = Recovery::count.load();
            float want_l[32], want_r[32];
            for (int i = 0; i < 32; ++i)
            {
                want_l[i] = TheOut::sanitised_sample (broken ? 0.0f : TheOut::soft_clip (l[i] * g));
                want_r[i] = TheOut::sanitised_sample (broken ? 0.0f : TheOut::soft_clip (r[i] * g));
            }

            stage.AT_process (l, r, 32);

            const auto name = std::string (c.name) + (ramping ? ", ramping" : ", settled");
            EXPECT_EQ (Recovery::count.load(), recoveries + (broken ? 1 : 0)) << name;
            if (broken || ! ramping)
                for (int i = 0; i < 32; ++i)
                {
                    ASSERT_EQ (l[i], want_l[i]) << name << ", sample " << i;
                    ASSERT_EQ (r[i], want_r[i]) << name << ", sample " << i;
                }
        }
}

// The stage runs both meters in one pass: each must follow its own channel exactly as alone,
// whether the other rests on silence, clips, decays or snaps to zero.
TEST (PeakMeter, APairFollowsEachChannelAsAMeterAlone)
{
    PeakMeter pair_l, pair_r, alone_l, alone_r;
    for (auto* m : { &pair_l, &pair_r, &alone_l, &alone_r })
        m->set_sample_rate (48000.0);
    juce::Random random (2);
    for (int chunk = 0; chunk < 2400; ++chunk)
    {
        float l[32], r[32];
        const int n = 1 + chunk % 32;
        for (int i = 0; i < n; ++i)
        {
            // Left: bursts with clipping peaks and long silences; right: quiet noise that stops.
            l[i] = (chunk / 300) % 2 == 0 ? (random.nextFloat() - 0.5f) * (chunk % 50 == 0 ? 3.0f : 1.0f) : 0.0f;
            r[i] = chunk < 700 ? 0.01f * (random.nextFloat() - 0.5f) : 0.0f;
        }
        if (chunk == 1500)
            r[0] = nan;
        PeakMeter::AT_process_pair (pair_l, l, pair_r, r, n);
        alone_l.AT_process (l, n);
        alone_r.AT_process (r, n);
        for (const auto& [pair, alone] : { std::pair { &pair_l, &alone_l }, std::pair { &pair_r, &alone_r } })
        {
            ASSERT_EQ (pair->_level.load(), alone->_level.load()) << "chunk " << chunk;
            ASSERT_EQ (pair->_peak_max, alone->_peak_max) << "chunk " << chunk;
            ASSERT_EQ (pair->_clipped.load(), alone->_clipped.load()) << "chunk " << chunk;
            ASSERT_EQ (pair->_hold_countdown, alone->_hold_countdown) << "chunk " << chunk;
        }
    }
    EXPECT_EQ (alone_r._level.load(), 0.0f) << "the right meter came to rest on silence";
}

// The meter's steps against the plain rule, one sample at a time: a rise takes the sample and
// raises the peak, anything else decays or snaps to 0, and a sample beyond ±1 clips. Samples that
// tie with the level or the peak, missing numbers and signed zeros included.
TEST (PeakMeter, StepsAsThePlainRuleOnEverySignal)
{
    struct Plain
    {
        float level = 0.0f, peak_max = 0.0f;
        bool clipped = false;
        int ties = 0, snaps = 0;
        void step (float sample, float decay)
        {
            const float a = std::abs (sample);
            ties += a == level && a > 0.0f ? 1 : 0;
            snaps += ! (a > level) && level > 0.0f && ! (level > PeakMeter::silence_level) ? 1 : 0;
            if (a > level)
            {
                peak_max = std::max (peak_max, a);
                level = a;
            }
            else
                level = level > PeakMeter::silence_level ? level * decay : 0.0f;
            clipped = clipped || a > 1.0f;
        }
    };
    // No infinities: one would hold the level for good (the stage in front never passes one).
    const float specials[] { nan, -0.0f, 0.0f, 1.0f, -1.0f, 0.001f, 2.0f };
    juce::Random random (7);
    PeakMeter meter;
    meter.set_sample_rate (48000.0);
    Plain plain;
    float last = 0.0f;
    for (int chunk = 0; chunk < 6000; ++chunk)
    {
        float x[32];
        const int n = 1 + chunk % 32;
        // Silences long enough for the level to reach the snap, signed zeros in them.
        const bool silence = (chunk / 1500) % 2 == 1;
        for (int i = 0; i < n; ++i)
        {
            const int pick = random.nextInt (20);
            if (silence)
                x[i] = pick == 0 ? -0.0f : 0.0f;
            else
                x[i] = pick == 0   ? specials[random.nextInt ((int) std::size (specials))]
                       : pick == 1 ? last // a tie with the level just set
                       : pick == 2 ? -plain.peak_max
                                   : (random.nextFloat() - 0.5f) * (chunk % 40 == 0 ? 3.0f : 1.0f);
            last = x[i];
        }
        const bool was_clipped = meter._clipped.load();
        meter.AT_process (x, n);
        for (int i = 0; i < n; ++i)
            plain.step (x[i], meter._decay);
        ASSERT_EQ (std::bit_cast<std::uint32_t> (meter._level.load()), std::bit_cast<std::uint32_t> (plain.level)) << "chunk " << chunk;
        ASSERT_EQ (std::bit_cast<std::uint32_t> (meter._peak_max), std::bit_cast<std::uint32_t> (plain.peak_max)) << "chunk " << chunk;
        if (plain.clipped)
            ASSERT_TRUE (meter._clipped.load()) << "chunk " << chunk;
        else if (! was_clipped)
            ASSERT_FALSE (meter._clipped.load()) << "chunk " << chunk;
        plain.clipped = false;
    }
    // The signal did reach the cases the rule tells apart.
    EXPECT_GT (plain.ties, 0);
    EXPECT_GT (plain.snaps, 0);
}

TEST_F (OutStage, AZeroSampleChunkChangesNoCounterAndNoMeter)
{
    stage.set_sample_rate (48000.0);
    run (1.5f, 64);
    const auto clip = stage._samples_since_clip.load();
    const auto limiting = stage._samples_since_limiting.load();
    const float level = stage._meter_l->_level.load();
    const int countdown = stage._meter_l->_hold_countdown;

    set_switch ("limiter_on", true);
    float l[1] { 7.0f }, r[1] { 7.0f };
    stage.AT_process (l, r, 0);

    EXPECT_EQ (stage._samples_since_clip.load(), clip);
    EXPECT_EQ (stage._samples_since_limiting.load(), limiting);
    EXPECT_EQ (stage._meter_l->_level.load(), level);
    EXPECT_EQ (stage._meter_l->_hold_countdown, countdown);
    EXPECT_EQ (l[0], 7.0f);
    EXPECT_EQ (stage._limiter_stage.fade.target, 1.0f) << "the targets are set all the same";
}

TEST_F (OutStage, TheLimitersDelayIsTheReportedLatencyAtEveryRate)
{
    set_switch ("limiter_on", true);
    EXPECT_EQ (stage.get_latency_samples(), 0) << "no rate yet";

    for (const auto& [sr, latency] : { std::pair { 44100.0, 220 }, std::pair { 48000.0, 239 }, std::pair { 96000.0, 479 },
                                       std::pair { 48000.0, 239 } })
    {
        stage.set_sample_rate (sr);
        EXPECT_EQ (TheOut::limiter_latency_for (sr), latency);
        EXPECT_EQ (stage.get_latency_samples(), latency) << sr;
        EXPECT_EQ (stage._limiter->look_ahead_samples, latency) << sr;
        EXPECT_EQ (stage._limiter->delay.delay_samples, latency) << sr;

        // An impulse comes out that many samples late once the limiter is fully in.
        run (0.0f, int (sr * 0.06));
        std::vector<float> out;
        for (int done = 0; done < latency + 64; done += 32)
        {
            float l[32] {}, r[32] {};
            if (done == 0)
                l[0] = r[0] = 0.5f;
            stage.AT_process (l, r, 32);
            out.insert (out.end(), l, l + 32);
        }
        const auto peak = std::max_element (out.begin(), out.end()) - out.begin();
        EXPECT_EQ (peak, latency) << sr;
    }

    set_switch ("limiter_on", false);
    EXPECT_EQ (stage.get_latency_samples(), 0);
}

TEST_F (OutStage, BrokenSamplesNeverLeaveTheStageNorStickInTheLimiter)
{
    stage.set_sample_rate (48000.0);
    set_switch ("limiter_on", true);
    run (0.5f, 4800);

    for (const float bad : { nan, inf, -inf, subnormal, 1.0e30f })
    {
        float l[32], r[32];
        for (int i = 0; i < 32; ++i)
        {
            l[i] = i % 3 == 0 ? bad : 0.5f;
            r[i] = i % 2 == 0 ? bad : -0.5f;
        }
        stage.AT_process (l, r, 32);
        for (int i = 0; i < 32; ++i)
            ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i]) && std::abs (l[i]) <= 1024.0f) << bad;

        // Afterwards the limiter passes sound again.
        const auto after = run (0.5f, 4800);
        for (float x : after)
            ASSERT_TRUE (std::isfinite (x));
        EXPECT_NEAR (after.back(), 0.5f * std::pow (10.0f, -0.2f / 20.0f), 1e-3f) << bad;
        EXPECT_TRUE (std::isfinite (stage._limiter->get_gain_reduction()));
    }
}

TEST_F (OutStage, ProcessingAndTheResetRequestAllocateNothing)
{
    stage.set_sample_rate (48000.0);
    float l[32], r[32];
    std::int64_t allocations = 0, frees = 0;

    for (int chunk = 0; chunk < 400; ++chunk)
    {
        // Every switch changes now and then, so the crossfades run too.
        if (chunk % 50 == 0)
        {
            set_switch ("limiter_on", (chunk / 50) % 2 == 1);
            set_switch ("minus_6db", (chunk / 100) % 2 == 1);
        }
        if (chunk % 70 == 0)
            stage.request_limiter_reset();

        for (int i = 0; i < 32; ++i)
            l[i] = r[i] = 1.2f * std::sin (0.05f * float (chunk * 32 + i));

        // Only the audio thread's call counts: the switches above are message-thread edits.
        test::AllocationCounter counter;
        stage.AT_process (l, r, 32);
        allocations += counter.allocations();
        frees += counter.frees();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frees, 0);
}

TEST_F (OutStage, APanicResetsTheLimiterAtTheNextChunk)
{
    stage.set_sample_rate (48000.0);
    set_switch ("limiter_on", true);
    run (0.99f, 4800);
    ASSERT_LT (stage._limiter->get_gain_reduction(), -0.5f);

    stage.request_limiter_reset();
    EXPECT_LT (stage._limiter->get_gain_reduction(), -0.5f) << "nothing happens off the audio thread";

    // The next chunk starts from a cleared limiter: its delayed audio is gone.
    const auto out = run (0.0f, 32);
    for (float x : out)
        EXPECT_EQ (x, 0.0f);
    EXPECT_EQ (stage._limiter->get_gain_reduction(), 0.0f);
}

} // namespace
} // namespace tlvn
