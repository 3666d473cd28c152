#include "core/release_pool.h"

#include <utility>
#include <vector>

namespace tlvn
{

namespace release_pool_detail
{
namespace
{
// Set while this thread destroys the pool. JUCE holds the shared pointer's spin lock then, so
// add_to_global must not make a SharedResourcePointer: it would spin for ever on that lock.
thread_local bool t_tearing_down = false;
} // namespace
} // namespace release_pool_detail

ReleasePool::ReleasePool()
{
    startTimer (period_ms);
}

ReleasePool::~ReleasePool()
{
    stopTimer();

    // Drained outside the pool's own lock, until a round of destructors registers nothing new
    // (nothing is retained now, so one round is the usual end).
    const bool was_tearing_down = std::exchange (release_pool_detail::t_tearing_down, true);

    for (;;)
    {
        decltype (_held) doomed;
        {
            const juce::ScopedLock lock (_lock);
            doomed.swap (_held);
        }

        if (doomed.empty())
            break;

        doomed.clear();
    }

    release_pool_detail::t_tearing_down = was_tearing_down;
}

void ReleasePool::add_to_global (const std::shared_ptr<void>& object)
{
    // If nobody else holds the pool, this makes a pool that dies again with this holder, and
    // the object with it: objects are only kept while a plug-in instance lives.
    if (release_pool_detail::t_tearing_down)
        return;

    juce::SharedResourcePointer<ReleasePool> pool;
    pool->add (object);
}

void ReleasePool::add (const std::shared_ptr<void>& object)
{
    const juce::ScopedLock lock (_lock);

    // A second entry would keep the object's use count above one for ever, so an object
    // published twice would never be freed: the set keeps one entry per owner.
    _held.insert (object);
}

void ReleasePool::timerCallback()
{
    std::vector<std::shared_ptr<void>> doomed;

    {
        const juce::ScopedLock lock (_lock);

        // A use count of one cannot rise again: only the pool can still hand the object out,
        // and it does not.
        for (auto it = _held.begin(); it != _held.end();)
        {
            if (it->use_count() <= 1)
                doomed.push_back (std::move (_held.extract (it++).value()));
            else
                ++it;
        }
    }

    // Destroyed after the lock is left, so a destructor may register objects of its own.
    doomed.clear();
}

} // namespace tlvn
