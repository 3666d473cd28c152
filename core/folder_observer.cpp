#include "core/folder_observer.h"

namespace tlvn
{

FolderObserver::FolderObserver (Atom<bool>* stop_flag)
    : juce::ThreadPoolJob ("folder observer")
    , _stop_flag (stop_flag)
    , _pool (1, 0, juce::Thread::Priority::background)
{
    _pool.addJob (this, false);
}

FolderObserver::~FolderObserver()
{
    // Normally the flag is set and the job has ended already; if not, the pool's own exit
    // request ends the pass and the wait.
    _pool.removeAllJobs (true, -1);
}

bool FolderObserver::is_polling() const
{
    return _pool.contains (this);
}

bool FolderObserver::should_stop() const
{
    return (_stop_flag != nullptr && _stop_flag->load()) || shouldExit();
}

FolderObserver::Listing FolderObserver::list_entries (const juce::File& folder)
{
    Listing listing;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*",
                                                            juce::File::findFilesAndDirectories
                                                                | juce::File::ignoreHiddenFiles,
                                                            juce::File::FollowSymlinks::noCycles))
        listing.emplace_back (entry.getFile(), entry.getModificationTime().toMilliseconds());

    return listing;
}

void FolderObserver::add_folder (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return;

    // The walk needs no lock; only taking its result in does.
    const auto listing = list_entries (folder);

    const juce::ScopedLock lock (_lock);

    for (const auto& [file, time] : listing)
        _known[file] = time;

    _folders.add (folder);
}

bool FolderObserver::run_pass()
{
    bool reported = false;
    const bool complete = walk_folders (reported);

    if (reported)
        on_pass_end.emit_async();

    return complete;
}

bool FolderObserver::walk_folders (bool& reported)
{
    for (int i = 0;; ++i)
    {
        juce::File folder;
        {
            const juce::ScopedLock lock (_lock);
            if (i >= _folders.size())
                return true;
            folder = _folders.getReference (i);
        }

        const auto listing = list_entries (folder);

        if (shouldExit())
            return false;

        enum class Kind
        {
            added,
            changed,
            gone,
        };
        std::vector<std::pair<Kind, juce::File>> changes;

        {
            const juce::ScopedLock lock (_lock);

            for (const auto& [file, time] : listing)
            {
                const auto [known, is_new] = _known.try_emplace (file, time);

                if (is_new)
                {
                    changes.emplace_back (Kind::added, file);
                }
                else if (known->second != time)
                {
                    known->second = time;
                    changes.emplace_back (Kind::changed, file);
                }
            }

            // Every known entry is checked, not only this folder's: a removal anywhere is found
            // by the next folder's pass.
            for (auto it = _known.begin(); it != _known.end();)
            {
                if (it->first.getFullPathName().isEmpty() || ! it->first.exists())
                {
                    changes.emplace_back (Kind::gone, it->first);
                    it = _known.erase (it);
                }
                else
                {
                    ++it;
                }
            }
        }

        for (const auto& [kind, file] : changes)
        {
            switch (kind)
            {
                case Kind::added: on_new_file.emit_async (file); break;
                case Kind::changed: on_file_changed.emit_async (file); break;
                case Kind::gone: on_file_gone.emit_async (file); break;
            }
        }

        if (! changes.empty())
        {
            on_folder_changed.emit_async (folder);
            reported = true;
        }

        if (should_stop())
            return false;
    }
}

juce::ThreadPoolJob::JobStatus FolderObserver::runJob()
{
    if (! run_pass() || should_stop())
        return jobHasFinished;

    for (int i = 0; i < nbr_waits; ++i)
    {
        // A plain sleep: waiting for the millisecond counter spins in yields over the last
        // milliseconds of every wait, which keeps a core busy next to the host's audio.
        juce::Thread::sleep (wait_ms);

        if (should_stop())
            return jobHasFinished;
    }

    return jobNeedsRunningAgain;
}

} // namespace tlvn
