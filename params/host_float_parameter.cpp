#include "params/host_float_parameter.h"

#include <atomic>
#include <bit>
#include <cmath>

namespace tlvn
{

namespace host_float_parameter_detail
{
namespace
{
// JUCE keeps a float parameter's value in a private member that only its own setValue writes,
// with no hook before the write; the check must come first, so this class writes the member
// itself. The pointer to it is named in an explicit instantiation, where access is not checked.
using StoredValue = std::atomic<float> juce::AudioParameterFloat::*;

struct StoredValueTag
{
    friend StoredValue stored_value (StoredValueTag);
};

template <StoredValue member>
struct StoredValueAccess
{
    friend StoredValue stored_value (StoredValueTag) { return member; }
};

template struct StoredValueAccess<&juce::AudioParameterFloat::value>;
} // namespace
} // namespace host_float_parameter_detail

void HostFloatParameter::setValue (float value_01)
{
    // The value held is always finite: it is the last finite one set.
    if (! std::isfinite (value_01))
        value_01 = convertTo0to1 (get());

    // What the base class's setValue does, and the count moves only when the stored bits do.
    const float ranged = convertFrom0to1 (value_01);
    const float before = (this->*stored_value (host_float_parameter_detail::StoredValueTag {})).exchange (ranged);
    if (std::bit_cast<std::uint32_t> (before) != std::bit_cast<std::uint32_t> (ranged))
        _changes.fetch_add (1, std::memory_order_release);
    valueChanged (get());
}

} // namespace tlvn
