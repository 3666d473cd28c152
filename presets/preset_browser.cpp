#include "presets/preset_browser.h"

#include "core/sort_helper.h"
#include "core/string_utils.h"
#include "presets/the_presets.h"

#include <array>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace tlvn
{

namespace preset_browser_detail
{
using Members = std::unordered_set<juce::String, StringHash>;

// The members of each collection the refilter asks about, read from its file once per refilter,
// so the filter and the sort agree and a file changing meanwhile cannot upset the sort's order.
class MemberSnapshots
{
public:
    const Members& of (const std::shared_ptr<PresetCollection>& collection)
    {
        auto [it, is_new] = _members.try_emplace (collection.get());
        if (is_new)
            for (const auto& entry : collection->reload())
                it->second.insert (entry);
        return it->second;
    }

private:
    std::map<const PresetCollection*, Members> _members;
};
} // namespace preset_browser_detail

namespace preset_browser_detail
{
namespace
{
bool naturally_before (const juce::String& a, const juce::String& b)
{
    return a.compareNatural (b, false) < 0;
}
} // namespace
} // namespace preset_browser_detail

/** The natural order (numbers as numbers, without case) of every value a field has shown, as a
    rank per value, equal values sharing a rank. Kept from one refilter to the next: a refilter
    after the library changed sorts in only the values it has not seen, instead of comparing all
    of them again, which for thousands of names took most of a refilter. */
class PresetBrowser::NaturalRanks
{
public:
    /** The rank of each preset's value of the field; `library_size` bounds what is kept. */
    std::vector<int> ranks_of (const juce::Array<PresetInfo>& list, const juce::String& (PresetInfo::*field)() const,
                               int library_size)
    {
        std::vector<juce::String> unseen;
        std::unordered_set<juce::String, StringHash> unseen_set;

        for (const auto& preset : list)
        {
            const auto& value = (preset.*field)();
            if (_rank.count (value) == 0 && unseen_set.insert (value).second)
                unseen.push_back (value);
        }

        // Values of presets long gone are forgotten once they outnumber the live ones.
        if (_sorted.size() > 2 * size_t (juce::jmax (library_size, list.size())) + 1024)
            forget_all();

        if (_sorted.empty())
        {
            unseen.clear();
            unseen_set.clear();
            for (const auto& preset : list)
                if (const auto& value = (preset.*field)(); unseen_set.insert (value).second)
                    unseen.push_back (value);
        }

        if (! unseen.empty())
            learn (std::move (unseen));

        std::vector<int> ranks (size_t (list.size()));
        for (int i = 0; i < list.size(); ++i)
            ranks[size_t (i)] = _rank.at ((list.getReference (i).*field)());

        return ranks;
    }

private:
    void forget_all()
    {
        _sorted.clear();
        _rank.clear();
    }

    void learn (std::vector<juce::String> values)
    {
        // Bounded by the indices whatever the comparison answers.
        const auto order =
            SortHelper::sorted_order (int (values.size()), [&values] (int a, int b)
                                      { return preset_browser_detail::naturally_before (values[size_t (a)], values[size_t (b)]); });

        std::vector<juce::String> merged;
        merged.reserve (_sorted.size() + values.size());

        size_t known = 0;
        for (const int index : order)
        {
            auto& value = values[size_t (index)];
            while (known < _sorted.size() && ! preset_browser_detail::naturally_before (value, _sorted[known]))
                merged.push_back (std::move (_sorted[known++]));
            merged.push_back (std::move (value));
        }
        while (known < _sorted.size())
            merged.push_back (std::move (_sorted[known++]));

        _sorted = std::move (merged);
        _rank.clear();

        int rank = 0;
        for (size_t k = 0; k < _sorted.size(); ++k)
        {
            if (k > 0 && _sorted[k - 1].compareNatural (_sorted[k], false) != 0)
                ++rank;
            _rank[_sorted[k]] = rank;
        }
    }

    std::vector<juce::String> _sorted;
    std::unordered_map<juce::String, int, StringHash> _rank;
};

namespace preset_browser_detail
{
namespace
{
// The sorter's order of `list` as positions: members first, then each switched-on field.
std::vector<int> sorted_positions (const PresetSorter& sorter, const Members* members,
                                   const juce::Array<PresetInfo>& list, PresetBrowser::NaturalRanks* ranks,
                                   int library_size)
{
    std::vector<std::vector<int>> keys;

    if (sorter.members_first && members != nullptr)
    {
        std::vector<int> outside (size_t (list.size()));
        for (int i = 0; i < list.size(); ++i)
            outside[size_t (i)] = members->count (list.getReference (i).universal_path()) != 0 ? 0 : 1;
        keys.push_back (std::move (outside));
    }

    if (sorter.by_pack)
        keys.push_back (ranks[0].ranks_of (list, &PresetInfo::pack, library_size));
    if (sorter.by_subfolder)
        keys.push_back (ranks[1].ranks_of (list, &PresetInfo::subfolder, library_size));
    if (sorter.by_author)
        keys.push_back (ranks[2].ranks_of (list, &PresetInfo::author, library_size));
    if (sorter.by_name)
        keys.push_back (ranks[3].ranks_of (list, &PresetInfo::name, library_size));

    // Bounded by the indices whatever the comparison answers.
    return SortHelper::sorted_order (list.size(),
                                     [&keys] (int a, int b)
                                     {
                                         for (const auto& key : keys)
                                             if (key[size_t (a)] != key[size_t (b)])
                                                 return key[size_t (a)] < key[size_t (b)];
                                         return false;
                                     });
}
} // namespace
} // namespace preset_browser_detail

bool PresetTextSearchFilter::passes (const PresetInfo& preset) const
{
    if (text.isEmpty() || ! (in_name || in_notes || in_author || in_tags))
        return true;

    // Bounded work per preset whatever was typed or pasted.
    const auto needle = text.substring (0, max_text_length);
    const int needle_length = needle.length();

    // A field shorter than the text cannot hold it; its length is far cheaper to find.
    const auto holds = [&needle, needle_length] (const juce::String& field)
    { return field.length() >= needle_length && field.containsIgnoreCase (needle); };

    if ((in_name && holds (preset.name())) || (in_notes && holds (preset.notes()))
        || (in_author && holds (preset.author())))
        return true;

    if (in_tags)
        for (const auto& tag : preset.tags())
            if (holds (tag))
                return true;

    return false;
}

void PresetCollectionFilter::toggle (int index)
{
    if (group == nullptr || group->get_collections().isEmpty())
        return;

    if (active.contains (index))
        active.removeAllInstancesOf (index);
    else
        active.add (index);
}

PresetBrowser::PresetBrowser (std::shared_ptr<PresetCollection> favourites,
                              std::shared_ptr<PresetCollectionGroup> group, Atom<bool>* stop_flag, int slot_count)
    : _natural_ranks (new NaturalRanks[4])
    , _all_presets (stop_flag)
    , _stages (std::make_unique<Stages>())
{
    collection_filter.group = std::move (group);
    sorter.collection = std::move (favourites);

    _all_presets.changed.connect (this, [this] { update_filtered(); });
    update_filtered();

    for (int i = 0; i < slot_count; ++i)
        _slots.insert (0, -1);
}

PresetBrowser::~PresetBrowser()
{
    unlink_from_all();
}

void PresetBrowser::register_filter (std::shared_ptr<PresetFilter> filter)
{
    if (filter != nullptr && get_filter (filter->get_name()) == nullptr)
        _filters.add (std::move (filter));
}

std::shared_ptr<PresetFilter> PresetBrowser::get_filter (const juce::String& name) const
{
    for (const auto& filter : _filters)
        if (filter->get_name() == name)
            return filter;

    return nullptr;
}

juce::StringArray PresetBrowser::get_free_filter_names() const
{
    juce::StringArray names;

    for (int i = 0; i < _filters.size(); ++i)
        if (! _slots.contains (i))
            names.add (_filters.getReference (i)->get_name());

    return names;
}

void PresetBrowser::change_slot (int slot, const juce::String& name)
{
    int index = -1;
    for (int i = 0; i < _filters.size() && index < 0; ++i)
        if (_filters.getReference (i)->get_name() == name)
            index = i;

    // A filter shows in one slot at most; so does "no filter".
    if (_slots.contains (index))
        return;

    if (slot >= 0)
    {
        if (slot < _slots.size())
            _slots.set (slot, index);
        else
            _slots.add (index);
    }

    update_filtered();
}

/** The stages of the last refilter that the next one may start from. */
struct PresetBrowser::Stages
{
    // What `sorted` was worked out from.
    bool sorted_valid = false;
    juce::uint64 generation = 0;
    int num_filters = 0;
    juce::Array<int> slots;
    juce::Array<juce::StringArray> selections;
    std::vector<preset_browser_detail::Members> collections; // the active ones, as read
    std::array<bool, 5> sort_switches {};
    const PresetCollection* sort_collection = nullptr;
    preset_browser_detail::Members sort_members;

    /** What the columns and the collection filter let through, in the sorter's order. */
    juce::Array<PresetInfo> sorted;

    // The text search of the last refilter over `sorted`: its text, switches and result.
    bool searched_valid = false;
    juce::String searched_text;
    std::array<bool, 4> search_switches {};
    juce::Array<PresetInfo> searched;

    static std::array<bool, 5> switches_of (const PresetSorter& sorter)
    {
        return { sorter.members_first, sorter.by_pack, sorter.by_subfolder, sorter.by_author, sorter.by_name };
    }

    static std::array<bool, 4> switches_of (const PresetTextSearchFilter& search)
    {
        return { search.in_name, search.in_notes, search.in_author, search.in_tags };
    }

    static juce::Array<juce::StringArray> selections_of (const juce::Array<std::shared_ptr<PresetFilter>>& filters)
    {
        juce::Array<juce::StringArray> selections;
        for (const auto& filter : filters)
            selections.add (filter->selection);
        return selections;
    }
};

namespace preset_browser_detail
{
namespace
{
// The members of the switched-on collections, in the order switched on; an index outside the
// group counts as a collection without members.
std::vector<Members> active_members (const PresetCollectionFilter& filter, MemberSnapshots& snapshots)
{
    std::vector<Members> members;
    const auto* group = filter.group.get();
    const int num_collections = group != nullptr ? group->get_collections().size() : 0;

    for (const int index : filter.active)
        members.push_back (index >= 0 && index < num_collections
                               ? snapshots.of (group->get_collections().getReference (index))
                               : Members());
    return members;
}
} // namespace
} // namespace preset_browser_detail

void PresetBrowser::update_sorted_list (preset_browser_detail::MemberSnapshots& snapshots)
{
    auto& stages = *_stages;
    const auto sort_switches = Stages::switches_of (sorter);
    const auto* sort_collection = sorter.members_first ? sorter.collection.get() : nullptr;
    const auto sort_members =
        sort_collection != nullptr ? snapshots.of (sorter.collection) : preset_browser_detail::Members();
    auto collections = preset_browser_detail::active_members (collection_filter, snapshots);

    // Compared each time, as the page edits the selections and switches in place, and another
    // instance may rewrite a collection file without a refilter being asked for.
    if (stages.sorted_valid && stages.generation == _all_presets.get_generation()
        && stages.num_filters == _filters.size() && stages.slots == _slots && stages.sort_switches == sort_switches
        && stages.sort_collection == sort_collection && stages.sort_members == sort_members
        && stages.collections == collections && stages.selections == Stages::selections_of (_filters))
        return;

    auto current = _all_presets.get_presets();

    for (const int index : _slots)
    {
        if (index < 0 || index >= _filters.size())
            continue;

        auto& filter = *_filters.getReference (index);
        filter.apply (current);
        current = filter.get_result();
    }

    if (! collection_filter.active.isEmpty())
    {
        juce::Array<PresetInfo> passed;
        for (const auto& preset : current)
            for (const auto& members : collections)
                if (members.count (preset.universal_path()) != 0)
                {
                    passed.add (preset);
                    break;
                }
        current = std::move (passed);
    }
    collection_filter.result = current;

    // Sorted before the text search: the sort is stable and orders presets by their own values,
    // so what the search leaves is in the order a sort after it would give, and a keystroke in
    // the search field needs no sort at all.
    if (sorter.any())
    {
        const auto order = preset_browser_detail::sorted_positions (
            sorter, sort_collection != nullptr ? &sort_members : nullptr, current, _natural_ranks.get(),
            _all_presets.get_presets().size());

        juce::Array<PresetInfo> sorted;
        sorted.ensureStorageAllocated (current.size());
        for (const int index : order)
            sorted.add (current.getReference (index));
        current = std::move (sorted);
    }

    stages.sorted = std::move (current);
    stages.sorted_valid = true;
    stages.generation = _all_presets.get_generation();
    stages.num_filters = _filters.size();
    stages.slots = _slots;
    stages.selections = Stages::selections_of (_filters);
    stages.collections = std::move (collections);
    stages.sort_switches = sort_switches;
    stages.sort_collection = sort_collection;
    stages.sort_members = sort_members;
    stages.searched_valid = false;
}

void PresetBrowser::update_filtered()
{
    // Capped here once, so that each preset's test finds it short.
    text_search.text = text_search.text.substring (0, PresetTextSearchFilter::max_text_length);

    // Each collection file is read once per refilter, so the filter and the sort agree and a file
    // changing meanwhile cannot upset the sort's order.
    preset_browser_detail::MemberSnapshots snapshots;
    update_sorted_list (snapshots);
    auto& stages = *_stages;

    const auto search_switches = Stages::switches_of (text_search);
    const bool searching = text_search.text.isNotEmpty()
                           && (text_search.in_name || text_search.in_notes || text_search.in_author || text_search.in_tags);

    if (searching)
    {
        // What does not hold the last text cannot hold one that contains it: a text that grew
        // while typing only narrows the last result.
        const bool narrows = stages.searched_valid && stages.searched_text.isNotEmpty()
                             && stages.search_switches == search_switches
                             && text_search.text.containsIgnoreCase (stages.searched_text);
        const auto& source = narrows ? stages.searched : stages.sorted;

        juce::Array<PresetInfo> passed;
        for (const auto& preset : source)
            if (text_search.passes (preset))
                passed.add (preset);
        stages.searched = std::move (passed);
        stages.searched_text = text_search.text;
    }
    else
    {
        stages.searched = stages.sorted;
        stages.searched_text = {};
    }
    stages.search_switches = search_switches;
    stages.searched_valid = true;

    text_search.result = stages.searched;
    _shown = stages.searched;
    changed.emit();
}

void PresetBrowser::ensure_pack_is_selected (const juce::File& file, bool select_subfolder, bool clear_pack_selection)
{
    const auto location = PresetLocation::split_path (file);
    if (location.root.isEmpty())
        return;

    const auto pack_filter = get_filter ("PACK");
    const auto sub_filter = get_filter ("SUBDIR");

    if (pack_filter != nullptr)
    {
        if (clear_pack_selection)
            pack_filter->selection.clear();

        // The options are the records' upper-case pack names; comparing those, not folder paths,
        // finds the pack however its folder's name is written on a case-sensitive disk.
        auto value = location.root;
        if (location.root == "PACKS" && pack_filter->get_options().contains (location.pack.toUpperCase()))
            value = location.pack.toUpperCase();

        pack_filter->selection.addIfNotAlreadyThere (value);
    }

    if (select_subfolder && sub_filter != nullptr)
        sub_filter->selection.addIfNotAlreadyThere (location.subfolders.isEmpty()
                                                        ? juce::String (PresetInfo::no_subdirs)
                                                        : location.subfolders[0].toUpperCase());

    update_filtered();
}

void PresetBrowser::configure_for_product (const TagGroups& tag_groups)
{
    register_filter (PresetFilter::create_packs_filter ("PACK"));
    register_filter (PresetFilter::create_subfolder_filter ("SUBDIR"));
    for (const auto& group : tag_groups.get_groups())
        register_filter (PresetFilter::create_tag_group_filter (group));
    register_filter (PresetFilter::create_author_filter ("AUTHOR"));

    for (int slot = 0; slot < 3; ++slot)
        change_slot (slot, get_free_filter_names()[0]);
    change_slot (3, get_free_filter_names()[2]);

    if (const auto packs = get_filter ("PACK"))
    {
        packs->selection.addIfNotAlreadyThere ("USER");
        packs->selection.addIfNotAlreadyThere ("FACTORY");
    }

    update_filtered();
}

} // namespace tlvn
