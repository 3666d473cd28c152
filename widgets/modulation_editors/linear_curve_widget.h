#pragma once

#include "core/value_tree_signals.h"
#include "modulation/linear_curve_data.h"
#include "state/lock_with_counter.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/named_colour.h"
#include "widgets/modulation_editors/linear_curve_edit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tlvn
{

class TlvnUndoManager;

/** The editor of a breakpoint curve kept in one property of a tree: a click adds a point (or
    grabs the one within reach), a drag moves it, a double click removes an inner point. Every
    gesture writes the whole curve to the property as one named undo step; the widget keeps no
    copy and reads the property at every event and paint. Without an undo manager it only draws.

    A stored curve that does not read is shown as the identity, and the message line says so
    once; nothing is written until the user edits. Message thread only. */
class LinearCurveWidget : public juce::Component, public Layoutable
{
public:
    LinearCurveWidget (PluginUi* plugin_ui, juce::ValueTree tree, juce::Identifier id, TlvnUndoManager* um);
    ~LinearCurveWidget() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** The gestures at pixel positions, as the mouse handlers run them. */
    void press (juce::Point<float> where);
    void drag (juce::Point<float> where);
    void release();
    void double_click (juce::Point<float> where);

    /** The curve the property holds now, the identity when it is missing or does not read. */
    LinearCurveData read_curve() const;

    CurveFrame frame() const { return { (float) getWidth(), (float) getHeight(), _dot_size }; }

    /** The message line's text for a stored curve that does not read. */
    static constexpr const char* unreadable_msg = "The stored curve could not be read: it shows as a straight line";

    NamedColour _line_clr { "shade6" };
    NamedColour _dot_clr { "shade6" };
    float _dot_size = 0.05f;
    float _thick = 0.01f;

    /** Set by an owner whose curve lives in the synth setup, which the audio side reads under the
        model's state lock: writes then hold that lock. */
    std::shared_ptr<LockWithCounter> _state_lock;

    int get_drag_index() const { return _drag_idx; }

private:
    void write (const LinearCurveData& curve);
    void report_if_unreadable();

    juce::ValueTree _tree;
    juce::Identifier _id;
    ValueTreeSignals _tree_signals;
    TlvnUndoManager* _um;
    int _drag_idx = -1;
    bool _reported_unreadable = false;
};

} // namespace tlvn
