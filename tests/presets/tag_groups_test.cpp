/*
 * Pins the built-in tag vocabulary by group order, group sizes and sample spellings, and checks
 * how add_group() treats repeated tags.
 */
#include "presets/tag_groups.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace tag_groups_test
{

TEST (TagGroups, TheProductsVocabulary)
{
    const auto groups = TagGroups::create_product_groups()->get_groups();

    // The sizes add up to the total checked below: 14 + 13 + 12 + 13 + 10 + 13 + 12 = 87.
    const std::pair<const char*, int> expected[] {
        { "TYPE", 14 }, { "CHARACTER", 13 }, { "TIMBRE", 12 }, { "TONE", 13 },
        { "MOOD", 10 }, { "MOTION", 13 },    { "SHAPE", 12 },
    };

    // Fatal, because the loop indexes both lists up to 6.
    ASSERT_EQ (groups.size(), 7);
    juce::StringArray all;
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (groups[i].name, expected[i].first);
        EXPECT_EQ (groups[i].tags.size(), expected[i].second) << expected[i].first;
        all.addArray (groups[i].tags);
    }

    // Spelled as stored in presets: spaces and all, never corrected.
    EXPECT_EQ (all.size(), 87);
    EXPECT_EQ (groups[0].tags[0], "ATMO");
    EXPECT_EQ (groups[0].tags[13], "TEXTURE");
    EXPECT_EQ (groups[1].tags[11], "WTF");
    // This spelling has to stay: a tag is matched by its exact text, so presets stored with it
    // would no longer be found under another.
    EXPECT_EQ (groups[2].tags[5], "HARMONIUS");
    EXPECT_EQ (groups[2].tags[11], "DEEP LOW");
    EXPECT_EQ (groups[4].tags[6], "TENDER");
    EXPECT_EQ (groups[5].tags[12], "FAST MOTION");
    EXPECT_EQ (groups[6].tags[11], "RHYTHMIC");
}

// The first of equal tags keeps its place and case tells tags apart. Repeats are dropped within
// one group only, so H may hold PAD again.
TEST (TagGroups, AddGroupDropsExactRepeatsOnly)
{
    TagGroups groups;
    groups.add_group ("G", { "PAD", "LEAD", "PAD", "pad", "LEAD" });
    groups.add_group ("H", { "PAD" });

    ASSERT_EQ (groups.get_groups().size(), 2);
    EXPECT_EQ (groups.get_groups()[0].tags, juce::StringArray ({ "PAD", "LEAD", "pad" }));
    EXPECT_EQ (groups.get_groups()[1].tags, juce::StringArray ("PAD"));
}

} // namespace
} // namespace tlvn
