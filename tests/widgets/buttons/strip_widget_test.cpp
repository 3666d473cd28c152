#include "widgets/buttons/strip_widget.h"

#include "ui_kit/look_and_feel.h"
#include "ui_kit/plugin_ui.h"
#include "support/bound_widgets.h"
#include "support/editor_fixture.h"
#include "support/front_window.h"
#include "support/test_environment.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tlvn
{
namespace strip_widget_test
{

using Mods = juce::ModifierKeys;
using Orders = std::vector<std::pair<int, int>>;

/** A plain element as a strip item, named, telling when it is lifted and when it goes. */
struct Item
    : juce::Component
    , Layoutable
{
    explicit Item (const juce::String& name, bool* gone = nullptr)
        : Layoutable (nullptr, *this, SizeHints())
        , _gone (gone)
    {
        setName (name);
    }

    ~Item() override
    {
        if (_gone != nullptr)
            *_gone = true;
    }

    void start_drag() override { ++lifts; }

    int lifts = 0;
    bool* _gone = nullptr;
};

/** A slider as the kit's sliders are: an element that keeps its own drags. */
struct SliderElement
    : juce::Slider
    , Layoutable
{
    SliderElement()
        : juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox)
        , Layoutable (nullptr, *this, SizeHints())
    {
        setRange (0.0, 100.0);
        setValue (50.0);
    }

    bool is_dragable() const override { return false; }
};

/** An item holding a slider across its whole width. */
struct SliderItem : Item
{
    explicit SliderItem (const juce::String& name)
        : Item (name)
    {
        addAndMakeVisible (slider);
    }

    void resized() override { slider.setBounds (getLocalBounds()); }

    SliderElement slider;
};

/** The names of the strip's items in order, and of its children in order. */
std::string names (const StripWidget& strip)
{
    std::string text;
    for (int i = 0; i < strip.num_items(); ++i)
        text += strip.get_item (i)->getName().toStdString();
    return text;
}

/** A vertical strip of 7 slots of 100 × 100 px in a real window on the test display, right of
    where other tests place their windows and editors (whose pointer this test moves). Mouse events enter through the window's peer as the
    platform delivers them, and the display's pointer is moved along, since the strip reads the
    pointer from the desktop. The message loop does not run during a drag: the display reports
    the warped pointer without buttons, which would end the drag. */
class StripTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        make_strip<StripWidget> (100, 700);
    }

    void TearDown() override
    {
        Mods::currentModifiers = {};
        strip.reset();
        window.reset();
        test::run_message_loop_for (5);
    }

    template <typename Strip>
    void make_strip (int w, int h, PluginUi* ui = nullptr)
    {
        strip.reset();
        window = std::make_unique<juce::Component>();
        window->setLookAndFeel (&look);
        window->setBounds (1400, 100, 400, 800);
        strip = std::make_unique<Strip> (ui);
        strip->add_named_params();
        strip->setBounds (50, 50, w, h);
        window->addAndMakeVisible (*strip);
        window->addToDesktop (0);
        window->setVisible (true);
        peer = window->getPeer();
        ASSERT_NE (peer, nullptr);

        strip->_on_user_clicked_item.connect (&owner, [this] (int i) { clicks.push_back (i); });
        strip->_on_item_changed_order.connect (&owner, [this] (int from, int to) { orders.emplace_back (from, to); });
        strip->_on_item_dropped_outside.connect (&owner, [this] (int i) { dropped.push_back (i); });
    }

    /** Items "A", "B"... , one of them a slider item when `slider_at` is its index. */
    void fill (int count, int slider_at = -1)
    {
        for (int i = 0; i < count; ++i)
        {
            const juce::String name = juce::String::charToString ((juce::juce_wchar) ('A' + i));
            if (i == slider_at)
                ASSERT_TRUE (strip->insert_item (std::make_unique<SliderItem> (name), -1));
            else
                ASSERT_TRUE (strip->insert_item (std::make_unique<Item> (name), -1));
        }
    }

    Item& item (int i) { return dynamic_cast<Item&> (*strip->get_item (i)); }

    /** A point of the strip in the window. */
    juce::Point<float> at (float x, float y) const { return { 50.0f + x, 50.0f + y }; }

    void send (juce::Point<float> where, Mods mods)
    {
        test::move_pointer ((window->getScreenPosition().toFloat() + where).roundToInt());
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time += 10);
    }

    void press (juce::Point<float> where)
    {
        send (where, {});
        Mods::currentModifiers = Mods::leftButtonModifier;
        send (where, Mods::leftButtonModifier);
    }

    void drag_to (juce::Point<float> where) { send (where, Mods::leftButtonModifier); }

    void release (juce::Point<float> where)
    {
        Mods::currentModifiers = {};
        send (where, {});
    }

    /** A whole drag from one strip point to another in steps, released there. */
    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        press (at (from.x, from.y));
        for (int step = 1; step <= 4; ++step)
            drag_to (at (from.x + (to.x - from.x) * (float) step / 4.0f, from.y + (to.y - from.y) * (float) step / 4.0f));
        release (at (to.x, to.y));
    }

    LookAndFeel look;
    std::unique_ptr<juce::Component> window;
    std::unique_ptr<StripWidget> strip;
    juce::ComponentPeer* peer = nullptr;
    juce::int64 time = juce::Time::currentTimeMillis();
    test::ConnectionOwner owner;
    std::vector<int> clicks;
    Orders orders;
    std::vector<int> dropped;
};

