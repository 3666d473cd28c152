#include "dsp/compressors.h"
#include "dsp/smooth_switching.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace tlvn
{
namespace smooth_switching_test
{

/** The output stage's use: a halving gain switched in and out. */
struct HalvingStage
{
    Gainer halver { 0.5f };
    SmoothOnOffStereo stage;
    int calls = 0;

    HalvingStage()
    {
        stage.set_processor ([this] (float* l, float* r, int n) {
            ++calls;
            halver.process (l, r, n);
        });
        stage.set_sample_rate (48000.0);
    }

    /** One block of ones; returns the left output. */
    std::vector<float> block (int n = 32)
    {
        std::vector<float> l ((size_t) n, 1.0f);
        std::vector<float> r ((size_t) n, 1.0f);
        stage.process (l.data(), r.data(), n);
        EXPECT_EQ (l, r);
        return l;
    }
};

TEST (SmoothOnOffStereo, SwitchedOnReachesFullWetAfterFiftyMillisecondsRunningTheProcessorThroughout)
{
    HalvingStage s;
    s.stage.fade.set_target (1.0f);

    std::vector<float> out;
    for (int b = 0; b < 75; ++b)
    {
        const auto y = s.block();
        out.insert (out.end(), y.begin(), y.end());
        EXPECT_EQ (s.calls, b + 1);
    }
    // 2400 samples at 48 kHz: sample k is processed × f + dry × (1 − f), f = (k + 1) / 2400.
    for (const int k : { 0, 1199, 2398 })
        EXPECT_NEAR (out[(size_t) k], 1.0f - 0.5f * (float) (k + 1) / 2400.0f, 1e-5f) << k;
    EXPECT_EQ (out.back(), 0.5f);
    EXPECT_EQ (s.stage.fade.current, 1.0f);

    EXPECT_EQ (s.block()[0], 0.5f);
    EXPECT_EQ (s.calls, 76);
}

TEST (SmoothOnOffStereo, FullyOffNeverRunsItsProcessor)
{
    HalvingStage s;
    for (int b = 0; b < 10; ++b)
        EXPECT_EQ (s.block()[31], 1.0f);
    EXPECT_EQ (s.calls, 0);
}

TEST (SmoothOnOffStereo, SwitchingOffMidFadeRampsDownFromWhereItIs)
{
    HalvingStage s;
    s.stage.fade.set_target (1.0f);
    for (int b = 0; b < 30; ++b) // 960 of 2400 steps: 0.4
        s.block();
    EXPECT_NEAR (s.stage.fade.current, 0.4f, 1e-5f);

    s.stage.fade.set_target (0.0f);
    const auto y = s.block();
    EXPECT_NEAR (y[0], 1.0f - 0.5f * (0.4f - 0.4f / 2400.0f), 1e-5f);
    for (int b = 1; b < 75; ++b)
        s.block();
    EXPECT_EQ (s.stage.fade.current, 0.0f);
    const int calls = s.calls;
    EXPECT_EQ (s.block()[0], 1.0f);
    EXPECT_EQ (s.calls, calls);
}

/** Alternatives that fill the buffer with their own constant and count their runs. */
struct Modes
{
    SmoothMode mode;
    int runs[3] {};

    Modes()
    {
        for (int m = 0; m < 3; ++m)
            mode.add_processor ([this, m] (float* buf, int n) {
                ++runs[m];
                std::fill (buf, buf + n, (float) (m + 1));
            });
        mode.set_sample_rate (48000.0);
    }

    std::vector<float> block()
    {
        std::vector<float> buf (32, 0.0f);
        mode.process (buf.data(), 32);
        return buf;
    }
};

TEST (SmoothMode, SettlesFiveThousandSamplesThenCrossfadesTwentyMilliseconds)
{
    Modes m;
    m.block();
    m.mode.set_mode (1);

    // The settling runs whole blocks until 5000 samples are used up: 157 blocks.
    for (int b = 0; b < 157; ++b)
    {
        const auto y = m.block();
        ASSERT_EQ (y[31], 1.0f) << b;
        ASSERT_EQ (m.runs[1], b + 1) << "the newcomer runs alongside";
    }
    // Then the fade: 20 ms taken in single precision, 959 samples at 48 kHz, within 30 blocks.
    // The first faded sample has f = 1/959.
    const float len = 959.0f;
    ASSERT_EQ (m.mode.fade.steps_to_target, 959);
    std::vector<float> fade;
    for (int b = 0; b < 30; ++b)
    {
        const auto y = m.block();
        fade.insert (fade.end(), y.begin(), y.end());
    }
    EXPECT_NEAR (fade.front(), 1.0f + 1.0f / len, 1e-6f);
    EXPECT_NEAR (fade[479], 1.0f + 480.0f / len, 1e-5f);
    EXPECT_EQ (fade[958], 2.0f);
    EXPECT_EQ (fade.back(), 2.0f);
    EXPECT_EQ (m.mode.current_index, 1);

    const int old_runs = m.runs[0];
    EXPECT_EQ (m.block()[0], 2.0f);
    EXPECT_EQ (m.runs[0], old_runs) << "only the new mode runs once the switch is over";
}

TEST (SmoothMode, SelectionsDuringASwitchAreIgnoredAndLaterOnesStartANewOne)
{
    Modes m;
    m.mode.set_mode (1);
    m.block();
    m.mode.set_mode (2);
    m.mode.set_mode (0);
    EXPECT_EQ (m.mode.new_index, 1);

    while (m.mode.is_switching())
        m.block();
    EXPECT_EQ (m.mode.current_index, 1);

    m.mode.set_mode (2);
    EXPECT_EQ (m.mode.new_index, 2);

    // The current mode and indexes outside the list start nothing.
    Modes idle;
    for (const int sel : { 0, 3, -1 })
    {
        idle.mode.set_mode (sel);
        EXPECT_FALSE (idle.mode.is_switching()) << sel;
    }
}

TEST (SmoothMode, WithoutAFadeLengthTheSwitchCompletesRightAfterSettling)
{
    Modes m;
    m.mode.set_switch_times (0.0f, 64);
    m.mode.set_mode (2);
    EXPECT_EQ (m.block()[0], 1.0f);
    EXPECT_EQ (m.block()[0], 1.0f);
    EXPECT_EQ (m.block()[0], 3.0f);
    EXPECT_FALSE (m.mode.is_switching());

    m.mode.jump_to_mode (0);
    EXPECT_EQ (m.block()[0], 1.0f);
}

// An owner that runs the processors itself (several voices' lowpasses together) must hear what
// `process` gives: the outgoing over the piece, the incoming over its copy, through the settling,
// the crossfade and its end, a broken piece silenced, pieces of any length up to 32.
TEST (SmoothMode, PiecesRunByTheOwnerGiveExactlyWhatProcessGives)
{
    const auto make = [] {
        auto mode = std::make_unique<SmoothMode>();
        for (int m = 0; m < 3; ++m)
            mode->add_processor ([m] (float* buf, int n) {
                for (int i = 0; i < n; ++i)
                    buf[i] = buf[i] * (float) (m + 1) + 0.1f * (float) m;
            });
        mode->set_switch_times (0.005f, 300);
        mode->set_sample_rate (48000.0);
        return mode;
    };
    auto by_process = make(), by_owner = make();
    juce::Random random (7);
    for (int b = 0; b < 100; ++b)
    {
        const int n = 1 + (b * 7) % 32;
        std::vector<float> x ((size_t) n);
        for (auto& v : x)
            v = random.nextFloat() - 0.5f;
        if (b == 20)
            x[0] = std::numeric_limits<float>::infinity();
        if (b == 2 || b == 40)
            for (auto* mode : { by_process.get(), by_owner.get() })
                mode->set_mode (b == 2 ? 2 : 1);
        auto y = x;
        by_process->process (x.data(), n);
        if (by_owner->is_switching())
        {
            by_owner->begin_piece (y.data(), n);
            by_owner->processors.getReference (by_owner->current_index) (y.data(), n);
            by_owner->processors.getReference (by_owner->new_index) (by_owner->work, n);
            by_owner->end_piece (y.data(), n);
        }
        else
            by_owner->process (y.data(), n);
        ASSERT_EQ (x, y) << "block " << b;
        ASSERT_EQ (by_owner->current_index, by_process->current_index) << "block " << b;
    }
    EXPECT_EQ (by_owner->current_index, 1);
}

} // namespace
} // namespace tlvn
