#pragma once

#include "core/binary_image.h"
#include "support/colour_table.h"
#include "ui_kit/layout_reader.h"
#include "ui_kit/std_layouts.h"
#include "ui_kit/ui_kit.h"
#include "widgets/widget_keywords.h"
#include "support/instance_fixture.h"
#include "support/test_environment.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <TestBinaryData.h>

#include <cstring>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace tlvn
{
namespace widget_window
{

using Mods = juce::ModifierKeys;

/** A real window on the test display holding one widget; mouse events enter through the
    window's peer as the platform delivers them, so the framework's own idea of where the pointer
    is (hover, release inside or outside) is the real one. Positions are in window coordinates. */
class ScreenWindow
{
public:
    /** Puts `widget` at `bounds` in a window of `size` (300 × 200 by default, the point
        `outside` in its bottom right corner); false when there is no display. */
    bool open (juce::Component& widget, juce::Rectangle<int> bounds, juce::Point<int> size = { 300, 200 })
    {
        if (! test::has_display())
            return false;
        // It moves the screen's pointer: on a screen that tests share, one test at a time.
        test::take_screen_turn();

        window.setBounds (100, 100, size.x, size.y);
        outside = size.toFloat() - juce::Point<float> (10.0f, 10.0f);
        widget.setBounds (bounds);
        window.addAndMakeVisible (widget);
        window.addToDesktop (0);
        window.setVisible (true);
        peer = window.getPeer();
        if (peer != nullptr)
            move (outside);
        return peer != nullptr;
    }

    ~ScreenWindow()
    {
        Mods::currentModifiers = {};
        if (peer != nullptr)
            move (outside);
    }

    void send (juce::Point<float> where, Mods mods)
    {
        // The framework asks the desktop where the pointer is (is the mouse still over a button
        // at its release?): the pointer goes where the event says.
        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (
            window.localPointToGlobal (where));
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time += 10);
    }

    void move (juce::Point<float> where) { send (where, {}); }

    /** A press, then the paint the screen shows before the user lets go (a button that never
        painted its pressed state would flash it at the release). */
    void press (juce::Point<float> where, Mods mods = Mods::leftButtonModifier)
    {
        Mods::currentModifiers = mods;
        send (where, mods);
        if (peer != nullptr)
            peer->performAnyPendingRepaintsNow();
    }

    void release (juce::Point<float> where)
    {
        Mods::currentModifiers = {};
        send (where, {});
    }

    /** A point of the window no widget covers. */
    juce::Point<float> outside { 290.0f, 190.0f };

    juce::Component window;
    juce::ComponentPeer* peer = nullptr;
    juce::int64 time = juce::Time::currentTimeMillis();
};

/** The widget drawn into an image with its children, as the screen would show it. */
inline juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

inline juce::Colour pixel (juce::Component& c, int x, int y)
{
    return snapshot (c).getPixelAt (x, y);
}

/** A hover or press highlight, written out: each of red, green and blue moved to 1 / 1.4 of its
    distance from 255, truncated; alpha kept. */
inline juce::Colour bright (juce::Colour c)
{
    const auto ch = [] (juce::uint8 v) { return (juce::uint8) (255.0f - (255.0f - v) / 1.4f); };
    return juce::Colour (ch (c.getRed()), ch (c.getGreen()), ch (c.getBlue()), c.getAlpha());
}

/** How many pixels of the image have exactly this colour. */
inline int count_pixels (const juce::Image& image, juce::Colour colour)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y) == colour ? 1 : 0;
    return n;
}

/** Whether nothing at all was drawn. */
inline bool is_blank (const juce::Image& image)
{
    return count_pixels (image, juce::Colour (0x00000000)) == image.getWidth() * image.getHeight();
}

/** The signals of a widget in one list, in the order they came, as "name value". */
struct Recorder : Receiver
{
    ~Recorder() override { unlink_from_all(); }

    template <typename S>
    void record (S& signal, const std::string& name)
    {
        signal.connect (this, [this, name] (const auto&... values) { add (name, values...); });
    }

    template <typename... V>
    void add (const std::string& name, const V&... values)
    {
        std::string line = name;
        (append (line, values), ...);
        events.push_back (line);
    }

    template <typename V>
    static void append (std::string& line, const V& value)
    {
        if constexpr (std::is_same_v<V, bool>)
            line += value ? " on" : " off";
        else if constexpr (std::is_arithmetic_v<V>)
            line += " " + std::to_string (value);
        // mouse events: the name says enough
    }

    std::vector<std::string> take()
    {
        auto taken = events;
        events.clear();
        return taken;
    }

    std::vector<std::string> events;
};

/** The test images as embedded resources while this lives ("test_dot_png", "test_arrow_svg"),
    and two that are there but broken: "broken_png" and "broken_svg" hold bytes that are no image
    and no drawing. */
class TestResources
{
public:
    TestResources()
        : _previous (BinaryResources::get_lookup())
    {
        BinaryResources::set_lookup (&lookup);
    }

    ~TestResources() { BinaryResources::set_lookup (_previous); }

    TestResources (const TestResources&) = delete;
    TestResources& operator= (const TestResources&) = delete;

    static const char* lookup (const char* name, int& size)
    {
        static const char garbage[] = "\x01\x02 neither a picture nor a drawing";
        if (std::strcmp (name, "broken_png") == 0 || std::strcmp (name, "broken_svg") == 0)
        {
            size = (int) sizeof (garbage);
            return garbage;
        }
        return TestBinaryData::getNamedResource (name, size);
    }

private:
    BinaryResources::Lookup _previous;
};

/** The kit "page" built from a layout script by a reader that knows the widget keywords. */
struct ScriptedPage
{
    explicit ScriptedPage (const juce::String& script)
    {
        register_widget_keywords (reader);
        juce::MemoryInputStream in (script.toRawUTF8(), script.getNumBytesAsUTF8(), false);
        reader._preprocess (in);
        kit.add_initial_component ("page", new V_Layout (nullptr, SizeHints()), true);
        reader.add (kit);
    }

    template <typename W>
    W* get (const juce::String& name)
    {
        return dynamic_cast<W*> (kit._try_get_as_component (name));
    }

    LayoutReader reader { 0 };
    UiKit kit { "page" };
};

/** A whole instance whose host parameters the widgets bind to, with its undo manager. */
struct BoundInstance
{
    BoundInstance() { undo_manager().clearUndoHistory(); }

    std::shared_ptr<PluginParam> param (const juce::String& id)
    {
        auto p = instance.model().get_param_registry()->get_param (id);
        EXPECT_NE (p, nullptr) << id;
        return p;
    }

    TlvnUndoManager& undo_manager() { return *instance.model().get_undo_manager(); }
    int undo_steps() { return undo_manager().getUndoDescriptions().size(); }

    test::Instance instance;
};

} // namespace widget_window
} // namespace tlvn
