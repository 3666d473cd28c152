#include "ui_kit/selectable.h"
#include "ui_kit/ui_kit.h"

#include "support/log_capture.h"

#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace tlvn
{
namespace selectable_test
{

using Mods = juce::ModifierKeys;

/** A selectable component with a label inside, writing its hook calls as "<name> true/false"
    into a list shared with the other members and the followers of the groups. */
struct Member
    : juce::Component
    , Selectable
{
    Member (const juce::String& member_name, std::vector<std::string>& record_to)
        : record (record_to)
    {
        setName (member_name);
        label.setInterceptsMouseClicks (true, true);
        addAndMakeVisible (label);
    }

    ~Member() override { unlink_from_all(); }

    void resized() override { label.setBounds (getLocalBounds().reduced (10)); }

    void selection_state_has_changed (bool selected) override
    {
        record.push_back (getName().toStdString() + (selected ? " true" : " false"));
    }

    std::vector<std::string>& record;
    juce::Label label { "label", "text" };
};

struct Follower : Receiver
{
    ~Follower() override { unlink_from_all(); }
};

/** A window on the test display with two members side by side (A at x 0..99, B at x 100..199);
    presses enter through the window's peer as the platform delivers them. */
class SelectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";

        window.setBounds (100, 100, 400, 200);
        a = add_member ("A", { 0, 0, 100, 100 });
        b = add_member ("B", { 100, 0, 100, 100 });
        window.addToDesktop (0);
        window.setVisible (true);
        peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
    }

    void TearDown() override
    {
        Mods::currentModifiers = {};
        if (peer != nullptr)
            send ({ 390, 190 }, {});
    }

    std::unique_ptr<Member> add_member (const juce::String& name, juce::Rectangle<int> bounds, juce::Component* parent = nullptr)
    {
        auto m = std::make_unique<Member> (name, record);
        m->setBounds (bounds);
        (parent != nullptr ? *parent : window).addAndMakeVisible (*m);
        return m;
    }

    void send (juce::Point<float> where, Mods mods)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time += 10);
    }

    /** A press and release at a point of the window, with `button` (any button selects). */
    void press (juce::Point<float> where, Mods button = Mods::leftButtonModifier)
    {
        send (where, {});
        Mods::currentModifiers = button;
        send (where, button);
        Mods::currentModifiers = {};
        send (where, {});
    }

    /** Records what the followers of a group's selection see, as "<group>: <name or null>". */
    void follow (SelectionGroup& group)
    {
        const auto name = group.name.toStdString();
        group._the_selected._on_change.connect (&follower, [this, name] (Selectable* s) {
            auto* c = dynamic_cast<juce::Component*> (s);
            record.push_back (name + ": " + (c == nullptr ? std::string ("null") : c->getName().toStdString()));
        });
    }

    std::vector<std::string> take()
    {
        auto taken = record;
        record.clear();
        return taken;
    }

    std::vector<std::string> record;
    Follower follower;
    juce::Component window;
    std::unique_ptr<Member> a, b;
    juce::ComponentPeer* peer = nullptr;
    juce::int64 time = juce::Time::currentTimeMillis();
};

using Record = std::vector<std::string>;

TEST_F (SelectionTest, APressInsideAMemberSelectsItAndFollowersHearBeforeMembersInAttachOrder)
{
    SelectionGroupsHolder holder;
    // B joins first: members hear in the order in which they joined, not by position.
    holder.attach_to ("slider", b.get());
    holder.attach_to ("slider", a.get());
    auto group = holder.get ("slider");
    follow (*group);

    press ({ 50, 50 }); // on A's label
    EXPECT_EQ (take(), (Record { "slider: A", "A true" }));
    EXPECT_EQ (group->_the_selected.get(), static_cast<Selectable*> (a.get()));
    EXPECT_EQ (a->_the_selected.get(), static_cast<Selectable*> (a.get())) << "members share the group's value";
    EXPECT_EQ (b->_the_selected.get(), static_cast<Selectable*> (a.get()));

    press ({ 105, 5 }, Mods::rightButtonModifier); // on B itself, outside its label
    EXPECT_EQ (take(), (Record { "slider: B", "B true", "A false" }));
    EXPECT_TRUE (b->_is_selected);
    EXPECT_FALSE (a->_is_selected);

    press ({ 150, 50 });
    EXPECT_EQ (take(), Record()) << "a press on the selected member announces nothing";

    press ({ 300, 50 });
    EXPECT_EQ (take(), Record()) << "a press outside every member is not heard";
}

