/*
 * Feeds mouse events and component changes to a ComponentObserver and compares the signals it
 * emits, in their exact order. A Recorder turns each emission into one string in a shared list, so
 * the order can be checked across signals and across two observers as well; take() empties the
 * list between steps. MouseTest sends its events into a window's peer, while the plain tests
 * change a component or call the observer directly and need no display. Signals sent before
 * attach() are not recorded, so a test that wants no hover entries moves the pointer into place
 * first.
 */
#include "ui_kit/component_observer.h"
#include "ui_kit/layoutable.h"

#include "support/test_environment.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tlvn
{
namespace component_observer_test
{

using Mods = juce::ModifierKeys;

struct Element
    : juce::Component
    , Layoutable
{
    Element()
        : Layoutable (nullptr, *this, SizeHints())
    {
    }
};

struct ButtonElement
    : juce::TextButton
    , Layoutable
{
    ButtonElement()
        : Layoutable (nullptr, *this, SizeHints())
    {
    }
};

/** Writes every signal of an observer it is attached to into one shared list, as "who what". */
struct Recorder : Receiver
{
    // Unlinks while events still exists: the slots capture this, and the list is destroyed before
    // the base class destructor runs.
    ~Recorder() override { unlink_from_all(); }

    void attach (ComponentObserver& o, const std::string& who)
    {
        // Each helper takes a signal's name and returns the slot for it. The slots copy who and
        // what, because they run after attach() has returned and its arguments may be gone.
        const auto note = [this, who] (const std::string& what) { return [this, who, what] { events.push_back (who + " " + what); }; };
        const auto note_bool = [this, who] (const std::string& what) {
            return [this, who, what] (bool value) { events.push_back (who + " " + what + (value ? " true" : " false")); };
        };
        const auto note_event = [this, who] (const std::string& what) {
            return [this, who, what] (const juce::MouseEvent&) { events.push_back (who + " " + what); };
        };

        o._on_mouse_down.connect (this, note ("_on_mouse_down"));
        o._on_left_mouse_down.connect (this, note ("_on_left_mouse_down"));
        o._on_right_mouse_down.connect (this, note ("_on_right_mouse_down"));
        o.mouse_down.connect (this, note_event ("mouse_down"));
        o._on_mouse_up.connect (this, note ("_on_mouse_up"));
        o._on_left_mouse_up.connect (this, note ("_on_left_mouse_up"));
        o._on_right_mouse_up.connect (this, note ("_on_right_mouse_up"));
        o.mouse_up.connect (this, note_event ("mouse_up"));
        o.mouse_drag.connect (this, note_event ("mouse_drag"));
        o._on_mouse_drag.connect (this, note ("_on_mouse_drag"));
        o._click_state._on_change.connect (this, note_bool ("click"));
        // Two signals about hovering are kept apart in the list: this one comes from the stored
        // state when it changes, the next one with each enter or exit, even a repeated one.
        o._hoover_state._on_change.connect (this, note_bool ("hover"));
        o._on_hoover_changed.connect (this, note_bool ("_on_hoover_changed"));
        o._on_visibility_changed.connect (this, note_bool ("_on_visibility_changed"));
        o._on_enablement_changed.connect (this, note_bool ("_on_enablement_changed"));
        o._on_parent_changed.connect (this, [this, who] (juce::Component* parent) {
            events.push_back (who + " _on_parent_changed " + (parent == nullptr ? "null" : parent->getName().toStdString()));
        });
    }

    // Copies the list and clears it, so that each comparison covers just what came since the last
    // one.
    std::vector<std::string> take()
    {
        auto taken = events;
        events.clear();
        return taken;
    }

    std::vector<std::string> events;
};

/** A real window on the test display with a layout element and a button element in it; mouse
    events enter through the window's peer as the platform delivers them, with the modifier keys
    set the way the platform sets them before it does. */
class MouseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";

        window.setName ("window");
        window.setBounds (100, 100, 300, 200);
        layout = std::make_unique<Element>();
        // Covers the left 200 of the window's 300 pixels. The point (250, 150) is therefore inside
        // the window but off the layout, and (30, 30) is on the button, which spans 20 to 70 by 20
        // to 50.
        layout->setBounds (0, 0, 200, 200);
        window.addAndMakeVisible (*layout);
        button.setBounds (20, 20, 50, 30);
        layout->addAndMakeVisible (button);
        window.addToDesktop (0);
        window.setVisible (true);
        peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        // Parks the pointer off the layout, so that a later move onto it is a real enter.
        move ({ 250, 150 });
    }

    void TearDown() override
    {
        // The modifiers are global to the process; a button left down by a failed test would leak
        // into the next one.
        Mods::currentModifiers = {};
        // A skipped SetUp is still followed by TearDown, and then there is no peer.
        if (peer != nullptr)
            move ({ 250, 150 });
    }

    void send (juce::Point<float> where, Mods mods)
    {
        // Passes mods with the event only; callers set currentModifiers themselves. The time stamp
        // rises by 10 ms per event, so no two are alike.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time += 10);
    }

    void move (juce::Point<float> where) { send (where, {}); }

    /** `keys` are held during the press, `keys_at_release` while the button goes up. */
    void click (juce::Point<float> where, Mods button_and_keys, Mods keys_at_release = {})
    {
        // A move without buttons makes an enter, not a drag; when the pointer is already there it
        // adds no hover entries.
        move (where);
        Mods::currentModifiers = button_and_keys;
        send (where, button_and_keys);
        Mods::currentModifiers = keys_at_release;
        // Without a button flag the peer takes this as the release, so keys_at_release must hold
        // keys only.
        send (where, keys_at_release);
    }

    juce::Component window;
    std::unique_ptr<Element> layout;
    ButtonElement button;
    juce::ComponentPeer* peer = nullptr;
    juce::int64 time = juce::Time::currentTimeMillis();
    // Last member, so destroyed first, while the observers of the fixture's elements still exist.
    Recorder recorder;
};

