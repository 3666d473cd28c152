/*
 * Shows an editable curve that lives as a property of a state tree, and lets the mouse reshape it.
 * A press chooses a gesture, drags compute a new shape from the pointer, and write stores it in
 * the tree. The property signal then reads the shape back into _mseg, rebuilds the cached geometry
 * and repaints, so edits from elsewhere take the same path. The writes of one gesture, from press
 * to release, belong to one undo transaction. Independently of this, a timer moves a dot along the
 * curve for each running LFO phase that is to be shown.
 */
#include "widgets/modulation_editors/mseg_display.h"

#include "core/tree_edit.h"
#include "modulation/mod_src_cfo.h"
#include "modulation/mod_src_provider.h"
#include "params/synth_view.h"
#include "state/ids.h"
#include "state/tlvn_undo_manager.h"
#include "state/vt_helpers.h"
#include "the_plugin/model.h"
#include "ui_kit/plugin_ui.h"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace tlvn
{

MSEGDisplay::DotComponent::DotComponent (int slot, juce::Colour clr)
    : _slot (slot)
    , _clr (clr)
{
    // The dots move over the curve, so clicks on them have to reach the display beneath.
    setInterceptsMouseClicks (false, false);
}

MSEGDisplay::DotComponent::~DotComponent() = default;

void MSEGDisplay::DotComponent::paint (juce::Graphics& g)
{
    g.setColour (_clr);
    g.fillEllipse (getLocalBounds().toFloat());
}

MSEGDisplay::MSEGDisplay (PluginUi* plugin_ui, juce::ValueTree tree, TlvnUndoManager* um)
    : Layoutable (plugin_ui, *this, SizeHints())
    , _tree (std::move (tree))
    , _mseg_id (ID::MSEG_TYPE_ID)
    , _tree_signals (_tree)
    , _um (um)
{
    // If a link in this chain is missing, _src stays null: the curve can still be drawn, but no
    // phase dots appear.
    if (plugin_ui != nullptr)
        if (const auto model = plugin_ui->_processor.get_model(); model != nullptr && model->_mod_src_provider != nullptr)
            _src = std::dynamic_pointer_cast<ModSrcCFO> (
                model->_mod_src_provider->get_mod_src (VTHelpers::get_object_id_as_string (_tree)));

    _named_strings.add ("line_clr", &_line_clr._name);
    _named_strings.add ("dot_clr", &_dot_clr._name);
    _named_strings.add ("crv_dot_clr", &_crv_dot_clr._name);
    _named_strings.add ("snap_clr", &_snap_line_clr._name);
    _named_strings.add ("zero_clr", &_zero_line_clr._name);
    _named_strings.add ("pos_dot_clr", &_pos_dot_clr._name);
    _named_floats.add ("dot_size", &_dot_size);
    _named_floats.add ("thick", &_thick);
    _named_floats.add ("grab_rad", &_grab_rad);
    _named_floats.add ("snap_thick", &_snap_thick);
    _named_floats.add ("zero_thick", &_zero_thick);
    _named_floats.add ("pos_dot_size", &_pos_dot_size);

    _tree_signals._on_property_changed.connect (this, [this] (juce::ValueTree& changed, const juce::Identifier& id) {
        // Changes of other properties, or of another tree that the signal reports, leave the
        // cached geometry as it is.
        if (id == _mseg_id && changed == _tree)
        {
            _update_mseg_from_vt();
            _compute_paths (_mseg);
            repaint();
        }
    });

    // The signal tells only of later changes, so the grid and the first shape are built here.
    _update_hsnap_lines();
    _update_vsnap_lines();
    _update_mseg_from_vt();
    _compute_paths (_mseg);
    repaint();
    startTimer (timer_ms);
}

MSEGDisplay::~MSEGDisplay()
{
    unlink_from_all();
    // The timer callback uses both the dots and the source, so it has to stop before they go.
    stopTimer();
    _dots.clear();
    _src.reset();
}

juce::String MSEGDisplay::too_many_points_msg()
{
    return "The shape holds the most points it can (" + juce::String (MSEGData::max_points) + "): nothing was added";
}

void MSEGDisplay::_update_mseg_from_vt()
{
    // Without the property a default shape is shown; a stored one goes through tidy before it is
    // drawn or edited.
    _mseg = _tree.hasProperty (_mseg_id) ? MSEGEdit::tidy (MSEGData (_tree[_mseg_id])) : MSEGData();
}

void MSEGDisplay::_compute_paths (const MSEGData& shape)
{
    // make_paths fills either the paths or the span lists. All of them are swapped in, even the
    // empty ones, so that nothing stays behind from the other way of drawing when a shape becomes
    // dense or stops being so.
    auto paths = make_paths (shape, frame(), bipolar, _curve_res);
    _line_path.swapWithPath (paths.line);
    _area_path.swapWithPath (paths.area);
    _dots_path.swapWithPath (paths.dots);
    _crv_dots_path.swapWithPath (paths.crv_dots);
    _line_spans.swapWith (paths.line_spans);
    _area_spans.swapWith (paths.area_spans);
    _dot_spans.swapWith (paths.dot_spans);
    _dense = paths.dense;
    _path_samples = paths.samples;
}

void MSEGDisplay::_update_hsnap_lines()
{
    _hsnap_path = make_grid_lines (frame(), hsnap, _snap_thick, true);
}

void MSEGDisplay::_update_vsnap_lines()
{
    _vsnap_path = make_grid_lines (frame(), vsnap, _snap_thick, false);
}

namespace mseg_display_detail
{

/** Per pixel column, the lowest and highest pixel row something reaches in it. */
struct Columns
{
    // Each column starts with its low above its high, which marks it as untouched until add is
    // called. From 2.5 to 10.2 there are ten columns, 2 to 11; at least one exists even for an
    // empty width.
    Columns (float left, float right)
        : first ((int) std::floor (left))
        , lo ((size_t) juce::jmax (1, (int) std::ceil (right) - (int) std::floor (left) + 1), std::numeric_limits<float>::max())
        , hi (lo.size(), std::numeric_limits<float>::lowest())
    {
    }

    void add (int column, float y)
    {
        // A column outside the range counts towards the nearest end column, so the index stays
        // valid.
        const auto i = (size_t) juce::jlimit (0, (int) lo.size() - 1, column - first);
        lo[i] = juce::jmin (lo[i], y);
        hi[i] = juce::jmax (hi[i], y);
    }

    /** The segment from p to q, clipped to each column it crosses. */
    void add_segment (juce::Point<float> p, juce::Point<float> q)
    {
        // Ordered left to right, so that the loop over the columns runs upwards.
        if (q.x < p.x)
            std::swap (p, q);
        const int from = (int) std::floor (p.x), to = (int) std::floor (q.x);
        for (int c = from; c <= to; ++c)
        {
            // Holding x inside the segment clips the end columns. From (2.5, 10) to (4.5, 30),
            // column 2 takes rows 10 to 15, column 3 rows 15 to 25 and column 4 rows 25 to 30.
            const auto at = [&p, &q] (float x) {
                return q.x > p.x ? p.y + (q.y - p.y) * (juce::jlimit (p.x, q.x, x) - p.x) / (q.x - p.x) : p.y;
            };
            add (c, at ((float) c));
            add (c, at ((float) (c + 1)));
            // For a vertical segment the function above returns p.y at both column edges, so
            // without adding the end points its height would be lost.
            if (from == to)
            {
                add (c, p.y);
                add (c, q.y);
            }
        }
    }

    /** One rectangle a column from each column's low to its high, grown by `grow` up and down
        and, with `reach`, down to or up to that row. */
    juce::RectangleList<float> spans (float grow, std::optional<float> reach = {}) const
    {
        juce::RectangleList<float> list;
        for (size_t i = 0; i < lo.size(); ++i)
        {
            // Nothing reached this column, so it gets no rectangle.
            if (lo[i] > hi[i])
                continue;
            float top = lo[i] - grow, bottom = hi[i] + grow;
            // This turns the curve into the area: rows 20 to 30 with a reach of 50 become rows 20
            // to 50.
            if (reach.has_value())
            {
                top = juce::jmin (top, *reach);
                bottom = juce::jmax (bottom, *reach);
            }
            // The rectangles have a column each and cannot overlap, so a search for ones to merge
            // would be wasted.
            list.addWithoutMerging ({ (float) (first + (int) i), top, 1.0f, bottom - top });
        }
        return list;
    }

    int first;
    std::vector<float> lo, hi;
};

} // namespace mseg_display_detail

MSEGDisplay::Paths MSEGDisplay::make_paths (const MSEGData& shape, const MSEGFrame& frame, bool bipolar,
                                            int curve_res)
{
    Paths paths;
    const float m = frame.margin();
    // The area grows from level 0, or from the middle level 0.5 when the display is bipolar.
    const float base = frame.Y (bipolar ? 0.5f : 0.0f);
    const float res = (float) juce::jlimit (0, 1000, curve_res);

    // However many segments, the samples of curved ones together stay near two per pixel of the
    // width: a segment takes at most two per pixel it spans.
    const float area_width = juce::jmax (frame.w - m, 0.0f);

    std::vector<juce::Point<float>> vertices, handles, dots;
    const auto& points = shape.points;
    vertices.reserve ((size_t) points.size());
    dots.reserve ((size_t) points.size());
    // Points without a finite position are dropped here, so they never reach a path; the lists can
    // therefore be shorter than the shape's points.
    const auto add = [&frame] (std::vector<juce::Point<float>>& to, float x, float y) {
        const juce::Point<float> p (frame.X (x), frame.Y (y));
        if (std::isfinite (p.x) && std::isfinite (p.y))
            to.push_back (p);
    };

    for (int i = 0; i < points.size(); ++i)
    {
        const auto& p = points.getReference (i);
        // The first point has no segment before it, and a vertical or flat segment needs just its
        // end point. Neither gets a bend handle. The test of i comes first because the others read
        // the point before.
        if (i == 0 || points.getReference (i - 1).x == p.x || points.getReference (i - 1).y == p.y)
            add (vertices, p.x, p.y);
        else
        {
            const auto& a = points.getReference (i - 1);
            // The handle sits halfway along the segment in time, at the height the curve has
            // there.
            const float xm = (a.x + p.x) * 0.5f;
            add (handles, xm, MSEGEdit::segment_value (a, p, xm));

            // The curvature of a segment is stored in its left point; at 0 the end point alone is
            // enough.
            if (a.curvature == 0.0f)
                add (vertices, p.x, p.y);
            else
            {
                const float dx = juce::jlimit (0.0f, 1.0f, p.x - a.x);
                const float dy = juce::jlimit (0.0f, 1.0f, std::abs (p.y - a.y));
                // Wide and tall segments ask for more samples. With res 20, dx 0.25 and dy 0.5
                // that is 16 * 11 = 176, but an area 200 pixels wide caps it at 2 * 0.25 * 200 =
                // 100. A count that is not finite becomes 1, which leaves a straight line.
                const float wanted = (res * 3.0f * dx + 1.0f) * (res * dy + 1.0f);
                const float cap = juce::jmax (1.0f, std::ceil (2.0f * dx * area_width));
                const int n = (int) juce::jlimit (1.0f, cap, std::isfinite (wanted) ? wanted : 1.0f);

                // Vertex 0 is the previous point, already on the path.
                for (int k = 1; k < n; ++k)
                {
                    const float x = a.x + (float) k * dx / (float) n;
                    add (vertices, x, MSEGEdit::segment_value (a, p, x));
                }
                // Added from the point itself and not computed by the loop, so rounding cannot
                // move the place where two segments meet.
                add (vertices, p.x, p.y);
                paths.samples += n;
            }
        }
        add (dots, p.x, p.y);
    }

    // Points closer than a dot's width cannot be told apart, and stroking thousands of steep
    // segments costs many frames: such a shape is drawn column by column, each pixel column
    // from the lowest to the highest row the curve, the area and the dots reach in it.
    paths.dense = (float) points.size() > area_width / juce::jmax (m, 2.0f);
    if (paths.dense)
    {
        mseg_display_detail::Columns line (m * 0.5f, frame.w - m * 0.5f), dot_band (0.0f, frame.w);
        for (size_t k = 1; k < vertices.size(); ++k)
            line.add_segment (vertices[k - 1], vertices[k]);
        // A single vertex forms no segment and would otherwise not be drawn.
        if (vertices.size() == 1)
            line.add ((int) std::floor (vertices[0].x), vertices[0].y);
        // Each dot marks the columns across its width at its centre row; the growth by half a
        // margin in spans below then gives it its height. Dots in a dense shape thus merge into a
        // band. The bend handles are left out.
        for (const auto& d : dots)
            for (int c = (int) std::floor (d.x - m * 0.5f); c <= (int) std::floor (d.x + m * 0.5f); ++c)
                dot_band.add (c, d.y);
        paths.line_spans = line.spans (0.0f);
        paths.area_spans = line.spans (0.0f, base);
        paths.dot_spans = dot_band.spans (m * 0.5f);
        return paths;
    }

    // The outline starts on the base line at the left edge, follows the curve and returns to the
    // base line at the right edge. With no vertices it encloses nothing.
    paths.area.startNewSubPath (m * 0.5f, base);
    for (size_t k = 0; k < vertices.size(); ++k)
    {
        if (k == 0)
            paths.line.startNewSubPath (vertices[k]);
        else
            paths.line.lineTo (vertices[k]);
        paths.area.lineTo (vertices[k]);
    }
    paths.area.lineTo (frame.w - m * 0.5f, base);
    paths.area.closeSubPath();

    for (const auto& c : handles)
        paths.crv_dots.addRectangle (c.x - m * 0.5f, c.y - m * 0.5f, m, m);
    for (const auto& c : dots)
        paths.dots.addEllipse (c.x - m * 0.5f, c.y - m * 0.5f, m, m);
    return paths;
}

float MSEGDisplay::grid_line_thickness (int k, int count, float snap_thick, bool time_axis)
{
    // Emphasis 0 gives one snap_thick, emphasis 1 gives two. Level lines are never thinner than
    // one pixel, while time lines may be.
    const float thick = float (MSEGGrid::emphasis (k, MSEGGrid::cells (count)) + 1) * snap_thick;
    return time_axis ? thick : juce::jmax (thick, 1.0f);
}

juce::Path MSEGDisplay::make_grid_lines (const MSEGFrame& frame, int count, float snap_thick, bool time_axis)
{
    juce::Path path;
    const int cells = MSEGGrid::cells (count);
    const float m = frame.margin();
    // Both edges get a line, so 4 cells make 5 lines, at 0, 0.25, 0.5, 0.75 and 1. With no cells
    // the path stays empty and the division below is not reached.
    for (int k = 0; cells > 0 && k <= cells; ++k)
    {
        const float at = float (k) / float (cells);
        const auto line = time_axis ? juce::Line<float> (frame.X (at), m * 0.5f, frame.X (at), frame.h - m * 0.5f)
                                    : juce::Line<float> (m * 0.5f, frame.Y (at), frame.w - m * 0.5f, frame.Y (at));
        path.addLineSegment (line, grid_line_thickness (k, count, snap_thick, time_axis));
    }
    return path;
}

void MSEGDisplay::resized()
{
    // The cached paths and spans are in pixels, so each change of size makes them stale.
    _compute_paths (_mseg);
    _update_hsnap_lines();
    _update_vsnap_lines();
    repaint();
}

void MSEGDisplay::paint (juce::Graphics& g)
{
    const auto f = frame();
    const float m = f.margin();

    // Drawn from back to front: the grid, the zero line, the area, the curve and last the dots.
    g.setColour (_snap_line_clr.get_clr());
    g.fillPath (_hsnap_path);
    g.fillPath (_vsnap_path);

    if (bipolar)
    {
        g.setColour (_zero_line_clr.get_clr());
        g.drawLine ({ m * 0.5f, f.Y (0.5f), f.w - m * 0.5f, f.Y (0.5f) }, _zero_thick);
    }

    const auto area = _area_clr.get_clr();
    juce::ColourGradient gradient (area, 0.0f, m * 0.5f, area.withAlpha (0.0f), 0.0f, f.h - m * 0.5f, false);
    if (bipolar)
    {
        // Opaque at the top and the bottom, clear at the zero line the area grows from.
        gradient = juce::ColourGradient (area, 0.0f, m * 0.5f, area, 0.0f, f.h - m * 0.5f, false);
        gradient.addColour (0.5, area.withAlpha (0.0f));
    }
    g.setGradientFill (gradient);
    if (_dense)
    {
        g.fillRectList (_area_spans);
        g.setColour (_line_clr.get_clr());
        // The spans hold the bare curve, so the line thickness is added here, half above and half
        // below: at height 200 and _thick 0.02 that is 2 pixels each way. A flat stretch has spans
        // of no height and would vanish without it.
        for (const auto& span : _line_spans)
            g.fillRect (span.expanded (0.0f, f.h * _thick * 0.5f));
        g.setColour (_dot_clr.get_clr());
        g.fillRectList (_dot_spans);
        return;
    }
    g.fillPath (_area_path);

    g.setColour (_line_clr.get_clr());
    g.strokePath (_line_path, juce::PathStrokeType (f.h * _thick, juce::PathStrokeType::mitered,
                                                    juce::PathStrokeType::butt));

    g.setColour (_crv_dot_clr.get_clr());
    g.strokePath (_crv_dots_path, juce::PathStrokeType (1.0f));

    g.setColour (_dot_clr.get_clr());
    g.fillPath (_dots_path);
}

bool MSEGDisplay::write (const MSEGData& shape)
{
    // A shape that is too large is refused whole and the tree stays as it was; exactly max_points
    // is still accepted.
    if (shape.points.size() > MSEGData::max_points)
    {
        if (_plugin_ui != nullptr)
            _plugin_ui->set_user_err_msg (too_many_points_msg());
        return false;
    }
    if (_tree.isValid())
        TreeEdit::set_property (_tree, _mseg_id, shape.as_var(), _um);
    return true;
}

// Needs a non-null _um, which press checks first. The flag lets drag write and tells release that
// there is a transaction to stop.
void MSEGDisplay::open_gesture (const char* name)
{
    _um->start_new_transaction (name);
    _gesture_open = true;
}

void MSEGDisplay::press (juce::Point<float> where, bool bar_gesture)
{
    if (_um == nullptr)
        return;
    // Cleared first, so that a press that hits nothing cannot go on moving the point of an earlier
    // gesture.
    _drag_idx = -1;
    _crv_drag = false;
    // Bars are painted into the time cells of the grid, so without cells the press is treated as a
    // plain one.
    _bar_mode = bar_gesture && MSEGGrid::cells (hsnap) > 0;
    if (! frame().is_editable())
    {
        _bar_mode = false;
        return;
    }

    auto outcome = MSEGEdit::press (_mseg, frame(), grid(), where, _bar_mode);
    switch (outcome.gesture)
    {
        case MSEGEdit::Gesture::none:
            break;
        case MSEGEdit::Gesture::too_many_points:
            _bar_mode = false;
            // Passed on for the sake of the message: write reports a shape above the limit and
            // stores nothing.
            write (outcome.shape);
            break;
        case MSEGEdit::Gesture::bars:
            // Opened before the write, so that the first bar belongs to the same undo step as
            // those painted by later drags.
            open_gesture ("Set MSEG-bars");
            write (outcome.shape);
            break;
        case MSEGEdit::Gesture::point:
            _drag_idx = outcome.index;
            // Each drag moves the point in this copy and not in the result of the drag before, so
            // the steps of one gesture do not build on each other.
            _mseg_at_down = _mseg;
            open_gesture ("Drag MSEG-point in MSEG");
            break;
        case MSEGEdit::Gesture::bend:
            _drag_idx = outcome.index;
            _crv_drag = true;
            _crv_start = outcome.crv_start;
            _crv_rising = outcome.rising;
            open_gesture ("Move MSEG-curvature point");
            break;
        case MSEGEdit::Gesture::add:
            // The copy already contains the new point, since the index used by later drags counts
            // in that shape.
            _mseg_at_down = outcome.shape;
            open_gesture ("Add MSEG-point");
            write (outcome.shape);
            _drag_idx = outcome.index;
            break;
    }
}

void MSEGDisplay::drag (juce::Point<float> where, juce::Point<float> down_where)
{
    if (_um == nullptr || ! _gesture_open || ! frame().is_editable())
        return;

    if (_bar_mode)
    {
        // Builds on the current shape, unlike a point move, so the bars painted earlier in the
        // gesture stay.
        write (MSEGEdit::paint_bar (_mseg, frame(), grid(), where));
        return;
    }
    if (_drag_idx < 0)
        return;

    if (_crv_drag)
    {
        // The whole distance since the press, in whole pixels and positive downwards: from 10 to
        // 12.6 gives 3. It goes with _crv_start, the value from the press, so drags do not add up.
        const float dy = (float) juce::roundToInt (where.y - down_where.y);
        write (MSEGEdit::bend (_mseg, frame(), _drag_idx, _crv_start, _crv_rising, dy));
        return;
    }

    write (MSEGEdit::move_point (_mseg_at_down, frame(), grid(), _drag_idx, where));
}

void MSEGDisplay::release()
{
    if (_um == nullptr)
        return;
    _bar_mode = _crv_drag = false;
    _drag_idx = -1;
    // A press that started no gesture opened no transaction, so there is none to stop.
    if (_gesture_open)
        _um->stop_transaction();
    _gesture_open = false;
}

void MSEGDisplay::double_click (juce::Point<float> where)
{
    if (_um == nullptr)
        return;
    // Removing a point shifts the indices after it, so no stored index may outlive this call.
    _drag_idx = -1;
    const auto removed = MSEGEdit::double_click (_mseg, frame(), grid(), where);
    // Leaving before the transaction starts keeps a double click that removes nothing out of the
    // undo history.
    if (! removed.has_value())
        return;
    _um->start_new_transaction ("Remove MSEG-point");
    write (*removed);
    _um->stop_transaction();
}

void MSEGDisplay::mouseDown (const juce::MouseEvent& e)
{
    const auto& mods = e.mods;
    const bool bar_gesture = mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown()
                             || mods.isRightButtonDown();
    press (e.position, bar_gesture);
}

void MSEGDisplay::mouseDrag (const juce::MouseEvent& e)
{
    drag (e.position, e.mouseDownPosition);
}

void MSEGDisplay::mouseUp (const juce::MouseEvent&)
{
    release();
}

void MSEGDisplay::mouseDoubleClick (const juce::MouseEvent& e)
{
    double_click (e.position);
}

void MSEGDisplay::timerCallback()
{
    update_phase_dots();
}

void MSEGDisplay::update_phase_dots()
{
    // Without the LFO there are no phases to show, and nothing to take away either.
    if (_src == nullptr || _src->_phasor == nullptr)
        return;
    const auto& phasor = *_src->_phasor;
    const int global = phasor.get_global_slot();
    const bool per_voice = phasor.works_per_voice();
    // Slots below global belong to voices and slot global is the shared phase: with global 24,
    // slots 0 to 23 are voices. The range test comes before the slot is read.
    const auto runs = [&phasor, global, per_voice] (int slot) {
        if (! juce::isPositiveAndNotGreaterThan (slot, global))
            return false;
        // A voice's phase shows only while the LFO works per voice, the shared one otherwise.
        return (slot == global ? ! per_voice : per_voice) && phasor.slots[(size_t) slot].running.load();
    };

    // Runs backwards, since removing a dot shifts the later ones down. The array owns the dots, so
    // removal also deletes the component and takes it off the display.
    for (int d = _dots.size(); --d >= 0;)
        if (! runs (_dots.getUnchecked (d)->_slot))
            _dots.remove (d);

    // A dot takes its colour when it is created, so a later colour change shows only in new dots.
    const auto clr = _pos_dot_clr.get_clr();
    for (int slot = 0; slot <= global; ++slot)
    {
        if (! runs (slot))
            continue;
        bool shown = false;
        for (const auto* dot : _dots)
            shown = shown || dot->_slot == slot;
        if (shown)
            continue;
        auto* dot = _dots.add (new DotComponent (slot, clr));
        addAndMakeVisible (dot);
    }

    // Fetched once per tick, so that all dots are placed on the same curve.
    const auto shape = _src->get_newest_shape();
    const auto* synth = phasor.synth;
    const auto f = frame();
    const float size = f.h * _pos_dot_size;
    for (auto* dot : _dots)
    {
        // Stays null for the shared slot, and also for a slot the synth has no voice for.
        Voice* voice = nullptr;
        if (dot->_slot < global && synth != nullptr && dot->_slot < synth->get_num_voices())
            voice = synth->get_voice (dot->_slot);
        const float read = _src->get_phase (voice);
        // A phase that is not finite counts as 0 and others are clamped, so a dot never leaves the
        // time range of the curve.
        const float phase = std::isfinite (read) ? juce::jlimit (0.0f, 1.0f, read) : 0.0f;
        const float level = shape != nullptr ? shape->read (phase) : 0.0f;
        // Half the size is taken off to centre the dot on the curve: at height 200 and
        // _pos_dot_size 0.05 it is 10 wide, so a centre at x = 50 puts its left edge at 45.
        dot->setBounds (juce::roundToInt (f.X (phase) - size * 0.5f), juce::roundToInt (f.Y (level) - size * 0.5f),
                        juce::roundToInt (size), juce::roundToInt (size));
    }
}

} // namespace tlvn
