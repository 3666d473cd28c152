#pragma once

#include "core/signal.h"
#include "core/to_string.h"
#include "core/value_tree_signals.h"
#include "state/lock_with_counter.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tlvn
{

/** A small named settings store: one tree whose properties are the settings, a signal for every
    change of a setting, a modified flag for changes the user has not saved, and setup files.
    Message thread only. */
class Setup : public Receiver
{
public:
    /** The tree's type is `name`; it has no properties yet. */
    explicit Setup (juce::String name);
    ~Setup() override;

    /** Registers a key with its default: never touches the modified flag. */
    void init_var (juce::String key, juce::var value);

    /** The user's change of a setting. A value equal under var equality (an int 2 where a double
        2.0 is stored) changes nothing; otherwise the value is stored, then the setup becomes
        modified. */
    void set_var (juce::String key, juce::var value);

    /** Writes the tree as the whole file, through a temporary file beside it, and returns what
        happened as a text for the user. `mark_saved` clears the modified flag on success. */
    juce::String save_as_file (juce::File file, bool mark_saved);

    /** Takes every setting the file holds (keys it lacks keep their values) and clears the
        modified flag. A file that is missing, unreadable, corrupt or of another setup changes
        nothing. Returns what happened as a text for the user. */
    juce::String load_from_file (juce::File file);

    /** load_from_file's work on the file's bytes; `path` stands for the file in the texts. */
    juce::String _load_from_bytes (const void* data, size_t num_bytes, const juce::String& path);

    juce::ValueTree get_value_tree() const { return _tree; }
    bool is_modified() const { return _modified; }
    void set_modified (bool modified);

    /** From now on the setup's own changes of its tree hold `lock`: the instance's state lock,
        under which the host's thread copies the tree into the host state. Code that edits the
        tree directly takes the same lock. */
    void share_lock (std::shared_ptr<LockWithCounter> lock);

    /** The shared lock, or none. */
    const std::shared_ptr<LockWithCounter>& get_lock() const { return _lock; }

    /** Setup files are a few hundred bytes; anything far bigger is not one. */
    static constexpr juce::int64 max_file_size = 4 * 1024 * 1024;

private:
    /** Sets a property of the tree, under the shared lock when there is one. */
    void set_property (const juce::Identifier& key, const juce::var& value);

    juce::ValueTree _tree;
    ValueTreeSignals _signals;
    bool _modified = false;
    std::shared_ptr<LockWithCounter> _lock;

public:
    /** (key, new value) after any change of a setting, whoever made it. */
    Signal<juce::String, juce::var> _on_var_changed { "Setup::_on_var_changed" };
    Signal<bool> _on_modified_changed { "Setup::_on_modified_changed" };
};

namespace setup_detail
{
template <typename T>
T from_var (const juce::var& v);

template <>
inline int from_var<int> (const juce::var& v)
{
    // var's own conversion of a double is a plain cast: undefined for a NaN or a number out of
    // the int range, which a setup file may hold.
    if (v.isDouble())
    {
        const double d = v;
        if (std::isnan (d))
            return 0;
        return static_cast<int> (
            juce::jlimit (double (std::numeric_limits<int>::min()), double (std::numeric_limits<int>::max()), d));
    }

    return static_cast<int> (v);
}

template <>
inline double from_var<double> (const juce::var& v)
{
    return static_cast<double> (v);
}

template <>
inline juce::String from_var<juce::String> (const juce::var& v)
{
    return var_text (v); // var's own text of a NaN is undefined
}

/** The number a stored value stands for: numbers and bools as they are, texts that are a
    number as that number; nothing for a NaN, an infinity, other texts, arrays and objects. */
inline std::optional<double> number_of (const juce::var& v)
{
    double d = 0.0;
    if (v.isInt() || v.isInt64() || v.isDouble() || v.isBool())
        d = static_cast<double> (v);
    else if (v.isString())
    {
        const auto text = v.toString().trim();
        if (text.isEmpty() || ! text.containsOnly ("0123456789+-.eE") || ! text.containsAnyOf ("0123456789"))
            return std::nullopt;
        d = text.getDoubleValue();
    }
    else
        return std::nullopt;

    if (! std::isfinite (d))
        return std::nullopt;
    return d;
}

template <>
inline juce::var from_var<juce::var> (const juce::var& v)
{
    // A deep copy: a var array shares its elements with every plain copy, and the setting must
    // not change when someone edits the array the tree holds.
    return v.clone();
}
} // namespace setup_detail

/** One typed setting bound to a key of a setup. get() reads a typed copy without any lookup;
    set() goes through the setup, and the copy follows every change of the key, from any source,
    before _on_change is emitted. Made for int, double, juce::String and juce::var. */
template <typename T>
class SetupVal : public Receiver
{
public:
    SetupVal (std::shared_ptr<Setup> setup, juce::String key, T default_value)
        : _setup (std::move (setup))
        , _key (std::move (key))
        , _value (default_value)
        , _default (default_value)
    {
        jassert (_setup != nullptr);
        _setup->init_var (_key, juce::var (default_value));
        _setup->_on_var_changed.connect (this, [this] (juce::String changed_key, juce::var value)
                                         { on_var_changed (changed_key, value); });
    }

    /** A number that is read as the nearest value within `lowest`..`highest`: a stored value of
        another type, out of range or not a number at all (which reads as the default) never
        reaches its users. For int and double. */
    SetupVal (std::shared_ptr<Setup> setup, juce::String key, T default_value, T lowest, T highest)
        : SetupVal (std::move (setup), std::move (key), default_value)
    {
        static_assert (std::is_arithmetic_v<T>);
        _limits = { lowest, highest };
    }

    ~SetupVal() override { unlink_from_all(); }

    const T& get() const { return _value; }

    /** The value arrives through the setup's signal: setting an unchanged value emits nothing. */
    void set (const T& value) { _setup->set_var (_key, juce::var (value)); }

    const juce::String& get_key() const { return _key; }

    Signal<T> _on_change { "SetupVal::_on_change" };

private:
    void on_var_changed (const juce::String& key, const juce::var& value)
    {
        if (key != _key)
            return;

        auto converted = convert (value);

        // Compared from the old value's side, as the tree decides whether a property changed:
        // var equality is not symmetric (an array "equals" true, but not the other way round),
        // and the value must follow every change the tree announces.
        if (_value == converted)
            return;

        _value = converted;
        _on_change.emit (converted);
    }

    T convert (const juce::var& value) const
    {
        if constexpr (std::is_arithmetic_v<T>)
        {
            if (_limits.has_value())
            {
                const auto number = setup_detail::number_of (value);
                if (! number.has_value())
                    return _default;

                const auto limited = juce::jlimit (double (_limits->first), double (_limits->second), *number);
                if constexpr (std::is_integral_v<T>)
                    return static_cast<T> (std::lround (limited));
                else
                    return static_cast<T> (limited);
            }
        }

        return setup_detail::from_var<T> (value);
    }

    std::shared_ptr<Setup> _setup;
    juce::String _key;
    T _value;
    T _default;
    std::optional<std::pair<T, T>> _limits;
};

} // namespace tlvn
