#pragma once

#include "core/signal.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/named_colour.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace tlvn
{

class ParamRegistry;
class PluginParam;
class PluginUi;
class TlvnUndoManager;

/** The envelope curve of an envelope page: attack, decay, sustain and release drawn from the
    envelope's six parameters (looked up as prefix + "_A", "_D", "_S", "_R", "_ratio_a",
    "_ratio_dr"), with three dots (attack peak, end of decay, start of release) to drag the times
    and the sustain level, and segments to drag the curve shapes. Every drag is one named undo
    step on the editor's undo manager with one gesture per parameter it moves.

    The display never reads a parameter while painting: the parameters' value signals only mark
    it stale, and a 50 ms message-thread timer copies the values and repaints, so a burst of
    changes (a drag, an undo, a host automating) costs one repaint per tick. Each copy emits
    `_on_changed`, which the page follows for its time texts.

    An envelope without all six parameters (a stored state may hold more numbered envelopes than
    have parameters) is logged once and shows nothing; it ignores the mouse, as does a display
    made without a parameter registry. A display too small
    for its margins edits nothing. Message thread only.

    The base holds the parameters, the layout keys and the mouse; the variant that pages create,
    `AnalogADSRWidget2`, supplies the geometry and the drawing. */
class AnalogADSRWidget
    : public juce::Component
    , public Layoutable
    , public juce::Timer
{
public:
    static constexpr int timer_ms = 50;

    /** The parameters in lookup order. */
    enum Param
    {
        attack,
        decay,
        sustain,
        release,
        attack_shape,
        decay_release_shape,
        num_params
    };

    static constexpr std::array<const char*, num_params> suffixes { "_A", "_D", "_S", "_R", "_ratio_a", "_ratio_dr" };

    /** Drag modes: what the press landed on. */
    enum Mode
    {
        no_drag = 0,
        attack_dot = 1,
        decay_dot = 2,
        release_dot = 3,
        attack_segment = 4,
        decay_release_segment = 5,
        sustain_plateau = 6
    };

    /** The normalised values of the six parameters. */
    struct Values
    {
        std::array<float, num_params> v {};
        float operator[] (Param p) const { return v[(size_t) p]; }
        bool operator== (const Values& other) const { return v == other.v; }
    };

    /** Where things are in a component of W × H pixels for the values. */
    struct Geometry
    {
        float x0 = 0, y0 = 0, w = 0, h = 0, x1 = 0, y1 = 0;
        /** The sustain plateau's height and the pixels of one unit of time. */
        float ys = 0, u = 0;
        juce::Point<float> p1, p2, p3;

        /** The point of dot 1, 2 or 3; any other index gives the area's top left. */
        juce::Point<float> dot (int index) const;
        /** Whether a drag can map pointer moves to values: the area has a width and a height. */
        bool editable() const { return w > 0.0f && h > 0.0f; }
    };

    AnalogADSRWidget (PluginUi* plugin_ui, std::shared_ptr<ParamRegistry> registry, const juce::String& prefix);
    ~AnalogADSRWidget() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override = 0;

    /** Draws dot `index` of the shown values: a gap disc, then the ring. */
    virtual void paint_dot (juce::Graphics& g, juce::Rectangle<float> area, int index);
    /** Takes the shown values as they are now: the dots, the change signal, the repaint. */
    virtual void update() = 0;
    /** The square of dot `index` in the drawing area `area`. */
    virtual juce::Rectangle<float> get_dot_area (juce::Rectangle<float> area, int index) const = 0;

    /** Marks the display stale on every value change of the six parameters; the timer takes it. */
    void connect_params();

    /** A stale display copies the values and updates; the timer's work. */
    void timerCallback() override;
    void refresh_if_stale();

    /** True when all six parameters were found. */
    bool has_params() const { return _has_params; }

    /** The parameters' normalised values now; zeros without parameters. */
    Values read_values() const;

    /** The drawing area of a component of `width` × `height`: inset by the margin (dot size +
        line thickness) × height, never of negative size. */
    juce::Rectangle<float> drawing_area (float width, float height) const;

    /** The geometry of the values in the drawing area. */
    Geometry geometry_of (const Values& values, juce::Rectangle<float> area) const;
    static Geometry make_geometry (const Values& values, juce::Rectangle<float> area, float skew);

    /** The drag mode of a press at `at` for the geometry; the hit squares are 3 dot sizes of the
        component's height wide. Mode 0 for an area without width or height. */
    Mode mode_at (const Geometry& geo, juce::Point<float> at, float component_height) const;

    /** The undo step's name of a drag mode. */
    static juce::String transaction_name (int mode);

    /** The parameter the mode drags besides the sustain level (modes 1 to 5), or num_params. */
    static Param main_param_of (int mode);
    static bool moves_sustain (int mode) { return mode == decay_dot || mode == release_dot || mode == sustain_plateau; }

    PluginParam* param (Param p) const { return _params[(size_t) p].get(); }

    NamedColour _line_clr { "shade5" };
    NamedColour _dot_clr { "shade5" };
    NamedColour _gap_clr { "panel_back_clr" };
    float _dot_size = 0.03f;
    float _thick = 0.01f;
    float _gap_fact = 1.0f;
    float _skew = 0.001f;
    float _skew_off = 0.01f;

    std::array<std::shared_ptr<PluginParam>, num_params> _params;
    bool _has_params = false;

    /** Dot indices of the attack, decay and release dots and of the envelope's end. */
    std::array<int, 4> _dot_indices { 1, 2, 3, 4 };

    int _drag_mode = no_drag;
    float _drag_start = -1.0f;

    /** What paint draws: the values the timer copied last. */
    Values _shown;
    bool _stale = false;

    /** After every update. */
    Signal<> _on_changed { "AnalogADSRWidget::_on_changed" };

protected:
    /** The undo manager of the editor, or null. */
    TlvnUndoManager* undo_manager() const;

private:
    void write (Param p, float value_01);
    void end_drag();
};

/** The envelope display that pages create: the dots at 1, 2 and 3, a curve of three quadratic
    segments and a straight sustain line. */
class AnalogADSRWidget2 : public AnalogADSRWidget
{
public:
    AnalogADSRWidget2 (PluginUi* plugin_ui, std::shared_ptr<ParamRegistry> registry, const juce::String& prefix);
    ~AnalogADSRWidget2() override;

    void paint (juce::Graphics& g) override;
    void update() override;
    juce::Rectangle<float> get_dot_area (juce::Rectangle<float> area, int index) const override;

    /** The curve of the geometry with the shapes of the values. */
    static juce::Path make_path (const Geometry& geo, const Values& values);
};

} // namespace tlvn
