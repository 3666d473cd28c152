#pragma once

#include "ui_kit/layoutable.h"
#include "ui_kit/named_colour.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace tlvn
{

class PluginParam;
class SynthView;
class TlvnUndoManager;

/** A transparent layer over the Rozo picture: one hand per sounding voice, pointing clockwise
    from twelve o'clock by where the voice plays in the sample (a whole turn is the whole sample),
    and a handle on the oscillator's position: a vertical drag anywhere on it moves the position
    (dragging up raises it; 70 % of the height is the whole range) and a double click resets it,
    each as one named undo step.

    A 50 ms message-thread timer stores the voices' positions (published atomics) and repaints
    when they changed; `paint` draws the stored positions only, so it may run on the OpenGL
    render thread. The hands hide while the oscillator is greyed out. Message thread otherwise. */
class RozoPosDisplay : public juce::Component, public Layoutable, public juce::Timer
{
public:
    static constexpr int timer_ms = 50;

    /** The position of every voice slot in turns (0..1), -1 for a voice that does not sound. */
    using PositionSource = std::function<std::vector<float>()>;

    /** A drag over this part of the height spans the whole range. */
    static constexpr float drag_span = 0.7f;

    /** The position parameter and the editor come through the editor; without one the hands show
        but the mouse does nothing. */
    RozoPosDisplay (PluginUi* plugin_ui, PositionSource position_source);

    /** Ends a drag still under way: the host may close the editor while the button is down, and
        the gesture, the undo step and the pointer must not stay caught. */
    ~RozoPosDisplay() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    bool is_dragging() const { return _drag_start >= 0.0f; }

    /** Where each voice of `synth` plays: -1 for a voice that does not sound, else the position
        parameter as that voice hears it (with its modulation), in turns, a negative value
        wrapped once round. */
    static std::vector<float> voice_positions (const SynthView& synth, const PluginParam& position);

    /** A position source over the synthesizer and the position parameter; one that yields no
        voices when either is missing. */
    static PositionSource source_of (std::shared_ptr<SynthView> synth, std::shared_ptr<PluginParam> position);

    std::vector<float> _positions;
    PositionSource _position_source;
    NamedColour _pos_bar { "pos_bar" };
    NamedColour _pos_bar_v2 { "pos_bar_v2" };
    /** Kept for the layout's colour names; not drawn. */
    NamedColour _pos_area_v2 { "pos_area_v2" };
    /** The decomposition's mode, which the oscillator page copies in: 2 draws in the grain colour. */
    int _mode = -1;
    std::shared_ptr<PluginParam> _pos_param;
    /** The normalised position when the drag began; -1 while no drag is under way. */
    float _drag_start = -1.0f;

    /** How often `paint` ran; for tests. */
    std::atomic<int> _paints { 0 };

private:
    /** The instance's, which outlives every editor: a drag the destructor ends still closes its
        step while the editor goes. */
    TlvnUndoManager* _undo_manager;

    /** Leaves the drag: pointer freed, gesture ended, undo step closed. */
    void end_drag();
};

} // namespace tlvn
