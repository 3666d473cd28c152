// What the MPE keyboard display costs the audio thread, and how soon a played note shows.
//
// mpe_audio_callback: 1 ms blocks (48 samples at 48 kHz) on an audio thread of their own, each
// bending all 16 held notes of a product-configured MPE instrument, while the message thread
// polls the display and paints it with its circles as fast as it can. Counters: mean_us and
// max_us of one block's callback (the instrument's feeding and the publication of its notes
// included). Budget: far below the block's 1000 us.
//
// mpe_note_to_screen: a note-on through the audio callback, then the message loop until the
// display's own timer has built the note's circle and the display has been painted with it.
// Counter: ms from the note-on to the painted display. Target: under 33 ms (one frame at 30 Hz).
//
// last_notes_wav_20s: the last notes dragged out of the editor: a 20 s stereo recording at
// 48 kHz with a silent second at its end trimmed and written as a 24-bit WAV file.

#include "the_editor/header/other_uix.h"
#include "widgets/meters/mpe_widget.h"

#include "support/test_plugin.h"
#include "the_plugin/the_processor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace tlvn
{
namespace mpe_display_bench
{

using Clock = std::chrono::steady_clock;

/** A processor with the product's MPE layout and a display watching it. */
struct Setup
{
    Setup()
    {
        processor._mpe_instrument = std::make_shared<MpeInstrument>();
        TheProcessor::configure_mpe_instrument (*processor._mpe_instrument);
        processor.prepareToPlay (48000.0, 48);
        buffer.setSize (2, 48);
        midi.ensureSize (4096);
        display.setSize (1280, 100);
    }

    void block (const std::function<void (juce::MidiBuffer&)>& add)
    {
        midi.clear();
        add (midi);
        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    void paint()
    {
        juce::Graphics g (image);
        display.paintEntireComponent (g, false);
    }

    test::TestProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    MPEWidget display { nullptr, &processor };
    juce::Image image { juce::Image::ARGB, 1280, 100, true };
};

void mpe_audio_callback (benchmark::State& state)
{
    Setup s;
    s.block ([] (juce::MidiBuffer& m) {
        for (int ch = 2; ch <= 16; ++ch)
            m.addEvent (juce::MidiMessage::noteOn (ch, 40 + ch, (juce::uint8) 100), ch);
        m.addEvent (juce::MidiMessage::noteOn (2, 70, (juce::uint8) 100), 20);
    });

    double total_us = 0.0, max_us = 0.0;
    long blocks = 0;
    for (auto _ : state)
    {
        std::atomic<bool> done { false };
        std::thread audio ([&] {
            for (int ms = 0; ms < 200; ++ms)
            {
                const auto start = Clock::now();
                s.block ([ms] (juce::MidiBuffer& m) {
                    for (int ch = 2; ch <= 16; ++ch)
                        m.addEvent (juce::MidiMessage::pitchWheel (ch, 8192 + ((ms * 37 + ch * 101) % 4000)), ch);
                });
                const double us = std::chrono::duration<double, std::micro> (Clock::now() - start).count();
                total_us += us;
                max_us = std::max (max_us, us);
                ++blocks;
                std::this_thread::sleep_for (std::chrono::microseconds (1000));
            }
            done = true;
        });
        while (! done.load())
        {
            s.display.poll();
            s.paint();
        }
        audio.join();
    }
    state.counters["mean_us"] = blocks > 0 ? total_us / (double) blocks : 0.0;
    state.counters["max_us"] = max_us;
}

BENCHMARK (mpe_audio_callback)->Unit (benchmark::kMillisecond)->Iterations (5);

void mpe_note_to_screen (benchmark::State& state)
{
    Setup s;
    double total_ms = 0.0, max_ms = 0.0;
    long notes = 0;
    for (auto _ : state)
    {
        const int key = 40 + (int) (notes % 40);
        const auto start = Clock::now();
        std::thread audio ([&] {
            s.block ([key] (juce::MidiBuffer& m) { m.addEvent (juce::MidiMessage::noteOn (2, key, (juce::uint8) 100), 0); });
        });
        audio.join();
        while (s.display.note_components().empty())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        s.paint();
        const double ms = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
        total_ms += ms;
        max_ms = std::max (max_ms, ms);
        ++notes;

        std::thread release ([&] {
            s.block ([key] (juce::MidiBuffer& m) { m.addEvent (juce::MidiMessage::noteOff (2, key), 0); });
        });
        release.join();
        while (! s.display.note_components().empty())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    state.counters["mean_ms"] = notes > 0 ? total_ms / (double) notes : 0.0;
    state.counters["max_ms"] = max_ms;
}

BENCHMARK (mpe_note_to_screen)->Unit (benchmark::kMillisecond)->Iterations (50);

void last_notes_wav_20s (benchmark::State& state)
{
    const int rate = 48000;
    StereoBuffer recording (21 * rate);
    for (int i = 0; i < 20 * rate; ++i)
        recording.channels[0][i] = recording.channels[1][i] = 0.5f * std::sin (0.01f * (float) i);
    const auto file = juce::File::createTempFile (".wav");
    for (auto _ : state)
    {
        file.deleteFile();
        OtherUix::write_wav (recording, OtherUix::trimmed_length (recording, recording.length), rate, file);
    }
    file.deleteFile();
}

BENCHMARK (last_notes_wav_20s)->Unit (benchmark::kMillisecond)->Iterations (5);

} // namespace mpe_display_bench
} // namespace tlvn
