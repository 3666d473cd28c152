// The host's entries on a thread of the host's own while the plug-in's message thread runs beside
// it and is busy, the shape the VST3 wrapper gives an instance: construction, state loads and
// saves, automation and destruction come from the host's thread, and each is complete when it
// returns, whatever the message thread is doing.

#include "core/var_converter.h"
#include "presets/preset_metadata.h"
#include "state/checked_tree_reader.h"
#include "support/cpu_time.h"
#include "support/instance_fixture.h"
#include "support/log_capture.h"
#include "support/separate_message_thread.h"
#include "support/state_fixture.h"
#include "the_plugin/the_plugin_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace tlvn::host_entries_test
{

/** Another instance's long load, as the host's thread meets it. */
constexpr int busy_ms = 2000;

class HostEntries : public test::FreshInstanceFolders
{
protected:
    void SetUp() override
    {
        test::FreshInstanceFolders::SetUp();
        // Written while this is still the message thread; every instance then starts from it.
        test::write_factory_default_patch();
        _message_thread = std::make_unique<test::SeparateMessageThread>();
    }

    void TearDown() override
    {
        _message_thread.reset();
        test::FreshInstanceFolders::TearDown();
    }

    /** An instance as the wrapper makes one, on this (the host's) thread. */
    static std::unique_ptr<TheProcessor> construct()
    {
        return std::unique_ptr<TheProcessor> (static_cast<TheProcessor*> (createPluginFilter()));
    }

    static juce::RangedAudioParameter& gain (TheProcessor& processor)
    {
        return *processor._model->_apvts->getParameter ("master_gain");
    }

    /** The stored value (0 to 1) of the gain in a host blob of `processor`. */
    static float stored_gain (TheProcessor& processor, const juce::MemoryBlock& blob)
    {
        juce::String why;
        const auto tree = CheckedTreeReader::read (blob.getData(), blob.getSize(), why);
        const auto node = test::find_param (tree, "master_gain");
        return gain (processor).convertTo0to1 (float (node["value"]));
    }

    std::unique_ptr<test::SeparateMessageThread> _message_thread;
};

// The factory patch is applied inside the construction, before the history is cleared: nothing
// of it lands later, neither an undo step nor a value over the host's first automation.
TEST_F (HostEntries, AConstructionWhileTheMessageThreadIsBusyIsCompleteOnReturn)
{
    test::SeparateMessageThread::keep_busy (busy_ms);
    auto processor = construct();
    auto& model = *processor->_model;

    EXPECT_EQ (model._state->get_patch_name(), "THE GRAVOK") << "the factory patch is applied on return";
    EXPECT_FALSE (model._undo_manager->canUndo()) << model._undo_manager->getUndoDescriptions().joinIntoString (", ");

    // Nothing the construction left for the message thread lands in the history once it is free.
    test::SeparateMessageThread::wait_until_idle();
    EXPECT_FALSE (model._undo_manager->canUndo()) << model._undo_manager->getUndoDescriptions().joinIntoString (", ");

    // The host automates while the message thread is busy again; it hears of it later. The value
    // reads back at once, so the announcement itself is what is waited for.
    struct Ear : Receiver
    {
        std::atomic<int> heard { 0 };
    } ear;
    auto& announced = *model._param_registry->get_param ("master_gain")->value;
    test::SeparateMessageThread::run_there (
        [&]
        {
            announced._on_value01_changed.connect (&ear,
                                                   [&ear] (float value_01)
                                                   {
                                                       if (juce::MessageManager::existsAndIsCurrentThread()
                                                           && std::abs (value_01 - 0.25f) < 1.0e-6f)
                                                           ++ear.heard;
                                                   });
        });
    test::SeparateMessageThread::keep_busy (busy_ms / 4);
    gain (*processor).setValueNotifyingHost (0.25f);
    const bool heard = test::SeparateMessageThread::wait_until ([&] { return ear.heard.load() > 0; });
    test::SeparateMessageThread::run_there ([&] { ear.unlink_from_all(); });
    ASSERT_TRUE (heard) << "the change is announced on the message thread";
    test::SeparateMessageThread::wait_until_idle();

    EXPECT_FLOAT_EQ (gain (*processor).getValue(), 0.25f) << "no late load overwrites the host's value";
    EXPECT_FLOAT_EQ (model._param_registry->get_param ("master_gain")->value->get_value_01(), 0.25f)
        << "the change is announced on the message thread";
    EXPECT_EQ (model._state->get_patch_name(), "THE GRAVOK");

    // Destroyed on the host's thread while the message thread is busy again.
    test::SeparateMessageThread::keep_busy (busy_ms);
    processor.reset();
    test::SeparateMessageThread::wait_until_idle();
}

// Loads and saves in the order the host makes them: a load returns once applied, so the save
// right after it, or one made on another host thread while the load waits, holds what was loaded.
TEST_F (HostEntries, StateCallsWhileTheMessageThreadIsBusyKeepTheHostsOrder)
{
    auto processor = construct();
    gain (*processor).setValueNotifyingHost (0.25f);
    juce::MemoryBlock project;
    processor->getStateInformation (project);
    ASSERT_FLOAT_EQ (stored_gain (*processor, project), 0.25f);

    struct Case
    {
        const char* what;
        bool save_from_another_thread;
    };
    for (const auto& c : { Case { "the save right after the load", false },
                           Case { "a save on another host thread while the load waits", true } })
    {
        SCOPED_TRACE (c.what);
        gain (*processor).setValueNotifyingHost (0.75f);
        test::SeparateMessageThread::wait_until_idle();

        test::SeparateMessageThread::keep_busy (busy_ms);
        juce::MemoryBlock saved;
        if (c.save_from_another_thread)
        {
            // The load has asked for the message thread once it logged its call and sleeps: a
            // sleep before that (the log's own lock, on a slow machine) is not the wait that
            // orders it before the save.
            const test::LogCapture log;
            const auto load_logged = [&log] { return log.texts().contains ("received call for set_plugin_state"); };
            std::atomic<long> loader_number { 0 };
            std::atomic<bool> loaded { false };
            std::thread loader (
                [&]
                {
                    loader_number = test::this_thread_number();
                    processor->setStateInformation (project.getData(), int (project.getSize()));
                    loaded = true;
                });
            // The save comes once the load waits for the busy message thread (or has ended). A
            // sleep on a lock on the way there (the log's own, or a checker's under the
            // sanitizers) is short; the wait for the message thread lasts as long as it is kept
            // busy, so the loader must be seen asleep for a stretch, not once.
            std::optional<std::chrono::steady_clock::time_point> asleep_since;
            EXPECT_TRUE (test::SeparateMessageThread::wait_until (
                [&] {
                    if (loaded.load())
                        return true;
                    const auto now = std::chrono::steady_clock::now();
                    if (! (loader_number.load() != 0 && test::thread_is_waiting (loader_number.load()) && load_logged()))
                    {
                        asleep_since.reset();
                        return false;
                    }
                    if (! asleep_since.has_value())
                        asleep_since = now;
                    return now - *asleep_since >= std::chrono::milliseconds (busy_ms / 20);
                }));
            processor->getStateInformation (saved);
            loader.join();
        }
        else
        {
            processor->setStateInformation (project.getData(), int (project.getSize()));
            EXPECT_FLOAT_EQ (gain (*processor).getValue(), 0.25f) << "applied on return";
            processor->getStateInformation (saved);
        }

        EXPECT_FLOAT_EQ (stored_gain (*processor, saved), 0.25f);
        test::SeparateMessageThread::wait_until_idle();
        EXPECT_FLOAT_EQ (gain (*processor).getValue(), 0.25f) << "nothing runs the load again later";
    }
}

// The fixed wait is gone: built on the host's thread, an instance waits for nothing but the
// message thread's turn. What the construction waited is the wall clock less the time the thread
// ran or stood ready for a core (the scheduler's own figures), so a loaded machine, which stretches
// both of those, does not count; a wait in the construction does, a sleep as much as a lock or a
// message it waits on. One untimed instance first pays what only the first in a process pays (the
// files it reads). The margin is half the old wait. A wait in the construction shows in every
// attempt, a hiccup of the machine in one: the best of three attempts decides.
TEST_F (HostEntries, AConstructionOnTheHostsThreadWaitsForNothingButItsWork)
{
    test::SeparateMessageThread::run_there ([&] { construct().reset(); });

    juce::String attempts;
    bool within = false;
    for (int attempt = 0; attempt < 3 && ! within; ++attempt)
    {
        test::SeparateMessageThread::wait_until_idle();
        const auto before = test::ThreadTimes::now();
        auto here = construct();
        const auto after = test::ThreadTimes::now();
        here.reset();
        ASSERT_TRUE (after.known) << "the scheduler's figures of this thread are readable";

        const double waited_ms = after.waited_ms_since (before);
        within = waited_ms < 500.0;
        attempts << " [waited " << int (waited_ms) << " ms of "
                 << int (std::chrono::duration<double, std::milli> (after.wall - before.wall).count()) << " ms]";
    }

    EXPECT_TRUE (within) << attempts;
}

// A host's save runs with the message thread's rights: the blob's head carries the preset
// metadata as it is now, without a preset file saved first and without a step in the history.
TEST_F (HostEntries, AHostSaveCarriesTheCurrentPresetMetadata)
{
    auto processor = construct();
    auto& model = *processor->_model;
    test::SeparateMessageThread::run_there (
        [&]
        {
            model._plugin_state->set_patch_author ("Ada", true);
            model._plugin_state->set_preset_notes ("Low and slow", false);
            model._plugin_state->add_tag ("Bass");
        });
    const auto steps = model._undo_manager->getUndoDescriptions();
    const auto live_author = model._state->get_root()[ID::Q_AUTHOR];

    test::SeparateMessageThread::keep_busy (busy_ms / 4);
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);

    juce::String why;
    const auto tree = CheckedTreeReader::read (blob.getData(), blob.getSize(), why);
    ASSERT_TRUE (tree.isValid()) << why;
    EXPECT_EQ (tree[ID::Q_AUTHOR].toString(), "Ada");
    EXPECT_EQ (tree[ID::Q_NOTES].toString(), "Low and slow");
    EXPECT_EQ (VarConverter<juce::StringArray>::from_var (tree[ID::Q_TAGS]), juce::StringArray ("Bass"));
    EXPECT_EQ (model._state->get_root()[ID::Q_AUTHOR], live_author) << "the live tree is not written";
    EXPECT_EQ (model._undo_manager->getUndoDescriptions(), steps);
}

} // namespace tlvn::host_entries_test
