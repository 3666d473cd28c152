// The audio thread's read of a published object: alone, and while a writer publishes at 1 kHz.

#include "core/realtime_ptr.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace realtime_ptr_bench
{

// Measures what AT_get costs a reader, first with no other thread and then while a second thread
// replaces the published object about once a millisecond. In both cases ptr gets its first object
// before the loop, since the loop dereferences the result without a check. The writer uses ptr,
// pool and the two atomics by reference, so it has to be stopped and joined before they go out of
// scope.
struct Payload
{
    std::vector<float> values = std::vector<float> (64, 0.5f);
};

void realtime_ptr_AT_get_alone (benchmark::State& state)
{
    juce::SharedResourcePointer<tlvn::ReleasePool> pool;
    tlvn::RealTimePtr<Payload> ptr;
    ptr.init_with (std::make_shared<Payload>());

    for (auto _ : state)
    {
        auto object = ptr.AT_get();
        benchmark::DoNotOptimize (object->values.data());
    }
}

void realtime_ptr_AT_get_with_writer_at_1kHz (benchmark::State& state)
{
    juce::SharedResourcePointer<tlvn::ReleasePool> pool;
    tlvn::RealTimePtr<Payload> ptr;
    ptr.init_with (std::make_shared<Payload>());

    std::atomic<bool> stop { false };
    std::atomic<long> published { 0 };
    std::thread writer ([&] {
        auto next = std::chrono::steady_clock::now();
        while (! stop.load())
        {
            // Moving a fixed deadline on, rather than sleeping 1 ms each time, keeps the
            // publishing work from stretching the period.
            next += std::chrono::milliseconds (1);
            std::this_thread::sleep_until (next);
            ptr.set_next (std::make_shared<Payload>());
            ++published;

            // No message loop runs here, so the writer frees what the pool alone holds.
            if (published % 100 == 0)
                pool->timerCallback();
        }
    });

    for (auto _ : state)
    {
        auto object = ptr.AT_get();
        benchmark::DoNotOptimize (object->values.data());
    }

    stop = true;
    writer.join();
    state.counters["published"] = double (published.load());
}

BENCHMARK (realtime_ptr_AT_get_alone);
BENCHMARK (realtime_ptr_AT_get_with_writer_at_1kHz)->UseRealTime()->MinTime (1.0);

} // namespace
