#pragma once

#include "core/shared_property.h"
#include "core/signal.h"
#include "presets/all_presets.h"
#include "presets/preset_collection.h"
#include "presets/preset_filter.h"
#include "presets/tag_groups.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tlvn
{

namespace preset_browser_detail
{
class MemberSnapshots;
}

/** The browser's text search: a case-insensitive substring match over the chosen fields. Only
    the first `max_text_length` characters of the text count. */
struct PresetTextSearchFilter
{
    bool in_name = true;
    bool in_notes = false;
    bool in_author = false;
    bool in_tags = false;
    juce::String text;

    /** The presets that passed at the last refilter (and every filter before it), in display
        order. */
    juce::Array<PresetInfo> result;

    /** True when the search text is empty, every switch is off, or a switched-on field
        contains the text (its first `max_text_length` characters); a field shorter than that
        text is skipped. */
    bool passes (const PresetInfo& preset) const;

    static constexpr int max_text_length = 256;
};

/** Keeps only members of the switched-on collections (indices into the group's list). */
struct PresetCollectionFilter
{
    /** The switched-on collections, in the order they were switched on. */
    juce::Array<int> active;
    std::shared_ptr<PresetCollectionGroup> group;

    /** The presets that passed at the last refilter (and the columns before it), in display
        order. */
    juce::Array<PresetInfo> result;

    /** Switches collection `index` on or off; nothing while the group holds no collection. The
        caller refilters. */
    void toggle (int index);
};

/** The browser's order: collection members first, then pack, sub-folder, author and name, each
    by natural comparison without case, each only while switched on. */
struct PresetSorter
{
    bool members_first = false;
    bool by_pack = false;
    bool by_subfolder = true;
    bool by_author = false;
    bool by_name = true;

    /** The collection of the members-first switch: the favourites. */
    std::shared_ptr<PresetCollection> collection;

    bool any() const { return members_first || by_pack || by_subfolder || by_author || by_name; }
};

/** Turns the library of all presets into the list the browser page shows: facet filters in a
    row of slots (each narrowing what the slots to its right see), a collection filter, a sort
    and a text search. Every change of a setting (followed by update_filtered) and every change
    of the library refilters and emits `changed`.

    A refilter keeps what the columns and the collection filter let through, sorted, with
    everything it was worked out from (the library's generation, the slots, the selections, the
    sort switches and the members of the collections it read). While all of that stays the
    same, as while the user types a search text, the next refilter starts from it, and a search
    text that only grew narrows the last search's result: the list is always the one a refilter
    from scratch gives. Message thread. */
class PresetBrowser : public Receiver
{
public:
    /** Scans the library, sets the defaults (search in the name; sort by sub-folder and name),
        refilters once and makes `slot_count` empty slots. `favourites` is the members-first
        collection, `stop_flag` the instance's tear-down flag for the library's observer. */
    PresetBrowser (std::shared_ptr<PresetCollection> favourites, std::shared_ptr<PresetCollectionGroup> group,
                   Atom<bool>* stop_flag, int slot_count);
    ~PresetBrowser() override;

    /** What an instance does when it builds its browser: registers "PACK", "SUBDIR", one filter
        per tag group and "AUTHOR"; fills slots 0 to 2 with the first free filter and slot 3
        with the third ("PACK", "SUBDIR", "TYPE", "TONE"); selects "USER" and "FACTORY" in
        "PACK"; refilters. */
    void configure_for_product (const TagGroups& tag_groups);

    AllPresets& get_all_presets() { return _all_presets; }

    /** Appends the filter unless one of exactly that name is registered. No refilter. */
    void register_filter (std::shared_ptr<PresetFilter> filter);

    const juce::Array<std::shared_ptr<PresetFilter>>& get_filters() const { return _filters; }

    /** The registered filter of exactly that name, or null. */
    std::shared_ptr<PresetFilter> get_filter (const juce::String& name) const;

    /** The names of the registered filters shown in no slot, in registration order. */
    juce::StringArray get_free_filter_names() const;

    /** For each slot the index of the filter it shows, −1 for an empty slot. */
    const juce::Array<int>& get_slots() const { return _slots; }

    /** Shows the filter `name` in `slot` (−1 when no filter has that name) and refilters;
        nothing when another slot shows it already. A slot past the end appends one; a negative
        slot changes nothing but still refilters. */
    void change_slot (int slot, const juce::String& name);

    /** Recomputes the shown list from the library through the slots, the text search, the
        collection filter and the sort; then emits `changed`. */
    void update_filtered();

    /** Selects the values that make the file pass "PACK" (its pack, upper case, when offered,
        else its root's name) and, with `select_subfolder`, "SUBDIR"; `clear_pack_selection`
        empties "PACK" first. Nothing for a file under no preset root. Refilters. */
    void ensure_pack_is_selected (const juce::File& file, bool select_subfolder, bool clear_pack_selection);

    /** The list of the last refilter, in display order. */
    const juce::Array<PresetInfo>& get_shown() const { return _shown; }

    PresetTextSearchFilter text_search;
    PresetCollectionFilter collection_filter;
    PresetSorter sorter;

    Signal<> changed { "PresetBrowser::changed" };

    class NaturalRanks;
    struct Stages;

private:
    /** What the columns and the collection filter let through, in the sorter's order, worked
        out again unless its inputs are those of the last refilter; `snapshots` holds the
        collections as read by this refilter. */
    void update_sorted_list (preset_browser_detail::MemberSnapshots& snapshots);

    // Per sort field: pack, sub-folder, author, name.
    std::unique_ptr<NaturalRanks[]> _natural_ranks;
    AllPresets _all_presets;
    juce::Array<std::shared_ptr<PresetFilter>> _filters;
    juce::Array<int> _slots;
    juce::Array<PresetInfo> _shown;
    std::unique_ptr<Stages> _stages;
};

} // namespace tlvn