TEST_F (StripTest, ItemsFillEqualSlotsAndThePlusButtonFollowsWhileThereIsRoom)
{
    fill (3);
    item (1)._hints.A = 0.1f; // its own margins, applied by the strip
    strip->resized();

    EXPECT_EQ (item (0).getBounds(), juce::Rectangle<int> (0, 0, 100, 100));
    EXPECT_EQ (item (1).getBounds(), juce::Rectangle<int> (10, 110, 80, 80));
    EXPECT_EQ (item (2).getBounds(), juce::Rectangle<int> (0, 200, 100, 100));
    auto& plus = strip->get_plus_button();
    EXPECT_TRUE (plus.isVisible());
    EXPECT_EQ (plus.getBounds(), juce::Rectangle<int> (0, 300, 100, 20)); // plus_size 0.2 of a slot
    EXPECT_EQ (strip->getChildren().getLast(), &plus);

    // The plus button's keys, as the layout script writes them.
    strip->_named_floats.set_value ("plus_size", 0.5f);
    strip->_named_floats.set_value ("plus_L", 0.1f);
    strip->_named_floats.set_value ("plus_T", 0.2f);
    strip->_named_strings.set_value ("plus_clr", "acc_2");
    strip->resized();
    EXPECT_EQ (plus.getBounds(), juce::Rectangle<int> (10, 310, 90, 40));
    EXPECT_EQ (plus._off_clr._name, "acc_2");
    strip->_named_floats.set_value ("allow_drag", 0.0f);
    EXPECT_EQ (strip->_allow_drag, 0.0f);

    fill (4);
    EXPECT_EQ (strip->num_items(), 7);
    EXPECT_FALSE (plus.isVisible());
    strip->remove_item (6);
    EXPECT_TRUE (plus.isVisible());
    EXPECT_EQ (plus.getY(), 600 + 10); // its top margin of 0.2

    // The horizontal strip does the same along x.
    make_strip<StripWidget_H> (700, 100);
    fill (2);
    EXPECT_EQ (item (1).getBounds(), juce::Rectangle<int> (100, 0, 100, 100));
    EXPECT_EQ (strip->get_plus_button().getBounds(), juce::Rectangle<int> (200, 0, 20, 100));
    EXPECT_EQ (strip->index_of_item_under_mouse ({ 250, 5 }), 2);
    EXPECT_EQ (strip->index_of_item_under_mouse ({ 5, 250 }), 0);
}

