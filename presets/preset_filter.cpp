#include "presets/preset_filter.h"

#include "core/string_utils.h"

#include <unordered_set>

namespace tlvn
{

PresetFilter::PresetFilter (juce::String name, ValueFunction values, OptionListFunction option_list)
    : _name (std::move (name))
    , _values (std::move (values))
    , _option_list (std::move (option_list))
{
}

std::shared_ptr<PresetFilter> PresetFilter::create_packs_filter (const juce::String& name)
{
    return std::make_shared<PresetFilter> (name, [] (const PresetInfo& p) { return juce::StringArray (p.pack()); });
}

std::shared_ptr<PresetFilter> PresetFilter::create_subfolder_filter (const juce::String& name)
{
    return std::make_shared<PresetFilter> (
        name, [] (const PresetInfo& p) { return juce::StringArray (p.subfolder()); }, order_subfolders);
}

std::shared_ptr<PresetFilter> PresetFilter::create_author_filter (const juce::String& name)
{
    return std::make_shared<PresetFilter> (name, [] (const PresetInfo& p) { return juce::StringArray (p.author()); });
}

std::shared_ptr<PresetFilter> PresetFilter::create_tag_group_filter (const TagGroup& group)
{
    const auto tags = group.tags;
    // A preset carries a few tags, a group a dozen: each of the preset's is looked up in the
    // group, rather than each of the group's searched for among the preset's, for every preset
    // of every refilter. The values' order does not matter: the options take the group's order.
    auto in_group = std::make_shared<std::unordered_set<juce::String, StringHash>> (tags.begin(), tags.end());

    return std::make_shared<PresetFilter> (
        group.name,
        [in_group] (const PresetInfo& p)
        {
            juce::StringArray values;
            for (const auto& tag : p.tags())
                if (in_group->count (tag) > 0 && ! values.contains (tag))
                    values.add (tag);
            return values;
        },
        [tags] (const juce::StringArray& met)
        {
            juce::StringArray options;
            for (const auto& tag : tags)
                if (met.contains (tag))
                    options.add (tag);
            return options;
        });
}

juce::StringArray PresetFilter::order_subfolders (const juce::StringArray& met)
{
    auto ordered = met;
    ordered.sort (true);

    const juce::String no_subdirs (PresetInfo::no_subdirs);
    if (met.contains (no_subdirs))
    {
        ordered.removeString (no_subdirs);
        ordered.insert (0, no_subdirs);
    }

    for (const auto& entry : met)
    {
        if (entry.startsWith ("VERSION"))
        {
            ordered.removeString (entry);
            ordered.insert (0, entry);
        }
    }

    return ordered;
}

void PresetFilter::apply (const juce::Array<PresetInfo>& input)
{
    _options.clearQuick();
    std::unordered_set<juce::String, StringHash> met;
    juce::Array<PresetInfo> passed;

    // Presets come folder by folder, so a value is mostly the one before: that one is not
    // looked up again.
    juce::String last;
    for (const auto& preset : input)
    {
        const auto values = _values (preset);
        bool selected = false;

        for (const auto& value : values)
        {
            if (value != last && met.insert (value).second)
                _options.add (value);
            last = value;

            selected = selected || selection.contains (value);
        }

        if (selected)
            passed.add (preset);
    }

    // Once per refilter rather than after every preset: the same options at a linear cost.
    if (_option_list)
        _options = _option_list (_options);

    // A selection that matches nothing lets everything through.
    _result = passed.isEmpty() ? input : std::move (passed);
}

} // namespace tlvn
