/*
 * Checks that several holders of one property share its value and announce each change. A set
 * through one holder runs the change slots of every holder first and the trigger slots of every
 * holder after that; the tests write the slots' calls into a list and compare it as one joined
 * string. Several slots destroy a holder or a watched component in the middle of an announcement,
 * to show where the sequence must stop, also when it runs through a BailoutChecker. The Atom tests
 * check plain values shared between threads.
 */
#include "core/shared_property.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tlvn
{
namespace shared_property_test
{

struct Listener : Receiver
{
    // Unlinks while the derived object is still whole, so no signal keeps a slot whose receiver is
    // gone.
    ~Listener() override { unlink_from_all(); }
};

// Holders of one shared float property and a record of what each announced.
struct Holders
{
    // h2 is copied from h1, so h1 must be declared first. Both sit in a unique_ptr so that a slot
    // can destroy them during an announcement.
    std::unique_ptr<SharedProperty<float>> h1 = std::make_unique<SharedProperty<float>> ("depth", 0.0f);
    std::unique_ptr<SharedProperty<float>> h2 = std::make_unique<SharedProperty<float>> (*h1);
    Listener listener;
    juce::StringArray calls;

    void listen (SharedProperty<float>& holder, const juce::String& name)
    {
        holder._on_change.connect (&listener, [this, name] (float v) { calls.add (name + " change " + juce::String (v)); });
        holder._on_change_trigger.connect (&listener, [this, name] { calls.add (name + " trigger"); });
    }
};

TEST (SharedProperty, AnnouncesEveryChangeOnEveryHolderInOrder)
{
    struct Case
    {
        const char* what;
        std::function<void (Holders&)> act;
        const char* calls;
        float h1_value, h2_value;
    };

    const std::vector<Case> cases {
        { "set through the first holder", [] (Holders& t) { t.h1->set (0.5f); },
          "H1 change 0.5|H2 change 0.5|H1 trigger|H2 trigger", 0.5f, 0.5f },
        { "set through the second holder", [] (Holders& t) { t.h2->set (0.5f); },
          "H1 change 0.5|H2 change 0.5|H1 trigger|H2 trigger", 0.5f, 0.5f },
        { "setting the current value announces nothing", [] (Holders& t) { t.h1->set (0.0f); }, "", 0.0f, 0.0f },
        { "a destroyed holder silences only its own signals",
          [] (Holders& t) {
              auto h3 = std::make_unique<SharedProperty<float>> (*t.h1);
              t.listen (*h3, "H3");
              h3.reset();
              t.h2->set (0.25f);
          },
          "H1 change 0.25|H2 change 0.25|H1 trigger|H2 trigger", 0.25f, 0.25f },
        { "a slot that destroys another holder ends that holder's announcements only",
          [] (Holders& t) {
              // Runs after the recording slot of h1, which was connected earlier. So the list gets
              // H1 change 1, then h2 dies before its turn, and of the trigger round only H1 is
              // left.
              t.h1->_on_change.connect (&t.listener, [&t] (float) { t.h2.reset(); });
              t.h1->set (1.0f);
          },
          "H1 change 1|H1 trigger", 1.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        Holders t;
        t.listen (*t.h1, "H1");
        t.listen (*t.h2, "H2");

        c.act (t);

        EXPECT_EQ (t.calls.joinIntoString ("|"), c.calls) << c.what;
        EXPECT_EQ (t.h1->get(), c.h1_value) << c.what;
        if (t.h2 != nullptr)
            EXPECT_EQ (t.h2->get(), c.h2_value) << c.what;
    }
}

TEST (SharedProperty, TheValueLivesUntilTheLastHolderGoes)
{
    auto first = std::make_unique<SharedProperty<juce::String>> ("text", "a");
    first->set ("b");
    first->set ("c");

    Listener listener;
    int announced = 0;
    SharedProperty<juce::String> copy (*first);
    copy._on_change.connect (&listener, [&] (juce::String) { ++announced; });
    EXPECT_EQ (copy.get(), "c") << "a late copy starts with the current value";
    EXPECT_EQ (announced, 0) << "and announces nothing by being made";

    // copy is now the sole holder and must keep the value. The count ends at 1, since b and c were
    // set before the copy had a slot.
    first.reset();
    EXPECT_EQ (copy.get(), "c");
    copy.set ("d");
    EXPECT_EQ (copy.get(), "d");
    EXPECT_EQ (announced, 1);
}

TEST (SharedProperty, AssignmentJoinsTheOtherPropertyAndDropsOldSlots)
{
    Holders t;
    t.listen (*t.h1, "H1");
    SharedProperty<float> joining ("depth", 3.0f);
    auto old_partner = std::make_unique<SharedProperty<float>> (joining);
    t.listen (joining, "J");
    t.listen (*old_partner, "OLD");

    // Leaves the property worth 3, which old_partner still holds, and joins the one worth 0. The
    // slots named J go with this step, so they are missing from the lists below.
    joining = *t.h2;
    EXPECT_EQ (joining.get(), 0.0f) << "the joined value, not its own";
    EXPECT_EQ (old_partner->get(), 3.0f) << "the old property lives on in its other holder";
    EXPECT_TRUE (t.calls.isEmpty()) << "joining announces nothing";

    // Slots connected before the assignment are gone; new ones hear the shared value.
    t.listen (joining, "J2");
    t.h1->set (0.5f);
    EXPECT_EQ (t.calls.joinIntoString ("|"), "H1 change 0.5|J2 change 0.5|H1 trigger|J2 trigger");
    EXPECT_EQ (old_partner->get(), 3.0f);

    t.calls.clear();
    joining.set (0.75f);
    EXPECT_EQ (t.h2->get(), 0.75f) << "setting through the joined holder reaches every holder";
    old_partner->set (4.0f);
    EXPECT_EQ (t.calls.joinIntoString ("|"), "H1 change 0.75|J2 change 0.75|H1 trigger|J2 trigger|OLD change 4|OLD trigger");

    // joining already shares this property, yet the assignment still drops J2, so only H1 answers
    // the next set.
    joining = *t.h1;
    t.calls.clear();
    t.h2->set (1.0f);
    EXPECT_EQ (t.calls.joinIntoString ("|"), "H1 change 1|H1 trigger") << "joining the same property again drops the slots too";
}

TEST (SharedProperty, TriggerIsSkippedWhenAChangeSlotDestroysTheLastHolder)
{
    auto only = std::make_unique<SharedProperty<bool>> ("hover", false);
    Listener listener;
    bool triggered = false;
    // Destroys the property inside its own set, which must notice this before it turns to the
    // trigger signal.
    only->_on_change.connect (&listener, [&] (bool) { only.reset(); });
    only->_on_change_trigger.connect (&listener, [&] { triggered = true; });

    only->set (true);

    EXPECT_EQ (only, nullptr);
    EXPECT_FALSE (triggered);
}

TEST (SharedProperty, DebugNamesCarryThePropertyName)
{
    SharedProperty<Selectable*> named ("SelectionGroup::_the_selected", nullptr);
    EXPECT_EQ (named._on_change.get_debug_name(), "SharedProperty SelectionGroup::_the_selected::_on_change");
    // The trigger signal of a shared property has a fixed name, unlike that of a plain Property,
    // which carries the property name.
    EXPECT_EQ (named._on_change_trigger.get_debug_name(), "Property::_on_change_trigger");

    Property<float> property ("depth", 0.0f);
    EXPECT_EQ (property._on_change.get_debug_name(), "Property depth: _on_change");
    EXPECT_EQ (property._on_change_trigger.get_debug_name(), "Property depth: _on_change_trigger");

    SharedProperty<bool> unnamed ("", false);
    // An empty name gives an empty debug name, without the usual prefix.
    EXPECT_EQ (unnamed._on_change.get_debug_name(), "");
    EXPECT_EQ (Property<bool> ("", false)._on_change.get_debug_name(), "");
}

TEST (BailoutCheckerSet, StopsTheSequenceOnceTheWatchedComponentDied)
{
    auto component = std::make_unique<juce::Component>();
    SharedProperty<bool> pressed ("pressed", false);
    Signal<> clicked ("Test::clicked");
    Listener listener;
    juce::StringArray calls;

    pressed._on_change.connect (&listener, [&] (bool v) {
        calls.add ("pressed " + juce::String (int (v)));
        component.reset();
    });
    pressed._on_change_trigger.connect (&listener, [&] { calls.add ("pressed trigger"); });
    clicked.connect (&listener, [&] { calls.add ("clicked"); });

    // Made while the component still lives. The change slot of the second set destroys it, so the
    // trigger slot and the later steps are skipped although pressed and clicked are both alive.
    BailoutChecker checker (component.get());
    EXPECT_EQ (checker.set (pressed, false), BailoutState::go_on) << "the same value is no step";
    EXPECT_EQ (checker.set (pressed, true), BailoutState::bailed_out);
    EXPECT_EQ (checker.emit (clicked), BailoutState::bailed_out);
    EXPECT_EQ (checker.set (pressed, false), BailoutState::bailed_out);

    EXPECT_EQ (calls.joinIntoString ("|"), "pressed 1");
    EXPECT_TRUE (pressed.get()) << "a bailed-out checker no longer sets the value";
}

TEST (BailoutCheckerSet, StopsTheSequenceOnceTheLastHolderDied)
{
    auto holder = std::make_unique<SharedProperty<float>> ("depth", 0.0f);
    Signal<> after ("Test::after");
    Listener listener;
    bool later_step_ran = false;
    holder->_on_change.connect (&listener, [&] (float) { holder.reset(); });
    after.connect (&listener, [&] { later_step_ran = true; });

    // With no component to watch, the bail-out can come only from the holder's death inside set.
    // It also blocks the emit of after, a signal that is still alive.
    BailoutChecker checker (nullptr);
    EXPECT_EQ (checker.set (*holder, 1.0f), BailoutState::bailed_out);
    EXPECT_EQ (checker.emit (after), BailoutState::bailed_out);
    EXPECT_FALSE (later_step_ran);
}

TEST (Atom, CopiesTakeTheCurrentValueAndThreadsSeeStores)
{
    juce::Array<Atom<float>> per_voice;
    per_voice.resize (3);
    per_voice.getReference (1).store (0.5f);

    const auto copy = per_voice;
    EXPECT_EQ (copy[1].load(), 0.5f);
    EXPECT_EQ (copy[0].load(), 0.0f);

    Atom<long long> counter (7);
    Atom<bool> stop (false);
    std::thread worker ([&] {
        while (! stop.load())
            std::this_thread::yield();
        // Load and store are two separate steps here, which is enough because the worker alone
        // writes counter: 7 becomes 8.
        counter.store (counter.load() + 1);
    });
    stop.store (true);
    worker.join();
    EXPECT_EQ (counter.load(), 8);
}

TEST (Atom, ExchangeAndFetchAddLoseNoUpdateBetweenThreads)
{
    Atom<long long> samples (0);
    Atom<int> resets (0);
    constexpr int rounds = 20000;

    // One thread counts samples as the audio thread does, the other takes the count away as a
    // reader that restarts it: every sample added ends up in exactly one of the two places.
    long long taken = 0;
    std::thread adder ([&] {
        for (int i = 0; i < rounds; ++i)
            samples.fetch_add (32);
    });
    for (int i = 0; i < rounds; ++i)
    {
        // Reading and zeroing happen in one step. With a load followed by store (0), a 32 added in
        // between would be lost from the total.
        taken += samples.exchange (0);
        resets.fetch_add (1);
    }
    adder.join();
    // Collects what was added after the last exchange of the loop, which brings the total to 32 *
    // 20000 = 640000.
    taken += samples.exchange (0);

    EXPECT_EQ (taken, 32LL * rounds);
    EXPECT_EQ (resets.load(), rounds);
    // Both calls return the value from before: 20000 here, then 20005.
    EXPECT_EQ (resets.fetch_add (5), rounds);
    EXPECT_EQ (resets.exchange (-1), rounds + 5);

    Atom<bool> flag (false);
    EXPECT_FALSE (flag.exchange (true));
    EXPECT_TRUE (flag.load());
}

} // namespace
} // namespace tlvn
