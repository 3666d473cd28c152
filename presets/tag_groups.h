#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tlvn
{

/** One group of the tag vocabulary: its name (also its browser filter's name) and its tags in
    display order, without repeats. */
struct TagGroup
{
    juce::String name;
    juce::StringArray tags;
};

/** The ordered tag groups the save dialog's tag editor and the browser's tag filters are built
    from. Filled once when an instance is built; message thread. */
class TagGroups
{
public:
    /** Appends a group; a tag equal (exactly) to an earlier one of the same call is dropped. */
    void add_group (const juce::String& name, const juce::StringArray& tags);

    const juce::Array<TagGroup>& get_groups() const { return _groups; }

    /** Adds the product's seven groups and their 87 tags, in their order: "TYPE", "CHARACTER",
        "TIMBRE", "TONE", "MOOD", "MOTION", "SHAPE". */
    void add_product_groups();

    /** A new set holding the product's groups. */
    static std::shared_ptr<TagGroups> create_product_groups();

private:
    juce::Array<TagGroup> _groups;
};

} // namespace tlvn
