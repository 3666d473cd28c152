// The host's entries on a thread of the host's own while the plug-in's message thread runs beside
// it and is busy, the shape the VST3 wrapper gives an instance: construction, state loads and
// saves, automation and destruction come from the host's thread, and each is complete when it
// returns, whatever the message thread is doing.

#include "core/var_converter.h"
#include "presets/preset_metadata.h"
#include "state/checked_tree_reader.h"
#include "support/instance_fixture.h"
#include "support/separate_message_thread.h"
#include "support/state_fixture.h"
#include "the_plugin/the_plugin_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace tlvn::host_entries_test
{

using Clock = std::chrono::steady_clock;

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

    // The host automates while the message thread is busy again; it hears of it later.
    test::SeparateMessageThread::keep_busy (busy_ms / 4);
    gain (*processor).setValueNotifyingHost (0.25f);
    test::SeparateMessageThread::wait_until_idle();
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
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
            std::atomic<bool> loading { false };
            std::thread loader (
                [&]
                {
                    loading = true;
                    processor->setStateInformation (project.getData(), int (project.getSize()));
                });
            while (! loading.load())
                std::this_thread::yield();
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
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

// The fixed wait is gone: built on the host's thread, an instance takes about as long as on the
// message thread. Each is timed alone, from an idle message thread and with no other instance
// alive, after one untimed instance has paid what only the first in a process pays: what a live
// instance still does on its own threads beside the next construction (under ThreadSanitizer it
// made the second instance in a process take twice as long) is not counted against either. The
// margin is half the old wait plus a quarter of the work. A wait in the construction shows in
// every attempt, a busy machine's hiccup in one: the best of three attempts decides.
TEST_F (HostEntries, AConstructionOnTheHostsThreadWaitsForNothingButItsWork)
{
    test::SeparateMessageThread::run_there ([&] { construct().reset(); });

    juce::String attempts;
    bool within = false;
    for (int attempt = 0; attempt < 3 && ! within; ++attempt)
    {
        std::unique_ptr<TheProcessor> there;
        test::SeparateMessageThread::wait_until_idle();
        const auto started_there = Clock::now();
        test::SeparateMessageThread::run_there ([&] { there = construct(); });
        const auto on_message_thread = Clock::now() - started_there;
        test::SeparateMessageThread::run_there ([&] { there.reset(); });

        test::SeparateMessageThread::wait_until_idle();
        const auto started_here = Clock::now();
        auto here = construct();
        const auto on_host_thread = Clock::now() - started_here;
        here.reset();

        within = on_host_thread < on_message_thread + on_message_thread / 4 + std::chrono::milliseconds (500);
        attempts << " [on the host's thread "
                 << int (std::chrono::duration_cast<std::chrono::milliseconds> (on_host_thread).count())
                 << " ms, on the message thread "
                 << int (std::chrono::duration_cast<std::chrono::milliseconds> (on_message_thread).count()) << " ms]";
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
