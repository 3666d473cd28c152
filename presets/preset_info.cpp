/*
 * Translates between preset files and the text paths that stand for them, and builds the record
 * the browser shows for a preset. split_path finds the root a file lies under and the folders
 * between; both path forms are made from its result. The current form keeps names as they are on
 * disk and escapes them, so it can be decoded part by part. The earlier form has an upper-case
 * name and no escapes, so it can only be resolved by searching folders for files that would
 * produce it. PresetInfo::make combines the split location with the author, notes and tags it is
 * given.
 */
#include "presets/preset_info.h"

#include "core/file_helper.h"
#include "presets/the_presets.h"

namespace tlvn
{

PresetLocation PresetLocation::split_path (const juce::File& file)
{
    PresetLocation location;
    // Set before the search for a root, so a file under none still gets a name, while its root and
    // pack stay empty.
    location.name = FileHelper::validate_filename (file.getFileNameWithoutExtension(), "PRESET").toUpperCase();

    for (const auto& root : ThePresets::main_preset_locations())
    {
        // Roots without a folder are passed over; the first root that contains the file wins.
        if (root.folder.getFullPathName().isEmpty() || ! file.isAChildOf (root.folder))
            continue;

        location.root = root.name;
        location.root_folder = root.folder;

        // Climbs from the file towards the root and inserts at the front, so the list runs from
        // the outermost folder inwards.
        for (auto folder = file.getParentDirectory(); folder != root.folder && ! folder.isRoot();
             folder = folder.getParentDirectory())
            location.subfolders.insert (0, folder.getFileName());

        location.pack = location.root;

        // PACKS/Abc/Bass/x.ext gives pack "Abc" and sub-folders {"Bass"}. A file directly in the
        // packs folder has no folder to take, so its pack stays "PACKS".
        if (location.root == "PACKS" && ! location.subfolders.isEmpty())
        {
            location.pack = location.subfolders[0];
            location.subfolders.remove (0);
        }

        break;
    }

    return location;
}

namespace preset_info_detail
{
namespace
{
constexpr juce::juce_wchar separator = ':';

bool needs_escape (juce::juce_wchar c)
{
    // "%" has to be included or decoding would be ambiguous. The control characters include CR and
    // LF, which would split an entry in a collection's line-based file.
    return c == '%' || c == separator || c < 0x20 || c == 0x7f;
}

juce::String escaped (const juce::String& part)
{
    juce::String out;
    out.preallocateBytes (part.getNumBytesAsUTF8() + 8);

    for (auto p = part.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // Padded to two digits because unescaped() reads exactly two: a line feed becomes "%0A",
        // and "A:B" becomes "A%3AB".
        if (needs_escape (c))
            out << "%" << juce::String::toHexString (int (c)).paddedLeft ('0', 2).toUpperCase();
        else
            out << juce::String::charToString (c);
    }

    return out;
}

// The text of one escaped part; false when it holds a "%" that is not followed by two hex digits.
bool unescaped (const juce::String& part, juce::String& out)
{
    // After a false return `out` may hold partly decoded text, so it is only usable after true.
    out.clear();

    for (auto p = part.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c != '%')
        {
            out << juce::String::charToString (c);
            continue;
        }

        const auto high = p.getAndAdvance();
        // Read only if `high` was not the terminator, which keeps the pointer from running past
        // the end of a part such as "50%".
        const auto low = high != 0 ? p.getAndAdvance() : juce::juce_wchar (0);
        const int value =
            juce::CharacterFunctions::getHexDigitValue (high) * 16 + juce::CharacterFunctions::getHexDigitValue (low);
        // "%3A" gives 3 * 16 + 10 = 58, which is ":". "%41" is refused although its digits are
        // valid, because "A" is never escaped. A non-hex digit counts as -1 in the sum, so the
        // digits are tested here before the value is used.
        if (high == 0 || low == 0 || juce::CharacterFunctions::getHexDigitValue (high) < 0
            || juce::CharacterFunctions::getHexDigitValue (low) < 0 || ! needs_escape (juce::juce_wchar (value)))
            return false;

        out << juce::String::charToString (juce::juce_wchar (value));
    }

