/*
 * Keeps the tag vocabulary as one flat table and cuts it into named groups by a second table of
 * names and lengths. The slices carry no offsets: a running start adds up the lengths before, so
 * both tables must keep the same group order. add_group turns each slice into a TagGroup and
 * appends it, which makes table order the display order.
 */
#include "presets/tag_groups.h"

#include <array>
#include <iterator>

namespace tlvn
{

namespace tag_groups_detail
{
namespace
{
// The vocabulary, as stored in presets and compared exactly: one table read in the slices below.
constexpr const char* vocabulary[] {
    // TYPE (14)
    "ATMO",
    "BASS",
    "BRASS",
    "DRONE",
    "DRUM",
    "FX",
    "KEYS",
    "LEAD",
    "MALLETS",
    "PAD",
    "SEQUENCE",
    "STRING",
    "SYNTH",
    "TEXTURE",
    // CHARACTER (13)
    "EPIC",
    "CINEMATIC",
    "ENIGMATIC",
    "SYNTHETIC",
    "MYSTICAL",
    "FUTURISTIC",
    "VINTAGE",
    "MODERN",
    "DRAMATIC",
    "AMBIENT",
    "URBAN",
    "WTF",
    "CHORD",
    // TIMBRE (12)
    "METALLIC",
    "GLASSY",
    "NOISY",
    "DULL",
    "RESONANT",
    "HARMONIUS",
    "INHARMONIC",
    "DISSONANT",
    "RASPY",
    "GRAINY",
    "MELLOW",
    "DEEP LOW",
    // TONE (13)
    "BRIGHT",
    "DARK",
    "CLEAN",
    "DIRTY",
    "THIN",
    "PHAT",
    "WARM",
    "COLD",
    "SOFT",
    "HARD",
    "HEAVY",
    "LIGHT",
    "AIRY",
    // MOOD (10)
    "JOYFUL",
    "LIVELY",
    "MYSTERIOUS",
    "EERIE",
    "SCARY",
    "TRANQUIL",
    "TENDER",
    "RELAXING",
    "NEUTRAL",
    "NERVOUS",
    // MOTION (13)
    "STATIC",
    "ORGANIC",
    "SIMPLE",
    "COMPLEX",
    "PULSING",
    "EVOLVING",
    "HYPNOTIC",
    "STUTTER",
    "GLITCHY",
    "ECHOING",
    "CHAOTIC",
    "SLOW MOTION",
    "FAST MOTION",
    // SHAPE (12)
    "PERCUSSIVE",
    "SLOW ATTACK",
    "FAST ATTACK",
    "PLUCKED",
    "SUSTAINED",
    "SHORT",
    "LONG TAIL",
    "LEGATO",
    "SLURRED",
    "STACCATO",
    "ARPEGGIATED",
    "RHYTHMIC",
};

// A group's name and the number of consecutive vocabulary entries it takes; where it begins
// follows from the slices before it.
struct Slice
{
    const char* name;
    int count;
};

constexpr Slice slices[] {
    { "TYPE", 14 }, { "CHARACTER", 13 }, { "TIMBRE", 12 }, { "TONE", 13 },
    { "MOOD", 10 }, { "MOTION", 13 },    { "SHAPE", 12 },
};

constexpr int total_count()
{
    int total = 0;
    for (const auto& slice : slices)
        total += slice.count;
    return total;
}

// Stops the build when a tag is added or removed without its count. It compares sums only, so
// moving a tag to another group means adjusting both counts by hand.
static_assert (total_count() == int (std::size (vocabulary)) && total_count() == 87);
} // namespace
} // namespace tag_groups_detail

void TagGroups::add_group (const juce::String& name, const juce::StringArray& tags)
{
    TagGroup group { name, {} };

    for (const auto& tag : tags)
        if (! group.tags.contains (tag))
            group.tags.add (tag);

    _groups.add (std::move (group));
}

void TagGroups::add_product_groups()
{
    int start = 0;

    for (const auto& slice : tag_groups_detail::slices)
    {
        // With the lengths above, "TYPE" takes entries 0 to 13, "CHARACTER" starts at 14, "TIMBRE"
        // at 27 and "SHAPE" at 75, ending at 86.
        add_group (slice.name, juce::StringArray (tag_groups_detail::vocabulary + start, slice.count));
        start += slice.count;
    }
}

std::shared_ptr<TagGroups> TagGroups::create_product_groups()
{
    auto groups = std::make_shared<TagGroups>();
    groups->add_product_groups();
    return groups;
}

} // namespace tlvn
