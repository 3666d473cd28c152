#include "params/plugin_param.h"
#include "params/voice.h"

#include "state/ids.h"
#include "state/vt_helpers.h"

namespace tlvn
{

PluginParam::PluginParam (ParamDescription description_, std::shared_ptr<FloatValue> value_, int num_voices)
    : description (std::move (description_))
    , value (std::move (value_))
    , modulated_value (num_voices)
{
    jassert (value != nullptr);
}

void PluginParam::add_param (juce::ValueTree parent, juce::String type_id)
{
    auto node = VTHelpers::make_unique_value_tree (ID::DYN_PARAM);
    node.setProperty (ID::PARAM_TYPE_ID, type_id, nullptr);
    parent.appendChild (node, nullptr);
}

void PluginParam::_clear_modulated_value()
{
    modulated_value._offset_computer.set_next (std::make_shared<ModValueOffsetComputer>());
}

void PluginParam::_clear_modulated_value_when_stopped()
{
    // The first-use hand-over sets current and next together, which is safe exactly while no
    // reader runs.
    modulated_value._offset_computer.init_with (std::make_shared<ModValueOffsetComputer>());
}

float PluginParam::get_globally_modulated_value() const noexcept
{
    const float modulation = modulated_value._agg_sum.load();
    const float value_01 = juce::jlimit (0.0f, 1.0f, value->get_value_01() + modulation * description.mod_scale);
    return value->convert_from_01 (value_01);
}

void PluginParam::_AT_enforce_update() noexcept
{
    const auto* computer = modulated_value._offset_computer.AT_adopt();
    if (computer == nullptr)
        return;

    float aggregate = 0.0f, anticipated = 0.0f;
    computer->AT_global_sums (aggregate, anticipated);
    modulated_value._agg_sum.store (aggregate);
    modulated_value._anticipated_sum.store (anticipated);
}

void PluginParam::_AT_clear_modulation_sums() noexcept
{
    modulated_value._agg_sum.store (0.0f);
    modulated_value._anticipated_sum.store (0.0f);
    for (auto& offset : modulated_value._voice_offsets)
        offset.store (0.0f);
}

} // namespace tlvn

namespace tlvn
{

float PluginParam::get_modulated_value (const Voice* voice) const noexcept
{
    if (voice == nullptr)
        return get_globally_modulated_value();
    const float modulation = modulated_value.get_voice_offset (voice->_index);
    const float value_01 = juce::jlimit (0.0f, 1.0f, value->get_value_01() + modulation * description.mod_scale);
    return value->convert_from_01 (value_01);
}

float PluginParam::AT_read_modulated_value (const Voice* voice) const noexcept
{
    if (voice == nullptr || voice->_AT_subblock == 0)
        return get_modulated_value (voice);

    if (_AT_read.subblock != voice->_AT_subblock)
    {
        // What get_modulated_value computes for an offset of 0, kept for the sub-block.
        _AT_read.value_01 = juce::jlimit (0.0f, 1.0f, value->get_value_01());
        _AT_read.ranged = value->convert_from_01 (_AT_read.value_01);
        _AT_read.mod_scale = description.mod_scale;
        _AT_read.num_offsets = modulated_value._voice_offsets.size();
        _AT_read.offsets = modulated_value._voice_offsets.begin();
        _AT_read.subblock = voice->_AT_subblock;
    }

    const float modulation = modulated_value.get_voice_offset (voice->_index);
    const float value_01 = juce::jlimit (0.0f, 1.0f, _AT_read.value_01 + modulation * description.mod_scale);
    // The conversion is a function of its argument alone: an unmodulated read reuses it.
    return value_01 == _AT_read.value_01 ? _AT_read.ranged : value->convert_from_01 (value_01);
}

} // namespace tlvn
