/*
 * Builds the description of a chain kind and the runtime chains made from it. add_block_type()
 * turns a parameter table into definitions with host ids for each instance, and stores a factory
 * and a category per instance at matching indices. add_all_param_defs() hands the definitions to
 * the parameter catalogue, and create_block_chain() runs the factories to fill a chain's pool.
 * Registration has to come first: a chain gets blocks just from the factories that exist when it
 * is made.
 */
#include "blocks/block_chain_def.h"

#include "blocks/block_chain.h"
#include "blocks/block_model.h"
#include "blocks/block_strip_state.h"
#include "params/param_registry.h"

namespace tlvn
{

// _id and _name are declared before the on/off members and so are set first. The fallbacks read
// these members because the arguments have already been moved from.
BlockChainDef::BlockChainDef (juce::String section, juce::String id, juce::String name, bool on_by_default,
                              bool audio_chain, juce::String on_param_id, juce::String on_param_name)
    : _id (std::move (id))
    , _name (std::move (name))
    , _on_param_id (on_param_id.isNotEmpty() ? on_param_id : _id + "_on")
    , _on_param_name (on_param_name.isNotEmpty() ? on_param_name : _name + " on")
    , _audio_chain (audio_chain)
    , _section (std::move (section))
{
    _param_defs.add (ParamDef (_on_param_id, "ON", _on_param_name)
                         .with_section (_section)
                         .with_default_01 (on_by_default ? 1.0f : 0.0f));
}

juce::String BlockChainDef::make_block_uid (const juce::String& type_id, int index) const
{
    return _id + "_" + type_id + "_" + juce::String (index + 1);
}

juce::String BlockChainDef::make_block_iid (const juce::String& type_id, int index, int count, bool force)
{
    if (count == 1 && ! force)
        return type_id;
    return type_id + "_" + juce::String (index + 1);
}

juce::String BlockChainDef::make_daw_name (const juce::String& instance_name, const juce::String& param_daw_name) const
{
    auto joined = _name + " " + instance_name + " " + param_daw_name;
    // Names are never cut, so the result can still be longer than 12 characters.
    if (joined.length() > 12) // juce::String counts characters, not bytes
        joined = joined.removeCharacters (" ");
    return joined;
}

// The order isn't numeric: "10" sorts before "9", so "9" would win as the later prefix. With equal
// prefixes either result is the same.
juce::String BlockChainDef::choose_version_prefix (const juce::String& registration_prefix,
                                                   const juce::String& param_prefix)
{
    // Code-point order; an empty text sorts before every other one.
    return param_prefix.isNotEmpty() && param_prefix.compare (registration_prefix) > 0 ? param_prefix
                                                                                       : registration_prefix;
}

void BlockChainDef::add_block_type (const BlockTypeInfo& info, juce::Array<ParamDef> table, int count,
                                    const juce::String& version_prefix, BlockNumbering numbering, int sort_order,
                                    std::function<std::shared_ptr<VoiceBlock> (const BlockArgs&)> make)
{
    const bool single = numbering == BlockNumbering::single;
    const bool force = numbering == BlockNumbering::forced;

    // A single type has exactly one instance: a second one would share its unnumbered ids.
    jassert (! single || count == 1);
    // jassert does nothing in a release build, so the count is also limited here. A count of 0
    // stays 0 and registers nothing.
    if (single)
        count = juce::jmin (count, 1);

    // One instance without forced numbering carries no number anywhere but in its uid: its
    // instance id, its name (and so its host names) and its instance number 0 all agree.
    const bool numbered = count != 1 || force;

    for (int i = 0; i < count; ++i)
    {
        // A fresh copy per instance, because matched names are removed from it below. A second row
        // with the same type id then no longer matches and joins the float list.
        auto non_float_names = info.non_float_names;
        // create_block_chain() looks the category up by the factory's index, so both arrays must
        // grow together, once per instance.
        _categories.add (_current_category);

        const auto instance_name = numbered ? info.short_name + " " + juce::String (i + 1) : info.short_name;

        BlockArgs args;
        args.uid = make_block_uid (info.type_id, i);
        args.iid = make_block_iid (info.type_id, i, count, force);
        args.tid = info.type_id;
        args.name = info.name;
        args.short_name = info.short_name;
        args.instance = numbered ? i + 1 : 0;
        args.sort_order = sort_order;
        args.description = info.description;

        for (const auto& definition : table)
        {
            const auto prefix = choose_version_prefix (version_prefix, definition.version_prefix);
            const auto host_id = BlockBase::make_specific_param_id (prefix, _id, args.iid, definition.type_id);

            if (definition.type_id.isNotEmpty() && non_float_names.contains (definition.type_id))
            {
                args.other_param_ids.add (host_id);
                non_float_names.removeString (definition.type_id);
            }
            else
            {
                // Rows without a type id land here too and still take up a place in the list.
                args.float_param_ids.add (host_id);
            }

            _param_defs.add (definition.with_type_id (host_id)
                                 .with_daw_name (make_daw_name (instance_name, definition.daw_name))
                                 .with_section (_section)
                                 .with_extra_text (instance_name));
        }

        // The instance's on/off parameter takes the registration's prefix, whatever the table rows
        // chose, and stays out of both id lists.
        args.on_param_id = BlockBase::make_specific_param_id (version_prefix, _id, args.iid, "IsOn");
        _param_defs.add (ParamDef (args.on_param_id, "ON", make_daw_name (instance_name, "On"))
                             .with_section (_section)
                             .with_extra_text (instance_name)
                             .with_default_01 (1.0f));

        // The factory outlives this loop and may run many times, so it owns a copy of args and
        // fills in voice and model on a further copy per call. The version prefix is set after
        // construction, so a block's constructor can't read it yet.
        _factories.add ([args, version_prefix, make] (Voice* voice, BlockModel* model) {
            auto call = args;
            call.voice = voice;
            call.model = model;
            auto block = make (call);
            if (block != nullptr)
                block->_version_prefix = version_prefix;
            return block;
        });

        // The uid is numbered even for an unnumbered instance, which keeps the keys of one
        // registration apart: "Mode" for uid "Fil_AnalogFil_1" becomes "Fil_AnalogFil_1_Mode".
        for (const auto& property : info.default_properties)
            _default_properties.set (juce::Identifier (args.uid + "_" + property.name.toString()), property.value);
    }
}

void BlockChainDef::add_all_param_defs() const
{
    // A table row without an id has no host id either: it would become a host parameter that
    // nothing can address.
    for (const auto& definition : _param_defs)
        if (definition.type_id.isNotEmpty())
            ParamDef::add (definition);
}

std::shared_ptr<BlockChain> BlockChainDef::create_block_chain (BlockStripState& strip, Voice* voice,
                                                               BlockModel* model) const
{
    // Without a model or its registry the chain is still built, with a null on/off parameter.
    auto* registry = model != nullptr ? model->get_param_registry() : nullptr;
    auto on_param = registry != nullptr ? registry->get_param (_on_param_id) : nullptr;

    auto chain = std::make_shared<BlockChain> (strip, on_param, _audio_chain);

    for (int j = 0; j < _factories.size(); ++j)
    {
        auto block = _factories.getReference (j) (voice, model);
        if (block == nullptr || chain->find_pooled_block (block->_iid) != nullptr)
            continue; // the pool keeps the first block of an instance id

        block->set_bc_and_bss (chain.get(), &strip);
        block->_init();
        // Set after _init(), so a pooled block starts unused with its ramp at 0 whatever _init()
        // did.
        block->_in_use.store (false);
        block->_on_off_ramp.set_value (0.0f);
        block->_on_off_ramp.jump_next = false;

        chain->_pool.push_back (block);
        // Appended per accepted block, so this list follows the pool and not the factories: if the
        // second of three blocks is skipped, it holds the categories of factories 0 and 2.
        chain->_categories.add (juce::isPositiveAndBelow (j, _categories.size()) ? _categories[j] : juce::String());
    }

    chain->list_pitch_hearers();

    if (strip._reference_chain == nullptr)
        strip._reference_chain = chain;

    return chain;
}

} // namespace tlvn
