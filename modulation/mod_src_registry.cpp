#include "modulation/mod_src_registry.h"

#include "state/vt_helpers.h"

namespace tlvn
{

void ModSrcRegistry::register_kind (const juce::String& type_id, ModSrcInfo info)
{
    _infos.set (type_id, std::move (info));
    _kind_ids.add (type_id);
}

juce::ValueTree ModSrcRegistry::get_fresh_value_tree (juce::String type_id) const
{
    if (! _infos.contains (type_id))
        return {};

    auto tree = _infos[type_id].default_tree.createCopy();
    if (tree.isValid())
        VTHelpers::assign_fresh_uuid_recursively (tree);
    return tree;
}

} // namespace tlvn
