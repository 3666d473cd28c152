#pragma once

#include "support/allocation_counter.h"
#include "the_plugin/the_processor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <thread>

namespace tlvn::test
{

/** A host's audio thread for a processor: blocks of 256 samples at 48 kHz, one after another,
    with 24 notes going down after the start-up panic of a new instance (16 chunks), each on a
    member channel of its own. From then on every block adds what the thread allocated and freed.
    Stops and joins in `stop` or the destructor. */
class PlayingVoices
{
public:
    static constexpr int block = 256;
    static constexpr int notes_down_after = 16 + 24;

    explicit PlayingVoices (TheProcessor& processor)
        : _processor (processor)
    {
        processor.setRateAndBufferSizeDetails (48000.0, block);
        processor.prepareToPlay (48000.0, block);
        _thread = std::thread ([this] { run(); });
    }

    ~PlayingVoices() { stop(); }

    PlayingVoices (const PlayingVoices&) = delete;
    PlayingVoices& operator= (const PlayingVoices&) = delete;

    /** Whether the 24 notes are down and a few blocks played them. */
    bool all_playing() const { return blocks > notes_down_after + 8; }

    void stop()
    {
        if (! _thread.joinable())
            return;
        _stop = true;
        _thread.join();
        _processor.releaseResources();
    }

    std::atomic<int> blocks { 0 };
    std::atomic<juce::int64> allocations { 0 }, frees { 0 };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        for (int i = 0; ! _stop; ++i)
        {
            midi.clear();
            if (i >= 16 && i < notes_down_after)
                midi.addEvent (juce::MidiMessage::noteOn (2 + (i - 16) % 15, 36 + 2 * (i - 16), 0.8f), 0);
            AllocationCounter counter;
            _processor.processBlock (buffer, midi);
            if (i >= notes_down_after)
            {
                allocations += counter.allocations();
                frees += counter.frees();
            }
            blocks = i + 1;
            std::this_thread::yield();
        }
    }

    TheProcessor& _processor;
    std::atomic<bool> _stop { false };
    std::thread _thread;
};

} // namespace tlvn::test
