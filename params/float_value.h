#pragma once

#include "core/cached_value.h"
#include "core/signal.h"
#include "params/param_description.h"
#include "state/lock_with_counter.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace tlvn
{

/** An editable float as widgets, undo code and the engine see it: a ranged value in its own
    units and a normalised value on 0..1, the range that maps between them, text conversions, and
    signals for value changes and for the start and end of user gestures.

    A user edit is: open an undo transaction named `_undo_name`, begin_gesture(), one or more
    set_value_01_as_part_of_gesture(), end_gesture(), close the transaction. set_value_01_wo_um()
    changes the value without an undo step (loading, programmatic updates).

    get_value_01() and convert_from_01() run on the audio thread too: they read atomics only,
    allocate nothing and take no lock. Everything else is message-thread work. */
class FloatValue
{
public:
    FloatValue();
    virtual ~FloatValue();

    FloatValue (const FloatValue&) = delete;
    FloatValue& operator= (const FloatValue&) = delete;

    /** The normalised value. The last conversion is cached as one (ranged, normalised) pair, so
        an unchanged value costs one comparison. */
    virtual float get_value_01() const;
    virtual float get_ranged_value() const = 0;
    virtual float get_default_value_01() const = 0;
    virtual void set_value_01_wo_um (float value_01) = 0;
    virtual void begin_gesture() = 0;
    virtual void end_gesture() = 0;
    virtual void set_value_01_as_part_of_gesture (float value_01) = 0;

    /** Never changes after construction. */
    virtual const juce::NormalisableRange<float>& _get_range() const = 0;

    /** The legal ranged value of a normalised one: clamped to 0..1, mapped, snapped to the
        range's interval, clamped to the range. */
    float convert_from_01 (float value_01) const;

    /** The normalised value of a ranged one, snapped to a legal value first. */
    float convert_to_01 (float ranged) const;

    /** Texts with `decimals` places (fixed when above 0, else the general form with 6
        significant digits), a rounding residue beside zero reading as zero; typed texts read
        by their leading number. */
    void set_default_conversion_methods (int decimals);

    /** How a reader that keeps a value learns that it changed, for the audio thread's caches
        (PluginParam): with `count`, the value may have changed only when the count moved, and
        taking the count (acquire) before reading the value means a later change moves it past
        what was taken. Null: no such promise, the value itself must be compared. Fixed at
        construction. */
    const std::atomic<std::uint64_t>* get_change_count() const noexcept { return _change_count; }

    /** The cached (ranged, normalised) pair; both are `nothing_cached` until the first
        get_value_01(). */
    std::pair<float, float> get_cached_pair() const;

    static constexpr float nothing_cached = -6666666.0f;

    std::function<juce::String (float)> _value_to_text;
    std::function<float (juce::String)> _text_to_value;

    /** The new normalised value after a change. */
    Signal<float> _on_value01_changed { "FloatValue::_on_value01_changed" };

    /** True when a gesture starts, false when it ends. */
    Signal<bool> _on_gesture_changed { "FloatValue::_on_gesture_changed" };

    juce::String _undo_name;
    juce::String _type_id;
    juce::String _object_id;

protected:
    /** The normalised value of a ranged one, without snapping and without the cache. */
    float normalise (float ranged) const;

    const std::atomic<std::uint64_t>* _change_count = nullptr;

private:
    static std::uint64_t pack (float ranged, float normalised);

    mutable std::atomic<std::uint64_t> _cached_pair;
    /** The last conversion of convert_from_01 as (normalised, ranged): every voice reading an
        unmodulated value in every chunk costs one comparison instead of the range's mapping.
        The normalised half starts as not a number, which equals nothing. */
    mutable std::atomic<std::uint64_t> _from_01_pair;
    static_assert (std::atomic<std::uint64_t>::is_always_lock_free);
};

/** A host parameter: the value lives in the processor's parameter, which the host automates and
    stores with its project.

    The host may change the value on any of its threads (the VST3 wrapper does so from its
    processing call). Such a change runs no slot there: for every parameter, automatable or not,
    its newest value is kept in an atomic and announced on the message thread by a shared timer,
    once per burst. Changes made on the message thread are announced at once.

    The value can outlive the processor's parameter (the release pool may hold it after the
    instance closed): the model detaches it first, and from then on it reads its last value and
    ignores every change. */
class HostParameter : public FloatValue, public juce::AudioProcessorParameter::Listener
{
public:
    /** Listens to `parameter`, which the processor owns and which must outlive this or be
        detached from it first. The description's `decimals` shape the texts. */
    HostParameter (juce::RangedAudioParameter& parameter, const ParamDescription& description,
                   juce::String undo_name);
    ~HostParameter() override;

    float get_ranged_value() const override;
    float get_default_value_01() const override;
    void set_value_01_wo_um (float value_01) override;

    /** Tells the host, then `_on_gesture_changed`, once: a begin inside an open gesture only
        nests (the host hears the outermost begin and end alone). */
    void begin_gesture() override;

    /** Ends the gesture and runs the gesture flush, so the value reaches the state tree inside
        the caller's undo transaction, which it closes after this; the host and
        `_on_gesture_changed` hear the end once. An inner end of nested begins does nothing. */
    void end_gesture() override;

    void set_value_01_as_part_of_gesture (float value_01) override;
    const juce::NormalisableRange<float>& _get_range() const override;

    void parameterValueChanged (int parameter_index, float value_01) override;
    void parameterGestureChanged (int parameter_index, bool gesture_is_starting) override;

    /** What end_gesture() runs to write the value into the state tree through the undo manager
        (the model's parameter node of this id), as one change from the normalised value the
        gesture began at (none when end_gesture() came without a begin). Message thread. */
    using GestureFlush = std::function<void (std::optional<float> start_01)>;
    void set_gesture_flush (GestureFlush flush) { _gesture_flush = std::move (flush); }

    /** Writes the value into the state tree through the undo manager as one change from
        `start_01`, as a gesture that began there would; for changes made without a gesture (a
        load) that must still be one undoable step. Message thread. */
    void write_to_state_since (float start_01)
    {
        if (_gesture_flush)
            _gesture_flush (start_01);
    }

    /** Leaves the processor's parameter while it still exists: the listener is removed, the
        value keeps its last reading, and the destructor has nothing left to do. Message thread,
        while no audio thread reads this any more. */
    void detach();
    bool is_detached() const noexcept { return _parameter == nullptr; }

    /** The processor's parameter; only while attached. */
    juce::RangedAudioParameter& get_parameter() const
    {
        jassert (_parameter != nullptr);
        return *_parameter;
    }

    /** How often the message thread looks for host changes made on other threads. */
    static constexpr int poll_interval_ms = 30;

private:
    class Poller;

    void set_and_notify (float value_01);

    /** Message thread: announces a change a host thread left behind, if there is one. */
    void announce_pending_change();

    juce::RangedAudioParameter* _parameter;
    const juce::AudioParameterFloat* _float_parameter;
    const juce::NormalisableRange<float> _range; // a copy for the time after detach()
    const float _default_01;
    float _ranged_when_detached = 0.0f;
    GestureFlush _gesture_flush;
    std::optional<float> _gesture_start_01;
    /** Open begins of this value's own gestures. Message thread. */
    int _gesture_depth = 0;
    /** Set while this value's own begin or end passes through the framework, whose listener
        call must not announce it a second time. Message thread. */
    bool _announcing_own_gesture = false;
    std::atomic<float> _pending_value_01 { 0.0f };
    std::atomic<bool> _change_pending { false };
};

/** The float of a tree node's "value" property, edited with undo, followed when the tree
    changes (undo, redo, loads). The node keeps living with this even when it leaves its tree. */
class NodeValue : public FloatValue, public juce::ValueTree::Listener
{
public:
    ~NodeValue() override;

    float get_ranged_value() const override;
    void set_value_01_wo_um (float value_01) override;
    void begin_gesture() override;
    void end_gesture() override;
    void set_value_01_as_part_of_gesture (float value_01) override;
    const juce::NormalisableRange<float>& _get_range() const override;

    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override;

    const juce::ValueTree& get_node() const { return _node; }

    /** From now on this value's writes of its node hold the instance's state lock: the node
        belongs to the state tree, which the host's thread copies under that lock. */
    void share_lock (std::shared_ptr<LockWithCounter> lock) { _state_lock = std::move (lock); }

protected:
    /** Gives a node without "value" the ranged default, without undo. */
    NodeValue (juce::ValueTree node, juce::UndoManager* undo_manager, juce::NormalisableRange<float> range,
               float ranged_default);

    /** The normalised form of a "value" the tree announces. */
    virtual float normalised_of_property (float ranged) const { return normalise (ranged); }

    juce::ValueTree _node;
    CachedValue _cached;
    juce::NormalisableRange<float> _range;
    std::shared_ptr<LockWithCounter> _state_lock;
};

/** A dynamic parameter of a modulation source: the "value" of its "DYN_PARAM" node, ranged as
    the description of the node's "type_id" says. */
class ValueTreeParameter : public NodeValue
{
public:
    ValueTreeParameter (juce::ValueTree node, const ParamDescription& description,
                        juce::UndoManager* undo_manager, juce::String undo_name);

    float get_default_value_01() const override { return _default_01; }

private:
    float _default_01;
};

/** The depth of one modulation, -1..+1, in the "value" of its "MOD" node; normalised it is
    (depth + 1) / 2. A node without a depth gets 0; the default value reported is that of -1. */
class ModulationDepthParam : public NodeValue
{
public:
    ModulationDepthParam (juce::ValueTree node, juce::String name, juce::UndoManager* undo_manager);

    /** The stored depth limited to -1..+1, where it is used: a stored state may hold any
        number, which would scale the per-voice sums; a NaN reads as no modulation. */
    float get_ranged_value() const override { return limited (NodeValue::get_ranged_value()); }

    float get_value_01() const override { return get_ranged_value() * 0.5f + 0.5f; }
    float get_default_value_01() const override { return 0.0f; }

protected:
    float normalised_of_property (float ranged) const override { return limited (ranged) * 0.5f + 0.5f; }

private:
    static float limited (float depth) noexcept
    {
        if (depth >= -1.0f)
            return depth < 1.0f ? depth : 1.0f;
        return depth < -1.0f ? -1.0f : 0.0f;
    }
};

} // namespace tlvn
