#pragma once

#include "presets/preset_info.h"

#include <juce_core/juce_core.h>

#include <utility>

namespace tlvn
{

/** One preset root: "USER", "FACTORY" or "PACKS", and its folder. */
struct PresetFolder
{
    juce::String name;
    juce::File folder;
};

/** What an archive may cost to install. A pack is outside data: every figure is checked before
    anything is written, so a hostile archive costs at most this much disk, memory and time. */
struct PackLimits
{
    /** More entries than any pack of presets needs; a ZIP directory holds at most 65535. */
    int max_entries = 10000;

    /** The preset reader refuses larger files anyway. */
    juce::int64 max_entry_bytes = juce::int64 (128) * 1024 * 1024;

    /** All entries together, unpacked. */
    juce::int64 max_total_bytes = juce::int64 (2) * 1024 * 1024 * 1024;

    /** The archive's directory, which the ZIP reader holds in memory whole. */
    juce::int64 max_directory_bytes = juce::int64 (16) * 1024 * 1024;
};

/** What an installation did, for the message line. */
struct PackInstall
{
    enum class Outcome
    {
        installed,  ///< every entry is in place
        partly,     ///< installed, but entries that were unsafe were left out
        refused,    ///< not a pack file: nothing was read
        failed      ///< nothing was installed, or the installation stopped midway
    };

    Outcome outcome = Outcome::refused;

    /** The pack's folder in "PACKS"; empty when refused. */
    juce::File folder;

    /** The text the user sees. */
    juce::String message;

    /** Files put into place. */
    int files_installed = 0;

    /** One line per entry left out: its name and why. */
    juce::StringArray skipped;

    bool is_error() const { return outcome != Outcome::installed; }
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

    // ---- Packs (the_presets_packs.cpp) -----------------------------------------------------

    /** The test for dropped files: the first path only, absolute, an existing regular file whose
        extension with its dot is exactly the pack suffix (".GRAVOKPACK" is not). */
    static bool is_pack (const juce::StringArray& paths);

    /** The folder in "PACKS" a pack file installs into: its name without the suffix, upper
        case. Empty when the file is no pack, or its name is empty, blank, only dots or starts
        with a dot (such a folder would be hidden from the library, or lie outside "PACKS"). */
    static juce::File pack_folder_for (const juce::File& pack, const juce::File& packs_dir);

    /** Unpacks the pack into its folder in `packs_dir` ("PACKS" unless a caller says otherwise).
        All entries are unpacked into a hidden folder beside it first, then each file replaces its
        namesake in the pack folder in one step; files the archive does not hold stay, a folder
        "__MACOSX" is neither unpacked nor kept. An entry that is a symbolic link, is absolute or
        leads outside the pack folder is left out and logged. An archive over `limits`, damaged
        or unreadable installs nothing; a missing `packs_dir` is made once the archive passed its
        first checks. Every failure is logged; one thread at a time per pack folder. */
    static PackInstall install_pack (const juce::File& pack, const juce::File& packs_dir, const PackLimits& limits = {});

    /** Makes a pack file from a folder of presets: every preset file below it, a file in a
        sub-folder stored under its top-level sub-folder. Written as "<folder name>.GravokPack"
        into "RENDERED WAVS" through a fresh working folder there, which goes again afterwards.
        The pack file, or an empty file and the error text. The flag has no effect. */
    static std::pair<juce::File, juce::String> _create_pack_or_tut_from_folder_of_presets (juce::File folder, bool flag);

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
