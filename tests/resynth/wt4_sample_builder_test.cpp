#include "playback_fixtures.h"
#include "resynth/wt4_sample_builder.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tlvn
{
namespace wt4_sample_builder_test
{

std::shared_ptr<NMFSet> set_named (const juce::String& name)
{
    auto set = test::valid_set (40);
    set->grain_set = test::grain_set (12000, 200);
    set->name = name;
    return set;
}

struct Delivery
{
    juce::String name;
    bool on_message_thread = false;
    std::shared_ptr<Wt4Sample> sample;
};

Wt4SampleBuilder::Callback record_into (std::vector<Delivery>& deliveries)
{
    return [&deliveries] (std::shared_ptr<Wt4Sample> sample)
    {
        deliveries.push_back ({ sample->name, juce::MessageManager::existsAndIsCurrentThread(), sample });
    };
}

TEST (Wt4SampleBuilder, HandsOverOnTheMessageThreadWhatABuildHereMakes)
{
    const auto set = set_named ("one");
    std::vector<Delivery> deliveries;
    Wt4SampleBuilder builder;

    builder.request (set, record_into (deliveries));
    EXPECT_TRUE (builder.is_pending());
    // Changes to the set after the request do not reach the build.
    set->name = "changed";
    set->spectra[0]->partials.clearQuick();

    ASSERT_TRUE (test::run_message_loop_until ([&] { return ! deliveries.empty(); }));
    EXPECT_FALSE (builder.is_pending());
    ASSERT_EQ (deliveries.size(), 1u);
    EXPECT_TRUE (deliveries[0].on_message_thread);
    EXPECT_EQ (deliveries[0].name, "one");

    const Wt4Sample direct (set_named ("one"));
    const auto& built = *deliveries[0].sample;
    ASSERT_TRUE (built.grain_source->has_tables());
    for (int d = 0; d < Wt4Sample::num_detail_sets; ++d)
    {
        for (int k = 0; k < 4; ++k)
        {
            const auto& a = built.grain_source->grain_tables[d][k]->tables.getFirst()->samples;
            const auto& b = direct.grain_source->grain_tables[d][k]->tables.getFirst()->samples;
            EXPECT_EQ (a, b) << d << ", " << k;
        }
        EXPECT_EQ (built.wavetables->mips[d]->levels.size(), direct.wavetables->mips[d]->levels.size());
    }

    // Null or invalid sets give the placeholder's sample, as a direct build does.
    builder.request (nullptr, record_into (deliveries));
    ASSERT_TRUE (test::run_message_loop_until ([&] { return deliveries.size() == 2; }));
    EXPECT_EQ (deliveries[1].name, "empty");
}

TEST (Wt4SampleBuilder, TheNewestRequestWins)
{
    std::vector<Delivery> deliveries;
    Wt4SampleBuilder builder;

    for (const char* name : { "a", "b", "c", "d" })
        builder.request (set_named (name), record_into (deliveries));

    ASSERT_TRUE (test::run_message_loop_until ([&] { return ! deliveries.empty(); }));
    // Whatever the earlier builds got to, none of them is handed over.
    test::run_message_loop_for (300);
    ASSERT_EQ (deliveries.size(), 1u);
    EXPECT_EQ (deliveries[0].name, "d");
}

TEST (Wt4SampleBuilder, NothingIsHandedOverOnceTheBuilderIsGone)
{
    std::vector<Delivery> deliveries;
    {
        Wt4SampleBuilder builder;
        builder.request (set_named ("gone"), record_into (deliveries));
        // Long enough for the build to finish and its hand-over to be queued.
        juce::Thread::sleep (300);
    }
    test::run_message_loop_for (300);
    EXPECT_TRUE (deliveries.empty());

    // Destroyed while idle or while building: both end without waiting for the message thread.
    { Wt4SampleBuilder idle; }
    {
        Wt4SampleBuilder busy;
        busy.request (set_named ("busy"), record_into (deliveries));
    }
    test::run_message_loop_for (100);
    EXPECT_TRUE (deliveries.empty());
}

} // namespace
} // namespace tlvn
