#include "widgets/buttons/action_buttons.h"
#include "widgets/buttons/text_toggle_button.h"

#include "ui_kit/uix_helper.h"
#include "widgets/widget_window.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace button_binding_test
{

// The editor binds the buttons of a built page by the parameter names the script gave them.
TEST (ButtonBinding, ScriptedButtonsBindByNameAndAnUnknownNameLeavesTheButtonUnbound)
{
    widget_window::BoundInstance bound; // outlives the page and its bindings
    widget_window::ScriptedPage page ("NL=page\n"
                                      "    VL\n"
                                      "        TextButton = lim sync_to=\"limiter_on\"\n"
                                      "        TextButton = ghost sync_to=\"no_such_param\"\n"
                                      "        TextActionBtn = half sync_to=\"minus_6db\"\n");
    auto* lim = page.get<TextToggleButton> ("lim");
    auto* ghost = page.get<TextToggleButton> ("ghost");
    auto* half = page.get<TextActionButton> ("half");
    ASSERT_TRUE (lim != nullptr && ghost != nullptr && half != nullptr);

    bound.param ("limiter_on")->value->set_value_01_wo_um (1.0f);
    UixHelper::sync_to_state (page.kit, {}, *bound.instance.model().get_param_registry());

    EXPECT_NE (lim->_param, nullptr);
    EXPECT_TRUE (lim->getToggleState());
    EXPECT_NE (half->_param, nullptr);
    EXPECT_EQ (ghost->_param, nullptr);
    EXPECT_EQ (ghost->_button_syncer, nullptr);
    EXPECT_EQ (ghost->_sync_to, "no_such_param");

    // Clicking the unbound button toggles it and writes nothing.
    const int steps = bound.undo_steps();
    ghost->triggerClick();
    EXPECT_TRUE (test::run_message_loop_until ([&] { return ghost->getToggleState(); }));
    EXPECT_EQ (bound.undo_steps(), steps);
}

} // namespace button_binding_test
} // namespace tlvn
