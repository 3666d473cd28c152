/*
 * Two text labels that fill themselves. One polls the mouse on a timer and shows the tooltip of
 * the element under it; the other receives messages through a signal, takes on the colour of their
 * kind and shortens them to its area. Both pass their text to the label they derive from.
 */
#include "widgets/message_lines.h"

#include "core/file_reason.h"
#include "state/ids.h"
#include "ui_kit/caption_report.h"

namespace tlvn
{

ToolTipWidget::ToolTipWidget (PluginUi* plugin_ui, const juce::String& text, juce::PropertySet* settings_)
    : TextLabel (plugin_ui, text)
    , settings (settings_)
{
    startTimer (poll_ms);
}

ToolTipWidget::~ToolTipWidget() { stopTimer(); }

bool ToolTipWidget::host_in_front()
{
#if JUCE_LINUX || JUCE_BSD
    return true;
#else
    return juce::Process::isForegroundProcess();
#endif
}

bool ToolTipWidget::tooltips_enabled() const
{
    // Tooltips count as on when there are no settings or the key has not been stored yet.
    return settings == nullptr || settings->getBoolValue (ID::SHOW_TOOLTIPS.toString(), true);
}

bool ToolTipWidget::would_draw (const juce::String& text) const
{
    if (text.isNotEmpty() && tooltips_enabled())
        return true;
    // With tooltips switched off, a text that mentions them in any letter case is still drawn, so
    // "Show tooltips" stays readable on the control that turns them back on.
    return text.toUpperCase().contains ("TOOLTIPS");
}

void ToolTipWidget::paint (juce::Graphics& g)
{
    if (would_draw (getText()))
        TextLabel::paint (g);
}

void ToolTipWidget::show_for (juce::Component* hovered, const juce::String& text)
{
    last_hovered = hovered;
    set_text (text);
}

// Has two kinds of early exit. With nothing, or no layout element, under the mouse the text is
// cleared; over another window, with an inactive host, during a press or drag, or behind a modal
// component, the last text stays.
void ToolTipWidget::timerCallback()
{
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    auto* hovered = mouse.getComponentUnderMouse();
    if (hovered == nullptr)
        return show_for (nullptr, {});

    if (hovered->getTopLevelComponent() != getTopLevelComponent())
        return;
    if (host_is_active && ! host_is_active())
        return;
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() || mouse.isDragging())
        return;

    auto* element = Layoutable::as_element (hovered);
    if (element == nullptr)
        return show_for (nullptr, {});

    if (auto* modal = juce::Component::getCurrentlyModalComponent())
        if (modal != hovered && ! modal->isParentOf (hovered) && ! modal->canModalEventBeSentToComponent (hovered))
            return;

    show_for (hovered, element->get_tooltip());
}

UserMessageWidget::UserMessageWidget (PluginUi* plugin_ui, const juce::String& text)
    : TextLabel (plugin_ui, text)
{
}

UserMessageWidget::~UserMessageWidget() { _binding.reset(); }

void UserMessageWidget::bind (std::shared_ptr<UserMessage> message)
{
    // The connection belongs to the Binding, not to the widget, so replacing it drops the previous
    // message source. Binding null leaves the widget without a source but keeps its present text.
    _binding = std::make_unique<Binding>();
    user_message = std::move (message);
    if (user_message != nullptr)
        user_message->_on_msg.connect (_binding.get(), [this] (UserMessage::Msg msg) { on_user_message_changed (msg); });
}

void UserMessageWidget::on_user_message_changed (UserMessage::Msg msg)
{
    auto& shown = msg.is_error ? error_clr : info_clr;
    _text_clr._name = shown._name;
    _text_clr._looked_up_name = shown._looked_up_name;
    _text_clr._clr = shown._clr;
    _full_text = msg.text;
    _has_message = true;
    show_fitted();
    repaint();
}

void UserMessageWidget::resized()
{
    TextLabel::resized();
    show_fitted();
}

void UserMessageWidget::show_fitted()
{
    // Until the first message arrives, the text given to the constructor stays untouched.
    if (! _has_message)
        return;
    // As the label draws it: its font at its height, up to two lines.
    const auto font = getFont().withHeight (font_height());
    const auto area = getLocalBounds().toFloat();
    // Starts from the full message each time, not from the shortened text on display, so a label
    // that grows gets the cut part back. An empty area has nothing to fit into and takes the
    // message whole.
    auto shown = _full_text;
    if (! area.isEmpty())
        shown = FileReason::shorten_to_fit (_full_text, [&font, area] (const juce::String& text) {
            return caption_fits (text, font, area, 2);
        });
    if (shown != getText())
        set_text (shown);
}

} // namespace tlvn
