/*
 * Offers each strip more blocks than it may hold and checks that it stops at its limit with one
 * log line for each refusal. The lists of block ids that fill_every_strip reads back are then the
 * reference for two round trips, through a preset file and through a host state. Both saves are
 * taken from the filled instance before any fresh one is built. A load that cut or reordered
 * blocks would show as a different list.
 */
#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "state/the_state.h"
#include "support/instance_fixture.h"
#include "support/log_capture.h"
#include "support/test_environment.h"
#include "the_plugin/gravok_state_reducer.h"

#include <gtest/gtest.h>

#include <map>

namespace tlvn
{
namespace strip_block_limit_test
{

// Wraps each child tree in a BlockBase just to read its id. The ids keep the order of the strip,
// so comparing two lists compares the order too.
juce::StringArray iids_of (const BlockStripState& strip)
{
    juce::StringArray iids;
    for (const auto& child : strip._tree)
        iids.add (BlockBase (child)._iid);
    return iids;
}

// Gives the first strip of that type, or null if there is none. The callers below pass types taken
// from the strips themselves and use the result directly.
BlockStripState* strip_of (const TheModel& model, const juce::String& type)
{
    for (auto* strip : model.get_strips())
        if (strip->_strip_type.toString() == type)
            return strip;
    return nullptr;
}

/** Every strip of the instance but the MIDI strip (its four fixed blocks are rebuilt by each
    load) offered every block its chain has, one after another, each as the user's own step.
    The blocks the strips took, by strip. */
std::map<juce::String, juce::StringArray> fill_every_strip (TheModel& model, juce::StringArray& refusals)
{
    std::map<juce::String, juce::StringArray> taken;
    for (auto* strip : model.get_strips())
    {
        const auto type = strip->_strip_type.toString();
        if (type == "midi" || strip->_reference_chain == nullptr)
            continue;

        // Each strip has a capture of its own, so its refusals aren't gathered again with those of
        // the next.
        const test::LogCapture log;
        auto* history = model.get_undo_manager();
        history->start_new_transaction ("Fill " + type);
        // The strip is emptied first, so the whole limit is free for the blocks offered below.
        strip->user_action_remove_all();
        for (const auto& block : strip->_reference_chain->_pool)
            strip->user_action_append_block (*block);
        history->stop_transaction();

        for (const auto& line : log.static_errors())
            refusals.add (line);
        // Read back from the strip, not from what was offered, so refused blocks are left out.
        taken[type] = iids_of (*strip);
    }
    return taken;
}

TEST (StripBlockLimit, EveryStripTakesWhatALoadKeepsAndAFullPatchComesBackWhole)
{
    test::Instance instance;
    auto& model = instance.model();

    juce::StringArray refusals;
    const auto taken = fill_every_strip (model, refusals);
    ASSERT_FALSE (taken.empty());

    int refused = 0;
    for (const auto& [type, iids] : taken)
    {
        SCOPED_TRACE (type);
        const int limit = GravokStateReducer::block_limit (type);
        ASSERT_GT (limit, 0);
        const int offered = (int) strip_of (model, type)->_reference_chain->_pool.size();
        ASSERT_GT (offered, limit) << "the chain offers more than the strip holds";
        EXPECT_EQ (iids.size(), limit);
        EXPECT_EQ (strip_of (model, type)->get_block_limit(), limit);
        // With 12 blocks offered and a limit of 8, for example, 4 refusals are expected from that
        // strip.
        refused += offered - limit;
    }
    EXPECT_EQ (refusals.size(), refused) << "one log line for each refused block";
    for (const auto& line : refusals)
        EXPECT_TRUE (line.startsWith ("Can't add pedal ") && line.endsWith (" blocks at most")) << line;

    // What the strips hold survives a load: as a preset file and as a host state.
    test::TempFolder folder;
    const auto file = folder.file ("FULL.gravok");
    ASSERT_TRUE (model._state->save_state_as_file (file, false));
    juce::MemoryBlock blob;
    instance.processor->getStateInformation (blob);

    for (const bool from_file : { true, false })
    {
        SCOPED_TRACE (from_file ? "preset file" : "host state");
        // A fresh instance for each route, so the second can't pass on blocks that the first one
        // loaded.
        test::Instance fresh;
        const test::LogCapture log;
        if (from_file)
            ASSERT_TRUE (fresh.model().set_plugin_state_from_file (file, false));
        else
            fresh.processor->setStateInformation (blob.getData(), (int) blob.getSize());

        // The message loop isn't run between the load and this comparison, so the strips must be
        // complete when the load call returns.
        for (const auto& [type, iids] : taken)
            EXPECT_EQ (iids_of (*strip_of (fresh.model(), type)), iids) << type;
        EXPECT_FALSE (log.texts().joinIntoString ("\n").contains ("too many")) << "the load cut nothing";
    }
}

} // namespace strip_block_limit_test
} // namespace tlvn
