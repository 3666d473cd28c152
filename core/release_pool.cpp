#include "core/release_pool.h"

namespace tlvn
{

namespace
{
bool same_owner (const std::shared_ptr<void>& a, const std::shared_ptr<void>& b)
{
    return ! a.owner_before (b) && ! b.owner_before (a);
}
} // namespace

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
    // published twice would never be freed.
    for (const auto& held : _held)
        if (same_owner (held, object))
            return;

    _held.push_back (object);
}

void ReleasePool::timerCallback()
{
    std::vector<std::shared_ptr<void>> doomed;

    {
        const juce::ScopedLock lock (_lock);

        // A use count of one cannot rise again: only the pool can still hand the object out,
        // and it does not.
        auto kept = _held.begin();
        for (auto& entry : _held)
        {
            if (entry.use_count() <= 1)
                doomed.push_back (std::move (entry));
            else
                *kept++ = std::move (entry);
        }

        _held.erase (kept, _held.end());

        if (_held.capacity() > 2 * _held.size() + 16)
            _held.shrink_to_fit();
    }

    // Destroyed after the lock is left, so a destructor may register objects of its own.
    doomed.clear();
}

} // namespace tlvn
