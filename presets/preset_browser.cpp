#include "presets/preset_browser.h"

#include "core/sort_helper.h"
#include "core/string_utils.h"
#include "presets/the_presets.h"

#include <map>
#include <unordered_map>
#include <unordered_set>

namespace tlvn
{

namespace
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

// The natural order (numbers as numbers, without case) of one field as a rank per preset, equal
// values sharing a rank: each distinct value is compared once per refilter instead of in every
// comparison of the sort.
std::vector<int> natural_ranks (const juce::Array<PresetInfo>& list, const juce::String& (PresetInfo::*field)() const)
{
    std::unordered_map<juce::String, int, StringHash> index_of;
    std::vector<juce::String> distinct;
    std::vector<int> value_of (size_t (list.size()));

    for (int i = 0; i < list.size(); ++i)
    {
        const auto& value = (list.getReference (i).*field)();
        const auto [it, is_new] = index_of.try_emplace (value, int (distinct.size()));
        if (is_new)
            distinct.push_back (value);
        value_of[size_t (i)] = it->second;
    }

    const auto order =
        SortHelper::sorted_order (int (distinct.size()), [&distinct] (int a, int b)
                                  { return distinct[size_t (a)].compareNatural (distinct[size_t (b)], false) < 0; });

    std::vector<int> rank (distinct.size());
    for (size_t k = 0; k < order.size(); ++k)
    {
        const bool same =
            k > 0 && distinct[size_t (order[k - 1])].compareNatural (distinct[size_t (order[k])], false) == 0;
        rank[size_t (order[k])] = k == 0 ? 0 : rank[size_t (order[k - 1])] + (same ? 0 : 1);
    }

    for (auto& value : value_of)
        value = rank[size_t (value)];

    return value_of;
}

// The sorter's order of `list` as positions: members first, then each switched-on field.
std::vector<int> sorted_positions (const PresetSorter& sorter, const Members* members,
                                   const juce::Array<PresetInfo>& list)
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
        keys.push_back (natural_ranks (list, &PresetInfo::pack));
    if (sorter.by_subfolder)
        keys.push_back (natural_ranks (list, &PresetInfo::subfolder));
    if (sorter.by_author)
        keys.push_back (natural_ranks (list, &PresetInfo::author));
    if (sorter.by_name)
        keys.push_back (natural_ranks (list, &PresetInfo::name));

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

bool PresetTextSearchFilter::passes (const PresetInfo& preset) const
{
    if (text.isEmpty() || ! (in_name || in_notes || in_author || in_tags))
        return true;

    if ((in_name && preset.name().containsIgnoreCase (text)) || (in_notes && preset.notes().containsIgnoreCase (text))
        || (in_author && preset.author().containsIgnoreCase (text)))
        return true;

    if (in_tags)
        for (const auto& tag : preset.tags())
            if (tag.containsIgnoreCase (text))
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
    : _all_presets (stop_flag)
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

void PresetBrowser::update_filtered()
{
    auto current = _all_presets.get_presets();

    for (const int index : _slots)
    {
        if (index < 0 || index >= _filters.size())
            continue;

        auto& filter = *_filters.getReference (index);
        filter.apply (current);
        current = filter.get_result();
    }

    if (text_search.text.isNotEmpty()
        && (text_search.in_name || text_search.in_notes || text_search.in_author || text_search.in_tags))
    {
        juce::Array<PresetInfo> passed;
        for (const auto& preset : current)
            if (text_search.passes (preset))
                passed.add (preset);
        current = std::move (passed);
    }
    text_search.result = current;

    MemberSnapshots snapshots;

    if (! collection_filter.active.isEmpty())
    {
        std::vector<const Members*> active;
        const auto* group = collection_filter.group.get();
        const int num_collections = group != nullptr ? group->get_collections().size() : 0;

        // An index outside the group counts as holding nothing.
        for (const int index : collection_filter.active)
            if (index >= 0 && index < num_collections)
                active.push_back (&snapshots.of (group->get_collections().getReference (index)));

        juce::Array<PresetInfo> passed;
        for (const auto& preset : current)
            for (const auto* members : active)
                if (members->count (preset.universal_path()) != 0)
                {
                    passed.add (preset);
                    break;
                }
        current = std::move (passed);
    }
    collection_filter.result = current;

    if (sorter.any())
    {
        const Members* members =
            sorter.members_first && sorter.collection != nullptr ? &snapshots.of (sorter.collection) : nullptr;

        const auto order = sorted_positions (sorter, members, current);

        juce::Array<PresetInfo> sorted;
        sorted.ensureStorageAllocated (current.size());
        for (const int index : order)
            sorted.add (current.getReference (index));
        current = std::move (sorted);
    }

    _shown = std::move (current);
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
