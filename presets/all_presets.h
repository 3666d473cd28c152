#pragma once

#include "core/folder_observer.h"
#include "core/shared_property.h"
#include "core/signal.h"
#include "core/string_utils.h"
#include "presets/preset_info.h"
#include "presets/the_presets.h"

#include <juce_core/juce_core.h>

#include <deque>
#include <memory>
#include <unordered_set>
#include <utility>

namespace tlvn
{

/** The live list of every preset in the preset roots. Filled by one synchronous scan when it is
    built, then kept current file by file from the reports of a folder observer, which watches
    the roots on its own thread and delivers on the message thread.

    A pack copied into the library arrives as thousands of reports at once. They are queued and
    read a few milliseconds' worth at a time, each batch in a message-thread slice of its own, so
    the host's window stays responsive; `changed` follows once the queue is empty and the
    observer's pass has ended: one emission for all the reports of a pass, and one for any burst
    of direct handler calls, in a slice after the burst. Message thread. */
class AllPresets : public Receiver, private juce::Timer
{
public:
    /** `stop_flag` is the instance's tear-down flag, handed to the observer; it must outlive
        this object. */
    explicit AllPresets (Atom<bool>* stop_flag);
    ~AllPresets() override;

    /** A new observer and root list, the roots watched, and the list rebuilt from a full scan in
        root order. Emits nothing. */
    void reset();

    /** Every valid preset found, in the order found. */
    const juce::Array<PresetInfo>& get_presets() const { return _presets; }

    /** Counts the changes of the list: equal numbers mean the same list, so a reader may keep
        what it worked out from it. */
    juce::uint64 get_generation() const { return _generation; }

    /** The files named like presets that could not be read, in the order found: damaged or
        foreign content, and files that are no regular files (a FIFO is skipped unopened). The
        browse page reports them once each time the set changes. */
    const juce::Array<juce::File>& get_unreadable() const { return _unreadable; }

    /** Counts the changes of the unreadable set, scans included. */
    juce::uint64 get_unreadable_generation() const { return _unreadable_generation; }

    /** The unreadable set the user was last told about, by its generation; the browse page
        sets it when it reports, so the next editor does not report the same set again. */
    juce::uint64 reported_unreadable_generation = 0;

    /** The roots as they were when the list was built. */
    const juce::Array<PresetFolder>& get_folders() const { return _folders; }

    // What the observer's reports do. Called directly, each takes effect in the list at once;
    // `changed` follows after the burst of calls, when any of them changed the list.

    /** A new file: appended when it is a readable preset (or, when already listed, replaced in
        place, so a file seen by both the first scan and the observer is listed once). */
    void handle_file_added (const juce::File& file);

    /** The first entry of the file is removed. */
    void handle_file_removed (const juce::File& file);

    /** The entry is replaced in place when the file is still readable; an unreadable file keeps
        its old record. A file not listed is appended once it has become a readable preset. */
    void handle_file_changed (const juce::File& file);

    /** True when no report is queued, no observer pass is under way and no emission is due. */
    bool is_settled() const { return _queued.empty() && ! _pass_running && ! isTimerRunning(); }

    Signal<> changed { "AllPresets::changed" };

    /** How long one slice takes queued reports in before it yields the message thread. */
    static constexpr double batch_ms = 8.0;

private:
    enum class Report
    {
        added,
        removed,
        changed,
    };

    int index_of (const juce::File& file) const;

    /** Reads the file; when it is readable, replaces entry `index` (or appends for -1). True
        when the list or the unreadable set changed. */
    bool store_if_readable (const juce::File& file, int index);

    /** For a file named like a preset that is no regular file: logged and added to `unreadable`
        (when not there yet). True when added. */
    static bool note_if_unreadable_preset (const juce::File& file, juce::Array<juce::File>& unreadable);

    /** Puts the file in or out of the unreadable set; true when that changed it. */
    bool set_unreadable (const juce::File& file, bool unreadable);

    /** Applies one report to the list; true when the list changed. */
    bool apply (Report report, const juce::File& file);

    void queue (Report report, const juce::File& file);
    void handle_pass_end();

    /** Takes the next batch of queued reports in; once nothing is queued or awaited, emits
        `changed` for everything taken in, in a slice of its own. */
    void timerCallback() override;

    juce::Array<PresetInfo> _presets;
    juce::uint64 _generation = 0;
    std::deque<std::pair<Report, juce::File>> _queued;
    // The full paths of the listed files: a file copied in is found unlisted without a walk
    // over the whole list.
    std::unordered_set<juce::String, StringHash> _listed_paths;
    bool _pass_running = false; // reports of an observer pass came, its end not yet
    bool _list_changed = false; // since the last emission
    std::shared_ptr<FolderObserver> _observer;
    juce::Array<PresetFolder> _folders;
    juce::Array<juce::File> _unreadable;
    juce::uint64 _unreadable_generation = 0;
    Atom<bool>* _stop_flag;
};

} // namespace tlvn
