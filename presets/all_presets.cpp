#include "presets/all_presets.h"

#include "core/the_log.h"
#include "core/the_vst.h"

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
    stopTimer();
    unlink_from_all();
    _observer.reset();
}

void AllPresets::reset()
{
    // The old observer's reports, queued or still on their way (those die with it), are covered
    // by the full scan.
    _queued.clear();
    _pass_running = false;

    _observer = std::make_shared<FolderObserver> (_stop_flag);
    _folders = ThePresets::main_preset_locations();

    for (const auto& root : _folders)
        if (root.folder.getFullPathName().isNotEmpty() && root.folder.isDirectory())
            _observer->add_folder (root.folder);

    juce::Array<PresetInfo> found;
    juce::Array<juce::File> unreadable;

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
            {
                note_if_unreadable_preset (file, unreadable);
                continue;
            }

            if (auto info = ThePresets::extract_preset_info (file); info.is_valid())
                found.add (std::move (info));
            else
                unreadable.addIfNotAlreadyThere (file);
        }
    }

    _presets = std::move (found);
    ++_generation;
    _unreadable = std::move (unreadable);
    ++_unreadable_generation;

    _listed_paths.clear();
    for (const auto& info : _presets)
        _listed_paths.insert (info.file().getFullPathName());

    _observer->on_new_file.connect (this, [this] (juce::File file) { queue (Report::added, file); });
    _observer->on_file_gone.connect (this, [this] (juce::File file) { queue (Report::removed, file); });
    _observer->on_file_changed.connect (this, [this] (juce::File file) { queue (Report::changed, file); });
    _observer->on_pass_end.connect (this, [this] { handle_pass_end(); });
}

int AllPresets::index_of (const juce::File& file) const
{
    if (_listed_paths.count (file.getFullPathName()) == 0)
        return -1;

    // juce::File compares paths as the file system does: exactly, on Linux.
    for (int i = 0; i < _presets.size(); ++i)
        if (_presets.getReference (i).file() == file)
            return i;

    return -1;
}

bool AllPresets::note_if_unreadable_preset (const juce::File& file, juce::Array<juce::File>& unreadable)
{
    // Named like a preset but no regular file (a FIFO, a socket, a device): never opened, as
    // opening a FIFO waits for a writer.
    if (! TheVST::_valid_load_preset_suffixes.contains (file.getFileExtension()) || ! file.exists()
        || file.isDirectory() || unreadable.contains (file))
        return false;
    TheLog::log_static_msg ("Skipped preset " + file.getFullPathName() + ": not a regular file");
    unreadable.add (file);
    return true;
}

bool AllPresets::set_unreadable (const juce::File& file, bool unreadable)
{
    const bool listed = _unreadable.contains (file);
    if (listed == unreadable)
        return false;
    if (unreadable)
        _unreadable.add (file);
    else
        _unreadable.removeFirstMatchingValue (file);
    ++_unreadable_generation;
    return true;
}

bool AllPresets::store_if_readable (const juce::File& file, int index)
{
    auto info = ThePresets::extract_preset_info (file);
    // A listed file that turned unreadable keeps its old record, and stays listed.
    if (! info.is_valid())
        return index < 0 && set_unreadable (file, true);
    set_unreadable (file, false);

    if (index >= 0)
        _presets.set (index, std::move (info));
    else
        _presets.add (std::move (info));
    ++_generation;

    _listed_paths.insert (file.getFullPathName());
    return true;
}

bool AllPresets::apply (Report report, const juce::File& file)
{
    switch (report)
    {
        case Report::added:
            if (! ThePresets::is_preset_file (file))
            {
                auto unreadable = _unreadable;
                if (! note_if_unreadable_preset (file, unreadable))
                    return false;
                _unreadable = std::move (unreadable);
                ++_unreadable_generation;
                return true;
            }
            return store_if_readable (file, index_of (file));

        case Report::removed:
        {
            const bool was_unreadable = set_unreadable (file, false);
            const int index = index_of (file);
            if (index < 0)
                return was_unreadable;

            _presets.remove (index);
            ++_generation;
            _listed_paths.erase (file.getFullPathName());
            return true;
        }

        case Report::changed:
        {
            const int index = index_of (file);

            // An unlisted file is read only when it is a preset: it may have been unreadable until now.
            return (index >= 0 || ThePresets::is_preset_file (file)) && store_if_readable (file, index);
        }
    }

    return false;
}

void AllPresets::handle_file_added (const juce::File& file)
{
    _list_changed = apply (Report::added, file) || _list_changed;
    startTimer (1);
}

void AllPresets::handle_file_removed (const juce::File& file)
{
    _list_changed = apply (Report::removed, file) || _list_changed;
    startTimer (1);
}

void AllPresets::handle_file_changed (const juce::File& file)
{
    _list_changed = apply (Report::changed, file) || _list_changed;
    startTimer (1);
}

void AllPresets::queue (Report report, const juce::File& file)
{
    _queued.emplace_back (report, file);
    _pass_running = true;

    if (! isTimerRunning())
        startTimer (1);
}

void AllPresets::handle_pass_end()
{
    _pass_running = false;

    if (! isTimerRunning())
        startTimer (1);
}

void AllPresets::timerCallback()
{
    if (! _queued.empty())
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();

        // At least one report per slice, however slow the disk.
        do
        {
            const auto [report, file] = std::move (_queued.front());
            _queued.pop_front();
            _list_changed = apply (report, file) || _list_changed;
        } while (! _queued.empty() && juce::Time::getMillisecondCounterHiRes() - start < batch_ms);

        // The refilter that follows gets a slice of its own.
        return;
    }

    stopTimer();

    // The pass's end restarts the timer.
    if (_pass_running || ! _list_changed)
        return;

    _list_changed = false;
    changed.emit();
}

} // namespace tlvn
