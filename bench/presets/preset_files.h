#pragma once

// Synthetic preset libraries for the preset benchmarks, in a data folder of the run's own.

#include "../own_home.h"
#include "core/the_vst.h"
#include "presets/preset_metadata.h"
#include "state/ids.h"

#include <juce_data_structures/juce_data_structures.h>


namespace tlvn::bench
{

/** The run's own home (OwnHome) from the first call on, so the benchmarks never touch the
    user's presets, settings or logs; removed at exit. Its data folder, which the benchmarks also
    use for scratch files. */
inline const juce::File& own_data_home()
{
    static const OwnHome home ("tlvn_bench_home");
    static const juce::File data = home.data_home();
    return data;
}

/** A preset tree shaped like a saved one: the metadata on the root (unless `with_root_metadata`
    is off, as in files from before it existed), parameter nodes and the product's state part
    with a stored sample set of `sample_bytes`. */
inline juce::ValueTree make_preset_tree (int index, bool with_root_metadata, int num_params, int sample_bytes)
{
    static const juce::StringArray tag_pool { "PAD", "BASS", "DARK", "WARM", "EERIE", "TENDER", "EVOLVING", "LEAD" };

    juce::Array<juce::var> tags;
    tags.add (tag_pool[index % tag_pool.size()]);
    tags.add (tag_pool[(index / 3) % tag_pool.size()]);

    juce::ValueTree root (TheVST::_preset_format_id);
    if (with_root_metadata)
    {
        root.setProperty (ID::Q_TAGS, tags, nullptr);
        root.setProperty (ID::Q_NOTES, "Notes of preset " + juce::String (index), nullptr);
        root.setProperty (ID::Q_AUTHOR, "Author " + juce::String (index % 7), nullptr);
    }

    for (int p = 0; p < num_params; ++p)
        root.appendChild (
            juce::ValueTree (ID::APVTS_PARAM, { { "id", "param_" + juce::String (p) }, { "value", p * 0.01 } }),
            nullptr);

    juce::ValueTree part (ID::KELB_SPECIFIC_STATE);
    part.setProperty (ID::AUTHOR_NAME, "Author " + juce::String (index % 7), nullptr);
    part.setProperty (ID::PRESET_INFO, "Notes", nullptr);
    part.setProperty (ID::TAG_LIST, tags, nullptr);
    part.setProperty ("NMFSET_1", juce::var (juce::MemoryBlock (size_t (sample_bytes), true)), nullptr);

    juce::ValueTree parts (ID::PARTS);
    parts.appendChild (part, nullptr);
    root.appendChild (parts, nullptr);
    return root;
}

/** Writes `count` presets spread over ten sub-folders of `folder`; returns the files. By default
    as large as a saved patch with a stored sample set. */
inline juce::Array<juce::File> write_presets (const juce::File& folder, int count, bool with_root_metadata,
                                              int num_params = 200, int sample_bytes = 16 * 1024)
{
    juce::Array<juce::File> files;
    juce::MemoryOutputStream bytes;

    for (int i = 0; i < count; ++i)
    {
        bytes.reset();
        make_preset_tree (i, with_root_metadata, num_params, sample_bytes).writeToStream (bytes);

        const auto file = folder.getChildFile ("Folder " + juce::String (i % 10))
                              .getChildFile ("Preset " + juce::String (i) + TheVST::_save_preset_suffix);
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.getData(), bytes.getDataSize());
        files.add (file);
    }

    return files;
}

/** The search texts of typing `word` one letter at a time and deleting it again: "P", "PR", …,
    the whole word, then back to the empty text. */
inline juce::StringArray typing_texts (const juce::String& word)
{
    juce::StringArray texts;
    for (int i = 1; i <= word.length(); ++i)
        texts.add (word.substring (0, i));
    for (int i = word.length() - 1; i >= 0; --i)
        texts.add (word.substring (0, i));
    return texts;
}

} // namespace tlvn::bench
