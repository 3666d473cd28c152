/*
 * Pins down the numbers behind the rozo drawing: smoothed envelopes, layer fades, final layer
 * colours and the turn cosine. Control runs from the oscillator parameters through
 * RozoColourUpdater, whose tick writes amounts into a RozoColours, and on to compute_final_clrs,
 * which turns base colours and amounts into final_clrs. The two sides share the changed flag: a
 * setter raises it when a value differs, and compute_final_clrs lowers it. The tests therefore
 * settle that flag before they check what raises it. Ticks are made by calling timerCallback
 * directly, so no message loop is needed.
 */
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "support/colour_table.h"
#include "support/instance_fixture.h"
#include "widgets/meters/rozo_colours.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace tlvn
{
namespace rozo_colours_test
{

TEST (RozoInfo, SmoothedEnvelopeSamplesEvery32PointsAndWrapsToTheStart)
{
    // Only the values on the 32-point grid count: everything between them is noise that the
    // smoothed form must not show.
    juce::Array<float> long_env;
    // The filler alternates between 0.3 and 0.9, so a smoothing that read an index off the grid
    // would leave the straight ramp checked below. Indices 0 and 32 are overwritten afterwards
    // with the two values that count.
    for (int i = 0; i < 64; ++i)
        long_env.add (i % 7 == 3 ? 0.9f : 0.3f);
    long_env.set (0, 0.0f);
    long_env.set (32, 1.0f);

    // Shorter than one block, so the target index wraps: 32 mod 10 is 2, which holds 1.0. The
    // slope is still a 32nd of the difference per point, so the last value is 0.2 + 9/32 x 0.8 =
    // 0.425 and the target is not reached.
    juce::Array<float> short_env { 0.2f, 0.7f, 1.0f, 0.1f, 0.5f, 0.5f, 0.9f, 0.0f, 0.4f, 0.6f };

    RozoInfo info;
    info.add_layer (juce::Colours::red, long_env);
    info.add_layer (juce::Colours::blue, short_env);
    // An empty envelope still takes a layer slot, so later layers keep their index; its smoothed
    // form is empty too.
    info.add_layer (juce::Colours::green, {});

    ASSERT_EQ (info.layers.size(), 3u);
    EXPECT_EQ (info.layers[0].clr, juce::Colours::red);
    EXPECT_EQ (info.layers[0].envelope, long_env);
    EXPECT_EQ (info.layers[1].clr, juce::Colours::blue);
    // No mode has been set on this info, and adding layers must leave it at -1.
    EXPECT_EQ (info.mode, -1);

    // 64 values: up from envelope[0] to envelope[32], then back towards envelope[0].
    const auto& up_down = info.layers[0].smoothed;
    ASSERT_EQ (up_down.size(), 64);
    // The second block starts at envelope[32] and aims at index (32 + 32) mod 64 = 0, which is why
    // it falls from 1 back towards 0.
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_NEAR (up_down[i], (float) i / 32.0f, 1e-6f) << i;
        EXPECT_NEAR (up_down[i + 32], 1.0f - (float) i / 32.0f, 1e-6f) << i + 32;
    }

    // 10 values: one block, running from envelope[0] towards envelope[(0 + 32) mod 10].
    const auto& short_smoothed = info.layers[1].smoothed;
    ASSERT_EQ (short_smoothed.size(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR (short_smoothed[i], 0.2f + (float) i / 32.0f * (1.0f - 0.2f), 1e-6f) << i;

    EXPECT_TRUE (info.layers[2].smoothed.isEmpty());
}

TEST (RozoColourUpdater, LayersFadeInOneAfterAnotherThenOutInTheSameOrder)
{
    struct Case
    {
        float w;
        std::array<float, 4> fades;
    };
    // Each layer owns an eighth of the range for fading in and another for fading out, the latter
    // starting at 0.5. At 0.0625 layer 0 is halfway in; at 0.6875 layer 1 is halfway out, since
    // (0.6875 - 0.625) / 0.125 = 0.5. Values below the range and NaN must give no visible layer.
    const Case cases[] = {
        { 0.0f, { 0, 0, 0, 0 } },        { 0.0625f, { 0.5f, 0, 0, 0 } }, { 0.25f, { 1, 1, 0, 0 } },
        { 0.375f, { 1, 1, 1, 0 } },      { 0.5f, { 1, 1, 1, 1 } },       { 0.625f, { 0, 1, 1, 1 } },
        { 0.6875f, { 0, 0.5f, 1, 1 } },  { 0.875f, { 0, 0, 0, 1 } },     { 1.0f, { 0, 0, 0, 0 } },
        { -3.0f, { 0, 0, 0, 0 } },       { std::nanf (""), { 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        const auto fades = RozoColourUpdater::layer_fades (c.w);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR (fades[i], c.fades[i], 1e-6f) << "w " << c.w << " layer " << i;
    }

    // Overall visibility from the gain: full at about 0.47.
    struct Gain
    {
        float g, overall;
    };
    // The points lie on 0.39 + 1.3 x gain, held between 0.39 and 1: a gain of 0.2 gives 0.65, and
    // 0.47 gives 1.001, which is cut to 1. A negative gain counts as 0.
    const Gain gains[] = { { 0.0f, 0.39f }, { -1.0f, 0.39f }, { 0.2f, 0.65f }, { 0.47f, 1.0f }, { 1.0f, 1.0f } };
    for (const auto& c : gains)
        EXPECT_NEAR (RozoColourUpdater::visibility (c.g), c.overall, 1e-5f) << c.g;
}

TEST (RozoColours, AlphaFollowsVisibilityAndLayerAmount)
{
    struct Case
    {
        float overall, layer_amt;
        int alpha;
    };
    // 0.39 x 128 + 6.4 = 56.32; 0.5 x 128 + 6.4 = 70.4; 128 + 6.4 = 134.4; the cap at 255.
    const Case cases[] = {
        { 0.39f, 1.0f, 56 }, { 1.0f, 0.0f, 6 }, { 0.0f, 1.0f, 6 }, { 1.0f, 0.5f, 70 }, { 1.0f, 1.0f, 134 }, { 3.0f, 1.0f, 255 },
    };
    for (const auto& c : cases)
    {
        RozoColours colours;
        colours.set_base_clr (2, juce::Colour (0xff336699));
        colours.overall = c.overall;
        // Only layer 2 gets an amount and only its colour is read, so a mix-up of layer indices
        // would show as the faint alpha of 6.
        colours.layer_amts[2] = c.layer_amt;
        colours.compute_final_clrs();
        EXPECT_EQ (colours.final_clrs[2].getAlpha(), c.alpha) << c.overall << " " << c.layer_amt;
    }
}

TEST (RozoColours, WithoutAmountsEachLayerKeepsItsOwnColourFaintly)
{
    const juce::Colour bases[] = { juce::Colour (0xffc03020), juce::Colour (0xff20a040), juce::Colour (0xff3050d0),
                                   juce::Colour (0xff808080) };
    RozoColours colours;
    for (int i = 0; i < 4; ++i)
        colours.set_base_clr (i, bases[i]);
    ASSERT_TRUE (colours.changed);

    // With the layer amounts at their initial 0, the alpha is just the constant 6.4 cut to 6. The
    // colour channels must come through unscaled by it, give or take one step of rounding.
    colours.compute_final_clrs();
    EXPECT_FALSE (colours.changed);
    for (int i = 0; i < 4; ++i)
    {
        const auto c = colours.final_clrs[(size_t) i];
        EXPECT_NEAR (c.getRed(), bases[i].getRed(), 1) << i;
        EXPECT_NEAR (c.getGreen(), bases[i].getGreen(), 1) << i;
        EXPECT_NEAR (c.getBlue(), bases[i].getBlue(), 1) << i;
        EXPECT_EQ (c.getAlpha(), 6) << i;
    }

    // A layer nobody gave a colour is drawn black at that alpha.
    RozoColours unset;
    unset.compute_final_clrs();
    EXPECT_EQ (unset.final_clrs[3], juce::Colour ((juce::uint8) 0, (juce::uint8) 0, (juce::uint8) 0, (juce::uint8) 6));
}

TEST (RozoColours, OnlyADifferentBaseColourCountsAsAChange)
{
    RozoColours colours;
    // Lowers the flag first, so that the checks below see only what set_base_clr does.
    colours.compute_final_clrs();

    colours.set_base_clr (0, juce::Colours::red);
    EXPECT_TRUE (colours.changed);
    colours.compute_final_clrs();

    colours.set_base_clr (0, juce::Colours::red);
    EXPECT_FALSE (colours.changed);

    // Past the end appends; a negative index is no layer.
    colours.set_base_clr (6, juce::Colours::blue);
    EXPECT_TRUE (colours.changed);
    // Index 6 does not leave a gap: the new colour lands directly after the four existing ones, at
    // index 4.
    ASSERT_EQ (colours.base_clrs.size(), 5);
    EXPECT_EQ (colours.base_clrs[4], juce::Colours::blue);
    colours.compute_final_clrs();
    colours.set_base_clr (-1, juce::Colours::green);
    EXPECT_FALSE (colours.changed);
    EXPECT_EQ (colours.base_clrs.size(), 5);

    // The same holds for the amounts.
    colours.set_amount (colours.saw_amt, 0.0f);
    EXPECT_FALSE (colours.changed);
    colours.set_amount (colours.saw_amt, 0.25f);
    EXPECT_TRUE (colours.changed);
}

/** The distance of two hues round the colour circle. */
float hue_distance (float a, float b)
{
    // Hues run from 0 to 1 and meet at the ends: 0.95 and 0.05 differ by 0.9 directly but by only
    // 0.1 across the join.
    const float d = std::abs (a - b);
    return juce::jmin (d, 1.0f - d);
}

TEST (RozoColours, TransformersPullTheHueAndDirtTakesTheWholeColour)
{
    // The cases below repeat these four values as their targets, so the two lists must be changed
    // together.
    test::add_colours ("saw_clr = ffff8000\n"
                       "sq_clr = ff00c0ff\n"
                       "sync_clr = ffff40c0\n"
                       "dirt_clr = ff806040\n");
    const juce::Colour base (0xff2a8a3a);

    struct Case
    {
        const char* name;
        // A pointer to member lets one loop raise a different amount in each case while the others
        // stay at 0.
        float RozoColours::*amount;
        juce::Colour target;
        bool keeps_saturation;
        float brightness_factor;
    };
    // A hue move keeps saturation and brightness; the brightness stage multiplies by
    // max (1, 1.4 sync + 1.7 dirt + 0.7 (saw + square + string)).
    const Case cases[] = {
        { "saw", &RozoColours::saw_amt, juce::Colour (0xffff8000), true, 1.0f },
        { "square", &RozoColours::sq_amt, juce::Colour (0xff00c0ff), true, 1.0f },
        { "sync", &RozoColours::sync_amt, juce::Colour (0xffff40c0), true, 1.4f },
        { "dirt", &RozoColours::dirt_amt, juce::Colour (0xff806040), false, 1.7f },
    };
    for (const auto& c : cases)
    {
        RozoColours colours;
        colours.set_base_clr (0, base);
        colours.layer_amts[0] = 1.0f;
        colours.*c.amount = 1.0f;
        colours.compute_final_clrs();
        const auto out = colours.final_clrs[0];

        EXPECT_LT (hue_distance (out.getHue(), c.target.getHue()), hue_distance (base.getHue(), c.target.getHue()))
            << c.name;
        // Compares two truths, so it works both ways: hue moves must hold saturation within 0.02,
        // and dirt must shift it by at least that much.
        EXPECT_EQ (std::abs (out.getSaturation() - base.getSaturation()) < 0.02f, c.keeps_saturation) << c.name;
        if (! c.keeps_saturation)
        {
            // Nine tenths of the way to the dirt colour before the brightening.
            const auto mixed = base.interpolatedWith (c.target, 0.9f);
            EXPECT_NEAR (out.getSaturation(), mixed.getSaturation(), 0.02f) << c.name;
        }
        const float expected_brightness = juce::jmin (1.0f, base.getBrightness() * c.brightness_factor);
        // Dirt is left out because its mix changes the brightness before the factor is applied, so
        // base brightness times 1.7 is not the expected result.
        if (c.keeps_saturation)
            EXPECT_NEAR (out.getBrightness(), expected_brightness, 0.01f) << c.name;
        // 1 x 1 x 128 + 6.4 cut to 134: overall starts at 1, and the transformer amounts must not
        // affect alpha.
        EXPECT_EQ (out.getAlpha(), 134) << c.name;
    }
}

/** A whole instance's oscillator parameters, and the updater over them. */
struct UpdaterInstance
{
    UpdaterInstance()
        : updater (instance.model().get_param_registry(), &colours)
    {
    }

    // Takes the name without its oscillator prefix, so "gain" finds osc1_gain. The check reports
    // which suffix was not found.
    std::shared_ptr<PluginParam> param (const char* suffix)
    {
        auto p = instance.model().get_param_registry()->get_param (juce::String ("osc1_") + suffix);
        EXPECT_NE (p, nullptr) << suffix;
        return p;
    }

    void set_01 (const char* suffix, float value_01) { param (suffix)->value->set_value_01_wo_um (value_01); }

    // Takes a value in the parameter's own range and converts it to the 0..1 position that is
    // stored, whereas set_01 expects that position already.
    void set_ranged (const char* suffix, float ranged)
    {
        auto p = param (suffix);
        p->value->set_value_01_wo_um (p->value->convert_to_01 (ranged));
    }

    // The order matters: members are built from top to bottom and destroyed in reverse, and the
    // updater is constructed from the instance's registry and a pointer to the colours.
    test::Instance instance;
    RozoColours colours;
    RozoColourUpdater updater;
};

TEST (RozoColourUpdater, ReadsTheOscillatorWithItsModulationAndWritesOnlyChanges)
{
    UpdaterInstance u;
    u.set_01 ("p0", 0.3f);
    u.set_01 ("p8", 0.1f);
    u.set_01 ("p1", 0.4f);
    u.set_01 ("p7", 0.0f);
    u.set_01 ("pA", 0.6f);
    u.set_01 ("p3", 0.2f);
    u.set_01 ("brass", 0.8f);
    u.set_01 ("gain", 0.0f);
    u.set_ranged ("wtf", 0.25f);
    u.set_ranged ("smooth", 0.5f);

    // Published modulation counts, limited to 0..1 like the plain value; a sum that is not a
    // number (a broken source) reads as 0.
    u.param ("p3")->modulated_value._agg_sum.store (0.5f / u.param ("p3")->description.mod_scale);
    // 0.3 plus a modulation far above the range must end at exactly 1 in saw_amt.
    u.param ("p0")->modulated_value._agg_sum.store (5.0f);
    // The whole amount becomes 0 here; it does not fall back to the plain 0.4.
    u.param ("p1")->modulated_value._agg_sum.store (std::nanf (""));

    u.colours.changed = false;
    u.updater.timerCallback();
    EXPECT_TRUE (u.colours.changed);

    auto& c = u.colours;
    EXPECT_FLOAT_EQ (c.saw_amt, 1.0f);
    EXPECT_FLOAT_EQ (c.string_amt, 0.1f);
    EXPECT_FLOAT_EQ (c.sq_amt, 0.0f);
    EXPECT_FLOAT_EQ (c.sync_amt, 0.0f);
    EXPECT_FLOAT_EQ (c.pure_amt, 0.6f);
    // 0.2 plain plus 0.5 modulation. The stored sum was divided by mod_scale because reading
    // multiplies it back in.
    EXPECT_NEAR (c.dirt_amt, 0.7f, 1e-6f);
    EXPECT_FLOAT_EQ (c.brass_amt, 0.8f);
    EXPECT_FLOAT_EQ (c.overall, 0.39f);
    // WTF at 0.25: the first two layers fully, the others not; times the visibility.
    const std::array<float, 4> fades { 1.0f, 1.0f, 0.0f, 0.0f };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR (c.layer_amts[i], fades[i] * 0.39f, 2e-3f) << i;
    EXPECT_NEAR (u.updater.read_smooth(), 0.5f, 1e-3f);

    // Nothing moved: nothing is written.
    c.compute_final_clrs();
    // The flag was just lowered and the parameters are the same, so a tick that wrote without
    // comparing would raise it again.
    u.updater.timerCallback();
    EXPECT_FALSE (c.changed);

    u.set_01 ("gain", 1.0f);
    u.updater.timerCallback();
    EXPECT_TRUE (c.changed);
    EXPECT_FLOAT_EQ (c.overall, 1.0f);

    // Without colours the tick has nothing to write.
    RozoColourUpdater idle (u.instance.model().get_param_registry(), nullptr);
    // There is no value to check; the tick only has to return with a null colours pointer.
    idle.timerCallback();

    // Without parameters every amount reads as 0.
    RozoColours alone;
    RozoColourUpdater unbound (nullptr, &alone);
    unbound.timerCallback();
    EXPECT_FLOAT_EQ (alone.saw_amt, 0.0f);
    // A missing gain reads as 0, which still gives the lowest visibility of 0.39 and not 0.
    EXPECT_FLOAT_EQ (alone.overall, 0.39f);
    EXPECT_FLOAT_EQ (unbound.read_smooth(), 0.0f);
}

TEST (RozoTurnCosine, ApproximatesCosineAndEasesEnvelopes)
{
    struct Case
    {
        float x, cos;
    };
    // The argument is in turns, so 0.5 is the trough. The approximation peaks at 0.9975 instead of
    // 1, which the tolerance of 3e-3 in the sweep below allows for.
    const Case cases[] = { { 0.0f, 0.9975f }, { 0.5f, -0.9975f }, { 1.0f, 0.9975f }, { -0.5f, -0.9975f } };
    for (const auto& c : cases)
        EXPECT_NEAR (rozo::turn_cos (c.x), c.cos, 1e-5f) << c.x;
    // Sweeps three whole turns, including negative ones, so the wrapping is tested along with the
    // curve. A quarter turn back gives the sine.
    for (float x = -1.0f; x <= 2.0f; x += 0.01f)
    {
        EXPECT_NEAR (rozo::turn_cos (x), std::cos (juce::MathConstants<float>::twoPi * x), 3e-3f) << x;
        EXPECT_NEAR (rozo::turn_cos (x - 0.25f), std::sin (juce::MathConstants<float>::twoPi * x), 3e-3f) << x;
    }

    // Reuses the struct above; here the second field holds the eased value, not a cosine.
    const Case eased[] = { { 0.0f, 0.0f }, { 0.5f, 0.8991f }, { 1.0f, 0.9975f } };
    for (const auto& c : eased)
        EXPECT_NEAR (rozo::ease (c.x), c.cos, 5e-5f) << c.x;
    // Easing must not fall as the envelope rises, or a louder point would draw a shorter ray.
    // Equal neighbours are allowed.
    float previous = 0.0f;
    for (float a = 0.0f; a <= 1.0f; a += 0.01f)
    {
        EXPECT_GE (rozo::ease (a), previous) << a;
        previous = rozo::ease (a);
    }
}

} // namespace rozo_colours_test
} // namespace tlvn
