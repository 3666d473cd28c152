#include "support/editor_fixture.h"

#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "support/front_window.h"
#include "support/test_environment.h"
#include "support/virtual_display.h"
#include "the_plugin/model.h"
#include "widgets/message_lines.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace tooltip_line_test
{

/** A main window with a row of controls of every kind the header and footer use, each with a
    tooltip of its own (the slider's comes from its parameter), and the tooltip line below them. */
constexpr const char* script = "NL=plugin_ui\n"
                               "ASPECT_RATIO 1.6\n"
                               "    NL=ogl_master\n"
                               "        VL = rows\n"
                               "            HL = controls H=0.5\n"
                               "                Slider = gain_slider sync_to=\"master_gain\"\n"
                               "                TextActionBtn = act_btn text=\"ACT\" tooltip=\"Click to act.\"\n"
                               "                TextButton = toggle_btn tooltip=\"Click to switch.\"\n"
                               "                Label = plain_label text=\"TUNE\" tooltip=\"The pitch of A.\"\n"
                               "                TextEditor = name_edit tooltip=\"Click to rename.\"\n"
                               "                Burger = menu_btn tooltip=\"The main menu.\"\n"
                               "                patch_prev tooltip=\"The previous preset.\"\n"
                               "            HL = footer H=0.1\n"
                               "                tooltips\n";

/** The product editor on that window, opened as a host opens it: embedded in the host's window,
    which keeps the keyboard focus, so the editor's window never becomes the active one. The
    mouse moves through the editor window's peer. */
class TooltipLineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        fixture.use_layout_script (script);
        fixture.take_focus = false;
        ASSERT_NE (fixture.open(), nullptr);
        line = dynamic_cast<ToolTipWidget*> (fixture.kit()->_try_get_as_component ("tooltips"));
        ASSERT_NE (line, nullptr);
        ASSERT_TRUE (line->isShowing());
    }

    juce::Component& control (const char* name) const { return *fixture.kit()->_try_get_as_component (name); }

    /** Moves the mouse, no button held, to the middle of `target`. */
    void hover (juce::Component& target)
    {
        auto* peer = fixture.editor->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto at = peer->getComponent().getLocalPoint (&target, target.getLocalBounds().getCentre().toFloat());
        // The display's own pointer goes there too: the framework also follows where the real
        // pointer is, and it must not stand over another control.
        test::move_pointer (target.localPointToGlobal (target.getLocalBounds().getCentre()));
        juce::ModifierKeys::currentModifiers = {};
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time += 50);
    }

    /** Whether the framework has `target`, or a part of it, under the mouse. */
    static bool under_mouse (juce::Component& target)
    {
        auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
        return under == &target || target.isParentOf (under);
    }

    /** Hovers `target` and waits until the line shows `text`; false when it never does.
        On a screen other tests share, the display can still hand this window a crossing of the
        pointer from before this test's turn on the screen (where another test left it) after the
        test's own move, and puts another control under the framework's mouse with nothing to
        move it back. The hand goes back over the target then, as a user's would: the line is
        judged on what is under the mouse, never on a crossing the test did not make. */
    bool shows_when_hovering (juce::Component& target, const juce::String& text)
    {
        hover (target);
        return test::run_message_loop_until (
            [&] {
                if (! under_mouse (target))
                    hover (target);
                return line->getText() == text;
            },
            10000);
    }

    test::EditorFixture fixture;
    ToolTipWidget* line = nullptr;
    juce::int64 time = juce::Time::currentTimeMillis();
};

TEST_F (TooltipLineTest, HoveringEachControlPutsItsTooltipOnTheLine)
{
    const auto gain = fixture.instance.processor->get_model()->_param_registry->get_param ("master_gain");
    ASSERT_NE (gain, nullptr);
    const auto gain_tip = gain->description.tooltip;
    ASSERT_TRUE (gain_tip.isNotEmpty());

    const std::pair<const char*, juce::String> cases[] = {
        { "gain_slider", gain_tip },
        { "act_btn", "Click to act." },
        { "toggle_btn", "Click to switch." },
        { "plain_label", "The pitch of A." },
        { "name_edit", "Click to rename." },
        { "menu_btn", "The main menu." },
        { "patch_prev", "The previous preset." },
    };
    for (const auto& [name, tip] : cases)
    {
        auto& target = control (name);
        ASSERT_TRUE (target.isShowing()) << name;
        EXPECT_TRUE (shows_when_hovering (target, tip)) << name << " shows \"" << line->getText() << "\"";
        EXPECT_TRUE (line->would_draw (line->getText())) << name;
    }

    // Over the line itself, which has no tooltip, the line empties.
    EXPECT_TRUE (shows_when_hovering (*line, {}));
}

} // namespace tooltip_line_test
} // namespace tlvn
