// Three threads at once for five seconds, as a busy host drives an instance: the audio thread
// plays notes, an automation thread sets random parameters, and the message thread saves and
// restores the state and asks for value texts. A watchdog ends the process if anything hangs.
// Instances built on the host's thread keep what the host sets right after.

#include "host/host_fixture.h"

#include "support/test_environment.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <random>
#include <thread>

namespace tlvn::host
{
namespace host_threads_test
{

/** Ends the process with a message naming the stuck habit if not stopped in time. */
class Watchdog
{
public:
    Watchdog (std::chrono::seconds limit, std::string what)
        : _what (std::move (what))
        , _thread ([this, limit]
                   {
                       std::unique_lock lock (_mutex);
                       if (! _woken.wait_for (lock, limit, [this] { return _stopped; }))
                       {
                           std::fprintf (stderr, "WATCHDOG: no end after %d s: %s\n", int (limit.count()), _what.c_str());
                           std::fflush (stderr);
                           std::_Exit (3);
                       }
                   })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard lock (_mutex);
            _stopped = true;
        }
        _woken.notify_all();
        _thread.join();
    }

private:
    std::string _what;
    std::mutex _mutex;
    std::condition_variable _woken;
    bool _stopped = false;
    std::thread _thread;
};

TEST_F (BundleHost, ThreeThreadsForFiveSecondsNeitherCrashNorDeadlock)
{
    constexpr double rate = 48000.0;
    constexpr int max_block = 512;
    const Watchdog watchdog (std::chrono::seconds (30),
                             "audio thread playing notes in blocks of 1 to 512 samples at 48000 Hz, an automation thread "
                             "setting random parameters, the message thread saving and restoring state and asking for texts");

    auto instance = open (rate, max_block);
    ASSERT_NE (instance, nullptr);
    const auto parameters = product_parameters (*instance);

    std::atomic<bool> stop { false };
    std::atomic<int64_t> blocks { 0 }, changes { 0 };
    OutputScan audio_scan;

    std::thread audio (
        [&]
        {
            Player player (*instance, max_block);
            std::vector<TimedMidi> notes;
            for (int i = 0; i < 400; ++i)
            {
                const auto at = int64_t (i) * 2400 + 11;
                notes.push_back ({ at, juce::MidiMessage::noteOn (1 + i % 16, 40 + (i * 7) % 40, 0.8f) });
                notes.push_back ({ at + 12000, juce::MidiMessage::noteOff (1 + i % 16, 40 + (i * 7) % 40) });
            }
            std::sort (notes.begin(), notes.end(), [] (const auto& a, const auto& b) { return a.position < b.position; });
            const auto sizes = random_blocks (max_block, 41);
            while (! stop)
            {
                player.play (max_block, sizes, notes);
                ++blocks;
            }
            audio_scan = player.scan;
        });

    std::thread automation (
        [&]
        {
            std::mt19937 generator (43);
            std::uniform_real_distribution<float> value (0.0f, 1.0f);
            std::uniform_int_distribution<size_t> which (0, parameters.size() - 1);
            while (! stop)
            {
                parameters[which (generator)]->setValue (value (generator));
                ++changes;
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

    // The message thread: save, restore, texts, and its own message loop in between.
    int saves = 0, texts = 0;
    std::mt19937 generator (47);
    std::uniform_int_distribution<size_t> which (0, parameters.size() - 1);
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    while (juce::Time::getMillisecondCounter() < end)
    {
        juce::MemoryBlock saved;
        instance->getStateInformation (saved);
        instance->setStateInformation (saved.getData(), int (saved.getSize()));
        ++saves;
        for (int i = 0; i < 50; ++i, ++texts)
        {
            auto* parameter = parameters[which (generator)];
            EXPECT_FALSE (parameter->getCurrentValueAsText().isEmpty()) << parameter->getName (64);
        }
        test::run_message_loop_for (10);
    }

    stop = true;
    audio.join();
    automation.join();

    EXPECT_GT (blocks.load(), 100);
    EXPECT_GT (saves, 1);
    EXPECT_TRUE (audio_scan.all_finite()) << audio_scan.non_finite << " samples not finite during the stress, the first at "
                                          << audio_scan.first_non_finite_at;

    // Afterwards the instance still plays as before.
    Player player (*instance, max_block);
    player.play_blocks (int64_t (rate), 256, { { 5, juce::MidiMessage::noteOn (1, 60, 0.9f) } });
    EXPECT_TRUE (player.scan.all_finite()) << "playing after the stress";
    std::printf ("stress: %lld blocks, %lld parameter changes, %d saves and restores, %d texts\n", (long long) blocks.load(),
                 (long long) changes.load(), saves, texts);
}

// The wrapper builds an instance on the host's thread (here the test's) while its own message
// thread runs beside it. The factory patch is applied inside the construction, so the values a
// host sets right afterwards stay: nothing of the construction lands later.
TEST_F (DefaultPatchHost, ValuesSetRightAfterTheConstructionStay)
{
    constexpr int num_set = 12;
    auto instance = open();
    ASSERT_NE (instance, nullptr);
    // Continuous ones, so the values come back as set.
    std::vector<juce::AudioProcessorParameter*> parameters;
    for (auto* parameter : product_parameters (*instance))
        if (! parameter->isDiscrete() && ! parameter->isBoolean())
            parameters.push_back (parameter);
    ASSERT_GE (parameters.size(), size_t (num_set));

    std::vector<float> set;
    for (int i = 0; i < num_set; ++i)
    {
        auto* parameter = parameters[size_t (i) * parameters.size() / num_set];
        set.push_back (std::fmod (parameter->getValue() + 0.37f, 1.0f));
        parameter->setValueNotifyingHost (set.back());
    }

    test::run_message_loop_for (300);
    juce::MemoryBlock saved;
    instance->getStateInformation (saved);

    auto restored = open();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (saved.getData(), int (saved.getSize()));

    const auto all = product_parameters (*instance);
    const auto all_restored = product_parameters (*restored);
    ASSERT_EQ (all.size(), all_restored.size());
    for (int i = 0; i < num_set; ++i)
    {
        auto* parameter = parameters[size_t (i) * parameters.size() / num_set];
        const auto index = size_t (std::find (all.begin(), all.end(), parameter) - all.begin());
        EXPECT_NEAR (parameter->getValue(), set[size_t (i)], 1e-4f)
            << "set right after the construction, 300 ms later: " << parameter->getName (64);
        EXPECT_NEAR (all_restored[index]->getValue(), set[size_t (i)], 1e-4f)
            << "saved 300 ms after, restored in another instance: " << parameter->getName (64);
    }
}

} // namespace
} // namespace tlvn::host
