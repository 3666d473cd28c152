#include "ui_kit/slider_values_displayer.h"
#include "ui_kit/ui_kit.h"
#include "ui_kit/uix_helper.h"

#include "support/bound_widgets.h"
#include "support/instance_fixture.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace tlvn
{
namespace bound_widgets_teardown_test
{

using test::BoundToggle;
using test::ConnectionOwner;
using test::TextCell;

/** The value the host gives parameter `i` in round `r`: on and off in turns for the buttons,
    spread over the range for the read-outs. */
float automated (int r, int i)
{
    return float ((r * 7 + i * 13) % 100) / 99.0f;
}

TEST (BoundWidgetsTeardown, ClosingTheKitWhileTheHostAutomatesLosesNothing)
{
    test::Instance instance;
    auto& model = instance.model();
    auto& registry = *model._param_registry;
    auto& undo = *model._undo_manager;

    const juce::StringArray ids { "mono_mode", "porta_mode", "minus_6db", "cfo1_SYNC", // buttons
                                  "master_gain", "legato_time", "cfo1_BPM", "fx1_mix" };  // read-outs
    constexpr int num_toggles = 4;

    std::vector<std::shared_ptr<PluginParam>> params;
    std::vector<juce::RangedAudioParameter*> host;
    std::vector<std::unique_ptr<test::HostGestures>> gestures;
    for (const auto& id : ids)
    {
        params.push_back (registry.get_param (id));
        ASSERT_NE (params.back(), nullptr) << id;
        auto* value = dynamic_cast<HostParameter*> (params.back()->value.get());
        ASSERT_NE (value, nullptr) << id;
        host.push_back (&value->get_parameter());
        gestures.push_back (std::make_unique<test::HostGestures> (*host.back()));
    }

    // The page that made the read-out connections may go before the kit or after it.
    for (const bool page_outlives_kit : { true, false })
    {
        SCOPED_TRACE (page_outlives_kit ? "page outlives the kit" : "page goes first");

        auto kit = std::make_unique<UiKit> ("teardown");
        auto page = std::make_unique<ConnectionOwner>();
        std::vector<BoundToggle*> toggles;
        std::vector<TextCell*> cells;
        for (int i = 0; i < ids.size(); ++i)
        {
            if (i < num_toggles)
            {
                toggles.push_back (new BoundToggle (ids[i]));
                kit->add_initial_component (ids[i], toggles.back(), true);
            }
            else
            {
                cells.push_back (new TextCell (ids[i]));
                kit->add_initial_component (ids[i], cells.back(), true);
            }
        }

        UixHelper::sync_to_state (*kit, {}, registry);
        for (auto* cell : cells)
        {
            ASSERT_NE (cell->_bound_param, nullptr);
            SliderValuesDisplayer::show_always (page.get(), cell, SliderValuesDisplayer::create_normal_conversion_function (cell));
        }

        std::atomic<int> toggle_changes { 0 };
        for (auto* toggle : toggles)
        {
            ASSERT_NE (toggle->_param, nullptr);
            toggle->onClick = [&toggle_changes] { ++toggle_changes; };
        }

        // Host automation never enters the undo history; what counts here is that the widgets
        // start no undo step of their own either.
        int widget_steps = 0;
        ConnectionOwner undo_watch;
        undo._on_new_transaction.connect (&undo_watch, [&widget_steps] (juce::String) { ++widget_steps; });
        std::atomic<int> label_writes_before_close { 0 };
        std::atomic<int> toggle_changes_before_close { 0 };
        std::atomic<bool> closed { false };
        int last_round = -1;

        // The host automates until the widgets are seen following it, then asks the message
        // thread to close the kit and goes on automating through the close and well after it.
        const bool automated_in_time = test::run_off_message_thread (
            [&] {
                int r = 0;
                auto automate_one_round = [&] {
                    for (int i = 0; i < ids.size(); ++i)
                        host[size_t (i)]->setValueNotifyingHost (automated (r, i));
                    last_round = r++;
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                };
                const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds (30);
                auto in_time = [&] { return std::chrono::steady_clock::now() < give_up; };

                // The cells and buttons live until the close asked for below.
                auto label_writes = [&] {
                    int sum = 0;
                    for (auto* cell : cells)
                        sum += cell->writes;
                    return sum;
                };
                while ((label_writes() <= int (cells.size()) || toggle_changes == 0) && in_time())
                    automate_one_round();
                label_writes_before_close = label_writes();
                toggle_changes_before_close = toggle_changes.load();

                juce::MessageManager::callAsync ([&] {
                    // Clicks on their way when the editor closes are dropped with it.
                    for (auto* toggle : toggles)
                        toggle->triggerClick();

                    if (! page_outlives_kit)
                        page.reset();
                    kit.reset();
                    closed = true;
                });

                while (! closed && in_time())
                    automate_one_round();
                for (int after_close = 0; after_close < 100; ++after_close)
                    automate_one_round();
            },
            60000);
        ASSERT_TRUE (automated_in_time);
        test::run_message_loop_for (1000);

        EXPECT_TRUE (closed);
        EXPECT_GT (label_writes_before_close.load(), int (cells.size())); // deliveries were flowing
        EXPECT_GT (toggle_changes_before_close.load(), 0);

        for (int i = 0; i < ids.size(); ++i)
        {
            const float last = automated (last_round, i);
            EXPECT_NEAR (host[size_t (i)]->getValue(), last, 1.0e-4f) << ids[i];
            EXPECT_NEAR (params[size_t (i)]->value->get_value_01(), last, 1.0e-4f) << ids[i];
        }

        EXPECT_EQ (widget_steps, 0);
        for (int i = 0; i < ids.size(); ++i)
            EXPECT_TRUE (gestures[size_t (i)]->events.empty()) << ids[i]; // the queued clicks were dropped
        page.reset();
    }
}

} // namespace bound_widgets_teardown_test
} // namespace tlvn
