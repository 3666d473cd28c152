#pragma once

// What the editor benchmarks share: an instance that plays while the editor is measured, and the
// message loop run until a condition holds.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace tlvn::bench
{

using Clock = std::chrono::steady_clock;

inline double ms_since (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

/** Holds 24 notes and renders them, block after block at real-time pace, until it goes. */
class HeldVoices
{
public:
    explicit HeldVoices (juce::AudioProcessor& processor)
        : _processor (processor)
    {
        _processor.setRateAndBufferSizeDetails (rate, block);
        _processor.prepareToPlay (rate, block);
        _thread = std::thread ([this] { run(); });
    }

    ~HeldVoices()
    {
        _stop = true;
        _thread.join();
        _processor.releaseResources();
    }

    std::atomic<int> blocks { 0 };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        const auto period = std::chrono::microseconds (1000000 * block / (int) rate);
        auto next = Clock::now();
        for (int i = 0; ! _stop; ++i)
        {
            midi.clear();
            // The patch load ends with 16 chunks of all-notes-off; the notes start after them.
            if (i >= 16 && i < 16 + 24)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 2 * (i - 16), 0.8f), 0);
            _processor.processBlock (buffer, midi);
            ++blocks;
            next += period;
            std::this_thread::sleep_until (next);
        }
    }

    static constexpr double rate = 48000.0;
    static constexpr int block = 256;

    juce::AudioProcessor& _processor;
    std::atomic<bool> _stop { false };
    std::thread _thread;
};

inline bool pump_until (const std::function<bool()>& done, int timeout_ms)
{
    const auto start = Clock::now();
    while (! done())
    {
        if (ms_since (start) > timeout_ms)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    return true;
}

/** Puts the editor on the desktop at 1280 x 800 and waits until it shows and the voices have
    played 64 blocks; false after 10 s without. */
inline bool show_while_playing (juce::AudioProcessorEditor& editor, const HeldVoices& voices)
{
    editor.setSize (1280, 800);
    editor.addToDesktop (0);
    editor.setVisible (true);
    return pump_until ([&] { return editor.isShowing() && voices.blocks > 64; }, 10000);
}

} // namespace tlvn::bench
