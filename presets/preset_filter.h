#pragma once

#include "presets/preset_info.h"
#include "presets/tag_groups.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace tlvn
{

/** One facet column of the preset browser: the values its input presets have for one property
    (pack, sub-folder, author, or their tags of one tag group) and the values the user selected.
    A preset passes when one of its values equals (exactly) one selected value. Message thread. */
class PresetFilter
{
public:
    using ValueFunction = std::function<juce::StringArray (const PresetInfo&)>;
    using OptionListFunction = std::function<juce::StringArray (const juce::StringArray&)>;

    PresetFilter (juce::String name, ValueFunction values, OptionListFunction option_list = {});

    /** The preset's pack. */
    static std::shared_ptr<PresetFilter> create_packs_filter (const juce::String& name);

    /** The preset's sub-folder; options with "VERSION…" first, then "<NO SUBDIRS>", then the
        rest alphabetically without case. */
    static std::shared_ptr<PresetFilter> create_subfolder_filter (const juce::String& name);

    /** The preset's author; an empty author is an option of its own. */
    static std::shared_ptr<PresetFilter> create_author_filter (const juce::String& name);

    /** Named after the group: the group's tags the preset carries, options in the group's order. */
    static std::shared_ptr<PresetFilter> create_tag_group_filter (const TagGroup& group);

    /** The sub-folder filter's option order, applied to a list in the order its values were met. */
    static juce::StringArray order_subfolders (const juce::StringArray& met);

    const juce::String& get_name() const { return _name; }

    /** The values met in the input at the last refilter, without repeats. */
    const juce::StringArray& get_options() const { return _options; }

    /** The presets that passed at the last refilter. */
    const juce::Array<PresetInfo>& get_result() const { return _result; }

    /** The filter's values for one preset. */
    juce::StringArray values_of (const PresetInfo& preset) const { return _values (preset); }

    /** One refilter: the options met in `input`, and as result the presets with a selected
        value, or all of `input` when none has one. */
    void apply (const juce::Array<PresetInfo>& input);

    /** The selected values, written by the browser page, the configuration and
        PresetBrowser::ensure_pack_is_selected; kept across refilters even when no longer met. */
    juce::StringArray selection;

private:
    juce::String _name;
    juce::StringArray _options;
    juce::Array<PresetInfo> _result;
    ValueFunction _values;
    OptionListFunction _option_list;
};

} // namespace tlvn
