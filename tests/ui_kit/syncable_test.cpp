#include "ui_kit/button_syncer.h"
#include "ui_kit/syncable.h"

#include "support/bound_widgets.h"
#include "support/model_fixture.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

namespace tlvn
{
namespace syncable_test
{

using test::BoundToggle;

/** A toggle widget over a real registry and the instance's undo manager, recording the gestures
    of the parameters it is bound to. */
class ButtonBindingTest : public ::testing::Test
{
protected:
    ButtonBindingTest() { model.undo_manager.clearUndoHistory(); }

    /** The parameter of the id; the host's record of its gestures is
        kept for `gestures`. */
    std::shared_ptr<PluginParam> param (const juce::String& id)
    {
        auto p = model.registry->get_param (id);
        EXPECT_NE (p, nullptr) << id;
        if (auto* host = dynamic_cast<HostParameter*> (p->value.get()))
            heard[id] = std::make_unique<test::HostGestures> (host->get_parameter());
        return p;
    }

    std::vector<bool> gestures (const juce::String& id) { return heard.at (id)->events; }

    /** A click as the user makes it: the framework toggles the button, on the message thread. */
    void click()
    {
        const bool before = toggle.getToggleState();
        toggle.triggerClick();
        EXPECT_TRUE (test::run_message_loop_until ([&] { return toggle.getToggleState() != before; }));
    }

    int undo_steps() { return model.undo_manager.getUndoDescriptions().size(); }

