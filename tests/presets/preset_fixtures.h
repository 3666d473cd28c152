#pragma once

#include "core/the_vst.h"
#include "core/user_folders.h"
#include "presets/preset_metadata.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <vector>

namespace tlvn::test
{

inline juce::File user_root()
{
    return TheVST::get_user_presets_dir();
}
inline juce::File factory_root()
{
    return TheVST::get_plugin_factory_dir().getChildFile ("FACTORY");
}
inline juce::File packs_root()
{
    return TheVST::get_packs_dir();
}

/** Every preset test starts from a product folder tree that does not exist yet. */
class FreshProductFolders : public ::testing::Test
{
protected:
    void SetUp() override { UserFolders::data_home().getChildFile ("Tolvane").deleteRecursively(); }
};

inline juce::File write_bytes (const juce::File& file, const void* data, size_t size)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData (data, size);
    return file;
}

inline juce::File write_bytes (const juce::File& file, const std::vector<uint8_t>& bytes)
{
    return write_bytes (file, bytes.data(), bytes.size());
}

/** The tree written by JUCE's own writer, as the state's saving writes it. */
inline juce::File write_tree (const juce::File& file, const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return write_bytes (file, out.getData(), out.getDataSize());
}

inline juce::var strings (const juce::StringArray& list)
{
    juce::Array<juce::var> items;
    for (const auto& s : list)
        items.add (s);
    return items;
}

/** The smallest readable preset: a root of the product's type with the three metadata keys. */
inline juce::File write_preset (const juce::File& file, const juce::String& author = "Ada",
                                const juce::StringArray& tags = {}, const juce::String& notes = {})
{
    return write_tree (
        file, juce::ValueTree (TheVST::_preset_format_id,
                               { { ID::Q_TAGS, strings (tags) }, { ID::Q_NOTES, notes }, { ID::Q_AUTHOR, author } }));
}

} // namespace tlvn::test
