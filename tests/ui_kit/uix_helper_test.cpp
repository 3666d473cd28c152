#include "ui_kit/uix_helper.h"

#include "state/ids.h"
#include "ui_kit/std_layouts.h"
#include "ui_kit/ui_kit.h"

#include "support/bound_widgets.h"
#include "support/model_fixture.h"

#include <gtest/gtest.h>

#include <optional>

namespace tlvn
{
namespace uix_helper_test
{

using test::BoundToggle;
using test::TextCell;

/** A kit over a real registry, and the subtree of one LFO source whose dynamic parameters the
    "$" names may resolve to. */
struct KitOverRegistry
{
    KitOverRegistry()
    {
        model.state->attach_part (&sources);
        sources.tree.appendChild (juce::ValueTree ("CFO"), nullptr);
        lfo = sources.tree.getChild (0);
    }

    /** Gives the LFO subtree a dynamic parameter of the type id; returns the registered one. */
    std::shared_ptr<PluginParam> add_dynamic (const juce::String& type_id)
    {
        PluginParam::add_param (lfo, type_id);
        auto param = model.registry->find_best_match (lfo, type_id);
        EXPECT_NE (param, nullptr) << type_id;
        return param;
    }

    /** A cell registered in the kit, owned by it, with the name set as the layout script does:
        through the element's text store. */
    TextCell& add_cell (const juce::String& name, const juce::String& sync_to)
    {
        auto* cell = new TextCell();
        EXPECT_TRUE (cell->_named_strings.set_value ("sync_to", sync_to) || sync_to.isEmpty());
        kit.add_initial_component (name, cell, true);
        return *cell;
    }

