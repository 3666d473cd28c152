/*
 * Checks the registry that maps parameter ids to shared parameter objects, from tree edits down to
 * the modulation offsets that voices read. The fixture attaches a separate source tree to the
 * model's state, so appending or removing a subtree there makes the registry add or drop the
 * parameters of its nodes. For modulation, the tests publish a new offset computer and a new
 * parameter list through set_next, then run AT_force_update_all_modulated_params for a voice
 * before they expect its offset to change. The later tests cover locking against the audio thread,
 * undo steps and the teardown of one of two live instances.
 */
#include "params/param_registry.h"
#include "state/ids.h"
#include "state/vt_helpers.h"
#include "support/allocation_counter.h"
#include "support/fake_mod_src.h"
#include "support/model_fixture.h"
#include "support/realtime_access.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <regex>

namespace tlvn
{
namespace param_registry_test
{

// A parameter of a modulation source: in the catalogue, but no host parameter.
const ParamDescription source_rate ("reg_test_rate", "RATE", "Rate", 2, false, false, false, 0.0f, 10.0f, 0.25f, 5.0f,
                                    "Hz", "");

using test::writer_lock_of;

// The helper gives the node an object id, the key under which the registry files a dynamic
// parameter. Tests that need a node without an id build a plain ID::DYN_PARAM tree instead.
juce::ValueTree dyn_param (const juce::String& type_id)
{
    auto node = VTHelpers::make_unique_value_tree (ID::DYN_PARAM);
    node.setProperty (ID::PARAM_TYPE_ID, type_id, nullptr);
    return node;
}

// Puts the child one level deeper. A ValueTree is a handle to a shared node, so the caller's own
// handle still refers to the node inside the new parent.
juce::ValueTree holding (const juce::Identifier& type, juce::ValueTree child)
{
    juce::ValueTree node (type);
    node.appendChild (child, nullptr);
    return node;
}

class ParamRegistryTest : public ::testing::Test
{
protected:
    // Both members are built before this body runs, so the state gets the address of a finished
    // part. From here on, edits of sources.tree reach the registry.
    ParamRegistryTest() { model.state->attach_part (&sources); }

    // Gives the parameter these modulations and puts it on the modulated list, as the
    // modulation system does.
    void modulate (const std::shared_ptr<PluginParam>& param,
                   std::initializer_list<std::pair<std::shared_ptr<IModSrc>, float>> modulations)
    {
        // The two arrays run in parallel: the depth at an index scales the source at the same
        // index, so both must grow together.
        juce::Array<std::shared_ptr<IModSrc>> srcs;
        juce::Array<std::shared_ptr<ModulationDepthParam>> depths;
        for (const auto& [source, depth] : modulations)
        {
            srcs.add (source);
            depths.add (test::make_depth (depth));
        }
        // This only publishes the computer. The audio side goes on with its current one until a
        // refresh takes up the new one.
        param->modulated_value._offset_computer.set_next (std::make_shared<ModValueOffsetComputer> (srcs, depths));

        // Starts from the newest published list, not the one in use, so two calls without a
        // refresh between them keep both parameters. Working on a copy leaves the published list
        // unchanged for whoever is reading it.
        auto list = std::make_shared<ParamRegistry::ParamList> (*model.registry->_modulated_params.get_next());
        list->addIfNotAlreadyThere (param);
        model.registry->_modulated_params.set_next (list);
    }

    // The index counts in code-point order of the ids, so which parameter a test gets depends on
    // the catalogue. Tests that use it must not assume a certain range or default.
    std::shared_ptr<PluginParam> host_param (int index) const
    {
        return model.registry->get_param (model.registry->get_all_host_param_ids()[index]);
    }

