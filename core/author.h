#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace tlvn
{

/** The author name that new presets propose: the name the user last chose, kept as "NAME" in
    the property file "AUTHOR.prop" of the plug-in's user folder, or else the name of the user's
    account. Message thread. */
class Author
{
public:
    /** Reads nothing yet: the file is opened on first use. A changed entry is saved 3 seconds
        after the change, through a temporary file. */
    Author() = default;

    /** Re-reads the file first, so a name another instance chose in the meantime counts. */
    juce::String get_name();

    /** Re-reads the file, stores the validated name as "NAME" and saves the file at once
        (through a temporary file). False, and nothing written, when the file on disk is not an
        author file (too big, binary, malformed) or the save fails. */
    bool store_name (const juce::String& name);

    /** The name made safe for a file name; "UNKNOWN HERO" when nothing usable is left. */
    static juce::String _validated_name (juce::String name);

    /** The property file itself: the author pages write "NAME" here and save it. */
    juce::PropertiesFile& get_properties();

    /** "AUTHOR.prop" in the plug-in's user folder. */
    static juce::File get_file();

    static constexpr const char* file_name = "AUTHOR.prop";
    static constexpr const char* name_key = "NAME";
    static constexpr const char* fallback_name = "UNKNOWN HERO";

    /** The file holds one short entry; anything bigger is not ours and is not read. */
    static constexpr juce::int64 max_file_size = 16 * 1024;

private:
    /** True when the file is missing or is text of a size an author file can have; else logged. */
    static bool is_readable (const juce::File& file);

    /** The file's entries as they are on disk now, or null when the file is too big to be read. */
    juce::PropertiesFile* reload();

    std::unique_ptr<juce::PropertiesFile> _properties;
};

} // namespace tlvn
