#pragma once

#include "params/mod_src.h"
#include "params/mod_sys.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace tlvn
{

/** What the registry knows of one kind of modulation source. */
struct ModSrcInfo
{
    using Factory = std::function<IModSrc*(juce::ValueTree tree, juce::String object_id, const ModSrcEnvironment&)>;

    /** The subtree a new source of this kind starts from; its type is the kind's type id. */
    juce::ValueTree default_tree;

    /** The kind's display name. */
    juce::String name;

    /** Builds a live source from its subtree and object id; the caller owns the result. */
    Factory factory;

    /** Whether the editor lists sources of this kind in its source strip. */
    bool shown_in_strip = true;
};

/** The kinds of modulation sources an instance can hold, by type id, in registration order.
    Message thread. */
class ModSrcRegistry
{
public:
    /** Enters itself in the modulation system's record, when there is one, until it goes. */
    explicit ModSrcRegistry (std::shared_ptr<IModSys> mod_sys = {});
    ~ModSrcRegistry();

    ModSrcRegistry (const ModSrcRegistry&) = delete;
    ModSrcRegistry& operator= (const ModSrcRegistry&) = delete;

    /** Stores the kind under its type id (replacing one stored before) and lists the id. */
    void register_kind (const juce::String& type_id, ModSrcInfo info);

    bool is_registered (const juce::String& type_id) const { return _infos.contains (type_id); }

    /** A copy of the kind's record; an empty one for a kind that is not registered. */
    ModSrcInfo get_info (const juce::String& type_id) const;

    /** A deep copy of the kind's default tree in which the tree and every node below it carry a
        fresh "object_id"; an invalid tree for a kind that is not registered. */
    juce::ValueTree get_fresh_value_tree (juce::String type_id) const;

    /** The live source of the subtree, built by its kind's factory and initialised; empty for
        a kind that is not registered or without a factory. */
    std::shared_ptr<IModSrc> create_new_mod_src (juce::ValueTree tree, const ModSrcEnvironment& environment) const;

    /** The registered type ids, in registration order. */
    const juce::StringArray& get_kind_ids() const { return _kind_ids; }

private:
    std::shared_ptr<IModSys> _mod_sys;
    juce::StringArray _kind_ids;
    juce::HashMap<juce::String, ModSrcInfo> _infos { 101 };
};

} // namespace tlvn