TEST_F (SelectionTest, AttachingTwiceJoinsOnceAndTheGroupIsFoundByName)
{
    SelectionGroupsHolder holder;
    auto group = holder.get ("mod_src");
    EXPECT_NE (group, nullptr);
    EXPECT_EQ (holder.get ("mod_src"), group);
    EXPECT_NE (holder.get ("Mod_src"), group) << "names compare exactly";

    holder.attach_to ("mod_src", a.get());
    holder.attach_to ("mod_src", a.get());
    holder.attach_to ("mod_src", b.get());
    follow (*group);

    press ({ 50, 50 });
    press ({ 150, 50 });
    EXPECT_EQ (take(), (Record { "mod_src: A", "A true", "mod_src: B", "A false", "B true" }))
        << "a member attached twice still hears each change once";
}

TEST_F (SelectionTest, SettingTheSelectionFromOutsideTellsOnlyTheMembersWhoseStateFlips)
{
    SelectionGroupsHolder holder;
    holder.attach_to ("g", a.get());
    holder.attach_to ("g", b.get());
    press ({ 50, 50 });
    take();

    holder.get ("g")->_the_selected.set (nullptr);
    EXPECT_EQ (take(), Record { "A false" });

    holder.get ("g")->_the_selected.set (b.get());
    EXPECT_EQ (take(), Record { "B true" });
}

TEST_F (SelectionTest, AMemberJoiningAGroupWithASelectionReportsNothingUntilItChanges)
{
    SelectionGroupsHolder holder;
    auto group = holder.get ("g");
    holder.attach_to ("g", a.get());
    auto c = add_member ("C", { 200, 0, 100, 100 });

    // C is the selection before it joins: it never learns that it was.
    group->_the_selected.set (c.get());
    holder.attach_to ("g", c.get());
    holder.attach_to ("g", b.get());
    EXPECT_FALSE (c->_is_selected);
    take();

    press ({ 150, 50 });
    EXPECT_EQ (take(), Record { "B true" });

    press ({ 250, 50 });
    EXPECT_EQ (take(), (Record { "C true", "B false" })) << "C joined before B";
}

TEST_F (SelectionTest, DestroyingTheSelectedMemberLeavesNothingSelected)
{
    auto holder = std::make_unique<SelectionGroupsHolder>();
    holder->attach_to ("g", a.get());
    holder->attach_to ("g", b.get());
    auto group = holder->get ("g");
    follow (*group);
    press ({ 50, 50 });
    take();

    a.reset();
    EXPECT_EQ (take(), Record { "g: null" }) << "B was not selected, so its state does not flip";
    EXPECT_EQ (group->_the_selected.get(), nullptr);

    press ({ 150, 50 });
    EXPECT_EQ (take(), (Record { "g: B", "B true" }));

    // The group goes before the remaining member, which must not call it again.
    group.reset();
    holder.reset();
    press ({ 150, 50 });
    press ({ 50, 50 });
    EXPECT_EQ (take(), Record());
    EXPECT_EQ (b->_the_selected.get(), static_cast<Selectable*> (b.get())) << "the member keeps its share of the value";
}

TEST_F (SelectionTest, DestroyingTheGroupStopsItHearingItsMembers)
{
    auto holder = std::make_unique<SelectionGroupsHolder>();
    holder->attach_to ("g", a.get());
    holder->attach_to ("g", b.get());
    press ({ 50, 50 });
    take();

    holder.reset(); // the last pointer to the group goes with the holder

    // Under the address sanitizer a press reaching the destroyed group would be reported.
    press ({ 150, 50 });
    EXPECT_EQ (take(), Record());

    b.reset();
    a.reset();
    EXPECT_EQ (take(), Record()) << "A was selected; its going is announced to no one but itself";
}

TEST_F (SelectionTest, AMemberFollowsTheGroupItJoinedLastWhileTheFirstStillHearsIt)
{
    SelectionGroupsHolder holder;
    holder.attach_to ("first", a.get());
    holder.attach_to ("second", a.get());
    holder.attach_to ("first", b.get());
    follow (*holder.get ("first"));
    follow (*holder.get ("second"));

    press ({ 50, 50 });
    EXPECT_EQ (take(), (Record { "first: A", "second: A", "A true" }));

    press ({ 150, 50 });
    EXPECT_EQ (take(), (Record { "first: B", "B true" })) << "A no longer follows the first group";
    EXPECT_TRUE (a->_is_selected);

    press ({ 50, 50 });
    take();

    // A is the value of both groups but shares only the second's: neither may keep it.
    a.reset();
    EXPECT_EQ (take(), (Record { "second: null", "first: null" }));
    EXPECT_EQ (holder.get ("first")->_the_selected.get(), nullptr);
}

