#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace tlvn
{

namespace ID
{
/** Node type of the product's own metadata subtree under "PARTS". */
const juce::Identifier KELB_SPECIFIC_STATE ("KELB_SPECIFIC_STATE");

// The metadata inside that subtree.
const juce::Identifier AUTHOR_NAME ("AUTHOR_NAME");
const juce::Identifier PRESET_INFO ("PRESET_INFO");
const juce::Identifier TAG_LIST ("TAG_LIST");

// The same metadata as root properties of a preset file, so the library reads it without
// building the tree.
const juce::Identifier Q_TAGS ("Q_TAGS");
const juce::Identifier Q_NOTES ("Q_NOTES");
const juce::Identifier Q_AUTHOR ("Q_AUTHOR");
} // namespace ID

/** Reads a preset's author, notes and tags from a metadata subtree ("KELB_SPECIFIC_STATE"), the
    live one or one from a file. Stateless. */
struct PresetMetadata
{
    static constexpr const char* default_author = "UNKNOWN HEROINE";

    /** `default_author` when the subtree has no author. */
    static juce::String get_author_name (const juce::ValueTree& subtree);

    /** Empty when the subtree has no notes. */
    static juce::String get_preset_notes (const juce::ValueTree& subtree);

    /** In the order they were added; empty when the subtree has none. */
    static juce::StringArray get_tags (const juce::ValueTree& subtree);
};

} // namespace tlvn
