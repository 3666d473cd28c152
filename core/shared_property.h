#pragma once

#include "core/signal.h"

#include <atomic>
#include <memory>
#include <type_traits>

namespace tlvn
{

class Selectable;

/** The state that all holders of one shared property share: the value and the two signals
    that every holder re-emits. Message thread only. */
template <typename T>
class Property : public virtual Receiver
{
public:
    Property (const juce::String& name, const T& value)
        : _on_change (name.isEmpty() ? juce::String() : "Property " + name + ": _on_change")
        , _on_change_trigger (name.isEmpty() ? juce::String() : "Property " + name + ": _on_change_trigger")
        , _name (name)
        , _value (value)
    {
    }

    ~Property() override { unlink_from_all(); }

    Signal<T> _on_change;
    Signal<> _on_change_trigger;
    juce::String _name;
    T _value;
};

/** One holder of a named value that several objects hold at once. Every holder has its own
    signals, so a listener's connections end with the holder it connected to, while the value
    lives until the last holder goes. */
template <typename T>
class SharedProperty : public Receiver
{
public:
    SharedProperty (const juce::String& name, const T& value)
        : _on_change ("SharedProperty::_on_change")
        , _on_change_trigger ("Property::_on_change_trigger")
        , _name (name)
        , _property (std::make_shared<Property<T>> (name, value))
    {
        _connect();
        _set_debug_name();
    }

    SharedProperty (const SharedProperty& other)
        : Receiver()
        , _on_change ("SharedProperty::_on_change")
        , _on_change_trigger ("Property::_on_change_trigger")
        , _name (other._name)
        , _property (other._property)
    {
        _connect();
        _set_debug_name();
    }

    /** Makes this holder a holder of `other`'s property: the slots connected to this holder
        are dropped, and from now on it shows and announces the value all holders of `other`
        share. Its own earlier property lives on while other holders keep it. */
    SharedProperty& operator= (const SharedProperty& other)
    {
        if (&other == this)
            return *this;

        _on_change.unlink_from_all();
        _on_change_trigger.unlink_from_all();
        unlink_from_all();

        _property = other._property;
        _connect();
        return *this;
    }

    ~SharedProperty() override { unlink_from_all(); }

    const T& get() const { return _property->_value; }

    /** Stores the value if it differs and announces it on every holder: first every holder's
        change signal, then every holder's trigger. The triggers are skipped when a change slot
        destroyed the last holder. This holder may be gone when the call returns. */
    void set (const T& value)
    {
        BailoutChecker checker (nullptr);
        set_through (checker, value);
    }

    /** The step that set() and BailoutChecker::set share. */
    void set_through (BailoutChecker& checker, const T& value)
    {
        // Kept locally: a slot may destroy this holder, the property survives it as long as
        // another holder does, and the checker tells when it did not.
        auto* property = _property.get();

        if (property->_value == value)
            return;

        property->_value = value;

        if (checker.emit (property->_on_change, value) == BailoutState::go_on)
            checker.emit (property->_on_change_trigger);
    }

    /** Announces the current value again on every holder, as a change to it would: first
        every holder's change signal, then every holder's trigger. For a newcomer that must
        follow a value set before it listened. This holder may be gone when the call returns. */
    void announce()
    {
        BailoutChecker checker (nullptr);
        auto* property = _property.get();
        const T value = property->_value;
        if (checker.emit (property->_on_change, value) == BailoutState::go_on)
            checker.emit (property->_on_change_trigger);
    }

    const juce::String& get_name() const { return _name; }

    Signal<T> _on_change;
    Signal<> _on_change_trigger;

private:
    void _connect()
    {
        _property->_on_change.connect (this, [this] (T value) { _on_change.emit (value); });
        _property->_on_change_trigger.connect (this, [this] { _on_change_trigger.emit(); });
    }

    void _set_debug_name()
    {
        _on_change.set_debug_name (_name.isEmpty() ? juce::String()
                                                   : "SharedProperty " + _name + "::_on_change");
    }

    juce::String _name;
    std::shared_ptr<Property<T>> _property;
};

extern template class Property<bool>;
extern template class Property<float>;
extern template class Property<juce::String>;
extern template class Property<Selectable*>;
extern template class SharedProperty<bool>;
extern template class SharedProperty<float>;
extern template class SharedProperty<juce::String>;
extern template class SharedProperty<Selectable*>;

/** A value read and written atomically, for flags and counters that several threads share.
    Copies take the source's current value, so atoms can live in arrays. */
template <typename T>
class Atom
{
public:
    Atom (T value = T())
        : _value (value)
    {
    }

    Atom (const Atom& other)
        : _value (other.load())
    {
    }

    Atom& operator= (const Atom& other)
    {
        store (other.load());
        return *this;
    }

    T load() const { return _value.load (std::memory_order_acquire); }
    void store (T value) { _value.store (value, std::memory_order_release); }

    /** Stores the value and returns the one it replaced, in one atomic step. */
    T exchange (T value) { return _value.exchange (value, std::memory_order_acq_rel); }

    /** Adds to an integer atom and returns the value before the addition, in one atomic step. */
    template <typename U = T, std::enable_if_t<std::is_integral_v<U>, int> = 0>
    T fetch_add (T amount)
    {
        return _value.fetch_add (amount, std::memory_order_acq_rel);
    }

    /** Adds to an integer atom that only the calling thread ever writes (others only read it):
        a plain load and store, without the locked step of `fetch_add`, which a second writer
        could interleave with. */
    template <typename U = T, std::enable_if_t<std::is_integral_v<U>, int> = 0>
    void add_as_sole_writer (T amount)
    {
        _value.store (_value.load (std::memory_order_relaxed) + amount, std::memory_order_release);
    }

private:
    std::atomic<T> _value;
};

} // namespace tlvn