TEST_F (SelectionTest, APressInANestedMemberSelectsTheInnerOneInEveryGroupThatHearsIt)
{
    auto outer = add_member ("O", { 0, 100, 200, 100 });
    auto inner = add_member ("I", { 100, 0, 100, 100 }, outer.get());

    SelectionGroupsHolder holder;
    holder.attach_to ("outer", outer.get());
    holder.attach_to ("inner", inner.get());
    follow (*holder.get ("outer"));
    follow (*holder.get ("inner"));

    press ({ 50, 150 }); // on the outer member only
    EXPECT_EQ (take(), (Record { "outer: O", "O true" }));

    press ({ 150, 150 }); // inside the inner member, which does not belong to the outer group
    EXPECT_EQ (take(), (Record { "inner: I", "I true", "outer: I", "O false" }))
        << "the inner member's own listeners hear the press first, then those of the outer one";
    EXPECT_EQ (holder.get ("outer")->_the_selected.get(), static_cast<Selectable*> (inner.get()));
    EXPECT_FALSE (outer->_is_selected);

    // The outer group's value is the inner member, which does not share it: its going must
    // still leave no dangling selection there.
    inner.reset();
    EXPECT_EQ (take(), (Record { "inner: null", "outer: null" }));
    EXPECT_EQ (holder.get ("outer")->_the_selected.get(), nullptr);

    press ({ 50, 150 });
    EXPECT_EQ (take(), (Record { "outer: O", "O true" }));
}

TEST (SelectableLayout, DrawsCornerBracketsOnlyWhileSelectedAndNoBackground)
{
    const char colours[] = "sel_indicator_default = ff102030\nopaque = ffffffff\n";
    juce::MemoryInputStream in (colours, sizeof (colours) - 1, false);
    ColourRegistry::the_registry()._read_from_stream (in);

    for (const auto& [w, h, thickness, arm] : { std::tuple { 10.0f, 300.0f, 1.0f, 2.0f }, std::tuple { 300.0f, 150.0f, 10.0f, 30.0f } })
    {
        const auto b = SelectionBrackets::for_size (w, h);
        EXPECT_FLOAT_EQ (b.thickness, thickness) << w << " x " << h;
        EXPECT_FLOAT_EQ (b.arm, arm) << w << " x " << h;
    }

    SelectableLayout<H_Layout> cell (nullptr, SizeHints());
    cell._back_clr._name = "opaque";
    cell.setBounds (0, 0, 300, 150);
    const auto painted = [&cell] {
        juce::Image image (juce::Image::ARGB, 300, 150, true);
        juce::Graphics g (image);
        cell.paint (g);
        return image;
    };

    auto image = painted();
    EXPECT_EQ (image.getPixelAt (150, 75).getAlpha(), 0) << "no background";
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0) << "no bracket while not selected";

    cell._the_selected.set (&cell);
    image = painted();
    const juce::Colour indicator (0xff102030);
    // Arms 30 long, 10 thick, half of it outside: the top-left bracket covers x < 30, y < 5.
    for (const auto& [x, y, inside] : { std::tuple { 28, 3, true }, std::tuple { 3, 28, true }, std::tuple { 32, 3, false },
                                        std::tuple { 3, 32, false }, std::tuple { 20, 6, false }, std::tuple { 271, 146, true },
                                        std::tuple { 296, 121, true }, std::tuple { 150, 75, false } })
        EXPECT_EQ (image.getPixelAt (x, y) == indicator, inside) << x << ", " << y;

    SelectableLayout<V_Layout> column (nullptr, SizeHints());
    EXPECT_EQ (column._indicator_clr._name, "sel_indicator_default");
}

TEST (SelectableLayout, TheKitFindsItAsASelectable)
{
    UiKit kit ("page");
    auto* cell = new SelectableLayout<V_Layout> (nullptr, SizeHints());
    auto* plain = new V_Layout (nullptr, SizeHints());
    kit.add_initial_component ("cell", cell, true);
    kit.add_initial_component ("plain", plain, true);

    test::LogCapture log;
    Logging::log_static_msg ("before");
    EXPECT_EQ (kit.get_as<Selectable> ("cell"), static_cast<Selectable*> (cell));
    EXPECT_EQ (kit.get_as<Selectable> ("plain"), nullptr);
    EXPECT_EQ (kit.get_as<Selectable> ("nothing"), nullptr);
    EXPECT_EQ (log.static_errors(), juce::StringArray ({ "uikit plain failed", "uikit nothing failed" }));
}

} // namespace selectable_test
} // namespace tlvn
