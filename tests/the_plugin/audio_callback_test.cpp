#include "support/allocation_counter.h"
#include "support/test_environment.h"
#include "support/test_plugin.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_out.h"
#include "the_plugin/the_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant", "-Wextra-semi",
                                     "-Wunused-parameter", "-Wconversion", "-Wsign-conversion", "-Wpedantic",
                                     "-Wdeprecated-declarations", "-Wcast-align", "-Woverloaded-virtual")
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace tlvn
{
namespace audio_callback_test
{

using test::TestProcessor;

/** A processor prepared for 48 kHz with a buffer of the block size whose samples start as 0.25.
    `watch_mpe` gives the processor an instrument and watches it, so MIDI reaches the instrument. */
struct CallbackFixture
{
    CallbackFixture() { processor.setRateAndBufferSizeDetails (48000.0, 512); }

    template <typename Instrument = MpeInstrument>
    std::shared_ptr<Instrument> watch_mpe()
    {
        auto instrument = std::make_shared<Instrument>();
        processor._mpe_instrument = instrument;
        processor.watch_mpe_display (true);
        return instrument;
    }

    void run (int num_samples)
    {
        buffer.setSize (2, num_samples, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, num_samples);
        processor.processBlock (buffer, midi);
    }

    test::TestModel& model() { return processor.model(); }

    TestProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

TEST (AudioCallback, RendersWholeChunksOf32OnItsGridAndCopiesEachSliceIntoPlace)
{
    // Host blocks one after the other: the model renders a whole chunk at each grid point, and
    // the blocks take their samples from it in turn.
    struct Case
    {
        std::vector<int> blocks;
        std::vector<int> chunks;
        bool grid = true; // off: each block's own chunks, as a benchmark compares
    };
    const Case cases[] {
        { { 100 }, { 32, 32, 32, 32 } },
        { { 33 }, { 32, 32 } },
        { { 32 }, { 32 } },
        { { 1 }, { 32 } },
        { { 0 }, {} },
        { { 512 }, std::vector<int> (16, 32) },
        { { 1, 30, 1, 1 }, { 32, 32 } },
        { { 20, 20, 30, 0, 26 }, { 32, 32, 32 } },
        { { 31, 33, 64 }, { 32, 32, 32, 32 } },
        { { 100, 20, 33 }, { 32, 32, 32, 4, 20, 32, 1 }, false },
    };

    for (const auto& c : cases)
    {
        CallbackFixture f;
        f.processor._render_on_grid = c.grid;
        int sample = 0;
        for (const int block : c.blocks)
        {
            f.run (block);
            // The model writes a ramp across its chunks: each slice lands at its own offset.
            for (int i = 0; i < block; ++i, ++sample)
            {
                ASSERT_EQ (f.buffer.getSample (0, i), float (sample)) << "block of " << block << ", sample " << i;
                ASSERT_EQ (f.buffer.getSample (1, i), -float (sample));
            }
        }
        EXPECT_EQ (f.model().chunk_sizes, c.chunks) << "blocks of " << ::testing::PrintToString (c.blocks);
    }
}

TEST (AudioCallback, AnEventThatArrivesAfterItsChunkRenderedStartsTheNextAndResetStartsTheGridAgain)
{
    // Tags in the controller value; each block's events in the order given, by position.
    struct Block
    {
        int samples;
        std::vector<std::pair<int, int>> events; // position in the block, tag
        bool reset_before = false;
        bool prepare_before = false;
    };
    const std::vector<Block> blocks {
        { 10, { { 2, 1 } } },
        { 10, { { 3, 2 } } }, // in the chunk rendered by the first block
        { 20, { { 0, 3 }, { 12, 4 }, { 15, 5 } } }, // late, the grid point, inside the next chunk
        { 5, { { 1, 6 } } }, // within the rendered chunk again
        { 5, { { 1, 7 } }, true },
        { 40, { { 0, 8 }, { 39, 9 } } },
        { 3, { { 2, 10 } }, false, true },
    };
    const std::vector<std::tuple<int, int, int>> expected { // chunk, position, tag
        { 0, 2, 1 }, { 1, 0, 2 }, { 1, 0, 3 }, { 1, 0, 4 }, { 1, 3, 5 },
        // The reset drops the rest of chunk 1; a late event waits across it.
        { 2, 0, 6 }, { 2, 1, 7 }, { 3, 0, 8 }, { 3, 12, 9 }, { 4, 2, 10 },
    };

    for (const bool in_order : { true, false })
    {
        SCOPED_TRACE (in_order ? "events in order" : "events out of order");
        CallbackFixture f;
        for (const auto& block : blocks)
        {
            if (block.reset_before)
                f.processor.reset();
            if (block.prepare_before)
                f.processor.prepareToPlay (48000.0, 512);
            f.midi.clear();
            auto events = block.events;
            if (! in_order)
                std::reverse (events.begin(), events.end());
            for (const auto& [position, tag] : events)
            {
                // Raw, so that the buffer keeps the order given.
                const auto message = juce::MidiMessage::controllerEvent (1, 20, tag);
                const auto size = juce::uint16 (message.getRawDataSize());
                f.midi.data.addArray (reinterpret_cast<const juce::uint8*> (&position), int (sizeof (position)));
                f.midi.data.addArray (reinterpret_cast<const juce::uint8*> (&size), int (sizeof (size)));
                f.midi.data.addArray (message.getRawData(), message.getRawDataSize());
            }
            f.run (block.samples);
            EXPECT_TRUE (f.midi.isEmpty());
        }

        std::vector<std::tuple<int, int, int>> got;
        for (const auto& e : f.model().events)
            got.emplace_back (e.chunk, e.position, e.bytes[2]);
        EXPECT_EQ (got, expected);
        EXPECT_EQ (f.model().chunk_sizes, std::vector<int> (5, 32));
    }
}

TEST (AudioCallback, EachChunkGetsItsOwnEventsRetimedAndTheHostBufferEndsEmpty)
{
    CallbackFixture f;
    f.midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 40);
    f.midi.addEvent (juce::MidiMessage::noteOn (1, 61, 0.5f), 96);
    f.midi.addEvent (juce::MidiMessage::noteOn (1, 62, 0.5f), 0);
    f.midi.addEvent (juce::MidiMessage::noteOn (1, 63, 0.5f), 31);
    f.midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.5f), 32);
    f.midi.addEvent (juce::MidiMessage::noteOn (1, 65, 0.5f), 99);
    // Outside the block: never rendered.
    f.midi.addEvent (juce::MidiMessage::noteOn (1, 70, 0.5f), -1);
    f.midi.addEvent (juce::MidiMessage::noteOn (1, 71, 0.5f), 100);
    f.midi.addEvent (juce::MidiMessage::noteOn (1, 72, 0.5f), 5000);

    f.run (100);
    EXPECT_TRUE (f.midi.isEmpty());

    std::vector<std::tuple<int, int, int>> got; // chunk, position, note
    for (const auto& e : f.model().events)
        got.emplace_back (e.chunk, e.position, e.bytes[1]);
    const std::vector<std::tuple<int, int, int>> expected {
        { 0, 0, 62 }, { 0, 31, 63 }, { 1, 0, 64 }, { 1, 8, 60 }, { 3, 0, 61 }, { 3, 3, 65 },
    };
    EXPECT_EQ (got, expected);

    // A block without samples renders nothing and still leaves no MIDI behind.
    f.model().clear_record();
    f.midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
    f.run (0);
    EXPECT_TRUE (f.midi.isEmpty());
    EXPECT_TRUE (f.model().chunk_sizes.empty());
}


