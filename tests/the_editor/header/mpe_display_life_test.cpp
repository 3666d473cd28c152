#include "support/editor_fixture.h"
#include "support/test_environment.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_processor.h"
#include "widgets/meters/mpe_widget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace tlvn
{
namespace mpe_display_life_test
{

/** A host's audio thread for the fixture's instance: 256-sample blocks about every millisecond,
    each with a pressure change of the held note, and the held note moved to the key the test
    asks for (its old key released first). */
struct MpeFeeder
{
    explicit MpeFeeder (TheProcessor& processor)
        : _processor (processor)
    {
        _processor.setRateAndBufferSizeDetails (48000.0, block);
        _processor.prepareToPlay (48000.0, block);
        _audio = std::thread ([this] { run(); });
    }

    ~MpeFeeder()
    {
        _stop = true;
        _audio.join();
        _processor.releaseResources();
    }

    void play (int key) { _wanted_key = key; }

    /** Waits until the thread ran `n` more blocks. */
    bool wait_blocks (int n) const
    {
        const auto until = _blocks.load() + n;
        return test::run_message_loop_until ([&] { return _blocks.load() >= until; });
    }

    static constexpr int block = 256;
    static constexpr int channel = 2; // the lower zone's first member channel

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        int playing = -1;
        int pressure = 0;
        while (! _stop.load())
        {
            midi.clear();
            const int wanted = _wanted_key.load();
            if (wanted != playing)
            {
                if (playing >= 0)
                    midi.addEvent (juce::MidiMessage::noteOff (channel, playing), 0);
                midi.addEvent (juce::MidiMessage::noteOn (channel, wanted, (juce::uint8) 100), 1);
                playing = wanted;
            }
            pressure = (pressure + 7) % 128;
            midi.addEvent (juce::MidiMessage::channelPressureChange (channel, pressure), 2);
            buffer.clear();
            _processor.processBlock (buffer, midi);
            ++_blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    TheProcessor& _processor;
    std::atomic<int> _wanted_key { 36 };
    std::atomic<bool> _stop { false };
    std::atomic<int> _blocks { 0 };
    std::thread _audio;
};

bool shows_key (const MPEWidget& display, int key)
{
    for (const auto& note : display.note_components())
        if (note->note.initialNote == key)
            return true;
    return false;
}

bool published_key (PluginProcessor& processor, int key)
{
    const auto& notes = processor.read_mpe_notes();
    for (int i = 0; i < notes.num_notes; ++i)
        if (notes.notes[(size_t) i].initialNote == key)
            return true;
    return false;
}

TEST (MpeDisplayLife, FiftyOpeningsWhileNotesArriveEachShowTheirNewNoteAndTheLastClosingStopsTheFeed)
{
    if (! test::has_display())
        GTEST_SKIP() << "no display";

    test::EditorFixture fixture;
    auto& processor = *fixture.instance.processor;
    MpeFeeder feeder (processor);
    ASSERT_TRUE (feeder.wait_blocks (20)); // past the default patch's start-up silence

    for (int round = 0; round < 50; ++round)
    {
        ASSERT_NE (fixture.open(), nullptr) << round;
        auto* display = component_as<MPEWidget> (fixture.product()->_uikit._try_get_as_component ("mpe_display"));
        ASSERT_NE (display, nullptr) << round;

        // A note started after this opening reaches this display.
        const int key = 40 + round;
        feeder.play (key);
        ASSERT_TRUE (test::run_message_loop_until ([&] { return shows_key (*display, key); })) << round;
        fixture.close();
    }

    // With no display left the instrument is no longer fed: once the release of its held notes
    // is published, a new note changes nothing.
    ASSERT_TRUE (feeder.wait_blocks (5));
    const auto changes = processor.read_mpe_notes().changes;
    feeder.play (100);
    ASSERT_TRUE (feeder.wait_blocks (20));
    EXPECT_EQ (processor.read_mpe_notes().changes, changes);
    EXPECT_FALSE (published_key (processor, 100));
}

} // namespace mpe_display_life_test
} // namespace tlvn
