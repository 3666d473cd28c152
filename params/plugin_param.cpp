#include "params/plugin_param.h"
#include "params/voice.h"

#include "state/ids.h"
#include "state/vt_helpers.h"

#include <bit>

namespace tlvn
{

PluginParam::PluginParam (ParamDescription description_, std::shared_ptr<FloatValue> value_, int num_voices)
    : description (std::move (description_))
    , value (std::move (value_))
    , modulated_value (num_voices)
{
    jassert (value != nullptr);
    // Both are fixed from here on: the description is the parameter's own and the offsets are
    // sized once.
    _AT_reads.mod_scale = description.mod_scale;
    _AT_reads.num_offsets = modulated_value._voice_offsets.size();
    _AT_reads.offsets = modulated_value._voice_offsets.begin();
    _AT_reads.change_count = value->get_change_count();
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
    _AT_reads.modulated = false;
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

void PluginParam::AT_read_plain() const noexcept
{
    auto& r = _AT_reads;
    // The count first: a change stored after it moves the count past what is kept here.
    if (r.change_count != nullptr)
        r.plain_count = r.change_count->load (std::memory_order_acquire);

    const float value_01 = juce::jlimit (0.0f, 1.0f, value->get_value_01());
    // The conversion is a function of its argument alone: the same bits may keep it.
    if (! r.plain_valid || std::bit_cast<std::uint32_t> (value_01) != std::bit_cast<std::uint32_t> (r.plain_01))
        r.plain_ranged = value->convert_from_01 (value_01);
    r.plain_01 = value_01;
    if (r.change_count != nullptr)
        r.plain_stored = value->get_ranged_value();
    r.plain_valid = true;
}

float PluginParam::AT_read_modulated_value (const Voice* voice) const noexcept
{
    if (voice == nullptr || voice->_AT_subblock == 0)
        return get_modulated_value (voice);

    auto& r = _AT_reads;
    if (r.subblock != voice->_AT_subblock)
    {
        // What get_modulated_value computes for an offset of 0, kept for the sub-block.
        AT_refresh_plain();
        r.value_01 = r.plain_01;
        r.ranged = r.plain_ranged;
        r.subblock = voice->_AT_subblock;
    }

    if (! r.modulated)
        return r.ranged;

    // The offsets as kept beside the read: one cache line less than the array's own.
    const int index = voice->_index;
    const float modulation = juce::isPositiveAndBelow (index, r.num_offsets) ? r.offsets[index].load() : 0.0f;
    const float value_01 = juce::jlimit (0.0f, 1.0f, r.value_01 + modulation * r.mod_scale);
    return value_01 == r.value_01 ? r.ranged : value->convert_from_01 (value_01);
}

float PluginParam::AT_get_globally_modulated_value() const noexcept
{
    AT_refresh_plain();
    const auto& r = _AT_reads;
    const float modulation = modulated_value._agg_sum.load();
    const float value_01 = juce::jlimit (0.0f, 1.0f, r.plain_01 + modulation * r.mod_scale);
    return value_01 == r.plain_01 ? r.plain_ranged : value->convert_from_01 (value_01);
}

} // namespace tlvn
