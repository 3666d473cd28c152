/*
 * Turns six normalised parameters into an envelope curve with draggable dots and segments. Value
 * changes flow in through a stale flag and a timer to a stored copy, from which the geometry, the
 * curve and the dots are computed. Mouse edits go the other way: a press picks a mode from the
 * live values and opens an undo transaction and gestures, drags write parameters, and the release
 * closes both. The display is not updated by the drag itself but follows the parameters' signals
 * like any other change.
 */
#include "widgets/modulation_editors/analog_adsr_widget.h"

#include "core/the_log.h"
#include "params/float_value.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "state/tlvn_undo_manager.h"
#include "ui_kit/plugin_ui.h"

#include <cmath>

namespace tlvn
{

juce::Point<float> AnalogADSRWidget::Geometry::dot (int index) const
{
    switch (index)
    {
        case 1: return p1;
        case 2: return p2;
        case 3: return p3;
        default: return { x0, y0 };
    }
}

AnalogADSRWidget::AnalogADSRWidget (PluginUi* plugin_ui, std::shared_ptr<ParamRegistry> registry,
                                    const juce::String& prefix)
    : Layoutable (plugin_ui, *this, SizeHints())
{
    juce::StringArray missing;
    for (int p = 0; p < num_params; ++p)
    {
        const auto id = prefix + suffixes[(size_t) p];
        _params[(size_t) p] = registry != nullptr ? registry->get_param (id) : nullptr;
        // A parameter without a value object counts as missing, so later code can use the value of
        // each parameter without testing it again.
        if (_params[(size_t) p] == nullptr || _params[(size_t) p]->value == nullptr)
            missing.add (id);
    }
    _has_params = missing.isEmpty();
    if (! _has_params)
    {
        // Nothing of a half-found envelope is drawn or edited. A display made without a
        // registry (a layout checked on its own) has nothing to report.
        for (auto& p : _params)
            p.reset();
        if (registry != nullptr)
            TheLog::log_static_error ("Envelope display: no parameter " + missing.joinIntoString (", "));
    }

    _named_strings.add ("line_clr", &_line_clr._name);
    _named_strings.add ("dot_clr", &_dot_clr._name);
    _named_floats.add ("thick", &_thick);
    _named_floats.add ("dot_size", &_dot_size);
    _named_floats.add ("skew", &_skew);
    _named_floats.add ("skew_off", &_skew_off);
    _named_floats.add ("gap_fact", &_gap_fact);

    connect_params();
    // Copied after connecting, so a change made after this copy still marks the display stale.
    _shown = read_values();
}

AnalogADSRWidget::~AnalogADSRWidget()
{
    // Unlinked before the timer stops; otherwise a value slot could start it again.
    unlink_from_all();
    stopTimer();
    // A display that goes mid-drag leaves no gesture or transaction open.
    if (_drag_mode != no_drag)
    {
        juce::Desktop::getInstance().getMainMouseSource().enableUnboundedMouseMovement (false);
        end_drag();
    }
}

void AnalogADSRWidget::connect_params()
{
    if (! _has_params)
        return;
    for (auto& p : _params)
        p->value->_on_value01_changed.connect_async (this, [this] (float) {
            _stale = true;
            // A running timer is left alone: restarting it would reset its countdown, and a steady
            // stream of changes could put off the repaint for as long as it lasts.
            if (! isTimerRunning())
                startTimer (timer_ms);
        });
}

void AnalogADSRWidget::timerCallback()
{
    // The timer works as a one-shot: it stops here and runs again only after the next change, so
    // an idle display costs no ticks.
    stopTimer();
    refresh_if_stale();
}

void AnalogADSRWidget::refresh_if_stale()
{
    if (! _stale)
        return;
    // Cleared before the copy and the update, so a change signalled during either marks the
    // display stale again instead of being lost.
    _stale = false;
    _shown = read_values();
    update();
}

AnalogADSRWidget::Values AnalogADSRWidget::read_values() const
{
    Values values;
    if (_has_params)
        for (size_t p = 0; p < (size_t) num_params; ++p)
            values.v[p] = _params[p]->value->get_value_01();
    return values;
}

juce::Rectangle<float> AnalogADSRWidget::drawing_area (float width, float height) const
{
    // Both margins follow the height: at 200 × 100 with the default sizes m is (0.03 + 0.01) × 100
    // = 4, which leaves an area of 192 × 92 at (4, 4).
    const float m = (_dot_size + _thick) * height;
    return { m, m, juce::jmax (width - 2.0f * m, 0.0f), juce::jmax (height - 2.0f * m, 0.0f) };
}

AnalogADSRWidget::Geometry AnalogADSRWidget::geometry_of (const Values& values, juce::Rectangle<float> area) const
{
    return make_geometry (values, area, _skew);
}

AnalogADSRWidget::Geometry AnalogADSRWidget::make_geometry (const Values& values, juce::Rectangle<float> area,
                                                            float skew)
{
    Geometry geo;
    geo.x0 = area.getX();
    geo.y0 = area.getY();
    geo.w = area.getWidth();
    geo.h = area.getHeight();
    geo.x1 = geo.x0 + geo.w;
    geo.y1 = geo.y0 + geo.h;

    const float a = values[attack], d = values[decay], r = values[release];
    // Short envelopes are spread out. A skew at or below -0.01 could divide by zero: the
    // denominator stays positive.
    const float k = (skew + 3.01f) / juce::jmax (a + d + r + skew + 0.01f, 1.0e-6f);
    // With attack, decay and release all at 1, k is 1 and the three take 0.9 of the width, leaving
    // 0.1 for the plateau. At 0.5 each and a skew of 0.001, k is 3.011 / 1.511, about 1.99, and
    // together they still take almost 0.9.
    geo.u = 0.3f * geo.w * k;
    // Pixel rows grow downward, so a sustain of 1 lies on the area's top edge and 0 on its bottom
    // edge.
    geo.ys = geo.y0 + (1.0f - values[sustain]) * geo.h;
    geo.p1 = { geo.x0 + a * geo.u, geo.y0 };
    geo.p2 = { geo.x0 + (a + d) * geo.u, geo.ys };
    // Release is measured back from the right edge, so a longer release moves this dot to the
    // left; the drag reverses its sign to match.
    geo.p3 = { geo.x1 - r * geo.u, geo.ys };
    return geo;
}

AnalogADSRWidget::Mode AnalogADSRWidget::mode_at (const Geometry& geo, juce::Point<float> at,
                                                  float component_height) const
{
    if (! geo.editable())
        return no_drag;

    // At a height of 100 and the default dot size the square is 9 pixels wide, 4.5 to each side.
    // Its left and top edges count as hits, its right and bottom edges do not.
    const float e = 3.0f * _dot_size * component_height;
    const auto hit = [&at, e] (juce::Point<float> c) {
        return c.x - e / 2 <= at.x && at.x < c.x + e / 2 && c.y - e / 2 <= at.y && at.y < c.y + e / 2;
    };
    // Where squares overlap the decay dot wins, then the release dot.
    if (hit (geo.dot (_dot_indices[1])))
        return decay_dot;
    if (hit (geo.dot (_dot_indices[2])))
        return release_dot;
    if (hit (geo.dot (_dot_indices[0])))
        return attack_dot;

    // The segments by the column alone, as the mouse event counts it.
    const int ix = juce::roundToInt (at.x);
    if ((float) ix < geo.p1.x - e / 2)
        return attack_segment;
    if ((float) ix < geo.p2.x - e / 2)
        return decay_release_segment;
    // Decay and release share one shape parameter, so the part right of the release dot gives the
    // same mode as the decay segment.
    if ((float) ix > geo.p3.x + e / 2)
        return decay_release_segment;
    return sustain_plateau;
}

juce::String AnalogADSRWidget::transaction_name (int mode)
{
    switch (mode)
    {
        case attack_dot: return "Change ADSR attack";
        case decay_dot: return "Change ADSR decay and sustain level";
        case release_dot: return "Change ADSR release and sustain level";
        case attack_segment: return "Change ADSR slew of attack";
        case decay_release_segment: return "Change ADSR slew of decay and release";
        case sustain_plateau: return "Change ADSR sustain level";
        default: return {};
    }
}

AnalogADSRWidget::Param AnalogADSRWidget::main_param_of (int mode)
{
    switch (mode)
    {
        case attack_dot: return attack;
        case decay_dot: return decay;
        case release_dot: return release;
        case attack_segment: return attack_shape;
        case decay_release_segment: return decay_release_shape;
        // The plateau has no second parameter: it moves only the sustain level, which
        // moves_sustain reports separately.
        default: return num_params;
    }
}

TlvnUndoManager* AnalogADSRWidget::undo_manager() const
{
    return _plugin_ui != nullptr ? _plugin_ui->_undo_manager : nullptr;
}

void AnalogADSRWidget::mouseDown (const juce::MouseEvent& e)
{
    // A second press during a drag is ignored, so each opened gesture is closed exactly once.
    if (! _has_params || _drag_mode != no_drag)
        return;

    const float height = (float) getHeight();
    // Uses the parameters' present values rather than the shown copy, which can lag by a timer
    // tick.
    const auto geo = geometry_of (read_values(), drawing_area ((float) getWidth(), height));
    const auto mode = mode_at (geo, e.position, height);
    if (mode == no_drag)
        return;

    // Lets a drag continue past the screen's edge. The setting belongs to the mouse source, not to
    // this component, so both mouseUp and the destructor switch it off.
    juce::Desktop::getInstance().getMainMouseSource().enableUnboundedMouseMovement (true);
    _drag_mode = mode;
    // The transaction opens before the gestures and ends after them, so the drag's writes fall
    // inside it.
    if (auto* um = undo_manager())
        um->start_new_transaction (transaction_name (mode));

    const auto main = main_param_of (mode);
    if (main != num_params)
    {
        // Drags add the pointer's whole offset since the press to this value, so a press off the
        // dot's centre causes no jump and rounding does not build up from event to event.
        _drag_start = param (main)->value->get_value_01();
        param (main)->value->begin_gesture();
    }
    if (moves_sustain (mode))
        param (sustain)->value->begin_gesture();
}

void AnalogADSRWidget::write (Param p, float value_01)
{
    // NaN would pass through the limiting below, because its comparisons with both bounds are
    // false.
    if (! std::isfinite (value_01))
        return;
    auto& value = *param (p)->value;
    const float limited = juce::jlimit (0.0f, 1.0f, value_01);
    // A pointer held beyond the end of the range gives the same limited value again and again, and
    // this test keeps it from being written each time.
    if (limited != value.get_value_01())
        value.set_value_01_as_part_of_gesture (limited);
}

void AnalogADSRWidget::mouseDrag (const juce::MouseEvent& e)
{
    if (_drag_mode == no_drag)
        return;

    const auto area = drawing_area ((float) getWidth(), (float) getHeight());
    // A display shrunk to nothing mid-drag writes nothing rather than a division by zero.
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    const auto p = e.position, p0 = e.mouseDownPosition;
    const float w = area.getWidth(), h = area.getHeight();
    // Sustain follows the pointer's absolute height, unlike the other parameters: in an area 92
    // high starting at 4, a pointer at 27 gives 1 - 23 / 92 = 0.75.
    if (moves_sustain (_drag_mode))
        write (sustain, 1.0f - (p.y - area.getY()) / h);

    switch (_drag_mode)
    {
        // Moving by 0.8 of the area's width covers the full range: 16 pixels in an area 200 wide
        // change the value by 0.1. The scale differs from the drawn one, so the dot need not stay
        // under the pointer.
        case attack_dot: write (attack, _drag_start + (p.x - p0.x) / (0.8f * w)); break;
        case decay_dot: write (decay, _drag_start + (p.x - p0.x) / (0.8f * w)); break;
        case release_dot: write (release, _drag_start + (p0.x - p.x) / (0.8f * w)); break;
        // Down raises the attack shape while up raises the decay and release shape. Both
        // directions bend the curve toward the pointer's movement, since a low shape bulges above
        // the rising chord and below the falling ones.
        case attack_segment: write (attack_shape, _drag_start + (p.y - p0.y) / (0.8f * h)); break;
        case decay_release_segment: write (decay_release_shape, _drag_start + (p0.y - p.y) / (0.8f * h)); break;
        default: break;
    }
}

void AnalogADSRWidget::mouseUp (const juce::MouseEvent&)
{
    juce::Desktop::getInstance().getMainMouseSource().enableUnboundedMouseMovement (false);
    if (_drag_mode == no_drag)
        return;
    end_drag();
}

void AnalogADSRWidget::end_drag()
{
    const int mode = _drag_mode;
    // Cleared before the gestures end, so a release handled from one of their slots finds no drag
    // and closes nothing twice.
    _drag_mode = no_drag;
    // Held, so that a slot the gesture's end runs cannot take a parameter away meanwhile.
    const auto params = _params;
    if (moves_sustain (mode))
        params[(size_t) sustain]->value->end_gesture();
    if (const auto main = main_param_of (mode); main != num_params)
        params[(size_t) main]->value->end_gesture();
    if (auto* um = undo_manager())
        um->stop_transaction();
}

void AnalogADSRWidget::paint_dot (juce::Graphics& g, juce::Rectangle<float> area, int index)
{
    const auto d = get_dot_area (area, index);
    g.setColour (_gap_clr.get_clr());
    // The disc covers the curve beneath the dot, so the ring looks hollow; a factor of 1 makes it
    // as wide as the ring's centre line.
    g.fillEllipse (d.withSizeKeepingCentre (d.getWidth() * _gap_fact, d.getHeight() * _gap_fact));
    g.setColour (_dot_clr.get_clr());
    g.drawEllipse (d, _thick * (float) getHeight());
}

AnalogADSRWidget2::AnalogADSRWidget2 (PluginUi* plugin_ui, std::shared_ptr<ParamRegistry> registry,
                                      const juce::String& prefix)
    : AnalogADSRWidget (plugin_ui, std::move (registry), prefix)
{
    // Called from this constructor because the base cannot reach the override while it is still
    // being built.
    update();
}

AnalogADSRWidget2::~AnalogADSRWidget2() = default;

void AnalogADSRWidget2::update()
{
    _dot_indices = { 1, 2, 3, 4 };
    _on_changed.emit();
    repaint();
}

juce::Rectangle<float> AnalogADSRWidget2::get_dot_area (juce::Rectangle<float> area, int index) const
{
    const float q = _dot_size * area.getHeight();
    // Uses the shown copy, as the curve does, so dots and line agree even when a parameter has
    // already moved on.
    const auto centre = geometry_of (_shown, area).dot (index);
    return { centre.x - q / 2, centre.y - q / 2, q, q };
}

juce::Path AnalogADSRWidget2::make_path (const Geometry& geo, const Values& values)
{
    const float sa = values[attack_shape], sd = values[decay_release_shape];
    const auto& p1 = geo.p1;
    const auto& p2 = geo.p2;
    const auto& p3 = geo.p3;

    // A shape of 1 puts each control point on its chord's middle: a straight segment; smaller
    // values bend toward a steep start and a flat end.
    juce::Path path;
    path.startNewSubPath (geo.x0, geo.y1);
    // The lower limit keeps the control point from falling left of the segment's start when the
    // shape is small: with x0 = 4 and p1.x = 64 a shape of 0.5 gives 17, while a shape of 0 is
    // held at 4.
    path.quadraticTo (juce::jmax (sa * (geo.x0 + p1.x) / 2, geo.x0), sa * (geo.y1 + geo.y0) / 2, p1.x, p1.y);
    path.quadraticTo (juce::jmax (sd * (p1.x + p2.x) / 2, p1.x), (2 - sd) * geo.ys / 2 + sd * geo.y0 / 2, p2.x, p2.y);
    path.lineTo (p3);
    path.quadraticTo (juce::jmax (sd * (p3.x + geo.x1) / 2, p3.x), (2 - sd) * geo.y1 / 2 + sd * geo.ys / 2, geo.x1,
                      geo.y1);
    return path;
}

void AnalogADSRWidget2::paint (juce::Graphics& g)
{
    if (! _has_params)
        return;

    const float height = (float) getHeight();
    const auto area = drawing_area ((float) getWidth(), height);
    const auto geo = geometry_of (_shown, area);

    g.setColour (_line_clr.get_clr());
    g.strokePath (make_path (geo, _shown),
                  juce::PathStrokeType (_thick * height, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // Dots come after the curve so that their gap discs can cover it. The fourth index, the
    // envelope's end, gets no dot.
    for (int i = 0; i < 3; ++i)
        paint_dot (g, area, _dot_indices[(size_t) i]);
}

} // namespace tlvn
