/*
 * Runs lists of callbacks through AT_run and checks their order, their results and that a run
 * touches no heap. A connection is a callback made from a parameter and a float to write to. The
 * connection tests build the parameter with make_param, which sets a base value and a modulation
 * sum, run the group once and compare the float with value + modulation x mod_scale, clamped and
 * mapped to 0..10.
 */
#include "params/connection_group.h"
#include "params/plugin_param.h"
#include "state/ids.h"
#include "support/allocation_counter.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace connection_group_test
{

// 0..10, linear.
const ParamDescription level ("group_test_level", "LEVEL", "Level", 2, false, false, false, 0.0f, 10.0f, 0.5f, 5.0f, "",
                              "");

std::shared_ptr<PluginParam> make_param (float value_01, float modulation, float mod_scale)
{
    // level is shared by all the cases, so mod_scale is set on a copy.
    auto description = level;
    description.mod_scale = mod_scale;
    auto value = std::make_shared<ValueTreeParameter> (juce::ValueTree (ID::DYN_PARAM), description, nullptr, "");
    value->set_value_01_wo_um (value_01);

    auto param = std::make_shared<PluginParam> (description, value, 1);
    param->modulated_value._agg_sum.store (modulation);
    return param;
}

TEST (ConnectionGroup, RunsBindingsInTheOrderTheyWereAddedAndSkipsEmptyOnes)
{
    ConnectionGroup group;
    juce::StringArray calls;
    float field = 0.0f;

    group.add_binding (
        [&]
        {
            calls.add ("first");
            field = 1.0f;
        });
    group.add_binding ({});
    group.add_binding (
        [&]
        {
            calls.add ("second");
            field *= 3.0f;
        });
    EXPECT_EQ (group.size(), 2);

    group.AT_run();
    group.AT_run();

    EXPECT_EQ (calls, juce::StringArray ({ "first", "second", "first", "second" }));
    EXPECT_EQ (field, 3.0f); // the later binding sees what the earlier one wrote
}

TEST (ConnectionGroup, AConnectionWritesTheGloballyModulatedRangedValue)
{
    struct Case
    {
        float value_01, modulation, mod_scale, expected;
    };

    const Case cases[] {
        { 0.5f, 0.8f, 1.0f, 10.0f }, // 1.3, clamped to the maximum
        { 0.5f, 0.8f, 0.5f, 9.0f },
        { 0.5f, -0.8f, 1.0f, 0.0f }, // clamped to the minimum
        { 0.25f, 0.0f, 1.0f, 2.5f },
    };

    for (const auto& c : cases)
    {
        ConnectionGroup group;
        // -1 lies outside 0..10, so a connection that wrote nothing could not pass, not even where
        // 0 is expected.
        float target = -1.0f;
        group.add_connection (&target, make_param (c.value_01, c.modulation, c.mod_scale));

        group.AT_run();
        EXPECT_FLOAT_EQ (target, c.expected) << c.value_01 << " + " << c.modulation << " x " << c.mod_scale;
    }
}

TEST (ConnectionGroup, AConnectionFollowsItsParameterAndAllocatesNothing)
{
    ConnectionGroup group;
    float first = 0.0f, second = 0.0f;
    auto param = make_param (0.1f, 0.0f, 1.0f);
    group.add_connection (&first, param);
    group.add_connection (&second, make_param (0.3f, 0.2f, 1.0f));
    group.add_connection (nullptr, param);
    group.add_connection (&first, nullptr);
    EXPECT_EQ (group.size(), 2) << "a connection without a target or a parameter adds nothing";

    // Both stores come after add_connection, so the run has to read them afresh: 0.6 + 0.1 gives
    // 7, where the values at connection time would give 1. The second parameter is untouched and
    // gives 0.3 + 0.2, or 5.
    param->value->set_value_01_wo_um (0.6f);
    param->modulated_value._agg_sum.store (0.1f);

    test::AllocationCounter counter;
    group.AT_run();
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_EQ (counter.frees(), 0);

    EXPECT_FLOAT_EQ (first, 7.0f);
    EXPECT_FLOAT_EQ (second, 5.0f);
}

} // namespace
} // namespace tlvn
