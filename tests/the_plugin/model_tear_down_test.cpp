// Ending an instance's model: the usage counters reach the shared file, nothing keeps listening,
// and decompositions still running are stopped before the instance is gone.

#include "modulation/modulation_registry.h"
#include "params/param_registry.h"
#include "resynth/nmf_set.h"
#include "resynth/test_wav.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_processor.h"
#include "support/cpu_time.h"
#include "support/log_capture.h"
#include "support/test_environment.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tlvn
{
namespace model_tear_down_test
{

void edit (TlvnUndoManager& undo, const juce::String& name)
{
    undo.start_new_transaction (name);
    undo.stop_transaction();
}

juce::String stored_stats()
{
    juce::var parsed;
    juce::JSON::parse (UserStats::get_file().loadFileAsString(), parsed);
    return juce::JSON::toString (parsed, true);
}

/** An instance whose model can be ended while the test keeps the state owner (and the
    parameter tree it refers to) for a look afterwards. */
struct EndedModel
{
    void end()
    {
        processor->_model->on_tear_down();
        processor->_model.reset();
    }

    ~EndedModel()
    {
        state.reset();
        apvts.reset();
        processor.reset();
    }

    std::unique_ptr<TheProcessor> processor = std::make_unique<TheProcessor>();
    std::shared_ptr<juce::AudioProcessorValueTreeState> apvts = processor->_model->_apvts;
    std::shared_ptr<TheState> state = processor->_model->_state;
};

TEST (ModelTearDown, TheUndoStepsOfAnInstanceAreCountedAndMergedWhenItEnds)
{
    UserStats::get_file().getParentDirectory().createDirectory();
    UserStats::get_file().replaceWithText ("[6327822, [\"Add Module\", \"Change Param\"], [2, 5]]");

    EndedModel instance;
    auto& undo = *instance.processor->_undo_manager;
    edit (undo, "Change Param osc1_p3");
    edit (undo, "re-synthesis");
    edit (undo, "Change Param fil_cutoff");
    EXPECT_EQ (instance.processor->_model->usage_stats.get ("Change Param"), 2);

    test::LogCapture capture;
    instance.end();

    EXPECT_EQ (stored_stats(), "[6327822, [\"Add Module\", \"Change Param\", \"re-synthesis \"], [2, 7, 1]]");

    // The session's block, the total's block, then the model's last line.
    const auto texts = capture.texts();
    const int session = texts.indexOf ("User Stats: session");
    const int global = texts.indexOf ("User Stats: global");
    const int last = texts.indexOf ("TheModel::dtor");
    EXPECT_GE (session, 0);
    EXPECT_GT (global, session);
    EXPECT_GT (last, global);

    // A second instance adds to the total; its counter no longer hears the first one's edits.
    EndedModel second;
    edit (*second.processor->_undo_manager, "Change Param x");
    second.end();
    EXPECT_EQ (stored_stats(), "[6327822, [\"Add Module\", \"Change Param\", \"re-synthesis \"], [2, 8, 1]]");
}

TEST (ModelTearDown, NothingListensOrReactsAfterwards)
{
    EndedModel instance;
    auto& state = *instance.state;
    EXPECT_FALSE (state.get_listeners().isEmpty());

    instance.end();

    EXPECT_TRUE (state.get_listeners().isEmpty());
    EXPECT_FALSE ((bool) state.get_setup()._get_tree);
    EXPECT_FALSE ((bool) state.get_setup()._set_modified);

    // The model's slots are gone: these would reach a destroyed model (the sanitizer build sees it).
    state._on_before_setting_state.emit();
    state._on_before_saving_as_file.emit();
    edit (*instance.processor->_undo_manager, "Change Param late");
    test::run_message_loop_for (50);
}

TEST (ModelTearDown, EveryModulationIsRemovedBeforeTheMembersGo)
{
    EndedModel instance;
    auto& model = *instance.processor->_model;
    const auto list = model._mod_src_provider->get_newest_list();
    ASSERT_TRUE (list != nullptr && ! list->isEmpty());
    const auto source_id = list->getFirst()->_object_id;

    const auto ids = model._param_registry->get_all_host_param_ids();
    auto& modulations = *model._modulation_registry;
    for (int i : { 3, 9 })
        modulations.user_action_create_modulation (source_id, ids[i], 0.5f, true);
    auto connections = modulations.get_value_tree();
    ASSERT_EQ (connections.getNumChildren(), 2);
    const auto undo_steps = instance.processor->_undo_manager->getUndoDescriptions().size();

    instance.end();

    // Removed without the undo manager: nothing of it can come back.
    EXPECT_EQ (connections.getNumChildren(), 0);
    EXPECT_EQ (instance.processor->_undo_manager->getUndoDescriptions().size(), undo_steps);
}

TEST (ModelTearDown, RunningDecompositionsAreStoppedBeforeTheInstanceEnds)
{
    if (! test::has_display())
        GTEST_SKIP() << "no display";

    test::TempFolder folder;
    const auto sample = test::write_wav (folder.file ("long.wav"), 1, 20 * 44100, 44100.0, [] (int, int i) {
        return float (0.4 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / 44100.0)
                      + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 1375.0 * i / 44100.0));
    });

    juce::Component centre;
    centre.setBounds (0, 0, 400, 300);
    int handovers = 0;

    // One job on the longest sample the analysis takes costs about two seconds of processor time,
    // less than the bound: a worker that never stopped would finish inside it. Eight of them cost
    // several times the bound together, so workers that miss the request show.
    constexpr int num_jobs = 8;
    auto processor = std::make_unique<TheProcessor>();
    juce::Array<juce::WeakReference<DecomposerWidget>> jobs;
    for (int i = 0; i < num_jobs; ++i)
    {
        jobs.add (processor->_model->start_decomposition (sample, &centre, true, 1,
                                                          [&handovers] (std::shared_ptr<NMFSet>) { ++handovers; }));
        ASSERT_NE (jobs.getLast().get(), nullptr);
    }
    const auto running = [&]
    {
        for (const auto& job : jobs)
            if (job == nullptr || ! job->isThreadRunning())
                return false;
        return true;
    };

    // Well into the analysis.
    ASSERT_TRUE (test::run_message_loop_until (running));
    test::run_message_loop_for (300);
    ASSERT_TRUE (running());

    // How soon the workers stop is counted in the processor time the process spends ending the
    // instance, the workers' included: a worker that misses the request computes on, and that
    // shows however loaded the machine is, while the wall clock of a starved worker does not. A
    // worker the cancel gives up on is still running afterwards.
    const auto cpu_before = test::process_cpu_ms();
    processor.reset();
    const auto cpu_took = test::process_cpu_ms() - cpu_before;

    // The workers ended with the instance; their windows close by themselves and hand nothing over.
    for (const auto& job : jobs)
        if (job != nullptr)
            EXPECT_FALSE (job->isThreadRunning());
    EXPECT_LT (cpu_took, (double) TheModel::decomposition_cancel_ms) << "ms of processor time";

    ASSERT_TRUE (test::run_message_loop_until (
        [&] { return std::all_of (jobs.begin(), jobs.end(), [] (const auto& job) { return job == nullptr; }); }));
    test::run_message_loop_for (100);
    EXPECT_EQ (handovers, 0);
}

TEST (ModelTearDown, AFinishedDecompositionReachesALiveModelOnly)
{
    if (! test::has_display())
        GTEST_SKIP() << "no display";

    test::TempFolder folder;
    const auto sample = test::write_wav (folder.file ("short.wav"), 1, 11025, 44100.0, [] (int, int i) {
        return float (0.5 * std::sin (juce::MathConstants<double>::twoPi * 200.0 * i / 44100.0));
    });
    juce::Component centre;
    centre.setBounds (0, 0, 400, 300);

    TheProcessor processor;
    std::shared_ptr<NMFSet> received;
    processor._model->start_decomposition (sample, &centre, true, 1, [&] (std::shared_ptr<NMFSet> set) { received = set; });
    ASSERT_TRUE (test::run_message_loop_until ([&] { return received != nullptr; }, 60000));
    EXPECT_TRUE (received->is_valid());

    // Once torn down, the model starts nothing.
    processor._model->on_tear_down();
    EXPECT_EQ (processor._model->start_decomposition (sample, &centre, true, 1, {}), nullptr);
}

} // namespace
} // namespace tlvn
