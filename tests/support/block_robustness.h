#pragma once

// A block of a fresh strip of its own as a row of the robustness table: its chain at the
// table's rate, random parameter positions for the named rows, processing in pieces of 32.

#include "support/allocation_counter.h"
#include "support/processor_robustness.h"
#include "support/test_blocks.h"
#include "support/test_environment.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <functional>
#include <memory>
#include <vector>

namespace tlvn::test
{

/** The block over n samples of both channels in place, in pieces of at most 32 as a chain
    hands them over. */
inline void run_block_in_pieces (VoiceBlock& b, float* left, float* right, int n)
{
    for (int start = 0; start < n; start += 32)
    {
        StereoBuffer io (left + start, right + start, std::min (32, n - start));
        b._process (io, io.length);
    }
}

/** The block over both channels in calls of `piece` samples. */
inline void run_block (VoiceBlock& b, std::vector<float>& left, std::vector<float>& right, int piece = 32)
{
    for (size_t start = 0; start < left.size(); start += (size_t) piece)
    {
        const int n = (int) std::min<size_t> ((size_t) piece, left.size() - start);
        StereoBuffer io (left.data() + start, right.data() + start, n);
        b._process (io, n);
    }
}

/** The host ids stem + row for each row. */
inline juce::StringArray param_ids (const juce::String& stem, std::initializer_list<const char*> rows)
{
    juce::StringArray out;
    for (const auto* row : rows)
        out.add (stem + row);
    return out;
}

/** Inserts and removes the block `cycles` times on this (message) thread while another thread
    processes it, with an impulse per call and a reset every 64 calls; each insertion lasts until
    the other thread has processed a call; the loop is pumped every `pump_every` cycles so dropped
    memory is released meanwhile. Returns the calls processed. */
inline int insert_and_remove_while_processing (VoiceBlock& b, int cycles, int pump_every)
{
    std::atomic<bool> stop { false };
    std::atomic<int> calls { 0 };
    std::thread audio (
        [&]
        {
            StereoBuffer io (32);
            while (! stop.load())
            {
                io.left()[0] = 1.0f;
                b._process (io, 32);
                if (calls.fetch_add (1) % 64 == 0)
                    b._reset_audio();
            }
        });
    // On a loaded machine the audio thread may not be scheduled for a while: each insertion
    // waits (up to a second) until it has processed at least one call with the block inserted.
    const auto await_a_call = [&calls]
    {
        const int seen = calls.load();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (1);
        while (calls.load() == seen && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    };
    for (int k = 0; k < cycles; ++k)
    {
        b._before_insert();
        await_a_call();
        b._after_remove();
        if (k % pump_every == 0)
            run_message_loop_for (5);
    }
    stop.store (true);
    audio.join();
    return calls.load();
}

/** The heap allocations of 100 calls of 32 samples through each block, with a reset and a
    note start half-way. */
inline int allocations_while_processing (std::initializer_list<VoiceBlock*> blocks)
{
    StereoBuffer io (32);
    AllocationCounter counter;
    for (int k = 0; k < 100; ++k)
        for (auto* b : blocks)
        {
            io.left()[0] = 0.5f;
            b->_process (io, 32);
            if (k == 50)
            {
                b->_reset_audio();
                b->_on_note_on (60.0f);
            }
        }
    return (int)counter.allocations();
}

/** `make_def` gives the chain definition (its parameters in the catalogue); `ids` are the host
    ids the randomising sets. `inserted`: the block's insertion hook runs first, for blocks whose
    memory exists only while they are in a chain. */
inline ProcessorUnderTest block_under_test (std::function<std::shared_ptr<BlockChainDef>()> make_def,
                                            const juce::String& iid, juce::StringArray ids, bool inserted = false)
{
    auto fixture = std::make_shared<StripFixture> (make_def());
    auto* b = fixture->chain->find_pooled_block (iid).get();
    if (inserted)
        b->_before_insert();
    return { [fixture] (double sr) { fixture->chain->set_sample_rate (sr); },
             [fixture, ids] (juce::Random& random)
             {
                 for (const auto& id : ids)
                     fixture->set_01 (id, random.nextFloat());
             },
             [b] (float* left, float* right, int n) { run_block_in_pieces (*b, left, right, n); } };
}

} // namespace tlvn::test