TEST (AudioCallback, ABlockWithThousandsOfEventsGivesEveryChunkExactlyItsOwn)
{
    // Runs of events at one position, empty stretches, events on chunk edges and outside the
    // block: each chunk gets its events in their order, re-timed, and no other.
    CallbackFixture f;
    constexpr int block = 4100;
    juce::Random random (11);
    std::vector<std::pair<int, int>> added; // position, tag
    for (int k = 0; k < 6000; ++k)
    {
        int position = random.nextInt (block + 200) - 100;
        if (k % 7 == 0)
            position = 32 * random.nextInt (block / 32 + 1); // a chunk's first sample
        if (position > 1000 && position < 1600)
            continue; // a silent stretch several chunks long
        const int tag = k % 128;
        f.midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, tag), position);
        added.emplace_back (position, tag);
    }
    // The buffer's own order: by position, equal positions as they were added.
    std::stable_sort (added.begin(), added.end(), [] (auto& a, auto& b) { return a.first < b.first; });

    f.run (block);

    std::vector<std::tuple<int, int, int>> expected; // chunk, position in chunk, tag
    for (const auto& [position, tag] : added)
        if (position >= 0 && position < block)
            expected.emplace_back (position / 32, position % 32, tag);
    std::vector<std::tuple<int, int, int>> got;
    for (const auto& e : f.model().events)
        got.emplace_back (e.chunk, e.position, e.bytes[2]);
    ASSERT_GT (expected.size(), 4000u);
    EXPECT_EQ (got, expected);
    EXPECT_EQ (f.model().chunk_sizes.size(), size_t ((block + 31) / 32));
}
TEST (AudioCallback, EventsOutOfOrderStillReachTheirChunks)
{
    // A MIDI buffer's own calls keep it sorted, but the bytes are the host's to fill.
    CallbackFixture f;
    const auto append_raw = [&f] (int position, juce::uint8 note) {
        const juce::uint8 bytes[] { 0x90, note, 100 };
        const auto size = juce::uint16 (3);
        f.midi.data.addArray (reinterpret_cast<const juce::uint8*> (&position), int (sizeof (position)));
        f.midi.data.addArray (reinterpret_cast<const juce::uint8*> (&size), int (sizeof (size)));
        f.midi.data.addArray (bytes, 3);
    };
    append_raw (50, 1);
    append_raw (10, 2);
    append_raw (-3, 3);
    append_raw (64, 4);

    f.run (70);
    std::vector<std::pair<int, int>> got;
    for (const auto& e : f.model().events)
        got.emplace_back (e.chunk, e.bytes[1]);
    EXPECT_EQ (got, (std::vector<std::pair<int, int>> { { 0, 2 }, { 1, 1 }, { 2, 4 } }));
    EXPECT_TRUE (f.midi.isEmpty());
}

