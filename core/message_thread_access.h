#pragma once

#include <juce_events/juce_events.h>

namespace tlvn
{

/** Gives the calling thread the message thread's rights for its scope. Nothing is needed on the
    message thread, on a thread that holds JUCE's message-manager lock already, or while no
    message manager exists; anywhere else the message-manager lock is taken, and the message
    thread then stops between two messages until the scope ends. Hosts call construction,
    destruction and the state calls on threads of their own while the plug-in's message thread
    runs beside them: under the lock those calls do what they do on the message thread, in the
    order the host made them, and return once done.

    The lock is waited for at most `timeout_ms`: a message thread that does not come round in
    that time (stopped, or itself waiting for the caller) leaves the caller without it, and the
    reason is logged with `what`. Never take it while holding a lock the message thread may
    wait for, such as the state lock. */
class MessageThreadAccess
{
public:
    explicit MessageThreadAccess (const char* what, int timeout_ms = default_timeout_ms);
    ~MessageThreadAccess() = default;

    MessageThreadAccess (const MessageThreadAccess&) = delete;
    MessageThreadAccess& operator= (const MessageThreadAccess&) = delete;

    /** True when the calling thread has the rights for this scope. */
    bool granted() const noexcept { return _granted; }

    /** True on the message thread, on a thread that holds the message-manager lock, and while
        no message manager exists (no other thread can then be the message thread). */
    static bool this_thread_has_it() noexcept;

    /** Long enough for a message thread busy with another instance's load. */
    static constexpr int default_timeout_ms = 10000;

private:
    /** Released when this goes; exit() does nothing when the lock was never gained here. */
    juce::MessageManager::Lock _lock;
    bool _granted = false;
};

} // namespace tlvn
