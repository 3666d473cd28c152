#include "params/float_value.h"

#include <utility>

#include "core/message_thread_access.h"
#include "core/to_string.h"
#include "params/host_float_parameter.h"
#include "params/value_text.h"
#include "state/ids.h"
#include "state/vt_helpers.h"

#include <algorithm>
#include <cmath>
#include <bit>
#include <limits>
#include <mutex>
#include <vector>

namespace tlvn
{
namespace float_value_detail
{
namespace
{

// Written so that NaN lands on the lower bound: stored data may hold one.
float clamp_01 (float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

float clamp_to (const juce::NormalisableRange<float>& range, float x)
{
    return x > range.start ? (x < range.end ? x : range.end) : range.start;
}

} // namespace
} // namespace float_value_detail

//==============================================================================
FloatValue::FloatValue()
    : _cached_pair (pack (nothing_cached, nothing_cached))
    , _from_01_pair (pack (std::numeric_limits<float>::quiet_NaN(), 0.0f))
{
    set_default_conversion_methods (2);
}

FloatValue::~FloatValue() = default;

std::uint64_t FloatValue::pack (float ranged, float normalised)
{
    return (std::uint64_t (std::bit_cast<std::uint32_t> (ranged)) << 32)
           | std::bit_cast<std::uint32_t> (normalised);
}

std::pair<float, float> FloatValue::get_cached_pair() const
{
    const auto pair = _cached_pair.load (std::memory_order_relaxed);
    return { std::bit_cast<float> (std::uint32_t (pair >> 32)), std::bit_cast<float> (std::uint32_t (pair)) };
}

float FloatValue::get_value_01() const
{
    const float ranged = get_ranged_value();
    const auto [cached_ranged, cached_01] = get_cached_pair();

    if (ranged == cached_ranged)
        return cached_01;

    const float value_01 = normalise (ranged);
    _cached_pair.store (pack (ranged, value_01), std::memory_order_relaxed);
    return value_01;
}

float FloatValue::normalise (float ranged) const
{
    const auto& range = _get_range();
    return float_value_detail::clamp_01 (range.convertTo0to1 (float_value_detail::clamp_to (range, ranged)));
}

float FloatValue::convert_from_01 (float value_01) const
{
    const auto pair = _from_01_pair.load (std::memory_order_relaxed);
    if (std::bit_cast<float> (std::uint32_t (pair >> 32)) == value_01)
        return std::bit_cast<float> (std::uint32_t (pair));

    const auto& range = _get_range();
    const float ranged = float_value_detail::clamp_to (range, range.snapToLegalValue (range.convertFrom0to1 (float_value_detail::clamp_01 (value_01))));
    _from_01_pair.store (pack (value_01, ranged), std::memory_order_relaxed);
    return ranged;
}

float FloatValue::convert_to_01 (float ranged) const
{
    const auto& range = _get_range();
    return normalise (range.snapToLegalValue (float_value_detail::clamp_to (range, ranged)));
}

void FloatValue::set_default_conversion_methods (int decimals)
{
    // The range belongs to this value, which owns the functions.
    const auto span = [this] { return _get_range().getRange().getLength(); };
    if (decimals > 0)
        _value_to_text = [decimals, span] (float ranged) { return ValueText::fixed (ValueText::zero_snapped (ranged, span()), decimals); };
    else
        _value_to_text = [span] (float ranged) { return ValueText::general (ValueText::zero_snapped (ranged, span())); };

    _text_to_value = [] (juce::String text) { return ValueText::leading_number (text); };
}

//==============================================================================
/** Announces on the message thread what host threads left behind. One per process, created by
    the first host parameter that needs it and deleted when JUCE shuts down, so it never dies
    while a timer call may still reach it. Host threads never touch it: they only store atomics
    in their parameter. */
class HostParameter::Poller : private juce::Timer, private juce::DeletedAtShutdown
{
public:
    Poller() { startTimer (poll_interval_ms); }

    ~Poller() override
    {
        stopTimer();
        clearSingletonInstance();
    }

    void add (HostParameter* parameter)
    {
        const std::lock_guard lock (_mutex);
        _parameters.push_back (parameter);
    }

    /** Blocks while an announcement runs on another thread, so a parameter is never announced
        once its destructor has passed this call. */
    void remove (HostParameter* parameter)
    {
        const std::lock_guard lock (_mutex);
        std::replace (_parameters.begin(), _parameters.end(), parameter,
                      static_cast<HostParameter*> (nullptr));

        if (_polling_depth == 0)
            compact();
    }

