#pragma once

#include <juce_events/juce_events.h>

#include <memory>
#include <set>

namespace tlvn
{

/** Keeps a reference to every object handed to the audio thread and, once a second on the
    message thread, drops those nobody else holds any more. So the last reference to such an
    object is never released on the audio thread.

    One pool per process, shared through juce::SharedResourcePointer<ReleasePool>: every
    plug-in instance holds it for its whole life. Objects registered while nobody holds the pool
    are not retained. Objects still held when the last holder goes die with the pool, inside
    JUCE's (non-recursive) lock of the shared pointer; what their destructors register then is
    not retained either, so a destructor that reaches the pool cannot wait for that lock. */
class ReleasePool : public juce::Timer
{
public:
    ReleasePool();
    ~ReleasePool() override;

    ReleasePool (const ReleasePool&) = delete;
    ReleasePool& operator= (const ReleasePool&) = delete;

    /** Keeps one reference to the object in the process-wide pool; an object the pool already
        holds is not added again. Any thread but the audio thread. */
    static void add_to_global (const std::shared_ptr<void>& object);

    /** The periodic clean-up: destroys, on the calling (message) thread, every object whose
        only owner is the pool. */
    void timerCallback() override;

    static constexpr int period_ms = 1000;

private:
    void add (const std::shared_ptr<void>& object);

    /** Ordered by owner, so an object already held is found without a walk over the pool: a
        load that publishes thousands of objects costs time linear in their count. */
    std::set<std::shared_ptr<void>, std::owner_less<>> _held;
    juce::CriticalSection _lock;
};

} // namespace tlvn
