#pragma once

#include "core/shared_property.h"
#include "core/signal.h"

#include <juce_core/juce_core.h>

#include <map>
#include <utility>
#include <vector>

namespace tlvn
{

/** Watches folder trees by polling and reports, on the message thread, which files and
    sub-folders appeared, changed or disappeared. A pass over every watched folder runs on the
    observer's own background thread about every 2.5 seconds until the stop flag is set; the
    creator sets the flag before destroying the observer. Hidden entries are never reported. */
class FolderObserver : public juce::ThreadPoolJob
{
public:
    /** Starts polling at once; `stop_flag` is the creator's and must outlive the observer. */
    explicit FolderObserver (Atom<bool>* stop_flag);
    ~FolderObserver() override;

    /** Watches an existing folder: its current entries are recorded without any signal. An
        empty path, a file or a missing folder is ignored, also if it is created later. */
    void add_folder (const juce::File& folder);

    /** One pass and the wait after it; asks to run again until the stop flag is set. */
    JobStatus runJob() override;

    /** True until the job has ended. */
    bool is_polling() const;

    Signal<juce::File> on_new_file { "FolderObserver::on_new_file" };
    Signal<juce::File> on_file_gone { "FolderObserver::on_file_gone" };
    Signal<juce::File> on_file_changed { "FolderObserver::on_file_changed" };
    Signal<juce::File> on_folder_changed { "FolderObserver::on_folder_changed" };

    /** Follows the last report of a pass that reported anything, also of a pass cut short by
        the stop flag: a listener can take a pass's reports in as one change. */
    Signal<> on_pass_end { "FolderObserver::on_pass_end" };

    static constexpr int nbr_waits = 25;
    static constexpr int wait_ms = 100;

private:
    using Listing = std::vector<std::pair<juce::File, juce::int64>>;

    /** Every file and sub-folder below `folder` with its modification time, hidden ones left out. */
    static Listing list_entries (const juce::File& folder);

    /** Walks the watched folders once, then announces the pass's end when it reported
        anything; false when it stopped early. */
    bool run_pass();
    bool walk_folders (bool& reported);
    bool should_stop() const;

    juce::Array<juce::File, juce::DummyCriticalSection, 0> _folders;
    // Keyed by the platform's own case rule (juce::File's ordering): on a case-sensitive file
    // system "Bass.gravok" and "bass.gravok" are two files, and merging them would report both
    // as changed on every pass.
    std::map<juce::File, juce::int64> _known;

    // add_folder runs on the creator's thread while a pass may run: both change the folder
    // list and the map only under this lock.
    juce::CriticalSection _lock;

    Atom<bool>* _stop_flag;

    // Last, so that it is shut down, and the running pass has returned, before anything the
    // pass uses is destroyed.
    juce::ThreadPool _pool;
};

} // namespace tlvn