    test::ModelFixture model;
    std::map<juce::String, std::unique_ptr<test::HostGestures>> heard;
    BoundToggle toggle;
};

TEST_F (ButtonBindingTest, AClickWritesOneCompleteGestureAsOneUndoStep)
{
    const auto mono = param ("mono_mode");
    toggle.sync_to (mono, &model.undo_manager);
    ASSERT_FALSE (toggle.getToggleState());

    click();
    EXPECT_EQ (mono->value->get_ranged_value(), 1.0f);
    EXPECT_EQ (gestures ("mono_mode"), (std::vector<bool> { true, false }));
    EXPECT_EQ (undo_steps(), 1);

    click();
    EXPECT_EQ (mono->value->get_ranged_value(), 0.0f);
    EXPECT_EQ (gestures ("mono_mode"), (std::vector<bool> { true, false, true, false }));
    EXPECT_EQ (undo_steps(), 2);

    // Undoing the second click turns the button back on, without a step or gesture of its own.
    model.undo_manager.undo();
    EXPECT_EQ (mono->value->get_ranged_value(), 1.0f);
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_EQ (undo_steps(), 1);
    EXPECT_TRUE (model.undo_manager.canRedo());
    EXPECT_EQ (gestures ("mono_mode").size(), 4u);
}

TEST_F (ButtonBindingTest, ValueChangesSetTheButtonAboveOneHalfWithoutWritingBack)
{
    const auto mono = param ("mono_mode");
    toggle.sync_to (mono, &model.undo_manager);

    int clicks_heard = 0; // other listeners hear the state change as a click
    toggle.onClick = [&] { ++clicks_heard; };

    struct Case
    {
        float ranged;
        bool on;
    };
    for (const auto c : { Case { 0.7f, true }, Case { 0.5f, false }, Case { 0.51f, true }, Case { 0.0f, false } })
    {
        mono->value->set_value_01_wo_um (mono->value->convert_to_01 (c.ranged));
        EXPECT_EQ (toggle.getToggleState(), c.on) << c.ranged;
    }

    EXPECT_EQ (clicks_heard, 4);
    EXPECT_TRUE (gestures ("mono_mode").empty());
    EXPECT_EQ (undo_steps(), 0);
    EXPECT_FALSE (toggle._button_syncer->_updating);
}

TEST_F (ButtonBindingTest, TheFirstStateFollowsTheNormalisedValueAndIsNotWrittenBack)
{
    // A range where the normalised and the ranged value differ: 0.6 of 0..10 s is on at once.
    const auto legato = param ("legato_time");
    for (const auto [value_01, on] : { std::pair { 0.6f, true }, std::pair { 0.5f, false } })
    {
        legato->value->set_value_01_wo_um (value_01);
        const auto ranged = legato->value->get_ranged_value();

        BoundToggle fresh;
        fresh.sync_to (legato, &model.undo_manager);

        EXPECT_EQ (fresh.getToggleState(), on) << value_01;
        EXPECT_EQ (legato->value->get_ranged_value(), ranged); // no write back
    }
    EXPECT_TRUE (gestures ("legato_time").empty());
    EXPECT_EQ (undo_steps(), 0);
}

TEST_F (ButtonBindingTest, BindingAgainLeavesOneLinkAndNeverWritesTheNewStateIntoTheOld)
{
    const auto mono = param ("mono_mode");
    const auto porta = param ("porta_mode");
    const int mono_slots = mono->value->_on_value01_changed.num_slots();
    const int porta_slots = porta->value->_on_value01_changed.num_slots();

    toggle.sync_to (mono, &model.undo_manager);
    toggle.sync_to (mono, &model.undo_manager);
    EXPECT_EQ (mono->value->_on_value01_changed.num_slots(), mono_slots + 1);

    click();
    EXPECT_EQ (gestures ("mono_mode"), (std::vector<bool> { true, false })); // one listener wrote once
    EXPECT_EQ (undo_steps(), 1);

    // The button is on; binding it to a parameter that is off sends a click the old link must
    // not write into the old parameter.
    toggle.sync_to (porta, &model.undo_manager);
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_EQ (mono->value->get_ranged_value(), 1.0f);
    EXPECT_EQ (mono->value->_on_value01_changed.num_slots(), mono_slots);
    EXPECT_EQ (porta->value->_on_value01_changed.num_slots(), porta_slots + 1);
    EXPECT_EQ (undo_steps(), 1);

    mono->value->set_value_01_wo_um (0.0f);
    porta->value->set_value_01_wo_um (1.0f);
    EXPECT_TRUE (toggle.getToggleState()); // follows the new parameter only
}

TEST_F (ButtonBindingTest, ResolvedIdAndTooltipComeFromTheDescription)
{
    toggle.set_tooltip ("kept");
    toggle._sync_to = "cfo$_SYNC";

    toggle.sync_to (param ("cfo2_SYNC"), &model.undo_manager);
    EXPECT_EQ (toggle._sync_to, "cfo2_SYNC");
    EXPECT_EQ (toggle.get_tooltip(), model.registry->get_param ("cfo2_SYNC")->description.tooltip);
    EXPECT_TRUE (toggle.get_tooltip().isNotEmpty());

    // A parameter without a tooltip leaves the element's as it was.
    auto plain = std::make_shared<PluginParam> (ParamDescription(), model.registry->get_param ("mono_mode")->value, 1);
    ASSERT_TRUE (plain->description.tooltip.isEmpty());
    toggle.set_tooltip ("kept");
    toggle.sync_to (plain, nullptr);
    EXPECT_EQ (toggle.get_tooltip(), "kept");
}

TEST_F (ButtonBindingTest, WithoutUndoManagerAClickStillEndsItsGesture)
{
    const auto mono = param ("mono_mode");
    toggle.sync_to (mono, nullptr);

    click();
    EXPECT_EQ (mono->value->get_ranged_value(), 1.0f);
    EXPECT_EQ (gestures ("mono_mode"), (std::vector<bool> { true, false }));
}

TEST_F (ButtonBindingTest, DeliveriesQueuedForADestroyedLinkAreDropped)
{
    const auto mono = param ("mono_mode");
    toggle.sync_to (mono, &model.undo_manager);

    // A change announced off the message thread is delivered later; the link is replaced first.
    auto old_link = toggle._button_syncer;
    std::thread ([&] { old_link->_syncer.value_changed (1.0f); }).join();
    toggle.sync_to (model.registry->get_param ("porta_mode"), &model.undo_manager);
    old_link.reset();

    test::run_message_loop_for (50);
    EXPECT_FALSE (toggle.getToggleState());
}

} // namespace syncable_test
} // namespace tlvn
