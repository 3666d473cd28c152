#include "core/tree_edit.h"
#include "resynth/grain4_set.h"
#include "resynth/nmf_set.h"
#include "state/ids.h"
#include "support/state_fixture.h"
#include "support/test_environment.h"
#include "the_plugin/the_plugin_state.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace sample_swap_undo_test
{

// A decomposition set of a 20 s sample in its stored form, named `name`: the placeholder's
// spectra and envelopes with four grain layers of the longest length the analysis makes.
juce::var twenty_second_set (const juce::String& name, float mark)
{
    auto grains = std::make_shared<Grain4Set>();
    grains->sample_rate = 44100.0;
    grains->pitch = 110.0;
    grains->duration = 20.0;
    grains->name = name;
    for (int k = 0; k < 4; ++k)
    {
        FloatArray::Floats layer;
        layer.insertMultiple (0, 0.0f, Grain4Set::max_layer_length);
        layer.set (k, mark);
        grains->layers.add (std::move (layer));
    }
    for (int at = 0; at < Grain4Set::max_layer_length; at += 401)
        grains->pitch_marks.add (at);

    NMFSet set (true);
    set.name = name;
    set.duration = 20.0;
    set.grain_set = grains;
    return set.get_as_var();
}

juce::String set_name (const juce::var& stored)
{
    const auto* items = stored.getArray();
    return items != nullptr && items->size() > 4 ? items->getReference (4).toString() : juce::String();
}

TEST (SampleSwapUndo, AHundredSwapsOfTwentySecondSetsStayUnderTheBudgetAndTheLastOnesUndo)
{
    test::StateFixture fixture;
    ThePluginState sound (&fixture.model.undo_manager);
    auto& state = fixture.state();
    state.attach_part (&sound);
    auto& um = fixture.model.undo_manager;
    um.clearUndoHistory();

    const size_t bytes_per_set = TreeEdit::bytes_held (twenty_second_set ("probe", 0.0f));
    ASSERT_GT (bytes_per_set, size_t (4 * Grain4Set::max_layer_length) * sizeof (float)) << "megabytes per set";

    constexpr int num_swaps = 100;
    int most_steps = 0;
    for (int i = 0; i < num_swaps; ++i)
    {
        auto tree = state.get_root().createCopy();
        auto incoming = tree.getChildWithName (ID::PARTS).getChildWithName (ID::KELB_SPECIFIC_STATE);
        ASSERT_TRUE (incoming.isValid());
        incoming.setProperty ("NMFSET_1", twenty_second_set ("swap " + juce::String (i), float (i)), nullptr);

        state.set_plugin_state (tree, "switch sound", {}, false);
        ASSERT_EQ (set_name (sound.get_sample_1()), "swap " + juce::String (i));

        EXPECT_LE (um.getNumberOfUnitsTakenUpByStoredCommands(), TlvnUndoManager::max_units) << "after swap " << i;
        most_steps = std::max (most_steps, um.getUndoDescriptions().size());
    }

    // Each step holds the set it replaced and the one it brought: the budget keeps a handful.
    const int steps = um.getUndoDescriptions().size();
    EXPECT_GE (steps, 3);
    EXPECT_LT (steps, num_swaps / 2) << "the oldest swaps went";
    EXPECT_LE (int (size_t (steps) * bytes_per_set), TlvnUndoManager::max_units);
    EXPECT_EQ (um.getUndoDescription(), "switch sound");

    for (int back = 1; back <= 3; ++back)
    {
        ASSERT_TRUE (um.undo());
        EXPECT_EQ (set_name (sound.get_sample_1()), "swap " + juce::String (num_swaps - 1 - back));
    }
    ASSERT_TRUE (um.redo());
    EXPECT_EQ (set_name (sound.get_sample_1()), "swap " + juce::String (num_swaps - 3));

    // Whatever the budget dropped is gone for good; what is left undoes in order to the oldest kept.
    while (um.canUndo())
        um.undo();
    EXPECT_EQ (set_name (sound.get_sample_1()), "swap " + juce::String (num_swaps - 1 - steps));

    test::run_message_loop_for (TheState::load_settling_ms + 50);
}

} // namespace
} // namespace tlvn
