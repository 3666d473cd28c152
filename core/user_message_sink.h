#pragma once

#include <juce_core/juce_core.h>

namespace tlvn
{

/** Where texts for the user go: the one message line of the editor. The processor's message
    holder implements it; it shows an error in preference to an information. Both calls are
    message-thread operations: callers on other threads hand their text over first. */
class UserMessageSink
{
public:
    virtual ~UserMessageSink() = default;

    virtual void set_error_msg (juce::String text) = 0;
    virtual void set_info_msg (juce::String text) = 0;
};

} // namespace tlvn
