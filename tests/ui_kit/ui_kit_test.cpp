/*
 * Checks who owns an element registered in a kit and what its name finds: some elements are
 * deleted at registration, some at a rebuild, some with the kit, and some stay with the caller.
 * The ownership tests fill the kit with items that push their number into a list when destroyed,
 * so the time and order of deletion compare as plain vectors. That list has to be declared before
 * the kit, which still deletes items in its own destructor. Lookup failures are checked through
 * the captured log instead.
 */
#include "ui_kit/std_layouts.h"
#include "ui_kit/ui_kit.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace tlvn
{
namespace ui_kit_test
{

/** An element that writes its number into a shared list when it goes. */
struct Item
    : juce::Component
    , Layoutable
{
    Item (int id_, std::vector<int>& deaths_)
        : Layoutable (nullptr, *this, SizeHints())
        , id (id_)
        , deaths (deaths_)
    {
    }

    ~Item() override { deaths.push_back (id); }

    int id;
    std::vector<int>& deaths;
};

/** The log folds a line that repeats the one before into a count: a line of its own comes between. */
void separate_log_lines()
{
    // A fresh UUID makes each separator differ from the one before, so separators do not fold into
    // each other either.
    TheLog::log_static_msg ("test " + juce::Uuid().toString());
}

bool contains (const std::vector<int>& ids, int id)
{
    return std::find (ids.begin(), ids.end(), id) != ids.end();
}

TEST (UiKit, RegistrationEdgeCases)
{
    // Each step registers a new item k under "x": 'i' initial, 'I' initial owned, 'd' dynamic,
    // 'D' dynamic kept.
    struct Case
    {
        const char* what;
        const char* steps;
        int registered;                 // the item the name finds
        std::vector<int> deleted_at_once;
        std::vector<int> callers;       // still alive after the kit has gone
        int kept, rebuilt, initial_names, kept_names;
    };

    // In "II", item 0 takes the name and goes to the kit; item 1 finds the name taken and stays
    // with the caller, so kept is 1, yet both adds count in initial_names. In "dD", item 0 holds
    // the name and item 1 is owned all the same, so nothing is deleted at once and both go with
    // the kit: kept 1, rebuilt 1, no callers.
    const Case cases[] = {
        { "two initial components under one name", "ii", 0, {}, { 0, 1 }, 0, 0, 2, 0 },
        { "an owned initial component under a taken name stays the caller's", "II", 0, {}, { 1 }, 1, 0, 2, 0 },
        { "a dynamic layout under an initial name is deleted", "id", 0, { 1 }, { 0 }, 0, 0, 1, 0 },
        { "a dynamic layout under an owned initial name is deleted", "ID", 0, { 1 }, {}, 1, 0, 1, 0 },
        { "a kept dynamic layout twice", "DD", 0, { 1 }, {}, 1, 0, 0, 1 },
        { "a rebuilt dynamic layout under a kept name", "Dd", 0, { 1 }, {}, 1, 0, 0, 1 },
        { "two rebuilt dynamic layouts: both owned, the first registered", "dd", 0, {}, {}, 0, 2, 0, 0 },
        { "a kept dynamic layout under a rebuilt one's name: owned, not registered", "dD", 0, {}, {}, 1, 1, 0, 1 },
        { "an initial component under a dynamic layout's name", "di", 0, {}, { 1 }, 0, 1, 1, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<int> deaths;
        std::vector<Item*> items;
        {
            UiKit kit ("panel");
            const juce::String steps (c.steps);
            for (int k = 0; k < steps.length(); ++k)
            {
                auto* item = new Item (k, deaths);
                // The raw pointer is kept even if the kit deletes the item during registration
                // just below, so a later step has to look for k in deaths before it follows
                // items[k].
                items.push_back (item);
                const auto step = steps[k];
                if (step == 'i' || step == 'I')
                    kit.add_initial_component ("x", item, step == 'I');
                else
                    kit._add_dynamic_layout ("x", item, step == 'D');
            }

            EXPECT_EQ (deaths, c.deleted_at_once);
            auto* found = kit.get_as<Item> ("x");
            ASSERT_NE (found, nullptr);
            EXPECT_EQ (found->id, c.registered);
            EXPECT_EQ (found->_name, "x");
            EXPECT_EQ (kit._kept_components.size(), c.kept);
            EXPECT_EQ (kit._rebuilt_components.size(), c.rebuilt);
            EXPECT_EQ (kit._initial_names.size(), c.initial_names);
            EXPECT_EQ (kit._kept_names.size(), c.kept_names);

            // Every live item carries the name as its component name, registered or not; only the
            // registered one has it as its element name.
            for (int k = 0; k < (int) items.size(); ++k)
            {
                if (contains (deaths, k))
                    continue;
                EXPECT_EQ (items[(size_t) k]->getName(), "x") << k;
                EXPECT_EQ (items[(size_t) k]->_name, items[(size_t) k] == found ? "x" : "") << k;
            }
        }

        // Item k has id k; the dead ones are not touched.
        for (int k = 0; k < (int) items.size(); ++k)
        {
            // The delete below adds k to deaths, which does not disturb the later rounds, as each
            // asks about its own k only.
            EXPECT_EQ (! contains (deaths, k), contains (c.callers, k)) << k;
            if (! contains (deaths, k))
                delete items[(size_t) k];
        }
    }
}

TEST (UiKit, NamesAreComparedExactly)
{
    std::vector<int> deaths;
    UiKit kit ("panel");
    kit._add_dynamic_layout ("knob", new Item (0, deaths), false);
    kit._add_dynamic_layout ("Knob", new Item (1, deaths), false);
    kit._add_dynamic_layout ("knob ", new Item (2, deaths), false);
    EXPECT_TRUE (deaths.empty());
    // Two rebuilt layouts under one name would delete nothing either (the "dd" case above), so an
    // empty death list does not prove three separate entries. The component names do: if "Knob"
    // matched "knob", the lookup would return the first item, whose name is "knob".
    EXPECT_EQ (kit._try_get_as_component ("knob")->getName(), "knob");
    EXPECT_EQ (kit._try_get_as_component ("Knob")->getName(), "Knob");
    EXPECT_EQ (kit._try_get_as_component ("knob ")->getName(), "knob ");
    EXPECT_EQ (kit._try_get_as_component ("KNOB"), nullptr);
}

TEST (UiKit, FailedLookupsWriteOneStaticLine)
{
    std::vector<int> deaths;
    UiKit kit ("panel");
    auto* box = new V_Layout (nullptr, SizeHints());
    kit._add_dynamic_layout ("box", box, false);

    test::LogCapture capture;
    // Parts the lines below from whatever was logged before. The three failures need no separator
    // between them, as each names a different element.
    separate_log_lines();
    // These two lookups return null without a log line; the typed get_as() is what reports a
    // failure.
    EXPECT_EQ (kit._try_get_as_component ("missing"), nullptr);
    EXPECT_EQ (kit._get_as_component ("missing"), nullptr);
    EXPECT_EQ (kit.get_as<juce::Component> ("box"), box);
    EXPECT_EQ (kit.get_as<V_Layout> ("box"), box);
    EXPECT_EQ (kit.get_as<Layoutable> ("box"), box);
    EXPECT_TRUE (capture.static_errors().isEmpty());

    EXPECT_EQ (kit.get_as<Item> ("missing"), nullptr);
    // The name exists but the element is not of the type asked for, which gives the same line as a
    // missing name.
    EXPECT_EQ (kit.get_as<H_Layout> ("box"), nullptr);
    EXPECT_EQ (kit.get_as<juce::Component> ("Box"), nullptr);
    EXPECT_EQ (capture.static_errors(), juce::StringArray ({ "uikit missing failed", "uikit box failed", "uikit Box failed" }));
}

TEST (UiKit, RebuildKeepsKeptAndInitialComponentsUnparented)
{
    std::vector<int> deaths;
    UiKit kit ("panel");
    auto* initial = new Item (0, deaths);
    kit.add_initial_component ("initial", initial, true);

    // A build: a page holding the initial component, a kept widget and a rebuilt one.
    auto build = [&] (int first_id) {
        auto* page = new Item (first_id, deaths);
        kit._add_dynamic_layout ("page", page, false);
        auto* kept = new Item (first_id + 1, deaths);
        kit._add_dynamic_layout ("kept", kept, true);
        auto* label = new Item (first_id + 2, deaths);
        kit._add_dynamic_layout ("label", label, false);
        // Children are fetched by name, not through the local pointers: in a second build the kit
        // deletes the new kept item at registration, so its pointer dangles, while the name gives
        // the earlier one.
        for (auto* name : { "initial", "kept", "label" })
            page->add_child (*kit.get_as<juce::Component> (name), true);
        return page;
    };

    auto* page = build (1);
    auto* kept = kit.get_as<Item> ("kept");
    EXPECT_EQ (page->getNumChildComponents(), 3);

    int before = 0;
    Receiver watcher;
    kit._on_before_parse.connect (&watcher, [&] { ++before; });
    // Emitted by hand: the count of 1, checked after the reset, shows that _reset_for_rebuild()
    // does not emit it as well.
    kit._on_before_parse.emit();
    kit._reset_for_rebuild();

    EXPECT_EQ (before, 1);
    EXPECT_EQ (deaths, (std::vector<int> { 1, 3 })); // the page, then the label
    EXPECT_EQ (kit._try_get_as_component ("page"), nullptr);
    EXPECT_EQ (kit._try_get_as_component ("label"), nullptr);
    EXPECT_EQ (kit._try_get_as_component ("initial"), initial);
    EXPECT_EQ (kit._try_get_as_component ("kept"), kept);
    EXPECT_EQ (initial->getParentComponent(), nullptr);
    EXPECT_EQ (kept->getParentComponent(), nullptr);
    EXPECT_TRUE (kit._rebuilt_components.isEmpty());
    EXPECT_EQ (kit._kept_components.size(), 2);

    // The next build gets the same kept widget back: the one the script builds again is deleted.
    deaths.clear();
    auto* page2 = build (10);
    // With ids from 10, the page is 10, the second kept item 11 and the label 12; only 11 is
    // refused, because "kept" is still registered from the first build.
    EXPECT_EQ (deaths, (std::vector<int> { 11 }));
    EXPECT_EQ (kit.get_as<Item> ("kept"), kept);
    EXPECT_EQ (kept->getParentComponent(), page2);
    EXPECT_EQ (initial->getParentComponent(), page2);
    EXPECT_EQ (kit.get_as<Item> ("label")->id, 12);
}

TEST (UiKit, DestructionAnnouncesItselfWhileEverythingIsInPlace)
{
    std::vector<int> deaths;
    Receiver watcher;
    int announced = 0;
    {
        UiKit kit ("panel");
        kit.add_initial_component ("initial", new Item (0, deaths), true);
        kit._add_dynamic_layout ("kept", new Item (1, deaths), true);
        kit._add_dynamic_layout ("first", new Item (2, deaths), false);
        kit._add_dynamic_layout ("second", new Item (3, deaths), false);

        EXPECT_EQ (kit._on_dtor.get_debug_name(), "UiKit_on_dtor");
        EXPECT_EQ (kit._on_after_parse.get_debug_name(), "w/o debug name");
        kit._on_dtor.connect (&watcher, [&] {
            ++announced;
            EXPECT_TRUE (deaths.empty());
            for (auto* name : { "initial", "kept", "first", "second" })
                EXPECT_NE (kit._try_get_as_component (name), nullptr) << name;
        });
    }
    // The checks in the handler would pass unnoticed if it did not run, so the count proves that
    // it did, and just once.
    EXPECT_EQ (announced, 1);
    // Dynamic layouts go before the kept components, each list in registration order.
    EXPECT_EQ (deaths, (std::vector<int> { 2, 3, 0, 1 }));
}

} // namespace ui_kit_test
} // namespace tlvn
