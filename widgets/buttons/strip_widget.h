#pragma once

#include "core/signal.h"
#include "ui_kit/layoutable.h"
#include "widgets/buttons/svg_action_button.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace tlvn
{

class PluginUi;

/** The add button after a strip's last item: a white circle with a plus, recoloured by the
    button's state colours. */
class PlusButton : public SvgActionButton
{
public:
    explicit PlusButton (PluginUi* plugin_ui);

    /** The icon on a 400 × 400 view: a circle of radius 182 (stroke 11) around the centre and a
        plus of two bars 19.276 thick from 104.425 to 295.575, all white. */
    static std::shared_ptr<juce::Drawable> make_icon();
};

/** An ordered list of item components in equal slots, top to bottom, with the plus button after
    the last item while there is room. The user can drag an item to another slot (the others make
    room with an animated gap) and, with `_remove_on_drag_out`, drop it outside to ask for its
    removal.

    The strip never reorders or removes on its own: it reports clicks, reorder requests and
    removal requests, and its owner changes the model and then calls `change_order`,
    `remove_item` or `insert_item` to match. A drop the owner refuses simply snaps back.
    Message thread only. */
class StripWidget
    : public juce::Component
    , public Layoutable
    , public juce::Timer
{
public:
    explicit StripWidget (PluginUi* plugin_ui);
    ~StripWidget() override;

    /** Inserts at `index`, or appends for an index below 0 or past the end. On a full strip the
        item is not taken (and so destroyed with the pointer); false then. */
    bool insert_item (std::unique_ptr<juce::Component> item, int index);

    /** Moves the item at `from` to `to`, the ones between shifting by one; ignored unless both are
        item indices. Equal indices still rebuild and lay out. */
    void change_order (int from, int to);

    /** Removes and releases the item; ignored for a bad index and while an item is lifted. */
    void remove_item (int index);

    /** The slot count, also the most items the strip takes. Resizes the gap list. */
    void set_max_items (int max_items);
    int get_max_items() const { return _max_items; }

    /** Registers the layout keys plus_size, plus_L, plus_R, plus_T, plus_clr and allow_drag. */
    void add_named_params();

    int num_items() const { return (int) _items.size(); }
    juce::Component* get_item (int index) const;
    bool is_dragging() const { return _dragging; }
    PlusButton& get_plus_button() { return _plus_button; }

    /** The slot under a point of the strip, truncated toward zero (may be negative or past the
        last slot). */
    virtual int index_of_item_under_mouse (juce::Point<int> p);

    /** The slot under the pointer's current desktop position. */
    virtual int index_of_item_under_mouse();

    /** The pointer's slot limited to 0..item count (one past the last item). */
    virtual int limited_idx_of_item_under_mouse();

    virtual bool can_swap (int a, int b);
    virtual bool can_move (int index);

    /** The gap animation, running only from a lift until the first tick after the drop. */
    void timerCallback() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int animation_ms = 10;
    static constexpr int lift_distance = 3;
    static constexpr int default_max_items = 7;

    float _plus_size = 0.2f;
    float _allow_drag = 1.0f;
    bool _first_item_movable = true;
    bool _remove_on_drag_out = false;
    float _gap_step = 0.1f;

    /** (from, to) after a drop inside the strip, at once, also when both are equal. */
    Signal<int, int> _on_item_changed_order { "StripWidget::_on_item_changed_order" };
    /** The index of the item under a press. */
    Signal<int> _on_user_clicked_item { "StripWidget::_on_user_clicked_item" };
    /** The index of an item dropped outside, delivered after the mouse handler returned. */
    Signal<int> _on_item_dropped_outside;

protected:
    /** Extra space in slots in front of each item; the entry after the last item is in front of
        the plus button. An index past the end reads 0. */
    float gap (int index) const;

    /** Places the items and the plus button along the strip's length. */
    void layout_along (bool vertical);

    int _max_items = default_max_items;
    std::vector<std::shared_ptr<juce::Component>> _items;
    std::vector<float> _gaps;
    bool _dragging = false;
    int _drop_index = -1;
    juce::ComponentDragger _dragger;
    std::shared_ptr<juce::Component> _lifted_item;
    int _drag_source_index = -1;
    juce::Point<int> _mouse_down_pos;
    int _animation_state = 0;
    PlusButton _plus_button;

private:
    void on_mouse_down (const juce::MouseEvent& e);
    void on_mouse_drag (const juce::MouseEvent& e);
    void on_mouse_up (const juce::MouseEvent& e);

    /** Whether the lift conditions hold for this drag; lifts the item when they do. */
    void try_lift (const juce::MouseEvent& e);

    /** Past 1.2 widths sideways, or pulled further than the strip's height off it. */
    bool is_outside (const juce::MouseEvent& e);

    bool external_file_drag() const;

    /** Removes every child and adds the items in order, then the plus button; lays out. */
    void rebuild_children();
};

/** The strip laid out from left to right. */
class StripWidget_H : public StripWidget
{
public:
    using StripWidget::StripWidget;

    int index_of_item_under_mouse (juce::Point<int> p) override;
    using StripWidget::index_of_item_under_mouse;
    void resized() override;
};

} // namespace tlvn
