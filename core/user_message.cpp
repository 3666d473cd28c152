#include "core/user_message.h"

#include "core/message_thread_access.h"

namespace tlvn
{

UserMessage::UserMessage()
{
    // The anchor exists before any other thread can ask for it, so a posted call only reads it.
    masterReference.getSharedPointer (this);
    startTimer (tick_ms);
}

UserMessage::~UserMessage()
{
    stopTimer();
    masterReference.clear();
}

bool UserMessage::on_message_thread (void (UserMessage::*method) (juce::String), const juce::String& text)
{
    if (MessageThreadAccess::this_thread_has_it())
        return true;

    juce::WeakReference<UserMessage> weak (this);
    juce::MessageManager::callAsync ([weak, method, text]
    {
        if (auto* self = weak.get())
            (self->*method) (text);
    });
    return false;
}

void UserMessage::set_error_msg (juce::String text)
{
    if (! on_message_thread (&UserMessage::set_error_msg, text))
        return;

    _error_text = text;
    _error_countdown = _error_ticks;
    _on_msg.emit ({ text, true });
}

void UserMessage::set_info_msg (juce::String text)
{
    if (! on_message_thread (&UserMessage::set_info_msg, text))
        return;

    _info_text = text;
    _info_countdown = _info_ticks;

    // While an error is shown the information waits behind it.
    if (_error_text.isEmpty())
        _on_msg.emit ({ text, false });
}

void UserMessage::timerCallback()
{
    if (_error_countdown >= 0)
    {
        const bool expires = _error_countdown-- == 0;
        if (expires)
        {
            // The information is not advanced in the tick the error expires in.
            _error_text.clear();
            _on_msg.emit ({ _info_countdown >= 1 ? _info_text : juce::String(), false });
            return;
        }
    }

    if (_info_countdown < 0)
        return;

    if (_info_countdown-- > 0)
        return;

    _info_text.clear();
    if (_error_countdown == -1)
        _on_msg.emit ({ {}, false });
}

} // namespace tlvn