    test::ModelFixture model;
    test::TreePart sources { ID::MOD_SRC_TREE };
};

TEST_F (ParamRegistryTest, HostParametersAreRegisteredOnceFromTheCatalogue)
{
    auto& registry = *model.registry;
    const auto ids = registry.get_all_host_param_ids();

    // One per host parameter of the processor, in code-point order of the ids.
    EXPECT_EQ (ids, model.processor.parameter_ids());
    // A lower bound, since two empty lists would also pass the comparison above.
    EXPECT_GT (ids.size(), 70);
    EXPECT_FALSE (registry.has_param ("reg_test_rate")) << "not a host parameter";
    EXPECT_EQ (model.mod_sys->_param_registry, &registry);

    for (const auto& id : ids)
    {
        const auto param = registry.get_param (id);
        ASSERT_NE (param, nullptr) << id;
        auto* value = dynamic_cast<HostParameter*> (param->value.get());
        ASSERT_NE (value, nullptr) << id;
        // Compares addresses: the registered value must wrap the processor's own parameter object,
        // not an equal one.
        EXPECT_EQ (&value->get_parameter(), &model.processor.parameter (id));
        // The argument is a maximum length, large enough here that the name is not cut short.
        EXPECT_EQ (value->_undo_name, "Change Param " + model.processor.parameter (id).getName (1024));
        EXPECT_EQ (param->description.type_id, id);
        EXPECT_EQ (param->modulated_value.get_num_voices(), 24);
    }

    const auto first = registry.get_param (ids[0]);
    // Registering again must keep the same object, because holders of the first shared pointer
    // would otherwise be working on a parameter the registry no longer knows.
    registry.register_host_params (model.processor.apvts);
    EXPECT_EQ (registry.get_param (ids[0]), first) << "registered once";
}

TEST_F (ParamRegistryTest, DynamicParametersFollowNestedNodes)
{
    auto& registry = *model.registry;
    // Later counts are measured against this baseline, so the test holds whatever the number of
    // host parameters.
    const int host_count = registry.get_all_host_param_ids().size();

    // A source with parameters at two depths, and one node without an object id.
    juce::ValueTree lfo ("CFO");
    auto rate = dyn_param ("reg_test_rate");
    auto unknown = dyn_param ("no_such_type");
    juce::ValueTree no_id (ID::DYN_PARAM);
    no_id.setProperty (ID::PARAM_TYPE_ID, "reg_test_rate", nullptr);
    lfo.appendChild (rate, nullptr);
    lfo.appendChild (holding ("SHAPE", unknown), nullptr);
    lfo.appendChild (no_id, nullptr);

    // The subtree is complete before it is attached, so this single append has to register the
    // parameters at both depths.
    sources.tree.appendChild (lfo, &model.undo_manager);

    const auto rate_id = VTHelpers::get_object_id_as_string (rate);
    const auto unknown_id = VTHelpers::get_object_id_as_string (unknown);
    const auto rate_param = registry.get_param (rate_id);
    const auto unknown_param = registry.get_param (unknown_id);
    ASSERT_NE (rate_param, nullptr);
    ASSERT_NE (unknown_param, nullptr);
    // Three DYN_PARAM nodes went in but two are counted: the one without an object id has no key
    // and is skipped, while the one of unknown type is still registered.
    EXPECT_EQ (int (registry.get_newest_map()->size()), host_count + 2);

    auto* rate_value = dynamic_cast<ValueTreeParameter*> (rate_param->value.get());
    ASSERT_NE (rate_value, nullptr);
    // ValueTree equality means the same underlying node, so this shows that the parameter writes
    // to the tree itself and not to a copy.
    EXPECT_EQ (rate_value->get_node(), rate);
    EXPECT_EQ (rate_value->_undo_name, "Change Param RATE");
    EXPECT_FLOAT_EQ (float (rate[ID::VALUE]), source_rate.get_ranged_default()) << "the node got its default";
    EXPECT_EQ (unknown_param->description.type_id, ParamDescription::INVALID_TYPE_ID);
    EXPECT_EQ (registry.get_all_host_param_ids().size(), host_count) << "dynamic parameters are no host parameters";

    // A node whose object id is registered already keeps the first parameter.
    sources.tree.appendChild (rate.createCopy(), nullptr);
    EXPECT_EQ (registry.get_param (rate_id), rate_param);

    // Removal drops every parameter of the subtree; holders keep theirs alive and working.
    model.undo_manager.start_new_transaction ("Remove source");
    // One removal takes out the original and its copy, which share an object id. It goes through
    // the undo manager so that the undo below can restore the subtree.
    sources.tree.removeAllChildren (&model.undo_manager);
    model.undo_manager.stop_transaction();
    EXPECT_FALSE (registry.has_param (rate_id));
    EXPECT_FALSE (registry.has_param (unknown_id));
    EXPECT_EQ (int (registry.get_newest_map()->size()), host_count);
    // The local shared pointer keeps the parameter alive after the registry let go of it. Its
    // range is 0 to 10, so a normalised 1 writes 10 to the detached node.
    rate_param->value->set_value_01_wo_um (1.0f);
    EXPECT_FLOAT_EQ (float (rate[ID::VALUE]), 10.0f);

    // Undo brings the subtree back, and its parameters with it.
    model.state->_undo_redo_mode = true;
    ASSERT_TRUE (model.undo_manager.undo());
    EXPECT_TRUE (registry.has_param (rate_id));
    EXPECT_TRUE (registry.has_param (unknown_id));
}

TEST_F (ParamRegistryTest, ANodeWithoutATypeIdMakesAnInvalidParameter)
{
    juce::ValueTree lfo ("CFO");
    // This node has an object id but no type id, so it can be filed in the map although there is
    // no type to look up in the catalogue.
    auto untyped = VTHelpers::make_unique_value_tree (ID::DYN_PARAM);
    lfo.appendChild (untyped, nullptr);
    sources.tree.appendChild (lfo, nullptr);

    const auto param = model.registry->get_param (VTHelpers::get_object_id_as_string (untyped));
    ASSERT_NE (param, nullptr);
    EXPECT_EQ (param->value->_type_id, ID::INVALID.toString());
    EXPECT_EQ (param->description.type_id, ParamDescription::INVALID_TYPE_ID);
}

TEST_F (ParamRegistryTest, ASubtreeOfManyParametersCostsWorkLinearInTheirCount)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";

