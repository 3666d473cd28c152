// Every processing path of the primitives runs on the audio thread: none may touch the heap.

#include "dsp/comb_filter.h"
#include "dsp/crush.h"
#include "dsp/diffusers.h"
#include "dsp/fx_holder.h"
#include "dsp/octaved_sine_gen.h"
#include "dsp/oversampling.h"
#include "dsp/wave_osc.h"
#include "support/allocation_counter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tlvn
{
namespace
{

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

TEST (AudioThread, NoProcessingPathAllocates)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";

    const double sr = 48000.0;

    // Everything is built and prepared first, as owners do off the audio thread.
    FxHolder holder (std::make_shared<CopyFx>());
    float copied = 0.0f;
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

    float mono[32] {};
    const std::function<void (int)> paths[] {
        [&] (int block) {
            holder.request_reset();
            io.left()[0] = block % 7 == 0 ? 0.0f : 0.3f;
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
            wrapper.set_index (block % 5);
            float* up = wrapper.current().AT_up (mono, 32);
            up[0] += 0.1f;
            wrapper.current().AT_down (mono, 32);
        },
        [&] (int block) {
            for (auto& osc : oscs)
            {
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
    };

    for (size_t p = 0; p < std::size (paths); ++p)
    {
        test::AllocationCounter counter;
        for (int block = 0; block < 200; ++block)
            paths[p] (block);
        EXPECT_EQ (counter.allocations(), 0) << "path " << p;
    }
    EXPECT_GT (copied, 0.0f);
}

} // namespace
} // namespace tlvn
