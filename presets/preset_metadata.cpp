/*
 * Turns the properties of a metadata subtree into text and tag lists, one property per getter,
 * with nothing kept between calls.
 */
#include "presets/preset_metadata.h"

#include "core/to_string.h"
#include "core/var_converter.h"

namespace tlvn
{

juce::String PresetMetadata::get_author_name (const juce::ValueTree& subtree)
{
    // The default stands in only for a missing property, not for a stored one.
    return subtree.hasProperty (ID::AUTHOR_NAME) ? var_text (subtree[ID::AUTHOR_NAME]) : juce::String (default_author);
}

juce::String PresetMetadata::get_preset_notes (const juce::ValueTree& subtree)
{
    return var_text (subtree[ID::PRESET_INFO]);
}

juce::StringArray PresetMetadata::get_tags (const juce::ValueTree& subtree)
{
    return VarConverter<juce::StringArray>::from_var (subtree[ID::TAG_LIST]);
}

} // namespace tlvn