    // One text per part: "%3a" is not the form of ":".
    return escaped (out) == part;
}

// The display name and extension of a file, as the earlier form ends.
juce::String earlier_name_part (const juce::File& file)
{
    // Must build the name just as split_path does, since earlier_universal_path_of ends in that
    // name; the extension keeps its case.
    return FileHelper::validate_filename (file.getFileNameWithoutExtension(), "PRESET").toUpperCase()
           + file.getFileExtension();
}

// Walks from `folder` the sub-folders that `rest` names, collecting files whose earlier name part
// is what remains; `with_files` is false where the earlier form cannot end (the packs folder
// itself, whose files carry the root's name as pack).
void find_earlier (const juce::File& folder, const juce::String& rest, bool with_files, int depth, int max_files,
                   juce::Array<juce::File>& found)
{
    // Deeper than any real library; bounds a path made of many short parts.
    constexpr int max_depth = 32;
    if (depth > max_depth || found.size() >= max_files)
        return;

    for (const auto& entry : juce::RangedDirectoryIterator (
             folder, false, "*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
    {
        const auto file = entry.getFile();

        if (entry.isDirectory())
        {
            // Compared as text instead of splitting at ":", because the earlier form doesn't
            // escape: "A:B:X.ext" may mean folder "B" inside "A", or one folder named "A:B". Each
            // match is followed, so one path can lead to several files.
            const auto prefix = file.getFileName() + ":";
            if (rest.startsWith (prefix))
                find_earlier (file, rest.substring (prefix.length()), true, depth + 1, max_files, found);
        }
        else if (with_files && earlier_name_part (file) == rest && ThePresets::is_preset_file (file))
        {
            found.add (file);
        }

        if (found.size() >= max_files)
            return;
    }
}
} // namespace
} // namespace preset_info_detail

juce::String PresetLocation::universal_path_of (const juce::File& file) const
{
    if (root.isEmpty())
        return file.getFullPathName();

    juce::StringArray parts;
    // Needs the location that split_path made for this same file, as the climb ends at its
    // root_folder. The pack folder is included as an ordinary part: PACKS/Abc/50%/Deep.ext becomes
    // "PACKS:Abc:50%25:Deep.ext".
    for (auto part = file; part != root_folder && ! part.isRoot(); part = part.getParentDirectory())
        parts.insert (0, preset_info_detail::escaped (part.getFileName()));

    return root + juce::String::charToString (preset_info_detail::separator)
           + parts.joinIntoString (juce::String::charToString (preset_info_detail::separator));
}

juce::String PresetLocation::earlier_universal_path_of (const juce::File& file) const
{
    if (root.isEmpty())
        return file.getFullPathName();

    auto path = root + ":";

    // split_path moved the pack out of the sub-folders, so it is put back here; a file directly in
    // the packs folder yields "PACKS:PACKS:NAME.ext".
    if (root == "PACKS")
        path += pack + ":";

    for (const auto& folder : subfolders)
        path += folder + ":";

    return path + name + file.getFileExtension();
}

juce::String PresetLocation::as_universal_path (const juce::File& file)
{
    return split_path (file).universal_path_of (file);
}

juce::File PresetLocation::file_of_universal_path (const juce::String& path)
{
    // Splitting is unambiguous because a ":" within a name is written as "%3A".
    auto parts = juce::StringArray::fromTokens (path, juce::String::charToString (preset_info_detail::separator), {});
    if (parts.size() < 2)
        return {};

    for (const auto& root : ThePresets::main_preset_locations())
    {
        if (root.name != parts[0] || root.folder.getFullPathName().isEmpty())
            continue;

        auto file = root.folder;
        for (int i = 1; i < parts.size(); ++i)
        {
            juce::String part;
            // No part may climb out of the root or name it again.
            if (! preset_info_detail::unescaped (parts[i], part) || part.isEmpty() || part == "." || part == ".."
                || part.containsChar ('/'))
                return {};
            file = file.getChildFile (part);
        }

        // A folder or a file that is gone gives the empty file, and no further root is tried.
        return file.existsAsFile() ? file : juce::File();
    }

    return {};
}

juce::Array<juce::File> PresetLocation::files_of_earlier_universal_path (const juce::String& path, int max_files)
{
    juce::Array<juce::File> found;

    for (const auto& root : ThePresets::main_preset_locations())
    {
        const auto prefix = root.name + ":";
        if (! path.startsWith (prefix) || ! root.folder.isDirectory())
            continue;

        const auto rest = path.substring (prefix.length());

        // For "PACKS:PACKS:DEEP.ext", `rest` is "PACKS:DEEP.ext", and files directly in the root
        // are compared with "DEEP.ext". The walk still follows, since a pack folder itself named
        // "PACKS" gives the same path; both add to `found` under one limit.
        if (root.name == "PACKS")
        {
            // A file directly in the packs folder carries the root's name as its pack.
            if (rest.startsWith (prefix))
                for (const auto& file : root.folder.findChildFiles (juce::File::findFiles, false))
                    if (! file.isHidden() && preset_info_detail::earlier_name_part (file) == rest.substring (prefix.length())
                        && ThePresets::is_preset_file (file) && found.size() < max_files)
                        found.add (file);

            preset_info_detail::find_earlier (root.folder, rest, false, 0, max_files, found);
        }
        else
        {
            preset_info_detail::find_earlier (root.folder, rest, true, 0, max_files, found);
        }

        // The path names one root.
        break;
    }

    return found;
}

// The record is const once built, so nothing can alter it through the shared pointer.
PresetInfo::PresetInfo (Info info)
    : _info (std::make_shared<const Info> (std::move (info)))
{
}

PresetInfo PresetInfo::make (const juce::File& file, const juce::String& author, const juce::String& notes,
                             const juce::StringArray& tags)
{
    const auto location = PresetLocation::split_path (file);

    Info info;
    info.name = location.name;
    // Upper case lets authors and packs that differ only in case meet as one value in the
    // browser's filters, which compare exactly.
    info.author = author.toUpperCase();
    info.pack = location.pack.toUpperCase();
    // Only the outermost sub-folder counts: a preset in Bass/Deep is listed under "BASS", and the
    // deeper folder shows only in the universal path.
    info.subfolder = location.subfolders.isEmpty() ? juce::String (no_subdirs) : location.subfolders[0].toUpperCase();
    info.notes = notes;
    info.file = file;
    info.universal_path = location.universal_path_of (file);
    info.tags = tags;

    return PresetInfo (std::move (info));
}

PresetInfo PresetInfo::empty_record()
{
    return PresetInfo (Info {});
}

const PresetInfo::Info& PresetInfo::info() const
{
    // A static default record, so the returned reference stays valid when there is no record; such
    // a PresetInfo reads the same as empty_record().
    static const Info none;
    return _info != nullptr ? *_info : none;
}

} // namespace tlvn
