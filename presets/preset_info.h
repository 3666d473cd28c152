#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tlvn
{

/** The parts of a preset file's path: the preset root it lies in, its pack, the folders between
    and its display name. */
struct PresetLocation
{
    /** "USER", "FACTORY" or "PACKS"; empty when no preset root holds the file. */
    juce::String root;

    /** Under "PACKS" the pack folder's name ("PACKS" for a file directly in the packs folder),
        else the root's name; empty when `root` is. */
    juce::String pack;

    /** The folders between the root (or the pack folder) and the file, outermost first, in their
        case on disk. */
    juce::StringArray subfolders;

    /** The file name without extension, made a valid file name ("PRESET" when nothing is left),
        upper case. */
    juce::String name;

    /** The folder of the root; none when `root` is empty. */
    juce::File root_folder;

    /** Decomposes the path against the first preset root, in root order, that holds the file at
        any depth. Never fails. */
    static PresetLocation split_path (const juce::File& file);

    /** The install-independent path that collections store: the root's name, then each folder
        between the root and the file and the file's own name, exactly as on disk, each after a
        ":" ("USER:Keys:Warm pad.gravok", "PACKS:Deep:Bass.gravok"). In every part "%", ":" and
        control characters are written as "%" and two hex digits, so two files never share a
        path and a path stays on one line. The full path for a file under no root. Compared only
        as a whole string. */
    static juce::String as_universal_path (const juce::File& file);

    /** as_universal_path for a file whose location is already split. */
    juce::String universal_path_of (const juce::File& file) const;

    /** The path in the form collections stored before: "ROOT:" [+ "pack:" under "PACKS"] +
        "sub:"… + NAME + the extension as on disk. Different files may share it. */
    juce::String earlier_universal_path_of (const juce::File& file) const;

    /** The existing file that a path of the current form names; none when there is none. */
    static juce::File file_of_universal_path (const juce::String& path);

    /** The preset files whose path in the earlier form is `path`, at most `max_files` of them;
        the folders walked are only those the path names. */
    static juce::Array<juce::File> files_of_earlier_universal_path (const juce::String& path, int max_files);
};

/** The record of one preset file, as the browser shows, filters, searches and sorts it. A value
    type over one immutable record that copies share; a default-constructed one has no record.
    Valid when the record exists and has a name. */
class PresetInfo
{
public:
    struct Info
    {
        juce::String name;      // upper case
        juce::String author;    // upper case
        juce::String pack;      // upper case
        juce::String subfolder; // the outermost, upper case, or no_subdirs
        juce::String notes;     // as stored
        juce::File file;
        juce::String universal_path;
        juce::StringArray tags; // as stored, in stored order
    };

    static constexpr const char* no_subdirs = "<NO SUBDIRS>";

    PresetInfo() = default;
    explicit PresetInfo (Info info);

    /** The record of a readable preset: fields filled from the file's location and the stored
        metadata. */
    static PresetInfo make (const juce::File& file, const juce::String& author, const juce::String& notes,
                            const juce::StringArray& tags);

    /** The record that stands for a file that is not a readable preset: every field empty. */
    static PresetInfo empty_record();

    bool is_valid() const { return _info != nullptr && _info->name.isNotEmpty(); }
    bool has_record() const { return _info != nullptr; }

    const juce::String& name() const { return info().name; }
    const juce::String& author() const { return info().author; }
    const juce::String& pack() const { return info().pack; }
    const juce::String& subfolder() const { return info().subfolder; }
    const juce::String& notes() const { return info().notes; }
    const juce::File& file() const { return info().file; }
    const juce::String& universal_path() const { return info().universal_path; }
    const juce::StringArray& tags() const { return info().tags; }

    /** True when both share one record (or neither has one). */
    bool same_record (const PresetInfo& other) const { return _info == other._info; }

private:
    const Info& info() const;

    std::shared_ptr<const Info> _info;
};

} // namespace tlvn
