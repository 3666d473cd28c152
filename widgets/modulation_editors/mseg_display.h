#pragma once

#include "core/value_tree_signals.h"
#include "modulation/mseg.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/named_colour.h"
#include "widgets/modulation_editors/mseg_edit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tlvn
{

class ModSrcCFO;
class TlvnUndoManager;

/** The editor of an LFO's drawn shape, kept in the "MSEG" property of the LFO's tree. A click
    adds a point, a drag moves it or a grabbed point, a drag on a segment's middle handle bends
    it, a double click removes a point; with a modifier or the right button a drag paints flat
    bars cell by cell on the time grid. Every gesture writes the whole shape to the property as
    one named undo step; the display follows the property, its own writes included, and never
    touches the shape the audio side plays. Without an undo manager it only draws.

    A 50 ms message-thread timer moves one dot per running phase of the LFO: it reads the phases
    (atomics) and the newest published shape, never the state lock; `paint` draws only paths and
    bounds the message thread built.

    A stored shape the editor would not make (points out of order or out of range, fewer than
    two) is shown and edited tidied (see `MSEGEdit::tidy`); the property keeps it as it is until
    the first edit writes the tidy shape. Message thread only. */
class MSEGDisplay : public juce::Component, public Layoutable, public juce::Timer
{
public:
    static constexpr int timer_ms = 50;

    /** One moving phase: slot 0..23 a voice's, the last slot the LFO's shared one. It ignores the
        mouse, so presses reach the display below. */
    class DotComponent : public juce::Component
    {
    public:
        DotComponent (int slot, juce::Colour clr);
        ~DotComponent() override;
        void paint (juce::Graphics& g) override;

        const int _slot;
        const juce::Colour _clr;
    };

    /** The drawn shape in a frame: curve, area down to the base line, point dots, bend handles,
        and how many extra vertices the curved segments took. A shape with more points than dots
        fit side by side is `dense`: it is drawn as one span a pixel column instead (the curve's
        rows, the area's and the dots'), without handles. */
    struct Paths
    {
        juce::Path line, area, dots, crv_dots;
        juce::RectangleList<float> line_spans, area_spans, dot_spans;
        bool dense = false;
        int samples = 0;
    };

    /** `tree` is the LFO's state tree; its live source, when the instance has one, gives the
        phase dots. */
    MSEGDisplay (PluginUi* plugin_ui, juce::ValueTree tree, TlvnUndoManager* um);
    ~MSEGDisplay() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** The gestures at pixel positions, as the mouse handlers run them: `bar_gesture` is a
        modifier or the right button at the press; a drag gets the press position too. */
    void press (juce::Point<float> where, bool bar_gesture);
    void drag (juce::Point<float> where, juce::Point<float> down_where);
    void release();
    void double_click (juce::Point<float> where);

    /** Moves, adds and removes the phase dots; the timer's work. */
    void update_phase_dots();

    void _update_mseg_from_vt();
    void _compute_paths (const MSEGData& shape);
    void _update_hsnap_lines();
    void _update_vsnap_lines();

    MSEGFrame frame() const { return { (float) getWidth(), (float) getHeight(), _dot_size, _grab_rad }; }
    MSEGGrid grid() const { return { hsnap, vsnap }; }

    static Paths make_paths (const MSEGData& shape, const MSEGFrame& frame, bool bipolar, int curve_res);

    /** Grid line k of `count` cells: (emphasis + 1) · `snap_thick`, level lines at least a pixel. */
    static float grid_line_thickness (int k, int count, float snap_thick, bool time_axis);
    static juce::Path make_grid_lines (const MSEGFrame& frame, int count, float snap_thick, bool time_axis);

    /** The message line's text when an edit would pass the point limit. */
    static juce::String too_many_points_msg();

    NamedColour _line_clr { "mseg_line_clr" };
    NamedColour _area_clr { "mseg_area_clr" };
    NamedColour _dot_clr { "mseg_dot_clr" };
    NamedColour _crv_dot_clr { "mseg_crv_dot_clr" };
    NamedColour _snap_line_clr { "mseg_snap_line_clr" };
    NamedColour _zero_line_clr { "mseg_zero_line_clr" };
    NamedColour _pos_dot_clr { "mseg_pos_dot_clr" };
    float _dot_size = 0.02f;
    float _thick = 0.01f;
    float _grab_rad = 1.0f;
    float _snap_thick = 0.5f;
    float _zero_thick = 0.5f;
    int _curve_res = 20;
    float _pos_dot_size = 0.02f;
    int hsnap = 8;
    int vsnap = 12;
    bool bipolar = false;

    juce::ValueTree _tree;
    juce::Identifier _mseg_id;
    ValueTreeSignals _tree_signals;
    TlvnUndoManager* _um;
    juce::Path _line_path, _area_path, _dots_path, _crv_dots_path, _hsnap_path, _vsnap_path;
    juce::RectangleList<float> _line_spans, _area_spans, _dot_spans;
    bool _dense = false;
    int _path_samples = 0;
    MSEGData _mseg;
    int _drag_idx = -1;
    bool _bar_mode = false;
    bool _crv_drag = false;
    float _crv_start = 0.0f;
    bool _crv_rising = false;
    MSEGData _mseg_at_down;
    std::shared_ptr<ModSrcCFO> _src;
    juce::OwnedArray<DotComponent> _dots;

private:
    /** True when written; a shape past the point limit is refused on the message line. */
    bool write (const MSEGData& shape);
    void open_gesture (const char* name);

    /** Whether a gesture's step is open, so a release closes only what a press opened. */
    bool _gesture_open = false;
};

} // namespace tlvn
