/*
 * Checks how source ids are spelled, how a computer sums depth times source for one voice and for
 * the global pair, and what a new value holds. The fakes' fields are set by hand, so each expected
 * sum can be worked out from the depths.
 */
#include "core/release_pool.h"
#include "params/modulated_value.h"
#include "support/fake_mod_src.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace modulated_value_test
{

TEST (IModSrc, HostIdsPadTheIndexToTwoDigits)
{
    const struct
    {
        const char* prefix;
        int index;
        const char* name;
        const char* id;
    } cases[] = {
        { "z01_ADSR", 1, "A", "z01_ADSR_01_A" },
        { "ADSR", 9, "S", "ADSR_09_S" },
        { "CFO", 10, "RATE", "CFO_10_RATE" },
        { "ADSR", -3, "R", "ADSR_0-3_R" }, // stored ids carry this form, odd as it is
    };

    for (const auto& c : cases)
        EXPECT_EQ (IModSrc::host_id (c.prefix, c.index, c.name), c.id);
}

TEST (ModValueOffsetComputer, SumsDepthTimesSourceInEveryForm)
{
    auto a = std::make_shared<test::FakeModSrc>();
    auto b = std::make_shared<test::FakeModSrc>();
    test::Voices voices (2);
    a->per_voice[1] = 0.25f;
    b->per_voice[1] = 0.5f;
    a->aggregate = 0.5f;
    b->aggregate = -1.0f;
    a->anticipated = 1.0f;
    b->anticipated = 1.0f;

    // A pair with an empty pointer, and an unpaired source, never reach the audio thread.
    const ModValueOffsetComputer computer (
        { a, nullptr, b }, { test::make_depth (1.0f), test::make_depth (1.0f), test::make_depth (-0.5f) });
    // The null source goes together with its own depth, so b keeps −0.5 instead of moving up to
    // the middle 1.0.
    ASSERT_EQ (computer.size(), 2);

    EXPECT_FLOAT_EQ (computer.AT_voice_sum (voices[1]), 0.0f); // 1 × 0.25 − 0.5 × 0.5
    // Starting at 9 shows that the sums overwrite their arguments: 1 × 0.5 + −0.5 × −1 = 1, and 1
    // × 1 − 0.5 × 1 = 0.5.
    float aggregate = 9.0f, anticipated = 9.0f;
    computer.AT_global_sums (aggregate, anticipated);
    EXPECT_FLOAT_EQ (aggregate, 1.0f);
    EXPECT_FLOAT_EQ (anticipated, 0.5f);

    const ModValueOffsetComputer empty;
    EXPECT_FLOAT_EQ (empty.AT_voice_sum (voices[0]), 0.0f);
    // Both arguments still hold the earlier sums, so the zeros have to be written by the empty
    // computer.
    empty.AT_global_sums (aggregate, anticipated);
    EXPECT_FLOAT_EQ (aggregate, 0.0f);
    EXPECT_FLOAT_EQ (anticipated, 0.0f);
}

TEST (ModulatedValue, StartsUnmodulatedForEveryVoice)
{
    // Declared before the value, so the shared pool outlives it.
    const juce::SharedResourcePointer<ReleasePool> pool;
    ModulatedValue value (24);

    ASSERT_NE (value._offset_computer.AT_get(), nullptr);
    EXPECT_TRUE (value._offset_computer.AT_get()->is_empty());
    EXPECT_EQ (value._offset_computer.AT_get(), value._offset_computer.get_next()) << "current at once";
    EXPECT_EQ (value.get_num_voices(), 24);
    EXPECT_EQ (value._agg_sum.load(), 0.0f);

    // 23 is the last valid index of 24 voices; indices outside read as 0.
    value._voice_offsets.getReference (23).store (0.5f);
    EXPECT_EQ (value.get_voice_offset (23), 0.5f);
    EXPECT_EQ (value.get_voice_offset (24), 0.0f) << "beyond the voices";
    EXPECT_EQ (value.get_voice_offset (-1), 0.0f);
}

} // namespace
} // namespace tlvn
