#pragma once

#include <juce_core/juce_core.h>

namespace tlvn
{

/** The identity of the product: its names, its file suffixes and state type, and the folders
    built from them; each getter builds its path anew on each call. The factory folder and what
    it holds are made by whoever first writes there (the factory patch, a pack), only "PACKS" by
    its getter. A creating getter repeats its test each call, gives the path even if it failed. */
struct TheVST
{
    static const juce::String _plugin_name;
    static const juce::String _company_name;
    static const juce::String _logfile_subfolder;
    static const juce::String _log_file_name;
    static const juce::String _company_url;
    /** The invitation to the maker's community chat, and the publisher's page of the product. */
    static const juce::String _community_chat_url;
    static const juce::String _publisher_url;

    /** ".gravok": the suffix of every preset file the product writes. */
    static const juce::String _save_preset_suffix;

    /** The suffixes a file must have, exactly, to count as a preset: ".gravok" alone. */
    static const juce::StringArray _valid_load_preset_suffixes;

    /** "Kelb_Plugin": the root type of the state tree and of preset files. It is a stored format
        value shared with the sibling product, not derived from the product's name. */
    static const juce::String _preset_format_identifier;
    static const juce::Identifier _preset_format_id;

    /** ".GravokPack": the suffix of preset packs. */
    static const juce::String _pack_identifier;

    /** The maker's user folder: $XDG_DATA_HOME/Tolvane. Only builds the path. */
    static juce::File get_company_user_dir();

    /** The maker's factory folder: $XDG_DATA_HOME/Tolvane/Factory, writable by the user, since
        packs install there. Only builds the path. */
    static juce::File get_company_factory_dir();

    /** The product's folder in the maker's user folder: $XDG_DATA_HOME/Tolvane/Gravok. Only
        builds the path; creates nothing. */
    static juce::File get_plugin_user_dir();

    /** The product's folder in the maker's factory folder. Only builds the path; creates
        nothing (whoever first writes there makes it). */
    static juce::File get_plugin_factory_dir();

    /** "FACTORY/INIT.gravok" in the product's factory folder, the patch a new instance loads.
        Only builds the path. */
    static juce::File get_init_patch_file();

    /** "setups" in the maker's user folder, where setup files live. */
    static juce::File get_user_setup_files_dir();

    /** "USER PRESETS" in the product's user folder. */
    static juce::File get_user_presets_dir();

    /** "PACKS" in the factory folder, a folder per pack; made when missing: the browser watches it. */
    static juce::File get_packs_dir();

    /** "Collections" in the product's user folder: one text file per collection. */
    static juce::File get_collections_dir();

    /** "SECTION_PRESETS" in the product's user folder. */
    static juce::File section_preset_user_dir();

    /** "SECTION_PRESETS" in the product's factory folder. Only builds the path. */
    static juce::File section_preset_factory_dir();

    /** `name` + ".bps" in "BLOCK_PRESETS" of the product's user folder; creates the folder,
        never the file. */
    static juce::File block_preset_user (const juce::String& name);

    /** "RENDERED WAVS" in the product's user folder: the WAV files of the last played notes. */
    static juce::File get_rendered_sounds_dir();

    // The getters above from "setups" on, but the factory "SECTION_PRESETS", create their folder
    // whenever the path is not an existing folder; creation also makes the missing parents.
};

} // namespace tlvn
