#include "core/release_pool.h"

#include <vector>

namespace tlvn
{

ReleasePool::ReleasePool()
{
    startTimer (period_ms);
}

ReleasePool::~ReleasePool()
{
    stopTimer();

    const juce::ScopedLock lock (_lock);
    _held.clear();
}

void ReleasePool::add_to_global (const std::shared_ptr<void>& object)
{
    // If nobody else holds the pool, this makes a pool that dies again with this holder, and
    // the object with it: objects are only kept while a plug-in instance lives.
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
