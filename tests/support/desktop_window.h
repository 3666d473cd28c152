#pragma once

#include "support/front_window.h"
#include "support/test_environment.h"
#include "support/virtual_display.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tlvn::test
{

/** A real window on the test display into which a test puts the components it drives; mouse,
    wheel and key events enter through the window's peer as the platform delivers them, with the
    process's modifier keys set the way the platform sets them first. Every event gets its own
    time (the framework drops a wheel event that repeats the time of the one before). Tests
    check `has_display()` before making one. */
class DesktopWindow
{
public:
    using Mods = juce::ModifierKeys;

    explicit DesktopWindow (juce::Rectangle<int> bounds = { 100, 100, 400, 300 })
    {
        window.setBounds (bounds);
        window.setOpaque (true);
        window.addToDesktop (0);
        window.setVisible (true);
        run_message_loop_until ([this] { return window.isShowing(); });
        bring_to_front (window);
        move ({ (float) bounds.getWidth() - 2.0f, (float) bounds.getHeight() - 2.0f });
    }

    ~DesktopWindow()
    {
        Mods::currentModifiers = {};
        window.removeAllChildren();
    }

    DesktopWindow (const DesktopWindow&) = delete;
    DesktopWindow& operator= (const DesktopWindow&) = delete;

    void add (juce::Component& c, juce::Rectangle<int> bounds)
    {
        c.setBounds (bounds);
        window.addAndMakeVisible (c);
    }

    juce::ComponentPeer* peer() const { return window.getPeer(); }

    /** The point at `local` inside `c`, in window coordinates. */
    juce::Point<float> at (juce::Component& c, juce::Point<float> local) const
    {
        return window.getLocalPoint (&c, local);
    }

    void send (juce::Point<float> where, Mods mods)
    {
        if (auto* p = peer())
            p->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 next_time());
    }

    void move (juce::Point<float> where)
    {
        Mods::currentModifiers = {};
        send (where, {});
    }

    /** Presses with `button_and_keys` held (a button flag, and keys to hold with it), long
        enough after the last event that the framework counts no double-click. */
    void press (juce::Point<float> where, Mods button_and_keys = Mods::leftButtonModifier)
    {
        _time += 2000;
        Mods::currentModifiers = button_and_keys;
        send (where, button_and_keys);
    }

    /** Two clicks in quick succession. */
    void double_click (juce::Point<float> where)
    {
        click (where);
        Mods::currentModifiers = Mods::leftButtonModifier;
        send (where, Mods::leftButtonModifier);
        release (where);
    }

    /** Moves the pressed mouse to `where` in a few steps, keys as at the press. */
    void drag_to (juce::Point<float> from, juce::Point<float> where, Mods button_and_keys = Mods::leftButtonModifier,
                  int steps = 4)
    {
        Mods::currentModifiers = button_and_keys;
        for (int i = 1; i <= steps; ++i)
            send (from + (where - from) * ((float) i / (float) steps), button_and_keys);
    }

    /** Lets the button go; `keys` stay held. */
    void release (juce::Point<float> where, Mods keys = {})
    {
        Mods::currentModifiers = keys;
        send (where, keys);
        Mods::currentModifiers = {};
    }

    void click (juce::Point<float> where, Mods button_and_keys = Mods::leftButtonModifier)
    {
        move (where);
        press (where, button_and_keys);
        release (where, button_and_keys.withoutMouseButtons());
    }

    void drag (juce::Point<float> from, juce::Point<float> to, Mods button_and_keys = Mods::leftButtonModifier)
    {
        move (from);
        press (from, button_and_keys);
        drag_to (from, to, button_and_keys);
        release (to, button_and_keys.withoutMouseButtons());
    }

    /** One wheel notch upwards by default, with `keys` held. */
    void wheel (juce::Point<float> where, float delta_y = 0.25f, Mods keys = {})
    {
        move (where);
        Mods::currentModifiers = keys;
        juce::MouseWheelDetails details {};
        details.deltaX = 0.0f;
        details.deltaY = delta_y;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        if (auto* p = peer())
            p->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, where, next_time(), details);
        Mods::currentModifiers = {};
    }

    /** The key goes to the component with the keyboard focus; a display without a window manager
        may give no window the focus, and the key then goes where the platform would send it:
        `target` and then its parents. */
    void key (juce::Component& target, const juce::KeyPress& key_press)
    {
        if (auto* p = peer(); p != nullptr && target.hasKeyboardFocus (false))
        {
            p->handleKeyPress (key_press);
            return;
        }
        for (juce::Component* c = &target; c != nullptr; c = c->getParentComponent())
            if (c->keyPressed (key_press))
                return;
    }

    juce::Component window;

private:
    juce::int64 next_time() { return _time += 50; }

    juce::int64 _time = juce::Time::currentTimeMillis();
};

} // namespace tlvn::test
