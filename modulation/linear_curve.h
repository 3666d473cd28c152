#pragma once

#include "core/realtime_ptr.h"
#include "core/signal.h"
#include "core/value_tree_signals.h"
#include "modulation/linear_curve_data.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace tlvn
{

/** A linear curve bound to one property of a tree: it keeps the data of the property's current
    value, follows the property's changes on the message thread and hands every new data object
    to the audio thread, which maps values through the 128-entry table without a lock, a search
    or an allocation. The curve never writes the tree; the undo manager is kept for editors. */
class LinearCurve : public Receiver
{
public:
    /** The data of the tree's property (the identity when it is missing), current at once. */
    LinearCurve (juce::ValueTree tree, juce::UndoManager* undo_manager, juce::Identifier property);
    ~LinearCurve() override;

    LinearCurve (const LinearCurve&) = delete;
    LinearCurve& operator= (const LinearCurve&) = delete;

    /** The curve at x: table entry trunc(clamp(x, 0, 1) × 127), no interpolation; 0 for an
        empty table. Audio thread (adopts the newest data when its lock is free) and message
        thread (reads the newest data). */
    float map_value (float x) const noexcept;

    /** The curve applied to x in -1..+1: rescaled into 0..1, looked up, and back; -1 for an
        empty table. */
    float map_bipolar_value (float x) const noexcept;

    /** The newest data (message thread). */
    std::shared_ptr<LinearCurveData> get_data() const { return _data.get_next(); }

    juce::ValueTree get_tree() const { return _tree; }
    const juce::Identifier& get_property() const { return _property; }
    juce::UndoManager* get_undo_manager() const { return _undo_manager; }

    /** After a new data object has been published. */
    Signal<> _on_change { "LinearCurve::_on_change" };

    mutable RealTimePtr<LinearCurveData> _data;

private:
    static int table_index (float u) noexcept
    {
        // NaN reads the first entry, like a value below the range.
        return u > 0.0f ? int (juce::jmin (u, 1.0f) * float (LinearCurveData::lookup_size - 1)) : 0;
    }

    juce::ValueTree _tree;
    ValueTreeSignals _signals;
    juce::UndoManager* _undo_manager;
    juce::Identifier _property;
};

} // namespace tlvn
