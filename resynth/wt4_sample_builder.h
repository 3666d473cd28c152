#pragma once

#include "core/release_pool.h"
#include "resynth/wt4_sample.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace tlvn
{

/** Builds playback samples on a thread of its own and hands each one over on the message
    thread. A 20-second sample takes a good part of a second to build, which the message thread
    (and with it the editor and the host) must not wait for: whoever plays the samples keeps the
    previous one until the new one arrives.

    The newest request wins: a request replaces one still waiting, and a sample whose request has
    been overtaken is dropped instead of handed over. Once the builder is gone no callback runs. */
class Wt4SampleBuilder
{
public:
    using Callback = std::function<void (std::shared_ptr<Wt4Sample>)>;

    Wt4SampleBuilder();

    /** Waits for a build in progress to end (it cannot be interrupted midway). */
    ~Wt4SampleBuilder();

    /** Message thread. Builds the sample of `set` (null or not valid: the placeholder's, as
        `Wt4Sample` does) and calls `on_built` with it on the message thread, unless a newer
        request comes first or the builder is destroyed before. The set is read here; later
        changes to it do not reach the build. */
    void request (const std::shared_ptr<NMFSet>& set, Callback on_built);

    /** Message thread. Whether a requested sample has not been handed over yet. */
    bool is_pending() const noexcept;

private:
    struct Shared;
    class Worker;

    // Made on the message thread, so the pool the samples register their parts with is never
    // first created on the build thread.
    juce::SharedResourcePointer<ReleasePool> _pool;
    std::shared_ptr<Shared> _shared;
    std::unique_ptr<Worker> _worker;
};

} // namespace tlvn