TEST_F (StripTest, InsertingReorderingAndRemovingTakeGoodIndicesOnly)
{
    fill (3);
    strip->insert_item (std::make_unique<Item> ("X"), -1);
    strip->insert_item (std::make_unique<Item> ("Y"), 99);
    strip->insert_item (std::make_unique<Item> ("Z"), 1);
    EXPECT_EQ (names (*strip), "AZBCXY");

    // Bad indices change nothing.
    for (const auto [from, to] : { std::pair { -1, 2 }, std::pair { 2, 6 }, std::pair { 6, 0 } })
        strip->change_order (from, to);
    strip->remove_item (-1);
    strip->remove_item (6);
    EXPECT_EQ (names (*strip), "AZBCXY");

    strip->change_order (0, 4);
    EXPECT_EQ (names (*strip), "ZBCXAY");
    strip->change_order (5, 0);
    EXPECT_EQ (names (*strip), "YZBCXA");
    strip->change_order (2, 2);
    EXPECT_EQ (names (*strip), "YZBCXA");
    EXPECT_EQ (item (2).getY(), 200); // laid out after every change

    // The seventh item fills the strip; an eighth is refused and destroyed, not leaked.
    EXPECT_TRUE (strip->insert_item (std::make_unique<Item> ("Q"), 0));
    bool gone = false;
    EXPECT_FALSE (strip->insert_item (std::make_unique<Item> ("R", &gone), 0));
    EXPECT_TRUE (gone);
    EXPECT_EQ (names (*strip), "QYZBCXA");

    bool removed_gone = false;
    strip->remove_item (0);
    EXPECT_TRUE (strip->insert_item (std::make_unique<Item> ("S", &removed_gone), 0));
    strip->remove_item (0);
    EXPECT_TRUE (removed_gone);
    EXPECT_EQ (names (*strip), "YZBCXA");
    EXPECT_EQ (strip->getNumChildComponents(), 7); // the items and the plus button
}

TEST_F (StripTest, APressReportsTheItemUnderItAndLiftsNothingBeforeThreePixels)
{
    fill (3);
    struct Case
    {
        float y;
        std::vector<int> clicks;
    };
    // Slots of 100 px: the third item, the empty slot after it, the plus button, the last slot.
    for (const auto& c : { Case { 250.0f, { 2 } }, Case { 10.0f, { 0 } }, Case { 350.0f, {} }, Case { 305.0f, {} },
                           Case { 690.0f, {} } })
    {
        clicks.clear();
        press (at (50.0f, c.y));
        release (at (50.0f, c.y));
        EXPECT_EQ (clicks, c.clicks) << c.y;
    }

    // Moves that round to less than 3 px lift nothing; 3 px does.
    for (const auto [dx, dy, lifts] : { std::tuple { 1.0f, 1.0f, false }, std::tuple { 0.0f, 2.4f, false },
                                        std::tuple { 2.0f, 1.0f, false }, std::tuple { 0.0f, 3.0f, true } })
    {
        orders.clear();
        press (at (50.0f, 150.0f));
        drag_to (at (50.0f + dx, 150.0f + dy));
        EXPECT_EQ (strip->is_dragging(), lifts) << dx << ", " << dy;
        release (at (50.0f + dx, 150.0f + dy));
        const Orders expected = lifts ? Orders { { 1, 1 } } : Orders {};
        EXPECT_EQ (orders, expected) << dx << ", " << dy;
    }
    EXPECT_EQ (item (1).lifts, 1);
    EXPECT_EQ (names (*strip), "ABC");
}

TEST_F (StripTest, ADropReportsTheMoveAndTheOwnerReorders)
{
    fill (4);
    strip->_on_item_changed_order.connect (&owner, [this] (int from, int to) { strip->change_order (from, to); });

    struct Case
    {
        float from_y;
        float to_y;
        std::pair<int, int> order;
        const char* after;
    };
    const Case cases[] = {
        { 150.0f, 350.0f, { 1, 3 }, "ACDB" },   // onto the last item
        { 50.0f, 650.0f, { 0, 3 }, "CDBA" },    // far past the end: last
        { 250.0f, 270.0f, { 2, 2 }, "CDBA" },   // a drop on its own slot still reports
        { 350.0f, 20.0f, { 3, 0 }, "ACDB" },
        { 150.0f, -500.0f, { 1, 0 }, "CADB" },  // above the strip, with no removal by dragging out
    };
    for (const auto& c : cases)
    {
        orders.clear();
        drag ({ 50.0f, c.from_y }, { 50.0f, c.to_y });
        EXPECT_EQ (orders, (Orders { c.order })) << c.from_y << " to " << c.to_y;
        EXPECT_EQ (names (*strip), c.after);
        EXPECT_FALSE (strip->is_dragging());
        for (int i = 0; i < strip->num_items(); ++i)
            EXPECT_EQ (strip->get_item (i)->getY(), 100 * i) << "item " << i << " back in its slot";
    }
    EXPECT_TRUE (dropped.empty());
}

