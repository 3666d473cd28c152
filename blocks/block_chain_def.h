#pragma once

#include "blocks/voice_block.h"
#include "params/param_def.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace tlvn
{

class BlockChain;
class BlockModel;
class BlockStripState;
class Voice;

/** How the instances of a registered block type are numbered. */
enum class BlockNumbering
{
    /** Instance i has the number i + 1, carried by its instance id and name. A registration of
        one instance is unnumbered: number 0, the type id as instance id, the short name as
        instance name (the uid still ends in "_1"). */
    numbered,
    /** As numbered, and a single instance is numbered too ("MidiArp_1", "ARP 1", number 1). */
    forced,
    /** One unnumbered instance that, unless given another sort order, stands in a fixed front
        group of the strip. */
    single,
};

/** The constants a block type registers with. */
struct BlockTypeInfo
{
    juce::String name;        // menu text in capitals ("LOWPASS"), stored as "BLOCK_NAME"
    juce::String short_name;  // stem of the instance names ("LPF"), stored as "SHORT_NAME"
    juce::String type_id;     // stem of instance ids and uids ("AnalogFil"), stored as "BLOCK_TID"
    juce::String description; // one sentence for menus and tooltips
    /** Ids of the table's parameters that the block reads as switches or choices: they follow
        all float parameters in the block's parameter list. Names matching none are ignored. */
    juce::StringArray non_float_names;
    /** The type's non-parameter properties with their defaults; mostly empty. */
    juce::NamedValueSet default_properties;
};

/** What a factory hands to the constructor of a block type, in the constructor's order. */
struct BlockArgs
{
    juce::String uid, iid, tid, name, short_name;
    int instance = 0;
    int sort_order = 0;
    juce::String description;
    Voice* voice = nullptr;
    juce::String on_param_id;
    juce::StringArray float_param_ids;
    juce::StringArray other_param_ids;
    BlockModel* model = nullptr;
};

/** One kind of block chain: its id and name, its on/off parameter, every block instance it may
    hold (in registration order, each with a plus-menu category and a factory), and the parameter
    definitions of all of them.

    The processor makes one per chain kind; the catalogue fills it with add() and then calls
    add_all_param_defs(), after which it never changes. The model builds its runtime chains
    from it with create_block_chain(). The ids made here are host parameter ids and ids stored
    in presets and host projects: their forms never change. Message thread. */
class BlockChainDef
{
public:
    using Factory = std::function<std::shared_ptr<VoiceBlock> (Voice*, BlockModel*)>;

    /** The sort order a single registration gets unless it is given another. */
    static constexpr int single_sort_order = -10;

    /** An empty on/off id becomes id + "_on", an empty on/off name name + " on". Appends the
        chain's on/off definition: on by default when `on_by_default` is set. */
    BlockChainDef (juce::String section, juce::String id, juce::String name, bool on_by_default, bool audio_chain,
                   juce::String on_param_id = {}, juce::String on_param_name = {});

    BlockChainDef (const BlockChainDef&) = delete;
    BlockChainDef& operator= (const BlockChainDef&) = delete;

    /** id + "_" + type id + "_" + (index + 1). */
    juce::String make_block_uid (const juce::String& type_id, int index) const;

    /** The type id alone for one instance without force, else type id + "_" + (index + 1). */
    static juce::String make_block_iid (const juce::String& type_id, int index, int count, bool force);

    /** Chain name, instance name and parameter DAW name joined by blanks; when that has more than
        12 characters (characters, not bytes) every blank is removed: "Fil LPF 2 On" stays,
        "Midi ARP 1 On" becomes "MidiARP1On". */
    juce::String make_daw_name (const juce::String& instance_name, const juce::String& param_daw_name) const;

    /** The version prefix a block parameter's id takes: the later, in code-point order, of the
        registration's and the parameter's own; empty counts as earliest. */
    static juce::String choose_version_prefix (const juce::String& registration_prefix,
                                               const juce::String& param_prefix);

    /** Registers `count` instances of block type T under the current category. T supplies
        `static BlockTypeInfo get_block_type_info()`, `static juce::Array<ParamDef>
        get_float_param_defs()` and a constructor with VoiceBlock's arguments. Every instance gets
        the given sort order; without one, -10 in single mode and 0 otherwise. */
    template <typename T>
    void add (int count, const juce::String& version_prefix, BlockNumbering numbering = BlockNumbering::numbered,
              std::optional<int> sort_order = std::nullopt)
    {
        add_block_type (T::get_block_type_info(), T::get_float_param_defs(), count, version_prefix, numbering,
                        sort_order.value_or (numbering == BlockNumbering::single ? single_sort_order : 0),
                        [] (const BlockArgs& a) -> std::shared_ptr<VoiceBlock> {
                            auto block = std::make_shared<T> (a.uid, a.iid, a.tid, a.name, a.short_name, a.instance,
                                                              a.sort_order, a.description, a.voice, a.on_param_id,
                                                              a.float_param_ids, a.other_param_ids, a.model);
                            // A hook the type inherits from VoiceBlock itself is the empty one.
                            block->_has_subblock_start = ! std::is_same_v<decltype (&T::on_render_subblock_start),
                                                                          decltype (&VoiceBlock::on_render_subblock_start)>;
                            block->_has_subblock_end = ! std::is_same_v<decltype (&T::on_render_subblock_end),
                                                                        decltype (&VoiceBlock::on_render_subblock_end)>;
                            block->_has_update_pitch = ! std::is_same_v<decltype (&T::_update_pitch),
                                                                         decltype (&VoiceBlock::_update_pitch)>;
                            return block;
                        });
    }

    /** What add() does for a type, given its constants, its parameter table and how to make
        one block from the factory's arguments. */
    void add_block_type (const BlockTypeInfo& info, juce::Array<ParamDef> table, int count,
                         const juce::String& version_prefix, BlockNumbering numbering, int sort_order,
                         std::function<std::shared_ptr<VoiceBlock> (const BlockArgs&)> make);

    /** Registers every definition, in order, in the parameter catalogue; ids registered already
        keep their first definition. */
    void add_all_param_defs() const;

    /** A runtime chain for the strip, for a voice (null for a global chain), with one pooled
        block per registered instance. The strip's first chain becomes its reference chain. */
    std::shared_ptr<BlockChain> create_block_chain (BlockStripState& strip, Voice* voice, BlockModel* model) const;

    juce::String _id;
    juce::String _name;
    juce::String _on_param_id;
    juce::String _on_param_name;
    juce::Array<ParamDef> _param_defs;
    juce::Array<Factory> _factories;
    juce::String _current_category;
    juce::StringArray _categories;
    bool _audio_chain = false;
    juce::String _section;
    juce::NamedValueSet _default_properties;
};

} // namespace tlvn
