#include "presets/all_presets.h"

namespace tlvn
{

AllPresets::AllPresets (Atom<bool>* stop_flag)
    : _stop_flag (stop_flag)
{
    reset();
}

AllPresets::~AllPresets()
{
    // No report is handled from here on; the observer's destructor then stops and joins it.
    unlink_from_all();
    _observer.reset();
}

void AllPresets::reset()
{
    _observer = std::make_shared<FolderObserver> (_stop_flag);
    _folders = ThePresets::main_preset_locations();

    for (const auto& root : _folders)
        if (root.folder.getFullPathName().isNotEmpty() && root.folder.isDirectory())
            _observer->add_folder (root.folder);

    juce::Array<PresetInfo> found;

    for (const auto& root : _folders)
    {
        if (root.folder.getFullPathName().isEmpty() || ! root.folder.isDirectory())
            continue;

        for (const auto& entry : juce::RangedDirectoryIterator (root.folder, true, "*",
                                                                juce::File::findFiles | juce::File::ignoreHiddenFiles,
                                                                juce::File::FollowSymlinks::noCycles))
        {
            const auto file = entry.getFile();
            if (! ThePresets::is_preset_file (file))
                continue;

            if (auto info = ThePresets::extract_preset_info (file); info.is_valid())
                found.add (std::move (info));
        }
    }

    _presets = std::move (found);

    _observer->on_new_file.connect (this, [this] (juce::File file) { handle_file_added (file); });
    _observer->on_file_gone.connect (this, [this] (juce::File file) { handle_file_removed (file); });
    _observer->on_file_changed.connect (this, [this] (juce::File file) { handle_file_changed (file); });
}

int AllPresets::index_of (const juce::File& file) const
{
    // juce::File compares paths as the file system does: exactly, on Linux.
    for (int i = 0; i < _presets.size(); ++i)
        if (_presets.getReference (i).file() == file)
            return i;

    return -1;
}

void AllPresets::store_if_readable (const juce::File& file, int index)
{
    auto info = ThePresets::extract_preset_info (file);
    if (! info.is_valid())
        return;

    if (index >= 0)
        _presets.set (index, std::move (info));
    else
        _presets.add (std::move (info));

    changed.emit();
}

void AllPresets::handle_file_added (const juce::File& file)
{
    if (ThePresets::is_preset_file (file))
        store_if_readable (file, index_of (file));
}

void AllPresets::handle_file_removed (const juce::File& file)
{
    const int index = index_of (file);
    if (index < 0)
        return;

    _presets.remove (index);
    changed.emit();
}

void AllPresets::handle_file_changed (const juce::File& file)
{
    const int index = index_of (file);

    // An unlisted file is read only when it is a preset: it may have been unreadable until now.
    if (index >= 0 || ThePresets::is_preset_file (file))
        store_if_readable (file, index);
}

} // namespace tlvn