TEST_F (StripTest, ARefusedDropSnapsBackAtTheNextTickAndTheAnimationStops)
{
    fill (4);
    press (at (50.0f, 50.0f));
    drag_to (at (50.0f, 60.0f));
    ASSERT_TRUE (strip->is_dragging());
    EXPECT_TRUE (strip->isTimerRunning());
    EXPECT_EQ (strip->num_items(), 3); // the lifted item is held aside

    // Over the third slot: its gap opens by a tenth per tick while the source gap closes.
    drag_to (at (50.0f, 250.0f));
    for (int tick = 0; tick < 4; ++tick)
        strip->timerCallback();
    EXPECT_NEAR (item (0).getY(), 60, 1);  // B behind the closing source gap, 0.6 of a slot
    EXPECT_NEAR (item (1).getY(), 160, 1); // C: no gap of its own
    EXPECT_NEAR (item (2).getY(), 300, 1); // D behind the opening gap, 0.4 of a slot
    for (int tick = 0; tick < 10; ++tick)
        strip->timerCallback();
    EXPECT_EQ (item (0).getY(), 0);
    EXPECT_EQ (item (1).getY(), 100);
    EXPECT_EQ (item (2).getY(), 300);

    release (at (50.0f, 250.0f));
    EXPECT_EQ (orders, (Orders { { 0, 2 } }));
    EXPECT_EQ (names (*strip), "ABCD"); // nobody reordered
    strip->timerCallback();
    EXPECT_FALSE (strip->isTimerRunning());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (item (i).getY(), 100 * i);
}

TEST_F (StripTest, WhatMayNotBeDraggedStaysPut)
{
    fill (4, 1);
    auto& slider = dynamic_cast<SliderItem&> (item (1)).slider;
    const double before = slider.getValue();

    // On a slider: the slider moves, the item does not.
    drag ({ 20.0f, 150.0f }, { 80.0f, 150.0f });
    EXPECT_GT (slider.getValue(), before);
    EXPECT_EQ (item (1).lifts, 0);

    // An item whose strip-drag flag is off.
    item (2)._drag_allowed = false;
    drag ({ 50.0f, 250.0f }, { 50.0f, 50.0f });
    EXPECT_EQ (item (2).lifts, 0);

    // The fixed first item: never lifted, and its gap never opens under a dragged item.
    strip->_first_item_movable = false;
    drag ({ 50.0f, 50.0f }, { 50.0f, 350.0f });
    EXPECT_EQ (item (0).lifts, 0);
    press (at (50.0f, 350.0f));
    drag_to (at (50.0f, 40.0f));
    ASSERT_TRUE (strip->is_dragging());
    for (int tick = 0; tick < 10; ++tick)
        strip->timerCallback();
    EXPECT_EQ (item (0).getY(), 0);
    EXPECT_EQ (item (1).getY(), 100);
    release (at (50.0f, 40.0f));
    EXPECT_EQ (orders, (Orders { { 3, 0 } })); // the owner decides what a move onto it means

    // "allow_drag" below 1: no drag at all, and the plus button still shows.
    orders.clear();
    strip->_allow_drag = 0.0f;
    const int lifts = item (3).lifts;
    drag ({ 50.0f, 350.0f }, { 50.0f, 50.0f });
    EXPECT_TRUE (orders.empty());
    EXPECT_TRUE (strip->get_plus_button().isVisible());
    EXPECT_EQ (item (3).lifts, lifts);
    EXPECT_EQ (clicks, (std::vector<int> { 1, 2, 0, 3, 3 })); // every press still reports its item
}