using Events = std::vector<std::string>;

TEST (ComponentObserverPopup, RightButtonOrControlOnEveryPlatform)
{
    // Control counts even with no button held, and the middle button does not.
    const std::pair<int, bool> cases[] = {
        { 0, false },
        { Mods::leftButtonModifier, false },
        { Mods::leftButtonModifier | Mods::shiftModifier, false },
        { Mods::leftButtonModifier | Mods::altModifier, false },
        { Mods::middleButtonModifier, false },
        { Mods::rightButtonModifier, true },
        { Mods::ctrlModifier, true },
        { Mods::leftButtonModifier | Mods::ctrlModifier, true },
    };

    for (const auto& [flags, popup] : cases)
    {
        SCOPED_TRACE (flags);
        Mods::currentModifiers = Mods (flags);
        EXPECT_EQ (ComponentObserver::is_popup_press(), popup);
    }
    Mods::currentModifiers = {};
}

TEST_F (MouseTest, RightPressAnnouncesItselfFirstAndReleaseEndsWithItsButton)
{
    recorder.attach (layout->_observer, "layout");
    click ({ 150, 100 }, Mods::rightButtonModifier);

    // The press goes from the general signal to the button's own, then the one carrying the event,
    // then the click state. The release ends with the button's own signal, after the click state
    // has dropped to false, so a slot there already sees the press as over.
    EXPECT_EQ (recorder.take(), (Events { "layout hover true", "layout _on_hoover_changed true",
                                          "layout _on_mouse_down", "layout _on_right_mouse_down",
                                          "layout mouse_down", "layout click true", "layout mouse_up",
                                          "layout _on_mouse_up", "layout click false",
                                          "layout _on_right_mouse_up" }));
    EXPECT_FALSE (layout->_observer._click_state.get());
    // The flag outlives the release and keeps describing the last press.
    EXPECT_TRUE (layout->_observer._press_was_popup);
}

TEST_F (MouseTest, ReleaseFollowsThePressEvenAfterTheControlKeyWentUp)
{
    move ({ 150, 100 });
    recorder.attach (layout->_observer, "layout");

    // Control-left press, the key released before the button: still a right press and release.
    click ({ 150, 100 }, Mods (Mods::leftButtonModifier | Mods::ctrlModifier), Mods());
    // The release carries no modifiers at all, so its side can come only from what was noted at
    // the press.
    EXPECT_EQ (recorder.take(), (Events { "layout _on_mouse_down", "layout _on_right_mouse_down",
                                          "layout mouse_down", "layout click true", "layout mouse_up",
                                          "layout _on_mouse_up", "layout click false",
                                          "layout _on_right_mouse_up" }));

    // A plain left press with a drag.
    Mods::currentModifiers = Mods::leftButtonModifier;
    send ({ 150, 100 }, Mods::leftButtonModifier);
    send ({ 160, 110 }, Mods::leftButtonModifier);
    Mods::currentModifiers = {};
    send ({ 160, 110 }, {});
    EXPECT_EQ (recorder.take(), (Events { "layout _on_mouse_down", "layout _on_left_mouse_down",
                                          "layout mouse_down", "layout click true", "layout mouse_drag",
                                          "layout _on_mouse_drag", "layout mouse_up", "layout _on_mouse_up",
                                          "layout click false", "layout _on_left_mouse_up" }));
    EXPECT_FALSE (layout->_observer._press_was_popup);
}

