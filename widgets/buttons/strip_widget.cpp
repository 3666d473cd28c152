/*
 * Lays items out in equal slots along one axis, with a plus button after the last while there is
 * room, and lets the user drag an item to another place or out of the strip. A press reports the
 * item, a long enough drag takes it out of `_items`, and the release puts it back where it was and
 * emits a request; the owner answers by calling change_order() or remove_item(). Meanwhile a timer
 * opens and closes the gaps between slots and lays the strip out again at each step.
 */
#include "widgets/buttons/strip_widget.h"

#include "ui_kit/plugin_ui.h"

#include <cmath>
#include <limits>

namespace tlvn
{

PlusButton::PlusButton (PluginUi* plugin_ui)
    : SvgActionButton (plugin_ui, make_icon())
{
}

std::shared_ptr<juce::Drawable> PlusButton::make_icon()
{
    auto icon = std::make_shared<juce::DrawableComposite>();

    // An invisible frame of the whole view, so that a button fitting the icon keeps its margins.
    auto view = std::make_unique<juce::DrawablePath>();
    juce::Path square;
    square.addRectangle (0.0f, 0.0f, 400.0f, 400.0f);
    view->setPath (square);
    view->setFill (juce::FillType (juce::Colours::transparentBlack));
    // The composite deletes its children, so each path is handed over with release().
    icon->addAndMakeVisible (view.release());

    auto circle = std::make_unique<juce::DrawablePath>();
    juce::Path ring;
    // Radius 182 plus half the 11 wide stroke reaches 187.5 from the centre, which leaves 12.5
    // units of margin inside the 400 unit view.
    ring.addEllipse (200.0f - 182.0f, 200.0f - 182.0f, 2.0f * 182.0f, 2.0f * 182.0f);
    circle->setPath (ring);
    circle->setFill (juce::FillType (juce::Colours::transparentBlack));
    circle->setStrokeFill (juce::FillType (juce::Colours::white));
    circle->setStrokeType (juce::PathStrokeType (11.0f));
    icon->addAndMakeVisible (circle.release());

    constexpr float from = 104.425f;
    constexpr float to = 295.575f;
    constexpr float thick = 19.276f;
    auto plus = std::make_unique<juce::DrawablePath>();
    juce::Path bars;
    bars.addRectangle (from, 200.0f - thick / 2.0f, to - from, thick);
    bars.addRectangle (200.0f - thick / 2.0f, from, thick, to - from);
    // The two bars overlap in the middle. Non-zero winding fills that square, where the even-odd
    // rule would leave a hole.
    bars.setUsingNonZeroWinding (true);
    plus->setPath (bars);
    plus->setFill (juce::FillType (juce::Colours::white));
    icon->addAndMakeVisible (plus.release());

    icon->setContentArea ({ 0.0f, 0.0f, 400.0f, 400.0f });
    icon->setBoundingBox (juce::Rectangle<float> (0.0f, 0.0f, 400.0f, 400.0f));
    return icon;
}

//==============================================================================
StripWidget::StripWidget (PluginUi* plugin_ui)
    : Layoutable (plugin_ui, *this, SizeHints())
    , _gaps ((size_t) default_max_items + 1, 0.0f)
    , _plus_button (plugin_ui)
{
    // The observer hears the strip's own presses and those of everything inside it, once each.
    _observer.mouse_down.connect (this, [this] (const juce::MouseEvent& e) { on_mouse_down (e); });
    _observer.mouse_drag.connect (this, [this] (const juce::MouseEvent& e) { on_mouse_drag (e); });
    _observer.mouse_up.connect (this, [this] (const juce::MouseEvent& e) { on_mouse_up (e); });

    add_child (_plus_button, true);
}

StripWidget::~StripWidget()
{
    // Stopped first, so that no tick lays out a strip that is being taken apart.
    stopTimer();
    unlink_from_all();
    // During a drag the lifted item is not in `_items`, so it has to be released separately.
    _lifted_item.reset();
    // The items go before the plus button and the mix-in: take them out of the strip first.
    removeAllChildren();
    _items.clear();
}

void StripWidget::add_named_params()
{
    _named_floats.add ("plus_size", &_plus_size);
    // These keys write straight into the plus button's own fields.
    _named_floats.add ("plus_L", &_plus_button._hints.L);
    _named_floats.add ("plus_R", &_plus_button._hints.R);
    _named_floats.add ("plus_T", &_plus_button._hints.T);
    _named_strings.add ("plus_clr", &_plus_button._off_clr._name);
    _named_floats.add ("allow_drag", &_allow_drag);
}

void StripWidget::set_max_items (int max_items)
{
    // At least one slot, as the layout divides by this number. Lowering it removes no items;
    // insert_item() just refuses more. The new slot size shows at the next resized().
    _max_items = juce::jmax (1, max_items);
    // One gap more than items: gap i lies before item i, and the one after the last item lies
    // before the plus button.
    _gaps.resize ((size_t) _max_items + 1, 0.0f);
}

juce::Component* StripWidget::get_item (int index) const
{
    return juce::isPositiveAndBelow (index, num_items()) ? _items[(size_t) index].get() : nullptr;
}

bool StripWidget::insert_item (std::unique_ptr<juce::Component> item, int index)
{
    // A refused item is destroyed on return, since the parameter owns it.
    if (item == nullptr || num_items() >= _max_items)
        return false;

    std::shared_ptr<juce::Component> shared (std::move (item));
    // An index outside the list, such as -1, appends.
    if (index < 0 || index >= num_items())
        _items.push_back (std::move (shared));
    else
        _items.insert (_items.begin() + index, std::move (shared));

    rebuild_children();
    return true;
}

void StripWidget::change_order (int from, int to)
{
    if (! juce::isPositiveAndBelow (from, num_items()) || ! juce::isPositiveAndBelow (to, num_items()))
        return;

    auto moved = _items[(size_t) from];
    _items.erase (_items.begin() + from);
    // `to` is the item's final index, counted after the removal: moving 0 to 2 in A B C D gives B
    // C A D.
    _items.insert (_items.begin() + to, std::move (moved));
    rebuild_children();
}

void StripWidget::remove_item (int index)
{
    // Refused during a drag because the lifted item is missing from `_items`, so indices after it
    // are shifted by one.
    if (_dragging || ! juce::isPositiveAndBelow (index, num_items()))
        return;

    removeChildComponent (_items[(size_t) index].get());
    _items.erase (_items.begin() + index);
    resized();
}

void StripWidget::rebuild_children()
{
    // Detaching deletes nothing, as the list owns the items. Adding them again makes the child
    // order follow the list, with the plus button last. An item being dragged is detached too, and
    // on_mouse_drag() puts it back.
    for (int i = getNumChildComponents(); --i >= 0;)
        removeChildComponent (i);
    for (auto& item : _items)
        add_child (*item, true);
    add_child (_plus_button, true);
    resized();
}

float StripWidget::gap (int index) const
{
    return juce::isPositiveAndBelow (index, (int) _gaps.size()) ? _gaps[(size_t) index] : 0.0f;
}

//==============================================================================
void StripWidget::layout_along (bool vertical)
{
    const int length = vertical ? getHeight() : getWidth();
    const int breadth = vertical ? getWidth() : getHeight();
    const float slot = (float) length / (float) juce::jmax (1, _max_items);
    const auto cell = [vertical, breadth] (float at, float size) {
        return vertical ? juce::Rectangle<int> (0, (int) at, breadth, (int) size)
                        : juce::Rectangle<int> ((int) at, 0, (int) size, breadth);
    };

    // Positions add up as floats and are cut to whole pixels only in `cell`, so rounding errors do
    // not accumulate.
    float pos = 0.0f;
    const int n = num_items();
    for (int i = 0; i < n; ++i)
    {
        // A gap is a fraction of a slot and pushes along everything after it. With height 400, 4
        // slots, 3 items and gap 1 at 0.5, the items start at 0, 150 and 250 and the plus button
        // at 350.
        const float at = pos + gap (i) * slot;
        set_bounds (*_items[(size_t) i], cell (at, slot));
        pos = at + slot;
    }

    const bool room = n < _max_items;
    if (room)
        set_bounds (_plus_button, cell (pos + gap (n) * slot, slot * _plus_size));
    _plus_button.setVisible (room);
}

void StripWidget::resized()
{
    layout_along (true);
}

void StripWidget::paint (juce::Graphics& g)
{
    paint_frame (g);
}

int StripWidget::index_of_item_under_mouse (juce::Point<int> p)
{
    if (getHeight() <= 0)
        return 0;
    // Counts equal slots and ignores open gaps: y 250 of 400 with 4 slots gives 2. The result may
    // be negative or past the last item, so callers must limit it.
    const float index = (float) p.y * (float) _max_items / (float) getHeight();
    // Limited before the cast, because converting a float outside the range of int is undefined.
    // The cast cuts towards zero, so a point up to one slot above the strip still gives 0.
    return (int) juce::jlimit (-1.0e6f, 1.0e6f, index);
}

int StripWidget::index_of_item_under_mouse()
{
    const auto p = getLocalPoint (nullptr, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition());
    return index_of_item_under_mouse (p.roundToInt());
}

int StripWidget::limited_idx_of_item_under_mouse()
{
    // The upper limit is the count itself, not the last index. With one of four items lifted the
    // list holds three, and 0 to 3 are the four places it can go.
    return juce::jlimit (0, num_items(), index_of_item_under_mouse());
}

bool StripWidget::can_swap (int a, int b)
{
    return _first_item_movable || (a != 0 && b != 0);
}

bool StripWidget::can_move (int index)
{
    // Only the upper end is checked, so callers must pass an index of 0 or more.
    if (_allow_drag < 1.0f || index >= num_items())
        return false;
    return index != 0 || _first_item_movable;
}

//==============================================================================
bool StripWidget::external_file_drag() const
{
    return _plugin_ui != nullptr && _plugin_ui->_file_drag_active;
}

bool StripWidget::is_outside (const juce::MouseEvent& e)
{
    // Taken before the grabbed item moves for this event: its positions are relative to where
    // the item was.
    const auto pointer = e.getEventRelativeTo (this).position;

    // The grabbed component follows the pointer, so the pointer's height in the strip less its
    // height in that component at the press is how far the item has been pulled up or down.
    const float pulled = std::abs (pointer.y - e.mouseDownPosition.y);
    // With a strip 100 wide and 400 high, the item is outside left of 0, right of 120, or when
    // pulled more than 400 up or down.
    return pointer.x < 0.0f || pointer.x > 1.2f * (float) getWidth() || pulled > (float) getHeight();
}

void StripWidget::on_mouse_down (const juce::MouseEvent& e)
{
    if (external_file_drag())
        return;

    // A handler of the click may delete the strip, so no member is touched afterwards without
    // asking this pointer.
    juce::Component::SafePointer<StripWidget> alive (this);
    const int index = juce::jmax (0, index_of_item_under_mouse());
    // A press past the last item, on the plus button for instance, reports no item.
    if (index < num_items())
        _on_user_clicked_item.emit (index);
    if (alive == nullptr)
        return;

    _mouse_down_pos = e.getEventRelativeTo (this).position.roundToInt();
}

void StripWidget::try_lift (const juce::MouseEvent& e)
{
    // Shorter movements remain a click.
    if (e.getDistanceFromDragStart() < lift_distance)
        return;

    // Controls that drag themselves (sliders, text buttons) keep their drag.
    if (auto* pressed = as_element (e.originalComponent); pressed != nullptr && ! pressed->is_dragable())
        return;

    // Uses the point of the press, since the pointer may have reached a neighbour by the time the
    // distance is enough.
    const int index = juce::jmax (0, index_of_item_under_mouse (_mouse_down_pos));
    if (! can_move (index))
        return;
    auto* item = as_element (_items[(size_t) index].get());
    if (item == nullptr || ! item->_drag_allowed)
        return;

    // State 1 opens the gap under the pointer, 2 closes the gaps after the release, and 0 is idle.
    _animation_state = 1;
    _dragging = true;
    // This reference keeps the component alive once the list lets go of it below.
    _lifted_item = _items[(size_t) index];
    item->start_drag();
    _items.erase (_items.begin() + index);

    // The slot stays open where the item was, so nothing jumps at the lift.
    if ((int) _gaps.size() <= index)
        _gaps.resize ((size_t) index + 1, 0.0f);
    _gaps[(size_t) index] = 1.0f;

    _dragger.startDraggingComponent (_lifted_item.get(), e);
    _drag_source_index = index;
    startTimer (animation_ms);
}

void StripWidget::on_mouse_drag (const juce::MouseEvent& e)
{
    if (external_file_drag() || _allow_drag < 1.0f)
        return;

    // A successful lift falls through, so the same event already moves the item.
    if (! _dragging)
        try_lift (e);
    if (! _dragging || _lifted_item == nullptr)
        return;

    // On top of its neighbours while it travels over them.
    if (_lifted_item->getParentComponent() != this)
        addAndMakeVisible (*_lifted_item);
    _lifted_item->setVisible (true);
    _lifted_item->toFront (false);

    const bool outside = is_outside (e);
    _drop_index = limited_idx_of_item_under_mouse();
    _dragger.dragComponent (_lifted_item.get(), e, nullptr);

    if (_remove_on_drag_out)
        show_trash_mouse_cursor (outside);
}

void StripWidget::on_mouse_up (const juce::MouseEvent& e)
{
    juce::Component::SafePointer<StripWidget> alive (this);

    if (_dragging)
    {
        // The returning item fills its own slot again, so a gap left open would count that slot
        // twice.
        std::fill (_gaps.begin(), _gaps.end(), 0.0f);

        // The list as before the drag: reordering is the owner's answer to the request.
        const int source = _drag_source_index;
        // Without a noted drop place the target is the source, and the owner is asked for a move
        // that changes nothing.
        const int target = _drop_index < 0 ? source : _drop_index;
        _items.insert (_items.begin() + juce::jlimit (0, num_items(), source), _lifted_item);

        if (_remove_on_drag_out && is_outside (e))
        {
            // Sent from the message loop, after `_dragging` is cleared below, because
            // remove_item() refuses while it is set. The strip may be gone by then, hence the
            // check.
            juce::MessageManager::callAsync ([alive, source] {
                if (alive != nullptr)
                    alive->_on_item_dropped_outside.emit (source);
            });
        }
        else
        {
            // Emitted while `_dragging` is still set: the owner can call change_order() from here,
            // but remove_item() would do nothing.
            _on_item_changed_order.emit (source, target);
            if (alive == nullptr)
                return;
        }

        _dragging = false;
        _drag_source_index = -1;
        _lifted_item.reset();
        _animation_state = 2;
        _drop_index = -1;
    }

    show_trash_mouse_cursor (false);
}

void StripWidget::timerCallback()
{
    // When the first item is fixed, no gap is ever opened before it.
    const int first = _first_item_movable ? 0 : 1;

    if (_animation_state == 1)
    {
        const int under = juce::jmax (0, index_of_item_under_mouse());
        const int end = juce::jmin ((int) _gaps.size(), num_items() + 1);
        for (int c = first; c < end; ++c)
        {
            // The gap under the pointer grows while the others shrink by the same step, so the
            // items slide. If the swap is not allowed, all of them close.
            const float step = c == under && can_swap (under, _drag_source_index) ? _gap_step : -_gap_step;
            _gaps[(size_t) c] = juce::jlimit (0.0f, 1.0f, _gaps[(size_t) c] + step);
        }
    }
    else if (_animation_state == 2)
    {
        float sum = 0.0f;
        for (int c = first; c < (int) _gaps.size(); ++c)
        {
            _gaps[(size_t) c] = juce::jlimit (0.0f, 1.0f, _gaps[(size_t) c] - _gap_step);
            sum += _gaps[(size_t) c];
        }
        // The exact comparison works because jlimit() ends each gap at precisely 0. After a
        // release the gaps are already 0, so the next tick stops the timer and lays out one last
        // time below.
        if (sum == 0.0f)
        {
            _animation_state = 0;
            stopTimer();
        }
    }
    else
    {
        return;
    }

    // The virtual call lets the horizontal strip lay out along its own axis.
    resized();
}

//==============================================================================
int StripWidget_H::index_of_item_under_mouse (juce::Point<int> p)
{
    if (getWidth() <= 0)
        return 0;
    // The same mapping along the width: x 250 of 400 with 4 slots gives 2.
    const float index = (float) p.x * (float) _max_items / (float) getWidth();
    return (int) juce::jlimit (-1.0e6f, 1.0e6f, index);
}

void StripWidget_H::resized()
{
    // The width is divided into slots, and each item takes the full height.
    layout_along (false);
}

} // namespace tlvn
