// The stereo delays, the chorus and the phaser, each in an FxHolder as the effect chain runs them.

#include "dsp/chorus.h"
#include "dsp/fx_holder.h"
#include "dsp/phaser.h"
#include "dsp/stereo_delay.h"
#include "realtime_counter.h"

#include <cmath>
#include <memory>

namespace tlvn::bench
{
namespace
{

void fill_noise (juce::Random& random, float* x, int n)
{
    for (int i = 0; i < n; ++i)
        x[i] = random.nextFloat() - 0.5f;
}

template <typename Fx, typename Setup>
void run_in_holder (benchmark::State& state, Setup setup)
{
    auto fx = std::make_shared<Fx>();
    setup (*fx);
    FxHolder holder (fx);
    holder.params->mix = 0.5f;
    holder.set_sample_rate (rate);
    setup (*fx); // taps set after the rate
    StereoBuffer io (block);
    juce::Random random (3);
    for (auto _ : state)
    {
        fill_noise (random, io.left(), block);
        fill_noise (random, io.right(), block);
        holder.process (io, block);
        benchmark::DoNotOptimize (io.left());
    }
    count_realtime (state);
}

void stereo_delay (benchmark::State& state)
{
    run_in_holder<StereoDelay> (state, [] (StereoDelay& d) {
        d.feedback_l = d.feedback_r = 0.5f;
        d.cross = 1.0f;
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

} // namespace
} // namespace tlvn::bench
