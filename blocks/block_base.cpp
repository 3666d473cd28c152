/*
 * Reads a block's identity from a tree node, writes it back to one, and joins the parts of a
 * parameter ID.
 */
#include "blocks/block_base.h"

#include "state/ids.h"

namespace tlvn
{

BlockBase::BlockBase (const juce::ValueTree& block_node)
{
    // The order matters, because a missing _tid, _name or _short_name is taken from a field set
    // before it: a node holding only BLOCK_IID "x" gets "x" for all three.
    _iid = block_node.getProperty (ID::BLOCK_IID, ID::INVALID.toString()).toString();
    _tid = block_node.getProperty (ID::BLOCK_TID, _iid).toString();
    _name = block_node.getProperty (ID::BLOCK_NAME, _iid).toString();
    _short_name = block_node.getProperty (ID::SHORT_NAME, _name).toString();
    _instance = int (block_node.getProperty (ID::INSTANCE, 0));
}

juce::String BlockBase::make_specific_param_id (const juce::String& version_prefix, const juce::String& chain_id,
                                                const juce::String& instance_id, const juce::String& generic_id)
{
    if (generic_id.isEmpty())
        return {};

    juce::String id;
    // An empty prefix drops its underscore too: "c", "2" and "Drive" give "c_2_Drive", and with
    // the prefix "v1" they give "v1_c_2_Drive".
    if (version_prefix.isNotEmpty())
        id << version_prefix << "_";
    id << chain_id << "_" << instance_id << "_" << generic_id;
    return id;
}

juce::ValueTree BlockBase::to_value_tree() const
{
    juce::ValueTree node (ID::BLOCK_VT);
    node.setProperty (ID::BLOCK_IID, _iid, nullptr);
    node.setProperty (ID::BLOCK_TID, _tid, nullptr);
    node.setProperty (ID::BLOCK_NAME, _name, nullptr);
    node.setProperty (ID::SHORT_NAME, _short_name, nullptr);
    node.setProperty (ID::INSTANCE, _instance, nullptr);
    return node;
}

} // namespace tlvn