TEST_F (MouseTest, APressOnANestedButtonReachesTheButtonFirstThenItsLayout)
{
    move ({ 30, 30 });
    recorder.attach (layout->_observer, "layout");
    recorder.attach (button._observer, "button");

    Mods::currentModifiers = Mods::leftButtonModifier;
    send ({ 30, 30 }, Mods::leftButtonModifier);

    // The layout's observer also hears presses on its child. The button's four signals all come
    // before the layout's four; they do not alternate.
    EXPECT_EQ (recorder.take(), (Events { "button _on_mouse_down", "button _on_left_mouse_down",
                                          "button mouse_down", "button click true", "layout _on_mouse_down",
                                          "layout _on_left_mouse_down", "layout mouse_down",
                                          "layout click true" }));

    Mods::currentModifiers = {};
    send ({ 30, 30 }, {});
    EXPECT_FALSE (button._observer._click_state.get());
    EXPECT_FALSE (layout->_observer._click_state.get());
}

TEST_F (MouseTest, ASlotThatDeletesTheElementEndsThePress)
{
    move ({ 150, 100 });
    recorder.attach (layout->_observer, "layout");

    // Kept apart from the element, as the owner of a page would be.
    Receiver owner;
    // Destroys the observer in the middle of its own emission. The button is a member of the
    // fixture and survives, since a component does not delete its children.
    layout->_observer._on_mouse_down.connect (&owner, [this] { layout.reset(); });

    Mods::currentModifiers = Mods::leftButtonModifier;
    send ({ 150, 100 }, Mods::leftButtonModifier);
    EXPECT_EQ (layout, nullptr);
    // A press that went on would add _on_left_mouse_down, mouse_down and click true; nothing may
    // be emitted once the slot has deleted the element.
    EXPECT_EQ (recorder.take(), (Events { "layout _on_mouse_down" }));

    Mods::currentModifiers = {};
    send ({ 150, 100 }, {});
    EXPECT_TRUE (recorder.take().empty());
    owner.unlink_from_all();
}

TEST_F (MouseTest, EveryEnterAndExitIsAnnouncedButTheHoverStateChangesOnce)
{
    recorder.attach (layout->_observer, "layout");

    move ({ 150, 100 });
    EXPECT_EQ (recorder.take(), (Events { "layout hover true", "layout _on_hoover_changed true" }));

    // A second enter without an exit, as the framework may send when windows overlap.
    const juce::MouseEvent enter (juce::Desktop::getInstance().getMainMouseSource(), { 150, 100 }, {}, 1.0f, 0.0f,
                                  0.0f, 0.0f, 0.0f, layout.get(), layout.get(), juce::Time::getCurrentTime(),
                                  { 150, 100 }, juce::Time::getCurrentTime(), 1, false);
    // Hover is already true, so the state has no change to announce, yet _on_hoover_changed is
    // sent again.
    layout->_observer.mouseEnter (enter);
    EXPECT_EQ (recorder.take(), (Events { "layout _on_hoover_changed true" }));
    EXPECT_TRUE (layout->_observer._hoover_state.get());

    move ({ 250, 100 });
    EXPECT_EQ (recorder.take(), (Events { "layout hover false", "layout _on_hoover_changed false" }));
}

TEST (ComponentObserver, ComponentChangesAreSingleEmissions)
{
    juce::Component parent;
    parent.setName ("parent");
    Element element;
    element.setName ("child");
    Recorder recorder;
    recorder.attach (element._observer, "child");

    parent.addChildComponent (element);
    EXPECT_EQ (recorder.take(), (Events { "child _on_parent_changed parent" }));

    // The element's own flag counts, not whether it shows: the parent is hidden all along.
    element.setVisible (true);
    element.setVisible (false);
    EXPECT_EQ (recorder.take(), (Events { "child _on_visibility_changed true", "child _on_visibility_changed false" }));

    element.setEnabled (false);
    // The value tells whether the element is now disabled, the reverse of the argument to
    // setEnabled().
    EXPECT_EQ (recorder.take(), (Events { "child _on_enablement_changed true" }));

    parent.removeChildComponent (&element);
    EXPECT_EQ (recorder.take(), (Events { "child _on_parent_changed null" }));

    element.setEnabled (true);
    EXPECT_EQ (recorder.take(), (Events { "child _on_enablement_changed false" }));
}

TEST (ComponentObserver, AnObserverOfNothingAndAnObserverThatOutlivesItsComponent)
{
    ComponentObserver nothing (nullptr);
    Recorder recorder;
    recorder.attach (nothing, "nothing");
    juce::Component other;
    // Called by hand, since an observer made with null has no component to send these.
    nothing.componentVisibilityChanged (other);
    nothing.componentParentHierarchyChanged (other);
    EXPECT_TRUE (recorder.take().empty());

    auto component = std::make_unique<juce::Component>();
    auto observer = std::make_unique<ComponentObserver> (component.get());
    // The component has to go before its observer for this case. No expectation follows: the test
    // passes if the observer's destructor leaves the dead component alone.
    component.reset();
    observer.reset(); // takes back no registration from the deleted component
}

} // namespace component_observer_test
} // namespace tlvn
