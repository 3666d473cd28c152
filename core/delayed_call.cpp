#include "core/delayed_call.h"

#include <juce_events/juce_events.h>

namespace tlvn
{
namespace delayed_call_detail
{
/** Milliseconds until `due` on the framework's millisecond counter (which wraps): negative once
    it has passed. */
int left_until (juce::uint32 due)
{
    return (int) (due - juce::Time::getMillisecondCounter());
}

void call_at (juce::uint32 due, std::function<void()> fn)
{
    juce::Timer::callAfterDelay (juce::jmax (1, left_until (due)), [due, fn = std::move (fn)]() mutable {
        if (left_until (due) > 0)
            call_at (due, std::move (fn));
        else
            fn();
    });
}
} // namespace delayed_call_detail

void call_after_at_least (int delay_ms, std::function<void()> fn)
{
    delayed_call_detail::call_at (juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, delay_ms), std::move (fn));
}

} // namespace tlvn