TEST (AudioCallback, BypassFromHalfWayKeepsTheHostsSamplesWhileTheModelStillRenders)
{
    for (const float value : { 0.0f, 0.49f, 0.5f, 1.0f })
    {
        CallbackFixture f;
        f.processor._bypass_param->setValueNotifyingHost (value);
        f.run (70);
        const bool bypassed = value >= 0.5f;
        EXPECT_EQ (f.model().chunk_sizes, (std::vector<int> { 32, 32, 32 })) << value;
        EXPECT_EQ (f.buffer.getSample (0, 69), bypassed ? 0.25f : 69.0f) << value;
        EXPECT_EQ (f.buffer.getSample (1, 33), bypassed ? 0.25f : -33.0f) << value;
    }
}

struct LatencyListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++latency_changes;
    }
    int latency_changes = 0;
};

TEST (AudioCallback, ALatencyChangeIsReportedOnceAndNeverFromTheAudioCallback)
{
    CallbackFixture f;
    LatencyListener listener;
    f.processor.addListener (&listener);

    f.run (32);
    EXPECT_EQ (listener.latency_changes, 0);

    // Told on the message thread, where the framework may lock and post.
    f.processor.set_latency_samples (239);
    f.processor.set_latency_samples (239);
    EXPECT_EQ (listener.latency_changes, 1);
    EXPECT_EQ (f.processor.getLatencySamples(), 239);
    EXPECT_EQ (f.processor._latency_samples.load(), 239);

    f.run (32);
    f.run (0);
    EXPECT_EQ (listener.latency_changes, 1);

    f.processor.set_latency_samples (0);
    EXPECT_EQ (listener.latency_changes, 2);
    EXPECT_EQ (f.processor.getLatencySamples(), 0);
    f.processor.removeListener (&listener);
}

/** A VST3 host's component handler as the framework's VST3 side hands it over: it counts its
    references and records every restart with the latency the processor reported at that moment. */
