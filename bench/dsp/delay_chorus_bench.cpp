// The stereo delays, the chorus, the phaser, the equalisers and the granular effect, each in an FxHolder as the
// effect chain runs them.

#include "dsp/chorus.h"
#include "dsp/equalisers.h"
#include "dsp/grain_fx.h"
#include "holder_bench.h"
#include "dsp/phaser.h"
#include "dsp/stereo_delay.h"

#include <cmath>
#include <memory>

namespace tlvn::bench
{
namespace delay_chorus_bench
{

// Each case gives one effect fixed settings and times it on blocks of stereo noise. All but the
// last go through run_in_holder, which calls the lambda twice, before and after the rate is set,
// so a lambda here must only assign values and give the same result when repeated. The last case
// drives two mono equalisers directly, one per side, without a holder.
void stereo_delay (benchmark::State& state)
{
    run_in_holder<StereoDelay> (state, [] (StereoDelay& d) {
        d.feedback_l = d.feedback_r = 0.5f;
        d.cross = 1.0f;
        // Each feedback tap gets the same delay as the output tap of its side, 12000 left and 9000
        // right, so the two sides differ.
        d.out_tap_l.set_delay (12000.0f);
        d.out_tap_r.set_delay (9000.0f);
        d.fb_tap_l.set_delay (12000.0f);
        d.fb_tap_r.set_delay (9000.0f);
    });
}
BENCHMARK (stereo_delay);

void stereo_delay2_ping_pong (benchmark::State& state)
{
    run_in_holder<StereoDelay2> (state, [] (StereoDelay2& d) {
        d.ping_pong = 1.0f;
        d.feedback = 0.6f;
        d.time_ms = 350.0f;
        d.lowpass_hz = 6000.0f;
        d.highpass_hz = 150.0f;
    });
}
BENCHMARK (stereo_delay2_ping_pong);

void chorus_thickness_1 (benchmark::State& state)
{
    run_in_holder<Chorus> (state, [] (Chorus& c) {
        c.thickness = 1.0f;
        c.feedback = 0.5f;
    });
}
BENCHMARK (chorus_thickness_1);

void phaser (benchmark::State& state)
{
    run_in_holder<Phaser> (state, [] (Phaser& p) {
        p.depth = 1.0f;
        p.feedback = 0.5f;
        p.rate = 2.0f;
    });
}
BENCHMARK (phaser);

void channel_eq_all_bands (benchmark::State& state)
{
    run_in_holder<ChannelEQ> (state, [] (ChannelEQ& e) {
        // Switches on all five bands; bell2 gets no gain here and keeps its default.
        e.hp_on = e.ls_on = e.bell1_on = e.bell2_on = e.hs_on = 1.0f;
        e.ls_db = 3.0f;
        e.bell1_db = -4.0f;
        e.hs_db = 2.0f;
    });
}
BENCHMARK (channel_eq_all_bands);

void grain_fx_20_grains (benchmark::State& state)
{
    // 200 grains a second lasting 0.1 s each: all 20 sound at once.
    run_in_holder<GrainFx> (state, [] (GrainFx& g) {
        g.impl->rate = 200.0f;
        g.impl->overlap = 20.0f;
        g.impl->detune_st = 2.0f;
        g.impl->glitter = 0.5f;
        g.impl->spread = 1.0f;
    });
}
BENCHMARK (grain_fx_20_grains);

void smart_eq_stereo (benchmark::State& state)
{
    SmartEQ left, right;
    for (auto* e : { &left, &right })
    {
        e->set_sample_rate (rate);
        e->set_params (0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
    }
    StereoBuffer io (block);
    juce::Random random (3);
    for (auto _ : state)
    {
        // The equalisers work in place, so without fresh noise each round they would filter their
        // own output again and again. One generator fills both sides in turn, which gives left and
        // right different noise.
        fill_noise (random, io.left(), block);
        fill_noise (random, io.right(), block);
        left.process (io.left(), block);
        right.process (io.right(), block);
        benchmark::DoNotOptimize (io.left());
    }
    count_realtime (state);
}
BENCHMARK (smart_eq_stereo);

} // namespace
} // namespace tlvn::bench
