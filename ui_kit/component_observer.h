#pragma once

#include "core/shared_property.h"
#include "core/signal.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tlvn
{

/** What the framework reports about one component (presses, releases, drags, hovering,
    visibility, enablement and re-parenting) as signals any object can connect to. Presses and
    releases on nested children reach it too, after the child's own observer.

    Each mouse event's emissions run under one `BailoutChecker`: once a slot has deleted the
    component or the signal, the rest of that event's sequence is skipped and nothing of the
    observer is touched again. Message thread only. */
class ComponentObserver
    : public juce::ComponentListener
    , public juce::MouseListener
{
public:
    /** Starts listening to `component` and, for mouse events, to all its nested children. A null
        component observes nothing. */
    explicit ComponentObserver (juce::Component* component);
    ~ComponentObserver() override;

    ComponentObserver (const ComponentObserver&) = delete;
    ComponentObserver& operator= (const ComponentObserver&) = delete;

    /** Whether the press going on now asks for a popup menu: the right button or the control key
        is down. The same on every platform; elements use this, never the framework's own test. */
    static bool is_popup_press();

    void componentVisibilityChanged (juce::Component&) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
    void componentEnablementChanged (juce::Component&) override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    juce::Component* _component = nullptr;

    /** The component's own visible flag, not whether it shows on screen. */
    Signal<bool> _on_visibility_changed { "ComponentObserver::_on_visibility_changed" };
    /** Not emitted: the press state travels through `_click_state`. */
    Signal<bool> _on_click_state_changed { "ComponentObserver::_on_click_state_changed" };
    /** On every enablement change; true when the component has a parent. */
    Signal<bool> _on_enablement_changed { "ComponentObserver::_on_enablement_changed" };
    /** On every enter and exit, also when the hover state did not change. */
    Signal<bool> _on_hoover_changed;
    Signal<> _on_mouse_down { "ComponentObserver::_on_mouse_down" };
    Signal<> _on_mouse_up { "ComponentObserver::_on_mouse_up" };
    Signal<> _on_left_mouse_up { "ComponentObserver::_on_left_mouse_up" };
    Signal<> _on_left_mouse_down { "ComponentObserver::_on_left_mouse_down" };
    Signal<> _on_mouse_drag { "ComponentObserver::_on_mouse_drag" };
    Signal<> _on_right_mouse_down { "ComponentObserver::_on_right_mouse_down" };
    Signal<> _on_right_mouse_up { "ComponentObserver::_on_right_mouse_up" };
    /** Recorded by a press, read by its release: a release ends the way its press began. */
    bool _press_was_popup = false;
    Signal<const juce::MouseEvent&> mouse_down { "ComponentObserver::mouse_down" };
    Signal<const juce::MouseEvent&> mouse_up { "ComponentObserver::mouse_up" };
    Signal<const juce::MouseEvent&> mouse_drag { "ComponentObserver::mouse_drag" };
    /** Not emitted. */
    Signal<> _on_observed_delete { "ComponentObserver::_on_observed_delete" };
    Signal<juce::Component*> _on_parent_changed { "ComponentObserver::_on_parent_changed" };
    /** True while the mouse is over the component or one of its children. */
    SharedProperty<bool> _hoover_state { {}, false };
    /** True from a press until its release. */
    SharedProperty<bool> _click_state { {}, false };

private:
    void set_hover (bool over);

    // Only for taking the registrations back: the component may go first.
    juce::Component::SafePointer<juce::Component> _registered_on;
};

} // namespace tlvn
