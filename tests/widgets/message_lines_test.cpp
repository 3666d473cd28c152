#include "widgets/message_lines.h"
#include "widgets/meters/simple_led.h"

#include "support/colour_table.h"
#include "support/desktop_window.h"
#include "support/test_environment.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <memory>

namespace tlvn
{
namespace message_lines_test
{

TEST (ToolTipWidget, OnlyTooltipTextsDrawWhileTooltipsAreSwitchedOff)
{
    struct Case
    {
        const char* setting; // null: no key
        const char* text;
        bool drawn;
    };
    const Case cases[] = {
        { nullptr, "Turn to change the cutoff.", true },
        { "1", "Turn to change the cutoff.", true },
        { "0", "Turn to change the cutoff.", false },
        { "0", "Click to activate TOOLTIPs.", true },
        { "0", "click to deactivate tooltips.", true },
        { "1", "", false },
        { nullptr, "", false },
    };
    for (const auto& c : cases)
    {
        juce::PropertySet settings;
        if (c.setting != nullptr)
            settings.setValue ("SHOW_TOOLTIPS", c.setting);
        ToolTipWidget line (nullptr, {}, &settings);
        line.stopTimer();
        line.setBounds (0, 0, 300, 20);
        line.set_text (c.text);
        EXPECT_EQ (line.would_draw (c.text), c.drawn) << c.text << " " << (c.setting ? c.setting : "-");

        // Nothing at all is drawn for a hidden text, no frame either.
        line._frame_type = "fill";
        const auto image = line.createComponentSnapshot (line.getLocalBounds(), false);
        bool blank = true;
        for (int x = 0; x < image.getWidth() && blank; ++x)
            for (int y = 0; y < image.getHeight() && blank; ++y)
                blank = image.getPixelAt (x, y).getAlpha() == 0;
        if (! c.drawn)
            EXPECT_TRUE (blank) << c.text;
    }
}

/** A line and two elements in a window of the test display, and a scroll bar, which is no
    element. The line's timer is stopped: each test runs its poll by hand. */
struct HoverTest : ::testing::Test
{
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        line.stopTimer();
        line.host_is_active = [this] { return host_active; };
        first.set_tooltip ("first tip");
        second.set_tooltip ("second tip");
        window = std::make_unique<test::DesktopWindow>();
        window->add (line, { 0, 0, 400, 20 });
        window->add (first, { 10, 40, 60, 60 });
        window->add (second, { 110, 40, 60, 60 });
        window->add (bar, { 210, 40, 20, 150 });
    }

    juce::String poll_at (juce::Component& c)
    {
        window->move (window->at (c, { 5.0f, 5.0f }));
        line.timerCallback();
        return line.getText();
    }

    bool host_active = true;
    juce::PropertySet settings;
    ToolTipWidget line { nullptr, {}, &settings };
    SimpleLed first { nullptr }, second { nullptr };
    juce::ScrollBar bar { true };
    std::unique_ptr<test::DesktopWindow> window;
};

TEST_F (HoverTest, TheLineFollowsElementsClearsOnOthersAndHoldsWhileAButtonIsDown)
{
    EXPECT_EQ (poll_at (first), "first tip");
    EXPECT_EQ (line.last_hovered.getComponent(), &first);
    EXPECT_EQ (poll_at (second), "second tip");

    // A framework scroll bar is no element.
    EXPECT_EQ (poll_at (bar), "");
    EXPECT_EQ (line.last_hovered.getComponent(), nullptr);

    // Pressed on the first and dragged onto the second: the first one's tip stays.
    EXPECT_EQ (poll_at (first), "first tip");
    const auto from = window->at (first, { 5.0f, 5.0f });
    const auto to = window->at (second, { 5.0f, 5.0f });
    window->press (from);
    window->drag_to (from, to);
    line.timerCallback();
    EXPECT_EQ (line.getText(), "first tip");
    window->release (to);
    line.timerCallback();
    EXPECT_EQ (line.getText(), "second tip");

    // With the host in the background the line keeps what it shows.
    host_active = false;
    EXPECT_EQ (poll_at (first), "second tip");
}

TEST_F (HoverTest, SwitchedOffTooltipsKeepTheTextButDrawOnlyTheSwitchesOwn)
{
    settings.setValue ("SHOW_TOOLTIPS", false);
    EXPECT_EQ (poll_at (first), "first tip");
    EXPECT_FALSE (line.would_draw (line.getText()));
    second.set_tooltip ("Click to activate TOOLTIPs.");
    EXPECT_EQ (poll_at (second), "Click to activate TOOLTIPs.");
    EXPECT_TRUE (line.would_draw (line.getText()));
}

TEST (UserMessageWidget, ErrorsAreRedInformationGreenAndAnEmptyMessageKeepsTheColour)
{
    test::add_colours ("dialog_green = ff00aa00\ndialog_red = ffff0000\ntext_normal = ffcccccc\n");
    UserMessageWidget line (nullptr, {});
    EXPECT_EQ (line.text_colour(), juce::Colour (0xffcccccc)); // before any message

    auto message = std::make_shared<UserMessage>();
    line.bind (message);
    message->set_error_msg ("Can't load file /x");
    EXPECT_EQ (line.getText(), "Can't load file /x");
    EXPECT_EQ (line.text_colour(), juce::Colour (0xffff0000));

    line.on_user_message_changed ({ "Saved.", false });
    EXPECT_EQ (line.getText(), "Saved.");
    EXPECT_EQ (line.text_colour(), juce::Colour (0xff00aa00));

    line.on_user_message_changed ({ "", false });
    EXPECT_EQ (line.getText(), "");
    EXPECT_EQ (line.text_colour(), juce::Colour (0xff00aa00));

    // Bound to another source, the first one no longer reaches the line, and the line keeps the
    // second alive.
    auto other = std::make_shared<UserMessage>();
    line.bind (other);
    message->set_error_msg ("from the old source");
    EXPECT_EQ (line.getText(), "");
    std::weak_ptr<UserMessage> weak = other;
    other.reset();
    EXPECT_FALSE (weak.expired());
}

} // namespace message_lines_test
} // namespace tlvn