    test::ModelFixture model;
    test::TreePart sources { ID::MOD_SRC_TREE };
    juce::ValueTree lfo;
    UiKit kit { "test_kit" };
};

class SyncToStateTest
    : public ::testing::Test
    , public KitOverRegistry
{
};

TEST (SyncToState, DollarTakesTheTwoDigitFormOnlyWhenSuchAParameterExists)
{
    struct Case
    {
        std::optional<int> index; // MOD_SRC_INDEX of the subtree; none: no property
        const char* dynamic;      // a dynamic parameter the subtree holds, or null
        const char* expected;     // the id bound to, or null: left unbound
    };

    const Case cases[] = {
        { 2, "cfo02_RATE", "cfo02_RATE" }, // padded form present: taken
        { 2, nullptr, "cfo2_RATE" },       // padded absent: the plain host parameter
        { 12, "cfo12_RATE", "cfo12_RATE" },
        { 12, nullptr, nullptr },          // neither form exists: skipped
        { -3, "cfo0-3_RATE", "cfo0-3_RATE" }, // negative numbers are below 10 too
        { std::nullopt, nullptr, nullptr },   // no index reads 0: cfo00_RATE, cfo0_RATE
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected != nullptr ? c.expected : "unbound");
        KitOverRegistry t;

        if (c.index.has_value())
            t.lfo.setProperty (ID::MOD_SRC_INDEX, *c.index, nullptr);

        std::shared_ptr<PluginParam> expected;
        if (c.dynamic != nullptr)
            expected = t.add_dynamic (c.dynamic);
        else if (c.expected != nullptr)
            expected = t.model.registry->get_param (c.expected);

        auto& cell = t.add_cell ("rate", "cfo$_RATE");
        UixHelper::sync_to_state (t.kit, t.lfo, *t.model.registry);

        EXPECT_EQ (cell._bound_param, expected);
        if (c.expected != nullptr)
            EXPECT_NE (expected, nullptr);
    }
}

TEST_F (SyncToStateTest, BindsEverySyncableOfTheKitAndAnnouncesTheWalkOnce)
{
    auto& gain = add_cell ("gain", "master_gain");
    auto& unnamed = add_cell ("unnamed", "");
    auto& unknown = add_cell ("unknown", "no such parameter");
    auto* toggle = new BoundToggle ("mono_mode");
    kit.add_initial_component ("mono", toggle, true);
    kit.add_initial_component ("plain", new juce::Component(), true); // not a widget that binds

    // A second walk must not undo what the first bound: unresolvable names keep the binding.
    unknown._bound_param = model.registry->get_param ("fx1_mix");

    int walks = 0;
    test::ConnectionOwner owner;
    kit._on_synced_to_state.connect (&owner, [&] {
        ++walks;
        EXPECT_NE (gain._bound_param, nullptr); // announced after the widgets are bound
    });

    UixHelper::sync_to_state (kit, {}, *model.registry);

    EXPECT_EQ (walks, 1);
    EXPECT_EQ (gain._bound_param, model.registry->get_param ("master_gain"));
    EXPECT_EQ (unnamed._bound_param, nullptr);
    EXPECT_EQ (unknown._bound_param, model.registry->get_param ("fx1_mix"));
    EXPECT_EQ (toggle->_param, model.registry->get_param ("mono_mode"));
}

TEST_F (SyncToStateTest, WidgetsEditUnderTheRegistrysUndoManager)
{
    auto* toggle = new BoundToggle ("cfo$_SYNC");
    kit.add_initial_component ("sync", toggle, true);
    lfo.setProperty (ID::MOD_SRC_INDEX, 3, nullptr);
    model.undo_manager.clearUndoHistory();

    UixHelper::sync_to_state (kit, lfo, *model.registry);

    // The resolved id is written back in place of the "$" name.
    EXPECT_EQ (toggle->_sync_to, "cfo3_SYNC");
    const auto param = model.registry->get_param ("cfo3_SYNC");
    ASSERT_EQ (toggle->_param, param);

    toggle->setToggleState (true, juce::sendNotification); // what a click tells the listeners

    EXPECT_EQ (param->value->get_ranged_value(), 1.0f);
    EXPECT_TRUE (model.undo_manager.canUndo());
}

//==============================================================================
/** An element that is not a layout, with a text setting of its own. */
struct Leaf
    : juce::Component
    , Layoutable
{
    Leaf()
        : Layoutable (nullptr, *this, SizeHints())
    {
        _named_strings.add ("accent", &accent);
    }

    ~Leaf() override { unlink_from_all(); }

    void updated_named_params() override { ++updates; }

    juce::String accent = "block_acc";
    int updates = 0;
};

TEST (UixHelperTreeWalks, ReplaceNamedParameterStopsBelowComponentsThatAreNoElements)
{
    V_Layout root (nullptr, SizeHints());
    Leaf direct;
    juce::Component plain;
    Leaf below_plain;
    root.addAndMakeVisible (direct);
    root.addAndMakeVisible (plain);
    plain.addAndMakeVisible (below_plain);

    root._frame_clr._name = "block_acc";
    direct._frame_type = "block_acc"; // any text setting, not only colours
    direct._tooltip = "block_acc_more";

    UixHelper::replace_named_parameter (&root, "block_acc", "block_left_acc");

    EXPECT_EQ (root._frame_clr._name, "block_left_acc");
    EXPECT_EQ (direct._frame_type, "block_left_acc");
    EXPECT_EQ (direct.accent, "block_left_acc");
    EXPECT_EQ (direct._tooltip, "block_acc_more"); // exact matches only
    EXPECT_EQ (below_plain.accent, "block_acc");   // hidden below a plain component
    EXPECT_EQ (direct.updates, 0);                 // texts change, nothing is rebuilt

    UixHelper::replace_named_parameter (nullptr, "a", "b");
    UixHelper::replace_named_parameter (&plain, "block_acc", "x");
    EXPECT_EQ (below_plain.accent, "block_acc");
}

TEST (UixHelperTreeWalks, TooltipReachesEveryNestedLayoutAndTheRootOnlyWhenAsked)
{
    for (const bool include_root : { false, true })
    {
        SCOPED_TRACE (include_root);
        H_Layout root (nullptr, SizeHints());
        juce::Component plain; // the walk goes through components that are no layouts
        V_Layout v (nullptr, SizeHints());
        H_Layout h (nullptr, SizeHints());
        Leaf leaf;
        root.addAndMakeVisible (plain);
        plain.addAndMakeVisible (v);
        v.addAndMakeVisible (h);
        v.addAndMakeVisible (leaf);
        root.set_tooltip ("mine");
        leaf.set_tooltip ("leaf");

        UixHelper::set_tooltip_for_all_HV_layouts (&root, "panel", include_root);

        EXPECT_EQ (root.get_tooltip(), include_root ? "panel" : "mine");
        EXPECT_EQ (v.get_tooltip(), "panel");
        EXPECT_EQ (h.get_tooltip(), "panel");
        EXPECT_EQ (leaf.get_tooltip(), "leaf");
    }

    UixHelper::set_tooltip_for_all_HV_layouts (nullptr, "panel", true);
}

} // namespace uix_helper_test
} // namespace tlvn
