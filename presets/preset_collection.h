#pragma once

#include "core/folder_observer.h"
#include "core/shared_property.h"
#include "core/signal.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tlvn
{

/** A user-made list of presets kept in a text file, one universal path per line: the
    favourites or a numbered set. Message thread. */
class PresetCollection
{
public:
    /** The collection `name`, kept in `file`; nothing is read yet. */
    PresetCollection (juce::String name, juce::File file);

    const juce::String& get_name() const { return _name; }
    const juce::File& get_file() const { return _file; }

    /** The universal paths of the members, in file order, blank entries included: what was last
        read or written. */
    const juce::StringArray& get_entries() const { return _entries; }

    /** Membership of the patch that was never saved; in memory only. */
    bool has_unsaved_member() const { return _unsaved_member; }

    /** Adds the preset unless listed (for the empty file: the unsaved patch); with `save` the
        file is rewritten at once. The first edit reads the file, so that it adds to the members
        on disk. */
    void add (const juce::File& preset, bool save);

    /** Removes every entry of the preset (for the empty file: the unsaved patch); with `save`
        the file is rewritten at once. */
    void remove (const juce::File& preset, bool save);

    /** Re-reads the file, then tells whether the preset (or, for the empty file, the unsaved
        patch) is a member. */
    bool is_in_collection (const juce::File& preset);

    /** Re-reads the entries from the file (a missing or unreadable file gives none). Entries
        in the earlier form of universal paths that name exactly one preset file are written in
        the current form, and the file is saved with them. */
    const juce::StringArray& reload();

    /** Rewrites, in the current form, each entry that is not a current path of an existing
        file but the earlier-form path of exactly one preset file; true when any changed. */
    static bool update_earlier_entries (juce::StringArray& entries);

    /** Writes the entries as the whole file, through a temporary file; a failure is logged with
        the path and the old file stays. A file that exists but could not be read is never
        overwritten (false, logged): it may hold members this instance does not know. */
    bool save() const;

    /** The entries of a collection file's bytes: UTF-8 (malformed bytes become U+FFFD), lines
        ended by LF, CR LF or a lone CR, every line an entry, a final line end giving one empty
        entry; no bytes give no entries. */
    static juce::StringArray parse (const void* data, size_t num_bytes);

    /** The entries of a collection file; none for a missing file, and none (logged) for one
        larger than `max_file_bytes` or unreadable, which also clears `readable` when given. */
    static juce::StringArray read_file (const juce::File& file, bool* readable = nullptr);

    /** The file's bytes: the entries joined by CR LF, no line end after the last. */
    static juce::String to_text (const juce::StringArray& entries);

    static constexpr juce::int64 max_file_bytes = 4 * 1024 * 1024;

private:
    /** Reads the file before the first edit: an edit of a collection never read would replace
        its members on disk by the edit alone. */
    void read_before_first_edit();

    juce::File _file;
    juce::String _name;
    juce::StringArray _entries;
    bool _unsaved_member = false;
    bool _read = false;       // the file was read at least once
    bool _unreadable = false; // the last read found a file it could not read
};

/** The instance's collections, in the order added (the index the browser's collection filter
    uses), with a watch on their folder: a collection file changed on disk is read again and
    announced by `collection_changed`. Message thread. */
class PresetCollectionGroup : public Receiver
{
public:
    /** Watches the collections folder (made when missing); `stop_flag` is the instance's
        tear-down flag and must outlive the group. */
    explicit PresetCollectionGroup (Atom<bool>* stop_flag);
    ~PresetCollectionGroup() override;

    /** Appends a collection with its file in the collections folder, unless one of exactly that
        name exists. The file is not read here. */
    void add_collection (const juce::String& name);

    /** "FAVED", then "SET 1" to "SET 4". */
    void add_product_collections();

    /** The collection of exactly that name, or null. */
    std::shared_ptr<PresetCollection> get_collection (const juce::String& name) const;

    const juce::Array<std::shared_ptr<PresetCollection>>& get_collections() const { return _collections; }

    /** Removes the preset from every collection, each saving its file. */
    void remove_preset (const juce::File& preset);

    /** The observer's report of a changed file: the collection kept in it reads it again and is
        announced. Additions and removals of files are not acted on. */
    void handle_file_changed (const juce::File& file);

    Signal<juce::String> collection_changed { "PresetCollectionGroup::collection_changed" };

private:
    juce::Array<std::shared_ptr<PresetCollection>> _collections;
    FolderObserver _observer;
};

} // namespace tlvn
