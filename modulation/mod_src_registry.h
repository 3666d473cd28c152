#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace tlvn
{

/** What the registry knows of one kind of modulation source. */
struct ModSrcInfo
{
    /** The subtree a new source of this kind starts from; its type is the kind's type id. */
    juce::ValueTree default_tree;

    /** The kind's display name. */
    juce::String name;
};

/** The kinds of modulation sources an instance can hold, by type id, in registration order.
    Message thread. */
class ModSrcRegistry
{
public:
    /** Stores the kind under its type id (replacing one stored before) and lists the id. */
    void register_kind (const juce::String& type_id, ModSrcInfo info);

    /** A deep copy of the kind's default tree in which the tree and every node below it carry a
        fresh "object_id"; an invalid tree for a kind that is not registered. */
    juce::ValueTree get_fresh_value_tree (juce::String type_id) const;

    /** The registered type ids, in registration order. */
    const juce::StringArray& get_kind_ids() const { return _kind_ids; }

private:
    juce::StringArray _kind_ids;
    juce::HashMap<juce::String, ModSrcInfo> _infos { 101 };
};

} // namespace tlvn
