#include "support/front_window.h"
#include "support/open_menu.h"
#include "support/product_editor_walk.h"
#include "support/test_environment.h"
#include "the_editor/the_setup_uix.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_setup.h"
#include "the_plugin/the_synth.h"
#include "widgets/text_label.h"

#include <gtest/gtest.h>

#include <functional>

namespace tlvn
{
namespace product_editor_footer_walk_test
{

using test::ProductEditorWalk;

// Each value of the setup bar, pressed through the window, opens its menu on the screen; the
// item picked there becomes the setup's value, shows in the bar, and reaches what it sets.
TEST_F (ProductEditorWalk, EachSetupValuePickedFromItsMenuBecomesTheSetupsValueAndShowsInTheBar)
{
    ASSERT_NE (fixture.open(), nullptr);
    ASSERT_TRUE (test::bring_to_front (*fixture.editor));
    auto& model = fixture.instance.model();
    auto* setup = model._setups._the_setup.get();
    ASSERT_NE (setup, nullptr);

    struct Case
    {
        const char* value_label;
        const char* caption; // pressing the caption opens the same menu
        const char* pick;
        std::function<double()> held;
        double expected;
    };
    const Case cases[] = {
        { "master_pitch", "master_label", "442", [setup] { return setup->master_tune.get(); }, 442.0 },
        { "glide_range", "glide_label", "24", [setup] { return setup->glide_range.get(); }, 24.0 },
        { "pb_range", "pb_label", "7", [setup] { return setup->pb_range.get(); }, 7.0 },
        { "cpu_value", "cpu_label", "ULTRA", [setup] { return setup->cpu_mode.get(); }, 3.0 },
        { "cpu_value", "cpu_label", "ECO", [setup] { return setup->cpu_mode.get(); }, 0.0 },
    };
    for (const auto& c : cases)
    {
        for (const auto* pressed : { c.caption, c.value_label })
        {
            SCOPED_TRACE (juce::String (pressed) + " " + c.pick);
            auto* target = find (pressed);
            ASSERT_NE (target, nullptr);
            click (*target);
            ASSERT_TRUE (test::run_message_loop_until ([&] { return test::open_menu_texts().contains (c.pick); }))
                << test::open_menu_texts().joinIntoString (", ");
            ASSERT_TRUE (test::pick_in_open_menu (c.pick));
            ASSERT_TRUE (test::run_message_loop_until ([] { return test::open_menu_items().empty(); }));
            EXPECT_TRUE (test::run_message_loop_until ([&] { return c.held() == c.expected; })) << c.held();
            auto* shown = dynamic_cast<TextLabel*> (find (c.value_label));
            ASSERT_NE (shown, nullptr);
            EXPECT_TRUE (test::run_message_loop_until ([&] { return shown->getText() == c.pick; })) << shown->getText();
        }
    }
    // The CPU mode reaches the voices' engine.
    EXPECT_TRUE (test::run_message_loop_until ([&] { return model._synth->_cpu_mode.load() == 0; }));
    const auto faults = faults_on_screen ("1280x800 after the setup menus");
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

// PANIC! pressed through the window asks the audio thread to stop every sound.
TEST_F (ProductEditorWalk, PanicPressedThroughTheWindowAsksForEverySoundToStop)
{
    ASSERT_NE (fixture.open(), nullptr);
    auto& model = fixture.instance.model();
    auto* panic = find ("panic");
    ASSERT_NE (panic, nullptr);
    model._panic_requested.store (false);
    click (*panic);
    bool asked = false;
    EXPECT_TRUE (test::run_message_loop_until (
        [&]
        {
            asked = asked || model._panic_requested.exchange (false);
            return asked;
        }));
}

} // namespace product_editor_footer_walk_test
} // namespace tlvn
