#pragma once

#include "core/shared_property.h"

#include <juce_data_structures/juce_data_structures.h>

namespace tlvn
{

class BlockChain;
class BlockStripState;
class BlockModel;

/** The identity of one block instance: its ids, names, instance number, sort order and the chain
    it belongs to. The same record describes a block in its strip (a "BLOCK_VT" node), in menus
    and in the add callbacks; a plain value, copied freely.

    The ids end up in host parameter ids and stored states, so their forms never change:
    uid = chain id + "_" + type id + "_" + instance number (fx1_GainBlock_2), instance id = the
    type id alone for a type with one unnumbered instance, else type id + "_" + number. */
struct BlockBase
{
    BlockBase() = default;

    /** The identity a "BLOCK_VT" node stores. A missing instance id reads "INVALID"; a missing
        type id, name or short name falls back to the instance id (the short name to the name);
        a missing instance number reads 0. The uid is not stored and stays empty. */
    explicit BlockBase (const juce::ValueTree& block_node);

    /** The host parameter id of a block parameter: prefix + "_" (only for a prefix), chain id,
        "_", instance id, "_" and the generic id: z03_00_osc1_RESONATOR_1_Reso, or without prefix
        fx1_GainBlock_2_Gain. Empty for an empty generic id. */
    static juce::String make_specific_param_id (const juce::String& version_prefix, const juce::String& chain_id,
                                                const juce::String& instance_id, const juce::String& generic_id);

    /** A "BLOCK_VT" node with this identity's stored fields. */
    juce::ValueTree to_value_tree() const;

    juce::String _uid;
    juce::String _iid;
    juce::String _tid;
    juce::String _name;
    juce::String _short_name;
    juce::String _version_prefix;
    // Written on the message thread as the block joins or leaves its chain; read on the audio
    // thread by sources and the synthesizer.
    Atom<bool> _in_use { false };
    int _instance = 0;
    int _sort_order = 0;
    juce::String _description;
    BlockModel* _model = nullptr;
    BlockChain* _bc = nullptr;
    BlockStripState* _bss = nullptr;
};

} // namespace tlvn
