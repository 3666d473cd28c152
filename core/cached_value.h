#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

namespace tlvn
{

/** One float property of one tree node, mirrored in an atomic float that any thread may read
    (the audio thread reads parameter values this way). */
class CachedValue : public juce::ValueTree::Listener
{
public:
    CachedValue (juce::ValueTree node, const juce::Identifier& property, juce::UndoManager* undo_manager);
    ~CachedValue() override;

    CachedValue (const CachedValue&) = delete;
    CachedValue& operator= (const CachedValue&) = delete;

    /** The cached value; safe on any thread. */
    float get() const noexcept { return _value.load (std::memory_order_relaxed); }

    /** Writes the property without undo when the value changes. A NaN is never written; a
        NaN in the cache is replaced by any other value. */
    void set_value_wo_um (float value);

    /** Writes the property as a double through `undo_manager` (null: without undo). */
    void write_property (float value, juce::UndoManager* undo_manager);

    /** True while write_property replaces a value stored as another type: the property is
        briefly missing then, which is no change of value. */
    bool is_replacing_type() const noexcept { return _replacing_type; }

    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override;

    const juce::ValueTree& get_node() const { return _node; }
    const juce::Identifier& get_property() const { return _property; }
    juce::UndoManager* get_undo_manager() const { return _undo_manager; }

private:
    float read_property() const;

    juce::ValueTree _node;
    juce::Identifier _property;
    juce::UndoManager* _undo_manager;
    std::atomic<float> _value;
    bool _replacing_type = false;
};

} // namespace tlvn
