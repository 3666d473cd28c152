/*
 * Maps type ids to the records from which sources are made. A caller registers a kind, takes a
 * fresh subtree of it, and later passes such a subtree to create_new_mod_src, which picks the
 * factory by the subtree's type.
 */
#include "modulation/mod_src_registry.h"

#include "state/vt_helpers.h"

namespace tlvn
{

ModSrcRegistry::ModSrcRegistry (std::shared_ptr<IModSys> mod_sys)
    : _mod_sys (std::move (mod_sys))
{
    if (_mod_sys != nullptr)
        _mod_sys->_mod_src_registry = this;
}

ModSrcRegistry::~ModSrcRegistry()
{
    if (_mod_sys != nullptr && _mod_sys->_mod_src_registry == this)
        _mod_sys->_mod_src_registry = nullptr;
}

void ModSrcRegistry::register_kind (const juce::String& type_id, ModSrcInfo info)
{
    _infos.set (type_id, std::move (info));
    // Registering a kind again replaces its record but keeps its first place in the order.
    _kind_ids.addIfNotAlreadyThere (type_id);
}

ModSrcInfo ModSrcRegistry::get_info (const juce::String& type_id) const
{
    return _infos.contains (type_id) ? _infos[type_id] : ModSrcInfo {};
}

juce::ValueTree ModSrcRegistry::get_fresh_value_tree (juce::String type_id) const
{
    if (! _infos.contains (type_id))
        return {};

    // A ValueTree is a handle to shared data, so without the copy an edit to the new source would
    // change the stored default.
    auto tree = _infos[type_id].default_tree.createCopy();
    if (tree.isValid())
        VTHelpers::assign_fresh_uuid_recursively (tree);
    return tree;
}

std::shared_ptr<IModSrc> ModSrcRegistry::create_new_mod_src (juce::ValueTree tree,
                                                              const ModSrcEnvironment& environment) const
{
    const auto type = tree.getType().toString();
    if (! _infos.contains (type))
        return {};

    const auto info = _infos[type];
    if (! info.factory)
        return {};

    std::shared_ptr<IModSrc> source (info.factory (tree, VTHelpers::get_object_id_as_string (tree), environment));
    // Initialisation is a second step after construction, run once the shared pointer owns the
    // object.
    if (source != nullptr)
        source->initialize();
    return source;
}

} // namespace tlvn
