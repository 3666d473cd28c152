/*
 * Connects a block to its live parameters and to the properties on its strip's tree. The
 * constructor looks the parameters up once by id; from then on values are read by index, with
 * modulation added in the normalised range. Properties need set_bc_and_bss first, since both their
 * storage and the ids used for presets depend on the strip. Loading a preset and resetting to
 * defaults write through the same parameter gestures and set_property, so both reach the undo
 * manager for properties.
 */
#include "blocks/voice_block.h"

#include "blocks/block_model.h"
#include "blocks/block_registry.h"
#include "blocks/block_strip_state.h"
#include "core/the_log.h"
#include "core/to_string.h"
#include "core/tree_edit.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "state/tlvn_undo_manager.h"
#include "params/voice.h"

#include <cmath>

namespace tlvn
{

// ---------------------------------------------------------------------------------------------
// BlockWithParams

float BlockWithParams::get_modulated_value (int param_index) const noexcept
{
    // A block made without a voice has a null _voice here and so gets the global modulation sum.
    return get_modulated_value (param_index, _voice);
}

float BlockWithParams::get_modulated_value (int param_index, const Voice* voice) const noexcept
{
    const auto* param = _param_or_null (param_index);
    if (param == nullptr)
        return 0.0f;

    // A voice beyond the stored offsets reads 0 there: no modulation.
    const float offset = voice != nullptr ? param->modulated_value.get_voice_offset (voice->_index)
                                          : param->modulated_value._agg_sum.load();
    // The offset is added before the conversion, so modulation moves evenly along the normalised
    // scale whatever the range's shape. With a value of 0.8, an offset of 0.5 and a scale of 1,
    // the sum 1.3 is limited to 1, the top of the range.
    const float value_01 =
        juce::jlimit (0.0f, 1.0f, param->value->get_value_01() + offset * param->description.mod_scale);
    return param->value->convert_from_01 (value_01);
}

float BlockWithParams::AT_get_globally_modulated_value (int param_index) const noexcept
{
    const auto* param = _param_or_null (param_index);
    return param != nullptr ? param->AT_get_globally_modulated_value() : 0.0f;
}

float BlockWithParams::get_anticipated_value (int param_index) const noexcept
{
    const auto* param = _param_or_null (param_index);
    if (param == nullptr)
        return 0.0f;

    // Works like the global case of get_modulated_value but takes the anticipated sum; a voice's
    // own offset plays no part, even in a voice's block.
    const float value_01 = juce::jlimit (
        0.0f, 1.0f, param->value->get_value_01() + param->modulated_value._anticipated_sum.load() * param->description.mod_scale);
    return param->value->convert_from_01 (value_01);
}

int BlockWithParams::get_int_value (int param_index) const noexcept
{
    // The null check is needed besides the index check, because an id the registry does not know
    // leaves an empty entry in _params.
    if (! juce::isPositiveAndBelow (param_index, (int) _params.size()) || _params[(size_t) param_index] == nullptr)
        return 0;
    const float value = _params[(size_t) param_index]->value->get_ranged_value();
    // The cast drops the fraction, so 2.9 gives 2. Converting NaN or infinity to int is undefined
    // in C++, hence the 0.
    return std::isfinite (value) ? (int) value : 0;
}

void BlockWithParams::set_to_default_values()
{
    const auto reset = [] (const std::shared_ptr<PluginParam>& param) {
        if (param == nullptr)
            return;
        // Each parameter gets a complete gesture of its own, so begin and end must stay paired
        // around the write.
        param->value->begin_gesture();
        param->value->set_value_01_as_part_of_gesture (param->value->get_default_value_01());
        param->value->end_gesture();
    };

    for (const auto& param : _params)
        reset (param);
    reset (_on_param);

    // Properties go through set_property, so a block that has not joined a strip resets its
    // parameters but only logs an error for each property.
    const auto defaults = get_default_properties();
    for (const auto& property : defaults)
        set_property (property.name, property.value);
}

juce::String BlockWithParams::_property_key (const juce::Identifier& name) const
{
    return _uid + "_" + name.toString();
}

void BlockWithParams::set_property (const juce::Identifier& name, juce::var value, bool) const
{
    if (_bss == nullptr)
    {
        TheLog::log_static_error (to_string ("bss is not set for block", _uid, "when setting property", name.toString()));
        return;
    }

    // A juce::ValueTree is a handle to shared data, so writing through this local copy changes the
    // tree it was copied from.
    auto tree = _bss->get_value_tree();
    const juce::Identifier key (_property_key (name));
    // An unknown key is logged and dropped instead of created, so a misspelt name cannot add stray
    // state to the strip.
    if (! tree.hasProperty (key))
    {
        TheLog::log_static_error (
            to_string ("the value tree for the blockstrip cant set unknown property", key.toString()));
        return;
    }

    TreeEdit::set_property (tree, key, value, _undo_manager);
}

juce::var BlockWithParams::get_property (const juce::Identifier& name) const
{
    if (_bss == nullptr)
    {
        TheLog::log_static_error (to_string ("bss is not set for block", _uid, "when reading property", name.toString()));
        return {};
    }

    const auto tree = _bss->get_value_tree();
    const juce::Identifier key (_property_key (name));
    if (! tree.hasProperty (key))
    {
        TheLog::log_static_error (
            to_string ("the value tree for the blockstrip does not know the property", key.toString()));
        return {};
    }

    return tree.getProperty (key);
}

std::vector<std::shared_ptr<PluginParam>> BlockWithParams::_as_sp_params (const juce::StringArray& ids,
                                                                          const ParamRegistry* registry)
{
    std::vector<std::shared_ptr<PluginParam>> params;
    params.reserve ((size_t) ids.size());
    // Unknown ids keep their place as null entries. Leaving them out would shift later parameters,
    // and the fixed positions blocks use, such as TransposeBlock::Param, would read the wrong
    // ones.
    for (const auto& id : ids)
        params.push_back (registry != nullptr ? registry->get_param (id) : nullptr);
    return params;
}

// ---------------------------------------------------------------------------------------------
// VoiceBlock

VoiceBlock::VoiceBlock (juce::String uid, juce::String iid, juce::String tid, juce::String name,
                        juce::String short_name, int instance, int sort_order, juce::String description,
                        Voice* voice, juce::String on_param_id, const juce::StringArray& float_param_ids,
                        const juce::StringArray& other_param_ids, BlockModel* model)
{
    _uid = std::move (uid);
    _iid = std::move (iid);
    _tid = std::move (tid);
    _name = std::move (name);
    _short_name = std::move (short_name);
    _instance = instance;
    _sort_order = sort_order;
    _description = std::move (description);
    _model = model;

    _voice = voice;
    _undo_manager = model != nullptr ? model->get_undo_manager() : nullptr;
    const ParamRegistry* registry = model != nullptr ? model->get_param_registry() : nullptr;

    if (on_param_id.isNotEmpty() && registry != nullptr)
        _on_param = registry->get_param (on_param_id);

    // Floats must come first: with four float ids, the first of the other parameters has index 4.
    // Blocks' position enums rely on this.
    _params = _as_sp_params (float_param_ids, registry);
    _num_float_params = float_param_ids.size();
    const auto others = _as_sp_params (other_param_ids, registry);
    _params.insert (_params.end(), others.begin(), others.end());
    _num_other_params = other_param_ids.size();

    _scratch = std::make_shared<StereoBuffer> (max_chunk);
    // There is one ramp per float parameter, so ramp i belongs to _params[i] for i below
    // _num_float_params.
    _param_ramps.assign ((size_t) _num_float_params, LinearRamp (ramp_seconds, true));

    // The registry is given a plain pointer to this block. Holding it as a shared pointer keeps it
    // alive until the destructor has called remove.
    if (model != nullptr)
        _block_registry = model->get_block_registry();
    if (_block_registry != nullptr)
        _block_registry->add (this);
}

VoiceBlock::~VoiceBlock()
{
    if (_block_registry != nullptr)
        _block_registry->remove (this);
    // The handler connected in set_bc_and_bss captures this, so it must not be called once the
    // block is gone.
    unlink_from_all();
}

void VoiceBlock::set_bc_and_bss (BlockChain* chain, BlockStripState* strip)
{
    _bc = chain;
    _bss = strip;

    if (strip == nullptr)
        return;

    strip->_on_property_changed.connect (this, [this] (juce::String property) {
        // The trailing underscore keeps similar uids apart: "Gain_1_" does not match
        // "Gain_10_mode", while "Gain_1_mode" is passed on as "mode".
        const auto prefix = _uid + "_";
        if (property.startsWith (prefix))
            _on_property_changed.emit (property.substring (prefix.length()));
    });
}

juce::String VoiceBlock::get_specific_param_id (const juce::String& generic_id) const
{
    if (_bc == nullptr || _bss == nullptr)
    {
        TheLog::log_static_error (
            to_string ("Cant make specific param id as block is not part of block chain", generic_id, _iid));
        return generic_id;
    }

    // The strip type is part of the id, so the same block type has different parameter ids in
    // different chains.
    return make_specific_param_id (_version_prefix, _bss->_strip_type.toString(), _iid, generic_id);
}

juce::NamedValueSet VoiceBlock::get_all_current_properties() const
{
    juce::NamedValueSet current;
    for (const auto& property : get_default_properties())
        current.set (property.name, get_property (property.name));
    return current;
}

void VoiceBlock::set_state_from_preset (const BlockPreset& preset, bool)
{
    // Everything up to stop_transaction belongs to one undo step. Bad entries are skipped with
    // continue, not return, so the transaction is closed again.
    if (_undo_manager != nullptr)
        _undo_manager->start_new_transaction ("Set module-props for Module " + _uid);

    for (const auto& stored : preset._named_params)
    {
        const auto generic_id = stored.name.toString();
        // Presets hold generic ids, which are completed with this block's own strip and instance,
        // so a preset saved in one chain can load in another.
        const auto specific_id = get_specific_param_id (generic_id);
        const auto param = _find_param (specific_id);

        if (param == nullptr)
        {
            TheLog::log_static_msg (to_string ("ignore non existing param",
                                               to_string_wo_space ("generic_param_id", "=", generic_id),
                                               to_string_wo_space ("specific_param_id", "=", specific_id)));
            continue;
        }

        // A stored value outside the range (an older range, an edited file) ends at its edge;
        // one that is no number at all leaves the parameter as it is.
        const double stored_value = stored.value;
        if (! std::isfinite (stored_value))
        {
            TheLog::log_static_msg (to_string ("ignore invalid param value",
                                               to_string_wo_space ("generic_param_id", "=", generic_id),
                                               to_string_wo_space ("value", "=", stored.value)));
            continue;
        }
        // Presets store values in the parameter's range, while the write needs 0..1: a Tune of 50
        // in -100 to 100 becomes 0.75.
        const float value_01 = juce::jlimit (0.0f, 1.0f, param->value->convert_to_01 (float (stored_value)));
        param->value->begin_gesture();
        param->value->set_value_01_as_part_of_gesture (value_01);
        param->value->end_gesture();
    }

    // Walks the declared properties, not the preset's: extra entries in the preset are ignored,
    // and a property it lacks keeps its current value.
    for (const auto& property : get_all_current_properties())
        if (const auto* stored = preset._properties.getVarPointer (property.name))
            set_property (property.name, *stored);

    if (_undo_manager != nullptr)
        _undo_manager->stop_transaction();
}

BlockPreset VoiceBlock::get_current_state_as_block_preset (const juce::String& preset_name) const
{
    BlockPreset preset;
    preset._preset_name = preset_name;

    for (const auto& definition : get_generic_param_defs())
    {
        if (definition.type_id.isEmpty())
            continue;

        const auto specific_id = get_specific_param_id (definition.type_id);
        const auto param = _find_param (specific_id);

        if (param == nullptr)
        {
            TheLog::log_static_error (to_string ("Cant find specifc param",
                                                 to_string_wo_space ("generic_param_id", "=", definition.type_id),
                                                 to_string_wo_space ("specific_param_id", "=", specific_id)));
            continue;
        }

        // The stored value is the plain one without modulation, under the generic id, which is the
        // form set_state_from_preset reads back.
        preset._named_params.set (juce::Identifier (definition.type_id), double (param->value->get_ranged_value()));
    }

    preset._properties = get_all_current_properties();
    return preset;
}

std::shared_ptr<PluginParam> VoiceBlock::_find_param (const juce::String& specific_id) const
{
    // Only _params is searched. The on/off parameter is held apart in _on_param.
    for (const auto& param : _params)
        if (param != nullptr && param->description.type_id == specific_id)
            return param;
    return nullptr;
}

bool VoiceBlock::is_switched_on() const noexcept
{
    // Exactly 0.5 counts as off.
    return _on_param == nullptr || _on_param->value->get_value_01() > 0.5f;
}

} // namespace tlvn
