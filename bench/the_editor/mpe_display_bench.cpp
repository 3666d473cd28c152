// What the editor's MPE keyboard costs the thread that feeds the instance its notes.
//
// mpe_events_while_the_editor_shows_16_notes: the product editor is open on the display and its
// keyboard shows 16 held notes; a host thread renders 1 ms blocks (48 samples at 48 kHz), each
// with a pitch bend and a pressure change for every note and the zone's master channel (32 MPE
// events), while the message thread runs the editor and repaints the keyboard as fast as it can.
// Runs of 300 blocks alternate, eight times: with the keyboard watching the instrument, and with
// nobody watching (the instrument is then not fed at all); each run starts the 16 notes anew and
// its first 50 blocks are warm-up. Counters:
//   ns_per_event        the mean block time per event while watched (the render included)
//   worst_ns_per_event  the slowest watched block's time per event
//   feed_ns_per_event   the median watched block less the median unwatched block, per event:
//                       what forwarding one event to the keyboard costs
//   allocs_after_warmup the feeding thread's heap allocations and frees in the watched runs
//                       after their warm-up (-1 where the build does not count them)
// Aim: feed_ns_per_event well below a microsecond and no allocation on the feeding thread.

#include "../ui_kit/held_voices.h"
#include "shown_editor.h"
#include "support/allocation_counter.h"
#include "widgets/meters/mpe_widget.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tlvn
{
namespace mpe_display_bench
{

constexpr int events_per_block = 32;
constexpr int blocks_per_run = 300;
constexpr int warmup_blocks = 50;

/** The block times of the runs of one kind after their warm-up, and what the feeding thread
    allocated meanwhile. */
struct FeedRuns
{
    FeedRuns() { block_ns.reserve (8 * blocks_per_run); }

    double mean() const
    {
        double total = 0.0;
        for (const double ns : block_ns)
            total += ns;
        return block_ns.empty() ? 0.0 : total / (double) block_ns.size();
    }

    double median() const
    {
        auto sorted = block_ns;
        std::sort (sorted.begin(), sorted.end());
        return sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
    }

    double worst() const { return block_ns.empty() ? 0.0 : *std::max_element (block_ns.begin(), block_ns.end()); }

    std::vector<double> block_ns;
    juce::int64 allocations = 0;
};

/** One run of blocks on a thread of its own, the 16 notes started in its first block, while the
    message thread does `message_thread_work` and runs its loop. */
void feed_run (TheProcessor& processor, FeedRuns& into, const std::function<void()>& message_thread_work)
{
    std::atomic<bool> done { false };
    std::thread feeder ([&] {
        juce::AudioBuffer<float> buffer (2, 48);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        std::unique_ptr<test::AllocationCounter> counter;
        for (int b = 0; b < blocks_per_run; ++b)
        {
            if (b == warmup_blocks)
                counter = std::make_unique<test::AllocationCounter>();
            midi.clear();
            if (b == 0)
            {
                for (int ch = 2; ch <= 16; ++ch)
                    midi.addEvent (juce::MidiMessage::noteOn (ch, 40 + ch, (juce::uint8) 100), ch);
                midi.addEvent (juce::MidiMessage::noteOn (2, 70, (juce::uint8) 100), 20);
            }
            for (int ch = 2; ch <= 16; ++ch)
            {
                midi.addEvent (juce::MidiMessage::pitchWheel (ch, 8192 + ((b * 37 + ch * 101) % 4000)), 21);
                midi.addEvent (juce::MidiMessage::channelPressureChange (ch, (b + ch) % 128), 22);
            }
            midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + (b % 500)), 23); // the zone's master
            midi.addEvent (juce::MidiMessage::channelPressureChange (1, b % 128), 24);
            buffer.clear();
            const auto start = bench::Clock::now();
            processor.processBlock (buffer, midi);
            const double ns = std::chrono::duration<double, std::nano> (bench::Clock::now() - start).count();
            if (b >= warmup_blocks)
                into.block_ns.push_back (ns); // reserved: no allocation
            std::this_thread::sleep_for (std::chrono::microseconds (1000));
        }
        if (! test::AllocationCounter::is_active())
            into.allocations = -1;
        else if (into.allocations >= 0)
            into.allocations += counter->allocations() + counter->frees();
        done = true;
    });
    while (! done.load())
    {
        message_thread_work();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    feeder.join();
}

void mpe_events_while_the_editor_shows_16_notes (benchmark::State& state)
{
    bench::ShownEditor shown;
    if (! shown.open (state))
        return;
    auto& processor = *shown.processor;
    processor.setRateAndBufferSizeDetails (48000.0, 48);
    processor.prepareToPlay (48000.0, 48);
    auto* keyboard = component_as<MPEWidget> (shown.ui->_uikit._try_get_as_component ("mpe_display"));
    if (keyboard == nullptr)
    {
        state.SkipWithError ("the editor has no keyboard");
        return;
    }
    // The product layout does not place the keyboard: it gets a size of its own and is painted
    // into an image, as the window would paint it.
    keyboard->setSize (1280, 100);
    juce::Image image (juce::Image::ARGB, 1280, 100, true);
    const auto repaint = [&] {
        juce::Graphics g (image);
        keyboard->paintEntireComponent (g, false);
    };

    FeedRuns watched, unwatched;
    size_t shown_notes = 0;
    for (auto _ : state)
    {
        for (int round = 0; round < 4; ++round)
        {
            feed_run (processor, watched, [&] {
                repaint();
                shown_notes = std::max (shown_notes, keyboard->note_components().size());
            });
            // The display's own watch is lifted for the comparison and given back afterwards.
            processor.watch_mpe_display (false);
            feed_run (processor, unwatched, repaint);
            processor.watch_mpe_display (true);
        }
    }
    processor.releaseResources();
    state.counters["ns_per_event"] = watched.mean() / events_per_block;
    state.counters["worst_ns_per_event"] = watched.worst() / events_per_block;
    state.counters["feed_ns_per_event"] = (watched.median() - unwatched.median()) / events_per_block;
    state.counters["allocs_after_warmup"] = (double) watched.allocations;
    state.counters["notes_shown"] = (double) shown_notes;
}

BENCHMARK (mpe_events_while_the_editor_shows_16_notes)->Unit (benchmark::kMillisecond)->Iterations (1);

} // namespace mpe_display_bench
} // namespace tlvn
