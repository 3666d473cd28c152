#pragma once

#include "blocks/block_preset.h"

#include <juce_core/juce_core.h>

namespace tlvn
{

/** A preset from its stored form [preset magic, name, parameter list, property list], each
    list a flat [name, value, ...] array. Bad input logs one error line and gives an invalid
    preset (no name). */
BlockPreset block_preset_from_var (const juce::var& stored);

/** The stored form that block_preset_from_var reads. */
juce::var block_preset_to_var (const BlockPreset& preset);

/** The factory and user presets of one block type, each list read from its ".bps" file: a
    JSON array [file magic, block type id, [name, stored preset, name, stored preset, ...]].
    Block panels of the same type share the files. Message thread only.

    The lists keep the files' order and hold what the files hold: broken entries stay in a list
    and are skipped where presets are listed or matched. A missing or broken file leaves its
    list as an earlier read found it. */
class BlockPresetSet
{
public:
    /** Marks a ".bps" file; a stored preset has a magic of its own. */
    static constexpr int file_magic = 38123123; // 0x245B673

    /** Files beyond this are not read: a user's presets of one block type take a few hundred
        kilobytes at most. */
    static constexpr juce::int64 max_file_bytes = 4 * 1024 * 1024;

    /** A file listing more presets than this is not read, and a save that would go past it is
        refused, so a saved file always reads back. */
    static constexpr int max_presets = 1000;

    /** The stored form nests four deep; properties may hold lists of their own. */
    static constexpr int max_json_depth = 6;

    explicit BlockPresetSet (juce::String block_tid);

    /** Re-reads the user file, then the factory file (making the factory "BLOCK_PRESETS"
        folder when missing). Nothing without a block type id. */
    void read_all();

    /** Reads one file into `list`. A missing file is silent; a file too big, not JSON or of the
        wrong shape, magic or block type logs one line; either way `list` stays as it was. */
    void _read_all (const juce::File& file, juce::NamedValueSet& list) const;

    /** The names of the valid presets of the list, in its order; invalid entries are logged
        and left out. */
    juce::StringArray _get_all_presets (const juce::NamedValueSet& list) const;

    /** The position among the names `_get_all_presets` lists of the first valid preset holding
        the same parameter values and properties as `preset` (names play no part), or -1. */
    int _find_idx_of_block_preset (const juce::NamedValueSet& list, const BlockPreset& preset) const;

    /** Stores the preset in the user list, replacing the entry of its name in place or adding
        it at the end, and writes the user file. When the preset is invalid, the list full or the
        file cannot be written, logs why, sets `message` to that line for the user and keeps both
        the list and the file as they were. */
    bool add_user_preset (const BlockPreset& preset, juce::String& message);

    /** `_block_tid` + ".bps" in the user "BLOCK_PRESETS" folder (made when missing). */
    juce::File user_file() const;

    /** `_block_tid` + ".bps" in the factory "BLOCK_PRESETS" folder; creates nothing. */
    juce::File factory_file() const;

    juce::String _block_tid;
    juce::NamedValueSet _user_presets;
    juce::NamedValueSet _factory_presets;
    int _magic_id = file_magic;
};

} // namespace tlvn
