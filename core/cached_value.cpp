#include "core/cached_value.h"

#include "core/tree_edit.h"

#include <cmath>
#include <limits>

namespace tlvn
{

CachedValue::CachedValue (juce::ValueTree node, const juce::Identifier& property, juce::UndoManager* undo_manager)
    : _node (std::move (node))
    , _property (property)
    , _undo_manager (undo_manager)
    , _value (read_property())
{
    _node.addListener (this);
}

CachedValue::~CachedValue()
{
    _node.removeListener (this);
}

float CachedValue::read_property() const
{
    const double value = _node.getProperty (_property, 0.0);

    // Stored states may hold any double, and converting one beyond the float range is undefined:
    // such a value reads as the infinity of its sign, which the owner's range then limits.
    constexpr double largest = std::numeric_limits<float>::max();
    if (value > largest)
        return std::numeric_limits<float>::infinity();
    if (value < -largest)
        return -std::numeric_limits<float>::infinity();

    return float (value);
}

void CachedValue::set_value_wo_um (float value)
{
    if (std::isnan (value))
        return;

    const float cached = _value.load (std::memory_order_relaxed);
    if (! std::isnan (cached) && cached == value)
        return;

    _value.store (value, std::memory_order_relaxed);
    write_property (value, nullptr);
}

void CachedValue::write_property (float value, juce::UndoManager* undo_manager)
{
    // juce::var compares in the stored value's type: a stored bool or int would count as equal to
    // most new values and swallow the write for good. Stored data may hold either.
    if (_node.hasProperty (_property) && ! _node[_property].isDouble())
    {
        _replacing_type = true;
        TreeEdit::remove_property (_node, _property, undo_manager);
        _replacing_type = false;
    }

    TreeEdit::set_property (_node, _property, double (value), undo_manager);
}

void CachedValue::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    if (property == _property && node == _node && ! _replacing_type)
        _value.store (read_property(), std::memory_order_relaxed);
}

} // namespace tlvn
