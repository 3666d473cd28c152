#pragma once

#include "core/signal.h"
#include "core/user_message_sink.h"

#include <juce_events/juce_events.h>

namespace tlvn
{

/** The one line of text the editor shows to inform the user or to report an error. It keeps an
    error visible in preference to an information and clears each message after a fixed number
    of one-second ticks: an error on its 21st tick, an information on its 11th, counted from the
    call that set it. An information set while an error is shown waits behind it and reappears
    when the error expires, if it is still alive.

    One per instance, owned by the processor; its timer runs from construction. Message thread:
    a call from another thread is posted there and runs later, unless this holder is gone by then. */
class UserMessage
    : public juce::Timer
    , public UserMessageSink
{
public:
    struct Msg
    {
        juce::String text;
        bool is_error = false;
    };

    UserMessage();
    ~UserMessage() override;

    void set_error_msg (juce::String text) override;
    void set_info_msg (juce::String text) override;

    void timerCallback() override;

    /** Every change of the shown text; an empty text clears the line. */
    Signal<Msg> _on_msg;

    static constexpr int tick_ms = 1000;
    static constexpr int error_ticks = 20;
    static constexpr int info_ticks = 10;

private:
    /** True when the call ran here; false when it was posted to the message thread. */
    bool on_message_thread (void (UserMessage::*method) (juce::String), const juce::String& text);

    juce::String _info_text;
    juce::String _error_text;
    int _error_countdown = -1;
    int _info_countdown = -1;
    int _error_ticks = error_ticks;
    int _info_ticks = info_ticks;

    JUCE_DECLARE_WEAK_REFERENCEABLE (UserMessage)
    JUCE_DECLARE_NON_COPYABLE (UserMessage)
};

} // namespace tlvn