    JUCE_DECLARE_SINGLETON (Poller, false)

private:
    void timerCallback() override
    {
        // Recursive: a slot may create or destroy host parameters on this thread. Entries are
        // visited by index and only cleared meanwhile, so such changes keep the walk valid.
        const std::lock_guard lock (_mutex);
        ++_polling_depth;

        for (size_t i = 0; i < _parameters.size(); ++i)
            if (auto* parameter = _parameters[i])
                parameter->announce_pending_change();

        if (--_polling_depth == 0)
            compact();
    }

    void compact() { std::erase (_parameters, nullptr); }

    std::recursive_mutex _mutex;
    std::vector<HostParameter*> _parameters;
    int _polling_depth = 0;
};

JUCE_IMPLEMENT_SINGLETON (HostParameter::Poller)

HostParameter::HostParameter (juce::RangedAudioParameter& parameter, const ParamDescription& description,
                              juce::String undo_name)
    : _parameter (&parameter)
    , _float_parameter (dynamic_cast<const juce::AudioParameterFloat*> (&parameter))
    , _range (parameter.getNormalisableRange())
    , _default_01 (parameter.getDefaultValue())
{
    // Our own float parameters count their changes; the value read is theirs alone, and stays
    // the last one after detach(), so the count stands for it all its life.
    if (dynamic_cast<const HostFloatParameter*> (&parameter) != nullptr)
        _change_count = &HostFloatParameter::change_count();

    _parameter->addListener (this);
    _type_id = _parameter->getParameterID();
    _object_id = _type_id;
    _undo_name = std::move (undo_name);
    set_default_conversion_methods (description.decimals);

    Poller::getInstance()->add (this);
}

HostParameter::~HostParameter()
{
    detach();
}

void HostParameter::detach()
{
    if (_parameter == nullptr)
        return;

    _ranged_when_detached = get_ranged_value();

    // First the parameter: removing the listener waits for a host thread that is calling it.
    _parameter->removeListener (this);

    if (auto* poller = Poller::getInstanceWithoutCreating())
        poller->remove (this);

    _gesture_flush = nullptr;
    _float_parameter = nullptr;
    _parameter = nullptr;
}

float HostParameter::get_ranged_value() const
{
    // A float parameter's ranged value is one atomic read; other kinds convert.
    if (_float_parameter != nullptr)
        return _float_parameter->get();

    if (_parameter == nullptr)
        return _ranged_when_detached;

    return _parameter->convertFrom0to1 (_parameter->getValue());
}

float HostParameter::get_default_value_01() const
{
    return _default_01;
}

const juce::NormalisableRange<float>& HostParameter::_get_range() const
{
    return _parameter != nullptr ? _parameter->getNormalisableRange() : _range;
}

void HostParameter::set_and_notify (float value_01)
{
    // Tells the host and every listener, this one included.
    _parameter->setValueNotifyingHost (value_01);
}

void HostParameter::set_value_01_wo_um (float value_01)
{
    if (_parameter == nullptr)
        return;

    value_01 = float_value_detail::clamp_01 (value_01);
    set_and_notify (value_01);

    if (get_value_01() != value_01)
        _on_value01_changed.emit_async (value_01);
}

void HostParameter::set_value_01_as_part_of_gesture (float value_01)
{
    if (_parameter == nullptr)
        return;

    value_01 = float_value_detail::clamp_01 (value_01);
    set_and_notify (value_01);

    if (get_value_01() != value_01)
        _on_value01_changed.emit (value_01);
}

void HostParameter::begin_gesture()
{
    if (_parameter == nullptr)
        return;

    // Nested begins keep the outermost start, and only the outermost pair reaches the host: the
    // step goes back to where the user began, and a host recording touches sees one touch.
    if (_gesture_depth++ > 0)
        return;

    _gesture_start_01 = _parameter->getValue();
    {
        const juce::ScopedValueSetter<bool> own (_announcing_own_gesture, true);
        _parameter->beginChangeGesture();
    }
    _on_gesture_changed.emit (true);
}

void HostParameter::end_gesture()
{
    if (_parameter == nullptr)
        return;

    // An inner end leaves the gesture open; an end without any begin told the host nothing to
    // end, but still writes the value as one step.
    const bool ends_a_gesture = _gesture_depth > 0;
    if (ends_a_gesture && --_gesture_depth > 0)
        return;

    if (ends_a_gesture)
    {
        const juce::ScopedValueSetter<bool> own (_announcing_own_gesture, true);
        _parameter->endChangeGesture();
    }

    // The parameter-state object writes values into the tree on its own timer, without undo
    // (so host automation never becomes a step); the gesture's one step is written here, from
    // where it began, however far that timer has moved the tree during the drag.
    const auto start_01 = std::exchange (_gesture_start_01, std::nullopt);
    if (_gesture_flush)
        _gesture_flush (start_01);

    if (ends_a_gesture)
        _on_gesture_changed.emit (false);
}

void HostParameter::parameterValueChanged (int, float value_01)
{
    // A host's NaN reaches the listeners as given, though the parameter kept its last value.
    if (! std::isfinite (value_01) && _parameter != nullptr)
        value_01 = _parameter->getValue();

    if (MessageThreadAccess::this_thread_has_it())
    {
        // Supersedes whatever a host thread left for the poller. The parameter is read after
        // the flag is cleared: a host thread that stored a newer value before that is heard
        // here, one that stores it afterwards sets the flag again. The value as given stands
        // for the parameter's own reading of it, which a skewed range may round.
        _change_pending.exchange (false);
        const float newest = _parameter != nullptr ? _parameter->getValue() : value_01;
        _on_value01_changed.emit (std::abs (newest - value_01) < 1.0e-5f ? value_01 : newest);
        return;
    }

    _pending_value_01.store (value_01, std::memory_order_relaxed);
    _change_pending.store (true, std::memory_order_release);
}

void HostParameter::parameterGestureChanged (int, bool gesture_is_starting)
{
    // Our own begin and end announce themselves once, after the framework has told the host;
    // only a gesture someone else started on the parameter is relayed from here.
    if (_announcing_own_gesture)
        return;

    _on_gesture_changed.emit (gesture_is_starting);
}

void HostParameter::announce_pending_change()
{
    if (_change_pending.exchange (false, std::memory_order_acquire))
        _on_value01_changed.emit (_pending_value_01.load (std::memory_order_relaxed));
}

//==============================================================================
NodeValue::NodeValue (juce::ValueTree node, juce::UndoManager* undo_manager,
                      juce::NormalisableRange<float> range, float ranged_default)
    : _node (std::move (node))
    , _cached (_node, ID::VALUE, undo_manager)
    , _range (std::move (range))
{
    // Stored data may hold any var there, a NaN among them, whose JUCE text is undefined.
    _type_id = _node.hasProperty (ID::PARAM_TYPE_ID) ? var_text (_node[ID::PARAM_TYPE_ID]) : ID::INVALID.toString();
    _object_id = VTHelpers::get_object_id_as_string (_node);

    // The cached value hears of this through its own listener.
    if (! _node.hasProperty (ID::VALUE))
        _node.setProperty (ID::VALUE, double (ranged_default), nullptr);

    _node.addListener (this);
}

NodeValue::~NodeValue()
{
    _node.removeListener (this);
}

float NodeValue::get_ranged_value() const
{
    return _cached.get();
}

const juce::NormalisableRange<float>& NodeValue::_get_range() const
{
    return _range;
}

void NodeValue::set_value_01_wo_um (float value_01)
{
    {
        const ScopedStateLock lock (_state_lock);
        _cached.set_value_wo_um (_range.convertFrom0to1 (float_value_detail::clamp_01 (value_01)));
    }
    _on_value01_changed.emit_async (value_01);
}

void NodeValue::set_value_01_as_part_of_gesture (float value_01)
{
    const float ranged = _range.convertFrom0to1 (float_value_detail::clamp_01 (value_01));

    // Through the undo manager, so the change joins the transaction the caller opened; the
    // cached value follows the property.
    if (ranged != _cached.get())
    {
        const ScopedStateLock lock (_state_lock);
        _cached.write_property (ranged, _cached.get_undo_manager());
    }

    _on_value01_changed.emit (value_01);
}

void NodeValue::begin_gesture()
{
    _on_gesture_changed.emit (true);
}

void NodeValue::end_gesture()
{
    _on_gesture_changed.emit (false);
}

void NodeValue::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    // A missing value is the middle of a type replacement, or of its undo: no change of value.
    if (property != ID::VALUE || node != _node || _cached.is_replacing_type() || ! node.hasProperty (property))
        return;

    // JUCE calls the listeners of a node in no order we control, so the cached value may not
    // have heard of the change yet: bring it up to date before slots read it back.
    _cached.valueTreePropertyChanged (node, property);

    _on_value01_changed.emit (normalised_of_property (_cached.get()));
}

//==============================================================================
ValueTreeParameter::ValueTreeParameter (juce::ValueTree node, const ParamDescription& description,
                                        juce::UndoManager* undo_manager, juce::String undo_name)
    : NodeValue (std::move (node), undo_manager, description.get_range(), description.get_ranged_default())
    , _default_01 (description.default_01)
{
    _undo_name = std::move (undo_name);
}

//==============================================================================
ModulationDepthParam::ModulationDepthParam (juce::ValueTree node, juce::String name,
                                            juce::UndoManager* undo_manager)
    : NodeValue (std::move (node), undo_manager, juce::NormalisableRange<float> (-1.0f, 1.0f), 0.0f)
{
    _undo_name = "Change ModDepth " + name;
}

} // namespace tlvn
