/*
 * Turns a component's callbacks into signals and keeps its hover and press states as shared
 * properties. The mouse handlers emit through a BailoutChecker made for the component and stop
 * once a step returns anything but go_on. Press and release run their steps in different orders
 * and share _press_was_popup.
 */
#include "ui_kit/component_observer.h"

namespace tlvn
{

ComponentObserver::ComponentObserver (juce::Component* component)
    : _component (component)
    , _registered_on (component)
{
    if (_component != nullptr)
    {
        _component->addComponentListener (this);
        _component->addMouseListener (this, true);
    }
}

ComponentObserver::~ComponentObserver()
{
    if (auto* component = _registered_on.getComponent())
    {
        component->removeComponentListener (this);
        component->removeMouseListener (this);
    }
}

bool ComponentObserver::is_popup_press()
{
    // The framework's own test on Linux and Windows is the right button alone; a control-click
    // must open the same menus there as on macOS.
    const auto mods = juce::ModifierKeys::currentModifiers;
    return mods.isRightButtonDown() || mods.isCtrlDown();
}

void ComponentObserver::componentVisibilityChanged (juce::Component&)
{
    if (_component != nullptr)
        _on_visibility_changed.emit (_component->isVisible());
}

void ComponentObserver::componentParentHierarchyChanged (juce::Component&)
{
    if (_component != nullptr)
        _on_parent_changed.emit (_component->getParentComponent());
}

void ComponentObserver::componentBeingDeleted (juce::Component&)
{
}

void ComponentObserver::componentEnablementChanged (juce::Component&)
{
    if (_component != nullptr)
        _on_enablement_changed.emit (_component->getParentComponent() != nullptr);
}

// In the mouse handlers a bailed-out checker means this observer may be gone: return at once.
constexpr auto go_on = BailoutState::go_on;

void ComponentObserver::mouseDown (const juce::MouseEvent& e)
{
    if (_component == nullptr)
        return;

    BailoutChecker checker (_component);

    if (checker.emit (_on_mouse_down) != go_on)
        return;

    // Set after _on_mouse_down, so slots of that signal still see the previous press's value.
    _press_was_popup = is_popup_press();

    if (checker.emit (_press_was_popup ? _on_right_mouse_down : _on_left_mouse_down) != go_on)
        return;

    if (checker.emit (mouse_down, e) != go_on)
        return;

    // Comes last, so slots of the signals above run before the click state turns true.
    checker.set (_click_state, true);
}

void ComponentObserver::mouseUp (const juce::MouseEvent& e)
{
    if (_component == nullptr)
        return;

    BailoutChecker checker (_component);

    if (checker.emit (mouse_up, e) != go_on)
        return;

    if (checker.emit (_on_mouse_up) != go_on)
        return;

    // Cleared between the signals: slots of mouse_up and _on_mouse_up run before the change, those
    // of the left and right release signals after it.
    if (checker.set (_click_state, false) != go_on)
        return;

    // Uses the recorded kind, not the current keys: if control is let go before the button, a
    // control-click still ends in _on_right_mouse_up.
    checker.emit (_press_was_popup ? _on_right_mouse_up : _on_left_mouse_up);
}

void ComponentObserver::mouseDrag (const juce::MouseEvent& e)
{
    if (_component == nullptr)
        return;

    BailoutChecker checker (_component);

    if (checker.emit (mouse_drag, e) != go_on)
        return;

    checker.emit (_on_mouse_drag);
}

void ComponentObserver::mouseEnter (const juce::MouseEvent&)
{
    set_hover (true);
}

void ComponentObserver::mouseExit (const juce::MouseEvent&)
{
    // Moving from the component onto a nested child reports an exit and then an enter, so the
    // hover state drops to false and comes back.
    set_hover (false);
}

void ComponentObserver::set_hover (bool over)
{
    if (_component == nullptr)
        return;

    BailoutChecker checker (_component);

    // The property announces changes only; the signal every enter and exit.
    if (checker.set (_hoover_state, over) != go_on)
        return;

    // The value is read back from the property, so a change made by one of its slots during set()
    // is what gets announced.
    checker.emit (_on_hoover_changed, _hoover_state.get());
}

} // namespace tlvn