struct RecordingComponentHandler : Steinberg::Vst::IComponentHandler
{
    explicit RecordingComponentHandler (const juce::AudioProcessor& p)
        : processor (p)
    {
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return Steinberg::uint32 (++references); }
    Steinberg::uint32 PLUGIN_API release() override { return Steinberg::uint32 (--references); }
    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override
    {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override
    {
        restarts.push_back (flags);
        on_message_thread = on_message_thread && juce::MessageManager::existsAndIsCurrentThread();
        return Steinberg::kResultOk;
    }

    const juce::AudioProcessor& processor;
    std::atomic<int> references { 0 };
    std::vector<Steinberg::int32> restarts;
    bool on_message_thread = true;
};

/** The host's activation as a VST3 host makes it after a restart for latency, on its own thread:
    deactivate, activate, then ask for the latency. */
int reactivate_on_a_host_thread (juce::AudioProcessor& processor)
{
    int latency = -1;
    std::thread host ([&] {
        processor.releaseResources();
        processor.prepareToPlay (48000.0, 512);
        latency = processor.getLatencySamples();
    });
    host.join();
    return latency;
}

TEST (AudioCallback, InAVst3HostALatencyChangeIsAnnouncedAndSetAtTheHostsNextActivation)
{
    CallbackFixture f;
    auto& processor = f.processor;
    RecordingComponentHandler handler (processor);
    processor.setIComponentHandler (&handler);
    EXPECT_EQ (handler.references.load(), 1) << "held with a reference of its own";
    LatencyListener listener;
    processor.addListener (&listener);
    processor.prepareToPlay (48000.0, 512);

    // Active: the message thread announces, and leaves the framework's value alone, which a host
    // may be reading on its own thread.
    processor.set_latency_samples (239);
    processor.set_latency_samples (239);
    EXPECT_EQ (handler.restarts, std::vector<Steinberg::int32> { Steinberg::Vst::kLatencyChanged });
    EXPECT_TRUE (handler.on_message_thread);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (listener.latency_changes, 0);

    // The host deactivates and reactivates on its thread: the latency is set there and reported.
    EXPECT_EQ (reactivate_on_a_host_thread (processor), 239);
    EXPECT_EQ (listener.latency_changes, 1);
    EXPECT_EQ (handler.restarts.size(), 1u) << "no announcement from the host's own activation";

    // Inactive, nothing is announced: the next activation sets it.
    processor.releaseResources();
    processor.set_latency_samples (0);
    EXPECT_EQ (handler.restarts.size(), 1u);
    EXPECT_EQ (processor.getLatencySamples(), 239);
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (listener.latency_changes, 2);

    processor.removeListener (&listener);
    processor.setIComponentHandler (nullptr);
    EXPECT_EQ (handler.references.load(), 0);
}

TEST (AudioCallback, TheLimiterSwitchedWhileAVst3HostPlaysReachesTheHostThroughARestart)
{
    // Off by default: switching it on and off again announces each change once.
    TheProcessor processor;
    RecordingComponentHandler handler (processor);
    processor.setIComponentHandler (&handler);
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    ASSERT_EQ (processor.getLatencySamples(), 0);
    auto& limiter = *processor._model->_param_registry->get_param ("limiter_on")->value;

    for (const bool on : { true, false })
    {
        SCOPED_TRACE (on ? "limiter switched on" : "limiter switched off");
        const int expected = on ? TheOut::limiter_latency_for (48000.0) : 0;
        const auto restarts = handler.restarts.size();
        limiter.set_value_01_wo_um (on ? 1.0f : 0.0f);

        // The reaction is delivered through the message queue.
        ASSERT_TRUE (test::run_message_loop_until ([&] { return handler.restarts.size() > restarts; }, 20000));
        EXPECT_EQ (handler.restarts.back(), Steinberg::Vst::kLatencyChanged);
        EXPECT_EQ (processor.getLatencySamples(), on ? 0 : TheOut::limiter_latency_for (48000.0)) << "unchanged until the host reactivates";
        EXPECT_EQ (reactivate_on_a_host_thread (processor), expected);
    }
    processor.setIComponentHandler (nullptr);
}

/** A host transport that answers with the position the test gives it, or with none. */
struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    juce::Optional<PositionInfo> position;
};

