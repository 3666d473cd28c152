#pragma once

#include "presets/preset_info.h"

#include <juce_core/juce_core.h>

namespace tlvn
{

/** One preset root: "USER", "FACTORY" or "PACKS", and its folder. */
struct PresetFolder
{
    juce::String name;
    juce::File folder;
};

/** The preset roots, the test whether a file is a preset, and the metadata reader the library
    describes every preset file with. Stateless but for the cached root list. */
struct ThePresets
{
    /** "USER", "FACTORY" and "PACKS", in that order, which is also the order a file's root is
        looked up in. Built on the first call and reused for one second; after that, every call
        rebuilds it through the folder getters (which create missing folders). A copy: a rebuild
        by another caller never changes what a caller holds. Any thread. */
    static juce::Array<PresetFolder> main_preset_locations();

    /** True for an existing regular file whose extension, with its dot, is exactly one of the
        loadable preset suffixes (".GRAVOK" is not). */
    static bool is_preset_file (const juce::File& file);

    /** The test for dropped files: only the first path is tested, and only when it is absolute;
        false for an empty list. */
    static bool is_preset_file (const juce::StringArray& paths);

    /** True when the folder holds a preset, or, with `look_into_sub_folders`, one of its
        sub-folders does; exactly one level deep. */
    static bool contains_presets (const juce::File& folder, bool look_into_sub_folders);

    /** The folders the patch menus offer: user presets, then (unless `factory_last`) the
        factory presets, every pack folder sorted, then (with `factory_last`) the factory
        presets; whether or not they hold presets. */
    static juce::Array<juce::File> get_all_pack_dirs (bool factory_last);

    /** The display form of a numbered folder name: a name longer than 3 characters whose first
        two are digits or "_" loses its first three characters ("01 BASS" is "BASS"). */
    static juce::String remove_leading_two_digits (const juce::String& name);

    /** The record of one preset file. A quick read of the root header gives the metadata when the
        root carries "Q_TAGS", "Q_NOTES" and "Q_AUTHOR"; otherwise the whole tree is read and the
        metadata taken from its product state part. Any failure gives the empty record (logged
        only by the full read), never an exception. */
    static PresetInfo extract_preset_info (const juce::File& file);

    /** The metadata from the head of a preset file's bytes alone; false when the head does not
        carry all three keys or is malformed. Exposed for the fuzz target and the benchmark. */
    static bool quick_read (const void* data, size_t num_bytes, juce::String& author, juce::String& notes,
                            juce::StringArray& tags);
};

} // namespace tlvn
