#pragma once

#include "core/folder_observer.h"
#include "core/shared_property.h"
#include "core/signal.h"
#include "presets/preset_info.h"
#include "presets/the_presets.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tlvn
{

/** The live list of every preset in the preset roots. Filled by one synchronous scan when it is
    built, then kept current file by file from the reports of a folder observer, which watches
    the roots on its own thread and delivers on the message thread. `changed` follows every
    change after construction. Message thread. */
class AllPresets : public Receiver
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

    /** The roots as they were when the list was built. */
    const juce::Array<PresetFolder>& get_folders() const { return _folders; }

    // The observer's reports, on the message thread.

    /** A new file: appended when it is a readable preset (or, when already listed, replaced in
        place, so a file seen by both the first scan and the observer is listed once). */
    void handle_file_added (const juce::File& file);

    /** The first entry of the file is removed. */
    void handle_file_removed (const juce::File& file);

    /** The entry is replaced in place when the file is still readable; an unreadable file keeps
        its old record. A file not listed is appended once it has become a readable preset. */
    void handle_file_changed (const juce::File& file);

    Signal<> changed { "AllPresets::changed" };

private:
    int index_of (const juce::File& file) const;

    /** Reads the file; when it is readable, replaces entry `index` (or appends for -1) and
        emits `changed`. */
    void store_if_readable (const juce::File& file, int index);

    juce::Array<PresetInfo> _presets;
    std::shared_ptr<FolderObserver> _observer;
    juce::Array<PresetFolder> _folders;
    Atom<bool>* _stop_flag;
};

} // namespace tlvn