    // The allocations of adding one source, and of removing it again: a copy of the whole map per
    // node would grow with the square of the count.
    const auto cost_of = [this] (int num_params)
    {
        juce::ValueTree lfo ("CFO");
        for (int i = 0; i < num_params; ++i)
            lfo.appendChild (dyn_param ("reg_test_rate"), nullptr);

        int64_t allocations = 0;
        {
            // The counter lives only in this block, so building the subtree above is not counted.
            test::AllocationCounter counter;
            sources.tree.appendChild (lfo, nullptr);
            sources.tree.removeChild (lfo, nullptr);
            allocations = counter.allocations();
        }
        // The pool does its work after the count was taken, so it adds nothing to this result.
        model.pool->timerCallback();
        return allocations;
    };

    const auto small = cost_of (200);
    const auto large = cost_of (800);
    // Four times the parameters should cost about 4 × small when the work is linear, which leaves
    // some room below 5. Quadratic work would come to about 16 × small.
    EXPECT_LT (large, 5 * small) << "200 parameters: " << small << " allocations, 800: " << large;
}

TEST_F (ParamRegistryTest, LookupsAndBestMatches)
{
    auto& registry = *model.registry;
    const auto host_id = registry.get_all_host_param_ids()[0];

    juce::ValueTree lfo ("CFO");
    auto first_rate = dyn_param ("reg_test_rate");
    // Its type id equals the id of a registered host parameter, which sets up the conflict between
    // a direct lookup and a search among the children.
    auto shadowing = dyn_param (host_id);
    juce::ValueTree no_id (ID::DYN_PARAM);
    no_id.setProperty (ID::PARAM_TYPE_ID, "no_id", nullptr);
    lfo.appendChild (no_id, nullptr);
    lfo.appendChild (first_rate, nullptr);
    lfo.appendChild (dyn_param ("reg_test_rate"), nullptr);
    lfo.appendChild (shadowing, nullptr);
    lfo.appendChild (holding ("SHAPE", dyn_param ("deeper")), nullptr);
    sources.tree.appendChild (lfo, nullptr);

    EXPECT_EQ (registry.get_param ("nothing by this id"), nullptr);
    EXPECT_FALSE (registry.has_param ("nothing by this id")) << "a failed lookup adds nothing";

    const struct
    {
        juce::String id;
        std::shared_ptr<PluginParam> expected;
    } cases[] = {
        { "reg_test_rate",
          registry.get_param (VTHelpers::get_object_id_as_string (first_rate)) }, // first child of the type
        { host_id, registry.get_param (host_id) }, // a registered id wins over a child of that type
        { "no_id", nullptr },                      // the child has no object id
        { "deeper", nullptr },                     // only direct children count
        { "nothing by this id", nullptr },
    };

    for (const auto& c : cases)
        EXPECT_EQ (registry.find_best_match (lfo, c.id), c.expected) << c.id;

    // Without this check, the first case could pass by comparing null with null.
    EXPECT_NE (cases[0].expected, nullptr);
}

TEST_F (ParamRegistryTest, AddParamAppendsAFreshNodeWithoutUndo)
{
    sources.tree.appendChild (juce::ValueTree ("CFO"), nullptr);
    auto lfo = sources.tree.getChild (0);
    ASSERT_TRUE (model.state->has_unsaved_changes()); // so that no change of "dirty" enters the history
    // The history starts empty, so canUndo() at the end answers for add_param alone.
    model.undo_manager.clearUndoHistory();

    PluginParam::add_param (lfo, "reg_test_rate");

    const auto node = lfo.getChild (lfo.getNumChildren() - 1);
    EXPECT_TRUE (node.hasType (ID::DYN_PARAM));
    EXPECT_EQ (node[ID::PARAM_TYPE_ID].toString(), "reg_test_rate");
    const auto object_id = VTHelpers::get_object_id_as_string (node);
    EXPECT_TRUE (std::regex_match (object_id.toStdString(), std::regex ("[0-9a-f]{32}")));
    // The test never registers the node itself: adding it to an attached tree is enough.
    EXPECT_TRUE (model.registry->has_param (object_id));
    EXPECT_FALSE (model.undo_manager.canUndo());
}

TEST_F (ParamRegistryTest, VoiceAndGlobalSumsOfTheModulations)
{
    auto s1 = std::make_shared<test::FakeModSrc>();
    auto s2 = std::make_shared<test::FakeModSrc>();
    test::Voices voices (24);
    const auto p = host_param (0);
    const auto q = host_param (1);
    const auto untouched = host_param (2);

    // Voices 0 and 5 get different source values, so a mix-up of voices would show in the sums.
    // For q the single depth of 0.25 gives 0.25 × 0.25 = 0.0625 and 0.25 × 1 = 0.25.
    s1->per_voice[0] = 0.25f;
    s2->per_voice[0] = 0.5f;
    s1->per_voice[5] = 1.0f;
    s2->per_voice[5] = -1.0f;
    s1->aggregate = 0.5f;
    s1->anticipated = 0.1f;
    s2->aggregate = 1.0f;
    s2->anticipated = 2.0f;
    modulate (p, { { s1, 1.0f }, { s2, -0.5f } });
    modulate (q, { { s1, 0.25f } });

    auto& registry = *model.registry;
    registry.AT_force_update_all_modulated_params (voices[0]);
    registry.AT_force_update_all_modulated_params (voices[5]);
    // The voice updates above fill the per-voice offsets. This call brings the aggregate and
    // anticipated sums up to date, which are checked separately below.
    p->_AT_enforce_update();
    untouched->_AT_enforce_update();

    const struct
    {
        std::shared_ptr<PluginParam> param;
        int voice;
        float offset;
    } cases[] = {
        { p, 0, 0.0f },                                          // 1 × 0.25 − 0.5 × 0.5
        { p, 5, 1.5f },                                          // 1 × 1 − 0.5 × −1: sums are not clamped
        { q, 0, 0.0625f },      { q, 5, 0.25f }, { p, 1, 0.0f }, // a voice that was not updated
        { untouched, 0, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (c.param->modulated_value.get_voice_offset (c.voice), c.offset) << c.voice;

    EXPECT_FLOAT_EQ (p->modulated_value._agg_sum.load(), 0.0f);          // 0.5 − 0.5 × 1
    EXPECT_FLOAT_EQ (p->modulated_value._anticipated_sum.load(), -0.9f); // 0.1 − 0.5 × 2
    EXPECT_FLOAT_EQ (untouched->modulated_value._agg_sum.load(), 0.0f);

    // An update restarts the voice's countdown at 32 samples, while a voice that was not updated
    // keeps its initial -1.
    EXPECT_EQ (registry._samples_to_update[0], 32);
    EXPECT_EQ (registry._samples_to_update[5], 32);
    EXPECT_EQ (registry._samples_to_update[1], -1);
}

TEST_F (ParamRegistryTest, AudioReadsFollowAParameterOntoTheModulatedListAndOffIt)
{
    // A voice's read skips the offsets of a parameter the list has never held or has let go
    // (they are all 0 then); on the list it hears its own offset, and the moment the list lets
    // go of it, the plain value again.
    auto source = std::make_shared<test::FakeModSrc>();
    test::Voices voices (24);
    const auto p = host_param (0);
    const auto other = host_param (1);
    auto& registry = *model.registry;
    auto* voice = voices[2];
    std::uint64_t subblock = 0;
    const auto read = [&] (const std::shared_ptr<PluginParam>& param) {
        // Reads with the same sub-block number share one plain value, so each read here takes a
        // new number. Counting starts at 1 because 0 stands for a read outside any render.
        voice->_AT_subblock = ++subblock;
        return param->AT_get_modulated_value (voice);
    };
    const auto plain = [] (const std::shared_ptr<PluginParam>& param) {
        return param->value->convert_from_01 (param->value->get_value_01());
    };
    // A depth that moves the parameter towards the middle of its range, so its read changes.
    const auto inwards = [] (const std::shared_ptr<PluginParam>& param) {
        // At a value of 1, a positive depth would be clamped away and the read would not change.
        // Moving down from the upper half and up from the rest leaves room for the offset.
        return param->value->get_value_01() > 0.5f ? -1.0f : 1.0f;
    };

    EXPECT_EQ (read (p), plain (p));
    source->per_voice[2] = 0.5f;
    modulate (p, { { source, inwards (p) } });
    registry.AT_force_update_all_modulated_params (voice);
    const float offset = 0.5f * inwards (p) * p->description.mod_scale;
    // The sum is clamped in the normalised 0 to 1 domain first and converted to the parameter's
    // range afterwards.
    EXPECT_EQ (read (p), p->value->convert_from_01 (juce::jlimit (0.0f, 1.0f, p->value->get_value_01() + offset)));
    EXPECT_NE (read (p), plain (p));
    EXPECT_EQ (read (other), plain (other)) << "a parameter the list never held";

    // The next list holds only the other parameter: the first reads plain at once.
    modulate (other, { { source, inwards (other) } });
    // The call above copied the newest list, so its list still holds the first parameter. This one
    // replaces it before any refresh, so the voice goes straight to a list without that parameter.
    auto list = std::make_shared<ParamRegistry::ParamList>();
    list->add (other);
    registry._modulated_params.set_next (list);
    registry.AT_force_update_all_modulated_params (voice);
    // The first parameter still has its computer with one modulation. Leaving the list is enough
    // to silence it.
    EXPECT_EQ (read (p), plain (p));
    EXPECT_FLOAT_EQ (p->modulated_value.get_voice_offset (2), 0.0f);
    EXPECT_NE (read (other), plain (other));

    // Back on the list, the offset counts again.
    modulate (p, { { source, inwards (p) } });
    registry.AT_force_update_all_modulated_params (voice);
    EXPECT_NE (read (p), plain (p));
}

TEST_F (ParamRegistryTest, AVoiceThatNeverUpdatedUpdatesOnItsFirstBlock)
{
    auto source = std::make_shared<test::FakeModSrc>();
    test::Voices voices (24);
    const auto p = host_param (0);
    modulate (p, { { source, 1.0f } });

    auto& registry = *model.registry;
    auto* voice = voices[3];
    // What a voice does per rendered block.
    const auto render = [&] (int num_samples)
    {
        // A reference, so the restart that a forced update makes lands in the same counter that
        // the next block counts down.
        auto& countdown = registry._samples_to_update.getReference (voice->_index);
        countdown -= num_samples;
        if (countdown <= 0)
            registry.AT_force_update_all_modulated_params (voice);
    };

    source->per_voice[3] = 0.5f;
    // The countdown goes from -1 to -9, which is not above 0, so the voice updates on its very
    // first block and restarts at 32.
    render (8);
    EXPECT_FLOAT_EQ (p->modulated_value.get_voice_offset (3), 0.5f) << "-1 means never updated";

    source->per_voice[3] = 0.75f;
    // The countdown goes from 32 to 16 and no update happens. The next block of 16 brings it to
    // exactly 0, which does trigger one.
    render (16);
    EXPECT_FLOAT_EQ (p->modulated_value.get_voice_offset (3), 0.5f) << "16 of 32 samples";
    render (16);
    EXPECT_FLOAT_EQ (p->modulated_value.get_voice_offset (3), 0.75f);
}

TEST_F (ParamRegistryTest, AudioThreadUpdatesAllocateNothingAndNeverWait)
{
    auto source = std::make_shared<test::FakeModSrc>();
    test::Voices voices (24);
    const auto p = host_param (0);
    source->per_voice[0] = 1.0f;
    source->aggregate = 1.0f;
    modulate (p, { { source, 0.5f } });

    auto& registry = *model.registry;
    const auto audio_block = [&]
    {
        // The counter is made inside the lambda, so what std::async allocates to set up the call
        // stays out of the total. Frees count too, since dropping the last reference to a replaced
        // list or computer would release memory on this thread.
        test::AllocationCounter counter;
        for (int v = 0; v < 24; ++v)
            registry.AT_force_update_all_modulated_params (voices[v]);
        p->_AT_enforce_update();
        return counter.allocations() + counter.frees();
    };

    EXPECT_EQ (std::async (std::launch::async, audio_block).get(), 0);
    EXPECT_FLOAT_EQ (p->modulated_value.get_voice_offset (0), 0.5f);

    // New modulations are published, but a writer holds both locks right now.
    modulate (p, { { source, 1.0f } });
    // The list and the offset computer are guarded separately, and a refresh consults both, so
    // both locks must be held to show that neither makes the audio side wait.
    auto& list_lock = writer_lock_of (registry._modulated_params);
    auto& computer_lock = writer_lock_of (p->modulated_value._offset_computer);
    {
        const juce::SpinLock::ScopedLockType hold_list (list_lock);
        const juce::SpinLock::ScopedLockType hold_computer (computer_lock);

        auto audio = std::async (std::launch::async, audio_block);
        ASSERT_EQ (audio.wait_for (std::chrono::seconds (10)), std::future_status::ready) << "the audio side waited";
        EXPECT_EQ (audio.get(), 0);
        // With the new computer out of reach, the old depth still applies: 1 × 0.5. The depth
        // published above would give 1.
        EXPECT_FLOAT_EQ (p->modulated_value.get_voice_offset (0), 0.5f) << "it kept what it had";
        EXPECT_FLOAT_EQ (p->modulated_value._agg_sum.load(), 0.5f);
    }

    // A refresh that missed the lock loses nothing: the published computer stays pending and the
    // next refresh takes it up.
    EXPECT_EQ (std::async (std::launch::async, audio_block).get(), 0);
    EXPECT_FLOAT_EQ (p->modulated_value.get_voice_offset (0), 1.0f) << "adopted once the lock was free";
    EXPECT_FLOAT_EQ (p->modulated_value._agg_sum.load(), 1.0f);
}

TEST_F (ParamRegistryTest, ClearingModulationsLeavesTheCurrentComputerToTheAudioThread)
{
    auto source = std::make_shared<test::FakeModSrc>();
    test::Voices voices (24);
    const auto p = host_param (0);
    source->per_voice[0] = 1.0f;
    modulate (p, { { source, 1.0f } });
    // Makes the computer with one modulation current. Without this refresh it would merely be
    // pending, and the checks below could not tell the two apart.
    model.registry->AT_force_update_all_modulated_params (voices[0]);

    auto& computer = p->modulated_value._offset_computer;
    const auto read_current = [&]
    {
        // With the writer lock taken the audio side returns its current computer unchanged.
        const juce::SpinLock::ScopedLockType hold (writer_lock_of (computer));
        // The result is produced before the guard is released, so the whole call runs with the
        // lock taken and cannot adopt a pending computer.
        return computer.AT_get();
    };

    // While processing runs, only the audio thread replaces the current computer.
    p->_clear_modulated_value();
    // Clearing has changed just the pending side so far: the current computer still holds its one
    // modulation while the next one is empty.
    EXPECT_EQ (read_current()->size(), 1);
    EXPECT_TRUE (computer.get_next()->is_empty());
    model.registry->AT_force_update_all_modulated_params (voices[0]);
    EXPECT_FLOAT_EQ (p->modulated_value.get_voice_offset (0), 0.0f) << "adopted at the next refresh";

    // Once processing has stopped, the empty computer is made current at once.
    modulate (p, { { source, 1.0f } });
    // The empty computer from the first half is current until this refresh, so without it the
    // final check would pass without the call under test.
    model.registry->AT_force_update_all_modulated_params (voices[0]);
    ASSERT_EQ (read_current()->size(), 1);
    p->_clear_modulated_value_when_stopped();
    EXPECT_TRUE (read_current()->is_empty());
}

TEST_F (ParamRegistryTest, EachHostParameterGestureIsItsOwnUndoStep)
{
    const auto gain = model.registry->get_param ("master_gain")->value;
    const auto attack = model.registry->get_param ("z00_main_adsr_A")->value;
    const float gain_before = gain->get_ranged_value();
    const float attack_before = attack->get_ranged_value();
    model.undo_manager.clearUndoHistory();

    // Two quick edits as a widget makes them, with no timer of the parameter-state object between.
    const auto gesture = [this] (FloatValue& value, float ranged)
    {
        // The transaction encloses the whole gesture, which keeps the edit apart from the next one
        // and gives the step the name checked below.
        model.undo_manager.start_new_transaction (value._undo_name);
        value.begin_gesture();
        value.set_value_01_as_part_of_gesture (value.convert_to_01 (ranged));
        value.end_gesture();
        model.undo_manager.stop_transaction();
    };
    gesture (*gain, -20.0f);
    gesture (*attack, 3.0f);
    ASSERT_FLOAT_EQ (gain->get_ranged_value(), -20.0f);
    ASSERT_NEAR (attack->get_ranged_value(), 3.0f, 0.01f);

    // The descriptions come newest first, so the attack edit stands before the gain edit although
    // it was made second.
    EXPECT_EQ (model.undo_manager.getUndoDescriptions().joinIntoString (" | "),
               attack->_undo_name + " | " + gain->_undo_name);

    model.state->_undo_redo_mode = true;
    ASSERT_TRUE (model.undo_manager.undo());
    // An exact comparison: undo has to restore the very float that was read before the edit, not a
    // value close to it.
    EXPECT_EQ (attack->get_ranged_value(), attack_before);
    EXPECT_FLOAT_EQ (gain->get_ranged_value(), -20.0f) << "the first edit is a step of its own";

    ASSERT_TRUE (model.undo_manager.undo());
    EXPECT_EQ (gain->get_ranged_value(), gain_before);
    EXPECT_FALSE (model.undo_manager.canUndo());

    // Redo goes the other way round, so the first call brings back the gain edit, the older one,
    // and leaves the attack at its original value.
    ASSERT_TRUE (model.undo_manager.redo());
    EXPECT_FLOAT_EQ (gain->get_ranged_value(), -20.0f);
    EXPECT_EQ (attack->get_ranged_value(), attack_before);
}

TEST (ParamRegistryTearDown, ClosingOneOfTwoInstancesLeavesNothingThatReachesItsProcessor)
{
    // Run under AddressSanitizer: the pool frees the closed instance's maps while the other
    // instance keeps it alive.
    test::TreePart sources (ID::MOD_SRC_TREE);
    // Both instances are built after the source tree and so are destroyed before it. Each is held
    // by a pointer, which lets the test close one while the other runs on.
    auto closing = std::make_unique<test::ModelFixture>();
    auto staying = std::make_unique<test::ModelFixture>();

    // Holds the value alone, beyond the life of its instance, to see what it does once the
    // processor behind it is gone.
    const auto gain = closing->registry->get_param ("master_gain")->value;
    gain->set_value_01_wo_um (0.25f);
    const float last = gain->get_value_01();
    const auto staying_gain = staying->registry->get_param ("master_gain");

    // A second publication, so the pool holds a map that nothing else does.
    closing->registry->register_host_params (closing->processor.apvts);
    juce::ValueTree lfo ("CFO");
    lfo.appendChild (dyn_param ("reg_test_rate"), nullptr);
    // Attached to the closing instance only, so its registry also holds a dynamic parameter when
    // it goes down.
    closing->state->attach_part (&sources);
    sources.tree.appendChild (lfo, nullptr);

    // The order matters: the processor has to be gone before the surviving instance runs the pool,
    // so a map freed then must not touch it.
    closing.reset();
    staying->pool->timerCallback();
    // Three polling intervals give a timer still tied to the closed processor time to fire and be
    // caught.
    test::run_message_loop_for (3 * HostParameter::poll_interval_ms);

    auto* host = dynamic_cast<HostParameter*> (gain.get());
    ASSERT_NE (host, nullptr);
    EXPECT_TRUE (host->is_detached());
    // A detached value answers with the last value it had, so a late holder can still read it.
    EXPECT_EQ (gain->get_value_01(), last);

    staying_gain->value->set_value_01_wo_um (0.75f);
    EXPECT_NEAR (staying_gain->value->get_value_01(), 0.75f, 1e-6f) << "the other instance works on";
}

TEST (ParamRegistry, LeavesTheModulationSystemWhenDestroyed)
{
    // Owned outside the inner block, so it outlives the registry and its back pointer can be
    // checked afterwards.
    auto mod_sys = std::make_shared<IModSys>();
    {
        ParamRegistry registry (mod_sys, nullptr, 4);
        EXPECT_EQ (mod_sys->_param_registry, &registry);
        // One countdown per voice, four here, each starting at the -1 that marks a voice as not
        // yet updated.
        EXPECT_EQ (registry._samples_to_update, juce::Array<int> ({ -1, -1, -1, -1 }));
    }
    // The registry must clear the back pointer as it is destroyed, or the modulation system would
    // be left pointing at a dead object.
    EXPECT_EQ (mod_sys->_param_registry, nullptr);
}

} // namespace
} // namespace tlvn