TEST (AudioCallback, TheTransportSnapshotTakesDefaultsForWhatTheHostLacks)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::optional<double> bpm;
        std::optional<juce::AudioPlayHead::TimeSignature> sig;
        double expected_bpm;
        int expected_num, expected_den;
    };
    const Case cases[] {
        { "tempo and signature", 93.5, juce::AudioPlayHead::TimeSignature { 7, 8 }, 93.5, 7, 8 },
        { "tempo without signature", 140.0, std::nullopt, 140.0, 4, 4 },
        { "signature without tempo", std::nullopt, juce::AudioPlayHead::TimeSignature { 3, 4 }, 120.0, 3, 4 },
        { "tempo 0", 0.0, std::nullopt, 120.0, 4, 4 },
        { "negative tempo", -60.0, std::nullopt, 120.0, 4, 4 },
        { "tempo NaN", nan, std::nullopt, 120.0, 4, 4 },
        { "infinite tempo", std::numeric_limits<double>::infinity(), std::nullopt, 120.0, 4, 4 },
        { "tempo 1e9, held at the top of the tempo range", 1.0e9, std::nullopt, 400.0, 4, 4 },
        { "tempo 1e-300, held at the bottom", 1.0e-300, std::nullopt, 20.0, 4, 4 },
        { "signature 0/0", 100.0, juce::AudioPlayHead::TimeSignature { 0, 0 }, 100.0, 4, 4 },
    };

    for (const auto& c : cases)
    {
        CallbackFixture f;
        FakePlayHead head;
        juce::AudioPlayHead::PositionInfo info;
        if (c.bpm)
            info.setBpm (*c.bpm);
        if (c.sig)
            info.setTimeSignature (*c.sig);
        info.setIsPlaying (true);
        info.setPpqPosition (12.5);
        info.setTimeInSamples (4800);
        head.position = info;
        f.processor.setPlayHead (&head);

        f.run (32);
        const auto& p = *f.processor._playhead;
        EXPECT_TRUE (p._is_valid) << c.name;
        EXPECT_EQ (p._info.bpm, c.expected_bpm) << c.name;
        EXPECT_EQ (p._atomic_bpm.load(), c.expected_bpm) << c.name;
        EXPECT_EQ (p._info.time_sig_numerator, c.expected_num) << c.name;
        EXPECT_EQ (p._info.time_sig_denominator, c.expected_den) << c.name;
        EXPECT_TRUE (p._atomic_is_playing.load()) << c.name;
        EXPECT_EQ (p._atomic_ppq_position.load(), 12.5) << c.name;
        EXPECT_EQ (p._atomic_time_in_samples.load(), 4800.0) << c.name;
        EXPECT_EQ (p._info.time_in_seconds, 0.0) << c.name << ": default for what is missing";
        EXPECT_EQ (p._info.frame_rate.getBaseRate(), 24) << c.name;
        f.processor.setPlayHead (nullptr);
    }

    // Without a position, and without a play head, the last snapshot stays, marked invalid.
    CallbackFixture f;
    FakePlayHead head;
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (77.0);
    head.position = info;
    f.processor.setPlayHead (&head);
    f.run (32);
    head.position = {};
    f.run (32);
    EXPECT_FALSE (f.processor._playhead->_is_valid);
    EXPECT_EQ (f.processor._playhead->_atomic_bpm.load(), 77.0);
    f.processor.setPlayHead (nullptr);
    f.run (32);
    EXPECT_FALSE (f.processor._playhead->_is_valid);
    EXPECT_EQ (f.processor._playhead->_info.bpm, 77.0);
}

/** Records every controller that reaches the instrument. */
struct RecordingInstrument : MpeInstrument
{
    void process_next_midi_event (const juce::MidiMessage& message) noexcept override
    {
        if (message.isController())
            controllers.add (juce::String (message.getChannel()) + ":" + juce::String (message.getControllerNumber())
                             + "=" + juce::String (message.getControllerValue()));
        else
            others.add (message.getDescription());
        MpeInstrument::process_next_midi_event (message);
    }
    juce::StringArray controllers, others;
};

