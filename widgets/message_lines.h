#pragma once

#include "core/user_message.h"
#include "widgets/text_label.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tlvn
{

/** The line that shows the tooltip of the element under the mouse pointer, polled every 100 ms.
    It keeps its text while the pointer is over another window, while the host is in the
    background and while a mouse button is held (a drag from one widget onto another keeps the
    first one's tooltip). With "SHOW_TOOLTIPS" off it draws only texts about the tooltips
    themselves, so the switch that turns them back on still explains itself. Message thread. */
class ToolTipWidget
    : public TextLabel
    , public juce::Timer
{
public:
    /** `settings` may be null: tooltips then always show. The timer starts at once. */
    ToolTipWidget (PluginUi* plugin_ui, const juce::String& text, juce::PropertySet* settings);
    ~ToolTipWidget() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** Whether the settings let tooltips show ("SHOW_TOOLTIPS", true when absent). */
    bool tooltips_enabled() const;

    /** Whether a text is drawn at all under the current settings. */
    bool would_draw (const juce::String& text) const;

    static constexpr int poll_ms = 100;

    /** Whether the host is the active application; while it is not, the line keeps its text.
        Replaceable for tests. */
    std::function<bool()> host_is_active = [] { return host_in_front(); };

    /** The platform's answer to whether the host is the active application, where a plug-in can
        tell. On X11 it cannot: the framework counts the process as in front only while one of
        its own windows holds the keyboard focus, and a host keeps the focus in its own window
        around the embedded editor, so that answer would keep the line empty until a click in the
        editor and again after every click in the host. There the mouse over the editor's window
        (which X11 reports only to the window under it) is taken as the user's attention. */
    static bool host_in_front();

    juce::PropertySet* settings = nullptr;
    juce::Component::SafePointer<juce::Component> last_hovered;

private:
    void show_for (juce::Component* hovered, const juce::String& text);
};

/** The editor's line of information and error messages: follows the instance's `UserMessage`,
    errors in "dialog_red", information in "dialog_green". An empty message empties the line and
    keeps the colour. A message too long for the line is shortened in the middle of the file
    names it quotes, never in the reason after them, and shown again whole as the line grows.
    Message thread. */
class UserMessageWidget : public TextLabel
{
public:
    UserMessageWidget (PluginUi* plugin_ui, const juce::String& text);
    ~UserMessageWidget() override;

    /** Shows the messages of `message` from now on, in place of any source before; the source
        is kept alive as long as the line shows it. Null only disconnects. */
    void bind (std::shared_ptr<UserMessage> message);

    void on_user_message_changed (UserMessage::Msg msg);
    void resized() override;

    /** The message as it came, before any shortening. */
    const juce::String& full_text() const { return _full_text; }

    NamedColour info_clr { "dialog_green" };
    NamedColour error_clr { "dialog_red" };
    std::shared_ptr<UserMessage> user_message;

private:
    /** The connection to the bound source; replaced to drop it. */
    struct Binding : Receiver
    {
        ~Binding() override { unlink_from_all(); }
    };
    std::unique_ptr<Binding> _binding;
    juce::String _full_text;
    bool _has_message = false;

    /** Shows the message, shortened to the line's size. */
    void show_fitted();
};

} // namespace tlvn
