#pragma once

#include <juce_core/juce_core.h>

namespace tlvn
{

/** The user's settings: one file per user, "Gravok.settings" in the product's user folder,
    shared by every instance and every process of the product. Each processor owns one open copy.

    The file is the framework's XML property form (a "PROPERTIES" root holding one "VALUE" element
    per key, the key in "name" and the value as text in "val"); key lookup ignores case. Every
    change writes the whole set at once, through a temporary file that replaces the old one only
    after a complete write; no lock is taken, the last writer wins, and other instances pick the
    change up at their next `reload` (the processor's one-second timer).

    The file is read by the product itself, never by the framework's property-file reader: that
    reader runs before any check could, and reads a binary form as well. Message thread only. */
class SettingsFile : public juce::PropertySet
{
public:
    /** Reads the file once; a missing, unreadable or malformed file leaves every key missing. */
    SettingsFile();

    /** Writes a change still pending after a failed write. */
    ~SettingsFile() override;

    /** Takes every key the file holds now, new or changed, into the settings. A key removed from
        the file keeps its last value; a file that cannot be read changes nothing and is set
        aside (renamed to "Gravok.settings.unreadable", numbered when that is taken, and logged)
        before any write could replace it. */
    void reload();

    /** The value, or the key's default when it is missing. A boolean is true when its text begins
        with a non-zero integer: "1" reads true, "true" reads false. */
    bool get_bool (juce::StringRef key) const;
    double get_double (juce::StringRef key) const;
    juce::String get_text (juce::StringRef key) const;

    /** What a missing key reads as; keys without a default read false, 0 or empty. */
    static bool default_bool (juce::StringRef key);
    static double default_double (juce::StringRef key);
    static juce::String default_text (juce::StringRef key);

    /** Writes the file now; false (and logged) when that fails, the old file then stays. */
    bool save();
    bool save_if_needed() { return ! _needs_writing || save(); }
    bool needs_to_be_saved() const { return _needs_writing; }

    /** "Gravok.settings" in $XDG_DATA_HOME/Tolvane/Gravok. */
    static juce::File get_file();

    static constexpr const char* file_suffix = ".settings";

    /** Appended to the name of a settings file that could not be read, as it is set aside. */
    static constexpr const char* unreadable_suffix = ".unreadable";

    /** A settings file holds a few short entries; anything bigger is not ours and is not read. */
    static constexpr juce::int64 max_file_size = 256 * 1024;

protected:
    /** Every change is written at once. */
    void propertyChanged() override;

private:
    /** Moves a regular file that cannot be read out of the way, keeping it for the user. */
    static void set_aside_unreadable (const juce::File& file);

    bool _needs_writing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};

} // namespace tlvn
