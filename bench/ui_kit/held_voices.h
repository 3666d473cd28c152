#pragma once

// What the editor benchmarks share: an instance that plays while the editor is measured, and the
// message loop run until a condition holds.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <algorithm>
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

/** Holds 24 notes (or as many as asked) and renders them, block after block at real-time pace,
    until it goes; it keeps the longest and the mean time a block took since the last restart of
    the measure. */
class HeldVoices
{
public:
    explicit HeldVoices (juce::AudioProcessor& processor, int notes = 24)
        : _processor (processor)
        , _notes (notes)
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

    /** Forgets the blocks measured so far. */
    void restart_measure() { _restart = true; }

    double longest_block_ms() const { return _longest_us.load() / 1000.0; }
    double mean_block_ms() const
    {
        const auto n = _measured.load();
        return n > 0 ? _total_us.load() / 1000.0 / (double) n : 0.0;
    }

    static constexpr double rate = 48000.0;
    static constexpr int block = 256;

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
            if (i >= 16 && i < 16 + _notes)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 2 * (i - 16), 0.8f), 0);
            const auto start = Clock::now();
            _processor.processBlock (buffer, midi);
            const double us = std::chrono::duration<double, std::micro> (Clock::now() - start).count();
            if (_restart.exchange (false))
            {
                _longest_us = 0.0;
                _total_us = 0.0;
                _measured = 0;
            }
            if (i >= 16 + _notes)
            {
                _longest_us = std::max (_longest_us.load(), us);
                _total_us = _total_us.load() + us;
                ++_measured;
            }
            ++blocks;
            next += period;
            std::this_thread::sleep_until (next);
        }
    }

    juce::AudioProcessor& _processor;
    const int _notes;
    std::atomic<bool> _restart { false };
    std::atomic<double> _longest_us { 0.0 };
    std::atomic<double> _total_us { 0.0 };
    std::atomic<long> _measured { 0 };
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
