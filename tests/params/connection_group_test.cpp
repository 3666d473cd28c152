#include "params/connection_group.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace
{

TEST (ConnectionGroup, RunsBindingsInTheOrderTheyWereAddedAndSkipsEmptyOnes)
{
    ConnectionGroup group;
    juce::StringArray calls;
    float field = 0.0f;

    group.add_binding ([&] { calls.add ("first"); field = 1.0f; });
    group.add_binding ({});
    group.add_binding ([&] { calls.add ("second"); field *= 3.0f; });
    EXPECT_EQ (group.size(), 2);

    group.AT_run();
    group.AT_run();

    EXPECT_EQ (calls, juce::StringArray ({ "first", "second", "first", "second" }));
    EXPECT_EQ (field, 3.0f); // the later binding sees what the earlier one wrote
}

} // namespace
} // namespace tlvn