TEST_F (StripTest, DuringTheReorderReportTheStripStillDragsSoRemovalWaits)
{
    fill (3);
    strip->_on_item_changed_order.connect (&owner, [this] (int from, int to) {
        EXPECT_TRUE (strip->is_dragging());
        strip->remove_item (from);
        strip->change_order (from, to);
    });
    drag ({ 50.0f, 50.0f }, { 50.0f, 250.0f });
    EXPECT_EQ (orders, (Orders { { 0, 2 } }));
    EXPECT_EQ (names (*strip), "BCA");
}

TEST_F (StripTest, DroppedOutsideAsksForRemovalAfterTheReleaseWithTheTrashCursorOnTheWay)
{
    fill (3);
    strip->_remove_on_drag_out = true;

    press (at (50.0f, 150.0f));
    drag_to (at (50.0f, 170.0f));
    EXPECT_FALSE (look._show_trash_cursor);
    drag_to (at (115.0f, 170.0f)); // sideways up to 1.2 widths is still inside
    EXPECT_FALSE (look._show_trash_cursor);
    drag_to (at (125.0f + 100.0f, 170.0f));
    EXPECT_TRUE (look._show_trash_cursor);
    drag_to (at (50.0f, 170.0f));
    EXPECT_FALSE (look._show_trash_cursor);
    drag_to (at (50.0f, 170.0f + 701.0f)); // pulled down further than the strip is high
    EXPECT_TRUE (look._show_trash_cursor);
    release (at (50.0f, 170.0f + 701.0f));

    EXPECT_FALSE (look._show_trash_cursor);
    EXPECT_TRUE (orders.empty());
    EXPECT_TRUE (dropped.empty()); // posted, not yet delivered
    EXPECT_TRUE (test::run_message_loop_until ([&] { return ! dropped.empty(); }));
    EXPECT_EQ (dropped, (std::vector<int> { 1 }));
    EXPECT_EQ (names (*strip), "ABC");

    // A strip that is gone by then delivers nothing.
    dropped.clear();
    drag ({ 50.0f, 50.0f }, { 300.0f, 50.0f });
    strip.reset();
    test::run_message_loop_for (20);
    EXPECT_TRUE (dropped.empty());
}

TEST_F (StripTest, AnExternalFileDragOverTheEditorIsLeftAlone)
{
    test::EditorFixture editor;
    ASSERT_NE (editor.open(), nullptr);
    make_strip<StripWidget> (100, 700, editor.ui());
    fill (3);

    editor.ui()->_file_drag_active = true;
    drag ({ 50.0f, 150.0f }, { 50.0f, 350.0f });
    EXPECT_TRUE (clicks.empty());
    EXPECT_TRUE (orders.empty());

    editor.ui()->_file_drag_active = false;
    drag ({ 50.0f, 150.0f }, { 50.0f, 350.0f });
    EXPECT_EQ (clicks, (std::vector<int> { 1 }));
    EXPECT_EQ (orders, (Orders { { 1, 2 } }));
    strip.reset();
}

TEST (PlusButtonIcon, AWhiteRingWithAPlusOnAFourHundredSquare)
{
    const auto icon = PlusButton::make_icon();
    EXPECT_EQ (icon->getDrawableBounds(), juce::Rectangle<float> (0.0f, 0.0f, 400.0f, 400.0f));

    juce::Image image (juce::Image::ARGB, 400, 400, true);
    {
        juce::Graphics g (image);
        icon->draw (g, 1.0f);
    }
    const auto white = [&] (int x, int y) { return image.getPixelAt (x, y).getARGB() == 0xffffffffu; };
    EXPECT_TRUE (white (200, 200));               // the crossing of the bars
    EXPECT_TRUE (white (106, 200));               // left end of the bar
    EXPECT_TRUE (white (200, 293));               // lower end of the other
    EXPECT_FALSE (white (100, 200));              // short of the bar's end
    EXPECT_TRUE (white (208, 150));               // the vertical bar is 19.276 thick
    EXPECT_FALSE (white (211, 150));
    EXPECT_TRUE (white (200, 18));                // on the ring (radius 182)
    EXPECT_TRUE (white (382, 200));
    EXPECT_EQ (image.getPixelAt (200, 9).getAlpha(), 0); // outside the ring's 11 px stroke
    EXPECT_EQ (image.getPixelAt (150, 150).getAlpha(), 0);
}

} // namespace strip_widget_test
} // namespace tlvn
