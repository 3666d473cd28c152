// The saturation and asymmetric drive blocks, registered into a chain definition of the test's own.

#include "blocks/asym_drive_block.h"
#include "blocks/saturation_block.h"
#include "support/allocation_counter.h"
#include "support/block_robustness.h"
#include "support/test_blocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tlvn
{
namespace drive_blocks_test
{

// Checks two waveshaping blocks: their levels, their ramps and the filter behind the asymmetric
// one. Tests set parameters in ranged values through the fixture, usually reset the block so the
// new settings apply at once, then run audio in place. Leaving out the reset makes a change glide,
// which one test uses on purpose. Expected values come from the blocks' own static curves or from
// numbers worked out in the test, and the rows at the end feed the shared robustness checks.
std::shared_ptr<BlockChainDef> make_def()
{
    auto def = std::make_shared<BlockChainDef> ("FIL", "fil", "Fil", true, true);
    def->_current_category = "EFFECT";
    def->add<SaturationBlock> (2, "z03_01");
    def->add<AsymDriveBlock> (2, {});
    def->add_all_param_defs();
    return def;
}

// Includes the prefix given at registration; the asymmetric drive was registered without one, so
// its ids start with the chain's name.
const juce::String sat = "z03_01_fil_Saturate_1_";
const juce::String asym = "fil_AsymDrive_1_";

struct DriveBlocks : ::testing::Test
{
    test::StripFixture f { make_def() };

    SaturationBlock& saturation() { return f.block<SaturationBlock> ("Saturate_1"); }
    AsymDriveBlock& drive() { return f.block<AsymDriveBlock> ("AsymDrive_1"); }

    // Takes the value in the parameter's own units and converts it to the 0..1 position. A failed
    // assertion leaves only this helper, so the calling test goes on.
    void set (const juce::String& id, float ranged)
    {
        const auto p = f.param (id);
        ASSERT_NE (p, nullptr) << id;
        p->value->set_value_01_wo_um (p->value->convert_to_01 (ranged));
    }

    static void run (VoiceBlock& b, std::vector<float>& l, std::vector<float>& r)
    {
        test::run_block_in_pieces (b, l.data(), r.data(), (int) l.size());
    }

    // A 441 Hz sine at 48 kHz, about 108.8 samples a period. A negative peak turns the phase
    // round.
    static std::vector<float> sine (int n, float peak)
    {
        std::vector<float> x ((size_t) n);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = peak * std::sin (2.0f * juce::MathConstants<float>::pi * 441.0f * (float) i / 48000.0f);
        return x;
    }

    static float peak (const std::vector<float>& x)
    {
        float p = 0.0f;
        for (const float v : x)
            p = std::max (p, std::abs (v));
        return p;
    }
};

//==============================================================================
TEST_F (DriveBlocks, SaturationTableIdsAndLiveOrder)
{
    auto& s = saturation();
    ASSERT_EQ (s._params.size(), 4u);
    EXPECT_EQ (s._params[SaturationBlock::drive], f.param (sat + "Drive"));
    EXPECT_EQ (s._params[SaturationBlock::wet], f.param (sat + "Wet"));
    EXPECT_EQ (s._params[SaturationBlock::atten], f.param ("z06_02_fil_Saturate_1_Atten")) << "its own prefix replaces the block's";
    EXPECT_EQ (s._params[SaturationBlock::type], f.param (sat + "Type")) << "the switch follows the float rows";
    EXPECT_NEAR (f.param (sat + "Drive")->value->get_ranged_value(), 1.90f, 0.01f);
    EXPECT_NEAR (f.param (sat + "Drive")->value->convert_from_01 (0.5f), 10.0f, 1e-3f);
    EXPECT_EQ (s._atten_smoother.steps_to_target, 959) << "20 ms in single precision at 48 kHz";
}

TEST_F (DriveBlocks, SaturationFullScaleSineKeepsPeakOneForEveryTypeAndDrive)
{
    for (int type = 0; type < 5; ++type)
        for (const float d : { 0.1f, 1.9f, 100.0f })
        {
            set (sat + "Type", (float) type);
            set (sat + "Drive", d);
            // Without the reset, the drive would still be gliding from the previous case and the
            // peak would mix two settings.
            saturation()._reset_audio();
            auto l = sine (4800, 1.0f), r = l;
            run (saturation(), l, r);
            // A sampled sine can miss its crest by half a step of 0.058 rad, about 0.0004, so
            // falling short is allowed 2e-3, while going over is held to 1e-5.
            EXPECT_NEAR (peak (l), 1.0f, 2e-3f) << "type " << type << " drive " << d;
            EXPECT_LE (peak (l), 1.0f + 1e-5f) << "type " << type << " drive " << d;
        }
}

TEST_F (DriveBlocks, SaturationWetZeroPassesTheInput)
{
    set (sat + "Wet", 0.0f);
    for (int type = 0; type < 5; ++type)
    {
        set (sat + "Type", (float) type);
        set (sat + "Drive", 50.0f);
        saturation()._reset_audio();
        // The channels differ in level and sign, so swapped or mixed channels would show up in the
        // exact comparison.
        auto l = sine (480, 0.7f), r = sine (480, -0.3f);
        const auto l0 = l, r0 = r;
        run (saturation(), l, r);
        EXPECT_EQ (l, l0);
        EXPECT_EQ (r, r0);
    }
}

TEST_F (DriveBlocks, SaturationDigitalValueAndAttenuation)
{
    set (sat + "Type", 4.0f);
    set (sat + "Drive", 1.0f);
    saturation()._reset_audio();
    std::vector<float> l (32, 0.1f), r (32, -0.1f);
    run (saturation(), l, r);
    EXPECT_NEAR (l[31], 0.6297f, 1e-3f);
    // The curve is odd: the negated input gives the negated output.
    EXPECT_NEAR (r[31], -0.6297f, 1e-3f);

    set ("z06_02_fil_Saturate_1_Atten", 36.0f);
    set (sat + "Wet", 0.5f);
    saturation()._reset_audio();
    std::vector<float> a (32, 0.1f), b (32, 0.1f);
    run (saturation(), a, b);
    // 36 dB of attenuation is a factor of 10^(-1.8) = 0.01585. It applies to the wet half only, so
    // the result is about 0.005 + 0.05 = 0.055.
    EXPECT_NEAR (a[31], 0.6297f * 0.01585f * 0.5f + 0.1f * 0.5f, 1e-4f) << "attenuated wet part, dry as the wet gives it";
}

TEST_F (DriveBlocks, SaturationStrongRampsWithTheLowerPreGainThenReturns)
{
    set (sat + "Type", 3.0f);
    set (sat + "Drive", 0.5f);
    auto& s = saturation();
    s._reset_audio();
    std::vector<float> l (32, 0.2f), r (32, 0.2f);
    run (s, l, r);
    const float steady = l[31];
    // The steady path multiplies the drive by 1.2: 0.2 * 0.5 * 1.2 = 0.12 for the input and 0.5 *
    // 1.2 = 0.6 for full scale, whose shaped value normalises the output.
    EXPECT_NEAR (steady, SaturationBlock::shape (3, 0.12f) / SaturationBlock::shape (3, 0.6f), 1e-6f);

    set (sat + "Drive", 0.5001f); // a tiny change: ramps, so the pre-gain drops to 1.1
    std::vector<float> a (32, 0.2f), b (32, 0.2f);
    run (s, a, b);
    EXPECT_TRUE (s._param_ramps[SaturationBlock::drive].is_ramping());
    // The same sum with 1.1 gives 0.11 and 0.55. The loose tolerance covers the small drive step
    // itself.
    EXPECT_NEAR (a[0], SaturationBlock::shape (3, 0.11f) / SaturationBlock::shape (3, 0.55f), 1e-4f);
    // Makes sure the two paths really differ at this input; otherwise the check above would prove
    // nothing.
    EXPECT_GT (std::abs (a[0] - steady), 1e-3f);

    // The 32 samples already run plus these 960 go past the 20 ms ramp, so the last sample is on
    // the steady path again.
    std::vector<float> c (960, 0.2f), d (960, 0.2f);
    run (s, c, d);
    EXPECT_NEAR (c.back(), steady, 1e-4f) << "back on the steady path after 20 ms";
}

//==============================================================================
TEST_F (DriveBlocks, AsymDriveFilterCoefficientsAndSilence)
{
    auto& a = drive();
    EXPECT_EQ (a._dc_filter_left.sample_rate, 48000.0);
    // The coefficients of a second-order Butterworth high-pass at 10 Hz: k is about 0.000654 and
    // b0 about 0.99907.
    const double k = std::tan (juce::MathConstants<double>::pi * 10.0 / 48000.0);
    EXPECT_NEAR (a._dc_filter_left.b0, 1.0 / (1.0 + std::sqrt (2.0) * k + k * k), 1e-7);
    // This ratio belongs to a double zero at 0 Hz, which is what removes the constant part.
    EXPECT_FLOAT_EQ (a._dc_filter_left.b1, -2.0f * a._dc_filter_left.b0);

    std::vector<float> l (4800, 0.0f), r (4800, 0.0f);
    set (asym + "Drive", 5.0f);
    a._reset_audio();
    run (a, l, r);
    EXPECT_EQ (peak (l), 0.0f);
    EXPECT_EQ (peak (r), 0.0f);
}

TEST_F (DriveBlocks, AsymDriveDcDecaysAndResetKeepsTheFilterStates)
{
    auto& a = drive();
    set (asym + "Drive", 2.0f);
    set (asym + "Asym", 0.4f);
    a._reset_audio();
    // Silent input is enough, since Asym shifts the curve and its output is then not zero.
    std::vector<float> l (32, 0.0f), r (32, 0.0f);
    run (a, l, r);
    EXPECT_GT (l[0], 0.5f) << "the shifted curve leaves DC, raised by the clip";
    const float s1 = a._dc_filter_left.s1;
    a._reset_audio();
    a._on_note_on (60.0f);
    // Clearing the state here would bring the constant offset back as a jump at each note, so
    // reset and note start must both leave it alone.
    EXPECT_EQ (a._dc_filter_left.s1, s1);

    std::vector<float> x (48000, 0.0f), y (48000, 0.0f);
    run (a, x, y);
    EXPECT_LT (std::abs (x.back()), 1e-3f) << "the 10 Hz high-pass removes it within a second";
    EXPECT_EQ (x, y);
}

TEST_F (DriveBlocks, AsymDriveTenFlattensAboveTheBound)
{
    auto& a = drive();
    set (asym + "Drive", 10.0f);
    a._reset_audio();
    // Turns off the clip behind the filter, then makes the left filter a plain pass-through, b0 =
    // 1 and the rest 0, so that the left output is the drive curve itself.
    a._dc_filter_left.clip_output = a._dc_filter_right.clip_output = false;
    a._dc_filter_left.b0 = 1.0f; // the drive stage alone
    a._dc_filter_left.b1 = a._dc_filter_left.b2 = a._dc_filter_left.a1 = a._dc_filter_left.a2 = 0.0f;
    std::vector<float> l { 0.3648f, 0.5f, 1.0f, -0.4f, 0.1f }, r (5, 0.0f);
    run (a, l, r);
    // The first four inputs lie above the bound, one of them negative, and share the magnitude 1 /
    // 1.1 = 0.909. The fifth, 0.1, is still on the rising part.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (std::abs (l[(size_t) i]), 1.0f / 1.1f, 1e-6f) << i;
    EXPECT_LT (l[4], 0.85f);

    EXPECT_EQ (AsymDriveBlock::clip (0.0f), 0.0f);
    // The curve here is 3x - 2.25x², so 0.01 gives 0.03 - 0.000225 = 0.029775. It peaks at x = 2/3
    // with the value 1, which is why 0.7 below gives exactly 1.
    EXPECT_NEAR (AsymDriveBlock::clip (0.01f), 3.0f * 0.01f - 2.25f * 0.0001f, 1e-6f);
    EXPECT_EQ (AsymDriveBlock::clip (0.7f), 1.0f);
}

TEST_F (DriveBlocks, ProcessingAllocatesNothing)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";
    EXPECT_EQ (test::allocations_while_processing ({ &saturation(), &drive() }), 0);
}

// The saturation is stateless: a broken sample may come out in its own piece.
const test::RobustnessRows rows {
    { "SaturationBlock",
      [] { return test::block_under_test (make_def, "Saturate_1", test::param_ids (sat, { "Drive", "Wet", "Type" })); }, 1.01f,
      1.0e5f, true, true },
    { "AsymDriveBlock", [] { return test::block_under_test (make_def, "AsymDrive_1", test::param_ids (asym, { "Drive", "Asym" })); },
      1.0f, 1.0f },
};

} // namespace
} // namespace tlvn
