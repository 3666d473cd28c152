#include "resynth/wt4_sample_builder.h"

namespace tlvn
{
namespace wt4_sample_builder_detail
{
namespace
{
/** What the build reads, apart from what the message thread may go on changing: the spectra are
    copied (building sorts their partials), the envelopes and the grain set only read. */
std::shared_ptr<NMFSet> build_copy (const std::shared_ptr<NMFSet>& set)
{
    if (set == nullptr)
        return nullptr;

    auto copy = std::make_shared<NMFSet> (false);
    copy->sample_rate = set->sample_rate;
    copy->pitch = set->pitch;
    copy->duration = set->duration;
    copy->name = set->name;
    copy->envelopes = set->envelopes;
    copy->grain_set = set->grain_set;
    for (size_t k = 0; k < set->spectra.size(); ++k)
        if (set->spectra[k] != nullptr)
            copy->spectra[k] = std::make_shared<WtSpec> (*set->spectra[k]);
    return copy;
}
} // namespace
} // namespace wt4_sample_builder_detail

/** The state the message thread and the build thread share; the hand-over messages hold it
    too, so it outlives a builder destroyed while one is on its way. */
struct Wt4SampleBuilder::Shared
{
    juce::CriticalSection lock;
    std::shared_ptr<NMFSet> waiting_set; // under the lock
    Callback waiting_callback;           // under the lock
    bool has_waiting = false;            // under the lock
    juce::uint64 waiting_number = 0;     // under the lock

    // Message thread only.
    juce::uint64 requests_made = 0;
    juce::uint64 newest_request = 0; // 0 once handed over
    bool alive = true;
};

class Wt4SampleBuilder::Worker : public juce::Thread
{
public:
    explicit Worker (std::shared_ptr<Shared> shared_state)
        : juce::Thread ("Gravok sample builder")
        , shared (std::move (shared_state))
    {
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            std::shared_ptr<NMFSet> set;
            Callback callback;
            juce::uint64 number = 0;
            {
                const juce::ScopedLock sl (shared->lock);
                if (shared->has_waiting)
                {
                    set = std::move (shared->waiting_set);
                    callback = std::move (shared->waiting_callback);
                    number = shared->waiting_number;
                    shared->has_waiting = false;
                }
            }

            if (number == 0)
            {
                wake.wait (-1);
                continue;
            }

            auto sample = std::make_shared<Wt4Sample> (set);
            set.reset();

            juce::MessageManager::callAsync (
                [state = shared, number, sample = std::move (sample), callback = std::move (callback)]() mutable
                {
                    if (state->alive && number == state->newest_request)
                    {
                        state->newest_request = 0; // handed over: nothing pending
                        callback (std::move (sample));
                    }
                });
        }
    }

    void signal() { wake.signal(); }

private:
    std::shared_ptr<Shared> shared;
    juce::WaitableEvent wake;
};

Wt4SampleBuilder::Wt4SampleBuilder()
    : _shared (std::make_shared<Shared>())
    , _worker (std::make_unique<Worker> (_shared))
{
    _worker->startThread();
}

Wt4SampleBuilder::~Wt4SampleBuilder()
{
    _shared->alive = false;
    _worker->signalThreadShouldExit();
    _worker->signal();
    _worker->stopThread (-1);
}

void Wt4SampleBuilder::request (const std::shared_ptr<NMFSet>& set, Callback on_built)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto number = ++_shared->requests_made;
    _shared->newest_request = number;

    {
        const juce::ScopedLock sl (_shared->lock);
        _shared->waiting_set = wt4_sample_builder_detail::build_copy (set);
        _shared->waiting_callback = std::move (on_built);
        _shared->waiting_number = number;
        _shared->has_waiting = true;
    }
    _worker->signal();
}

bool Wt4SampleBuilder::is_pending() const noexcept
{
    return _shared->newest_request != 0;
}

} // namespace tlvn
