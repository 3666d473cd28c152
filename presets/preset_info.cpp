#include "presets/preset_info.h"

#include "core/file_helper.h"
#include "presets/the_presets.h"

namespace tlvn
{

PresetLocation PresetLocation::split_path (const juce::File& file)
{
    PresetLocation location;
    location.name = FileHelper::validate_filename (file.getFileNameWithoutExtension(), "PRESET").toUpperCase();

    for (const auto& root : ThePresets::main_preset_locations())
    {
        if (root.folder.getFullPathName().isEmpty() || ! file.isAChildOf (root.folder))
            continue;

        location.root = root.name;

        for (auto folder = file.getParentDirectory(); folder != root.folder && ! folder.isRoot();
             folder = folder.getParentDirectory())
            location.subfolders.insert (0, folder.getFileName());

        location.pack = location.root;

        if (location.root == "PACKS" && ! location.subfolders.isEmpty())
        {
            location.pack = location.subfolders[0];
            location.subfolders.remove (0);
        }

        break;
    }

    return location;
}

juce::String PresetLocation::universal_path_of (const juce::File& file) const
{
    if (root.isEmpty())
        return file.getFullPathName();

    auto path = root + ":";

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
    info.author = author.toUpperCase();
    info.pack = location.pack.toUpperCase();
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
    static const Info none;
    return _info != nullptr ? *_info : none;
}

} // namespace tlvn