TEST (AudioCallback, DataEntryThatCompletesAParameterMessageIsWithheldFromTheInstrument)
{
    struct Case
    {
        const char* name;
        std::vector<std::array<int, 3>> sent; // channel, controller, value
        juce::StringArray reached;
    };
    const Case cases[] {
        { "RPN with data entry", { { 1, 101, 0 }, { 1, 100, 0 }, { 1, 6, 48 } }, { "1:101=0", "1:100=0" } },
        { "and its fine value", { { 1, 101, 0 }, { 1, 100, 0 }, { 1, 6, 48 }, { 1, 38, 0 } }, { "1:101=0", "1:100=0" } },
        { "selection stays", { { 1, 101, 0 }, { 1, 100, 0 }, { 1, 6, 48 }, { 1, 6, 12 } }, { "1:101=0", "1:100=0" } },
        { "lone data entry", { { 1, 6, 48 } }, { "1:6=48" } },
        { "fine value before coarse", { { 1, 101, 0 }, { 1, 100, 0 }, { 1, 38, 5 } }, { "1:101=0", "1:100=0", "1:38=5" } },
        { "NRPN", { { 2, 99, 1 }, { 2, 98, 2 }, { 2, 6, 3 } }, { "2:99=1", "2:98=2" } },
        { "half a selection", { { 3, 101, 0 }, { 3, 6, 48 } }, { "3:101=0", "3:6=48" } },
        { "per channel", { { 1, 101, 0 }, { 1, 100, 0 }, { 2, 6, 48 } }, { "1:101=0", "1:100=0", "2:6=48" } },
        { "other controllers pass", { { 1, 101, 0 }, { 1, 100, 0 }, { 1, 74, 9 }, { 1, 7, 100 } },
          { "1:101=0", "1:100=0", "1:74=9", "1:7=100" } },
    };

    for (const auto& c : cases)
    {
        CallbackFixture f;
        auto instrument = f.watch_mpe<RecordingInstrument>();
        int pos = 0;
        for (const auto& m : c.sent)
            f.midi.addEvent (juce::MidiMessage::controllerEvent (m[0], m[1], m[2]), pos++);
        f.run (32);
        EXPECT_EQ (instrument->controllers, c.reached) << c.name;

        // The model hears every controller, withheld or not.
        EXPECT_EQ (f.model().events.size(), c.sent.size()) << c.name;
    }
}

TEST (AudioCallback, ForeignAndHugeInputDoesNoHarm)
{
    CallbackFixture f;
    auto instrument = f.watch_mpe<RecordingInstrument>();

    juce::uint8 sysex[300];
    for (auto& b : sysex)
        b = 0x11;
    f.midi.addEvent (juce::MidiMessage::createSysExMessage (sysex, int (sizeof (sysex))), 3);
    f.midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 5);
    f.midi.addEvent (juce::MidiMessage::midiClock(), 6);
    f.midi.addEvent (juce::MidiMessage::noteOn (1, 61, 0.5f), 199999);
    f.run (200000);

    EXPECT_EQ (f.model().rendered, 200000);
    EXPECT_EQ (f.model().chunk_sizes.size(), size_t (6250));
    EXPECT_EQ (f.model().events.size(), size_t (4)) << "the model hears everything in the block";
    EXPECT_EQ (f.buffer.getSample (0, 199999), 199999.0f);
    EXPECT_EQ (instrument->others.size(), 2) << "system messages mean nothing to the instrument";
    EXPECT_TRUE (f.midi.isEmpty());
}

TEST (AudioCallback, OrdinaryMidiAllocatesNothingAfterWarmUp)
{
    // The MPE instrument is fed and its notes published, for a display watching it.
    CallbackFixture f;
    auto instrument = f.watch_mpe();
    TheProcessor::configure_mpe_instrument (*instrument);
    f.processor.prepareToPlay (48000.0, 2048);
    f.midi.ensureSize (4096);

    const auto fill = [&f] (int block) {
        for (int pos = 0, i = 0; pos < block; pos += 7, ++i)
        {
            const int channel = 1 + i % 16;
            if (i % 3 == 0)
                f.midi.addEvent (juce::MidiMessage::noteOn (channel, 40 + i % 40, 0.7f), pos);
            else if (i % 3 == 1)
                f.midi.addEvent (juce::MidiMessage::pitchWheel (channel, 4000 + i), pos);
            else
                f.midi.addEvent (juce::MidiMessage::noteOff (channel, 40 + (i - 2) % 40), pos);
        }
    };

    for (int warm = 0; warm < 3; ++warm)
    {
        fill (512);
        f.run (512);
    }

    f.model().clear_record();
    for (int block : { 1, 31, 33, 64, 512, 2048 })
    {
        fill (block);
        f.buffer.setSize (2, block, false, false, true);
        test::AllocationCounter counter;
        f.processor.processBlock (f.buffer, f.midi);
        EXPECT_EQ (counter.allocations(), 0) << "block of " << block;
        EXPECT_EQ (counter.frees(), 0) << "block of " << block;
        EXPECT_GT (f.processor.read_mpe_notes().num_notes, 0) << "block of " << block;
    }
    // The 31-sample block's events waited in the processor for the next grid point.
    EXPECT_GT (f.model().events.size(), 250u);
}

} // namespace
} // namespace tlvn
