/*
 * Lets the mouse edit a breakpoint curve stored in a tree property. The mouse handlers forward to
 * `press`, `drag`, `release` and `double_click`, which read the curve, have `LinearCurveEdit` work
 * out the new one and store it through `write`. The property's change signal then triggers the
 * repaint. `_drag_idx` links the calls of one gesture: `press` sets it, `drag` needs it, and
 * `release` uses it to close the undo step.
 */
#include "widgets/modulation_editors/linear_curve_widget.h"

#include "core/tree_edit.h"
#include "state/tlvn_undo_manager.h"
#include "ui_kit/plugin_ui.h"

namespace tlvn
{

LinearCurveWidget::LinearCurveWidget (PluginUi* plugin_ui, juce::ValueTree tree, juce::Identifier id,
                                      TlvnUndoManager* um)
    : Layoutable (plugin_ui, *this, SizeHints())
    , _tree (std::move (tree))
    , _id (std::move (id))
    , _tree_signals (_tree)
    , _um (um)
{
    _named_strings.add ("line_clr", &_line_clr._name);
    _named_strings.add ("dot_clr", &_dot_clr._name);
    _named_floats.add ("thick", &_thick);
    _named_floats.add ("dot_size", &_dot_size);

    // The same property name may occur on another node, so the node is compared as well as the
    // name.
    _tree_signals._on_property_changed.connect (this, [this] (juce::ValueTree& changed, const juce::Identifier& property) {
        if (property == _id && changed == _tree)
        {
            report_if_unreadable();
            repaint();
        }
    });

    // A value already stored at construction sends no change signal, so it is checked here.
    report_if_unreadable();
}

LinearCurveWidget::~LinearCurveWidget()
{
    // The slot connected in the constructor captures `this`, so links are cut before the members
    // go.
    unlink_from_all();
}

LinearCurveData LinearCurveWidget::read_curve() const
{
    return LinearCurveData (_tree[_id]);
}

void LinearCurveWidget::report_if_unreadable()
{
    // A missing property is the default curve, not a fault.
    if (_reported_unreadable || ! _tree.hasProperty (_id) || LinearCurveData::is_readable (_tree[_id]))
        return;
    _reported_unreadable = true;
    if (_plugin_ui != nullptr)
        _plugin_ui->set_user_err_msg (unreadable_msg);
}

void LinearCurveWidget::write (const LinearCurveData& curve)
{
    if (! _tree.isValid())
        return;
    const ScopedStateLock lock (_state_lock);
    TreeEdit::set_property (_tree, _id, curve.create_var(), _um);
}

void LinearCurveWidget::press (juce::Point<float> where)
{
    if (_um == nullptr)
        return;
    // Cleared first, so that a press which finds no point leaves the following `drag` and
    // `release` without effect.
    _drag_idx = -1;
    auto outcome = LinearCurveEdit::press (read_curve(), frame(), where);
    if (outcome.index < 0)
        return;
    if (outcome.added)
    {
        // The step opens before the write, so the new point and the drag that may follow it belong
        // to the same undo step.
        _um->start_new_transaction ("Add map-point");
        write (outcome.curve);
    }
    else
        _um->start_new_transaction ("Drag map-point");
    _drag_idx = outcome.index;
}

void LinearCurveWidget::drag (juce::Point<float> where)
{
    if (_um == nullptr || _drag_idx < 0)
        return;
    const auto curve = read_curve();
    // The curve is read afresh and may have lost points since the press: index 3 is ignored once
    // only three points remain.
    if (! juce::isPositiveAndBelow (_drag_idx, curve.xs.size()))
        return;
    write (LinearCurveEdit::drag (curve, frame(), _drag_idx, where));
}

void LinearCurveWidget::release()
{
    if (_um == nullptr)
        return;
    // Only a press that grabbed or added a point opened a step.
    if (_drag_idx >= 0)
        _um->stop_transaction();
    _drag_idx = -1;
}

void LinearCurveWidget::double_click (juce::Point<float> where)
{
    if (_um == nullptr)
        return;
    _drag_idx = -1;
    // JUCE sends the double click after the second mouse up, so the presses before it have already
    // run. On an empty spot, the point added by the first press is therefore normally the one hit
    // here.
    const auto removed = LinearCurveEdit::double_click (read_curve(), frame(), where);
    if (! removed.has_value())
        return;
    // Opened only once a point was hit, so a miss leaves no empty step in the undo history.
    _um->start_new_transaction ("Remove map-point");
    write (*removed);
    _um->stop_transaction();
}

void LinearCurveWidget::mouseDown (const juce::MouseEvent& e)
{
    press (e.position);
}

void LinearCurveWidget::mouseDrag (const juce::MouseEvent& e)
{
    drag (e.position);
}

void LinearCurveWidget::mouseUp (const juce::MouseEvent&)
{
    release();
}

void LinearCurveWidget::mouseDoubleClick (const juce::MouseEvent& e)
{
    double_click (e.position);
}

void LinearCurveWidget::paint (juce::Graphics& g)
{
    const auto curve = read_curve();
    const int n = juce::jmin (curve.xs.size(), curve.ys.size());
    if (n == 0)
        return;

    const auto f = frame();
    const float m = f.margin();
    const auto dot = [&] (int i) {
        const auto c = f.to_pixels (curve.xs[i], curve.ys[i]);
        g.setColour (_dot_clr.get_clr());
        // The margin m doubles as the dot's diameter; half of it is taken off to get from the
        // centre to the corner of the ellipse's box.
        g.fillEllipse (c.x - m * 0.5f, c.y - m * 0.5f, m, m);
        return c;
    };

    auto previous = dot (0);
    for (int i = 1; i < n; ++i)
    {
        const auto centre = dot (i);
        // Set again in each round because `dot` leaves its own colour behind. The segment is drawn
        // after both of its dots and so lies over them.
        g.setColour (_line_clr.get_clr());
        // `_thick` is a fraction of the height: 0.01 in a widget 200 pixels high gives a 2 pixel
        // line.
        g.drawLine ({ previous, centre }, f.h * _thick);
        previous = centre;
    }
}

} // namespace tlvn
