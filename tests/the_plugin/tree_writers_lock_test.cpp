// The host's thread copies the state tree under the state lock; every writer of the tree on the
// message thread must hold that lock too, or the copy can meet a half-made change.

#include "state/ids.h"
#include "state/vt_helpers.h"
#include "support/state_fixture.h"
#include "the_plugin/empty_sample.h"
#include "the_plugin/the_plugin_state.h"

#include <gtest/gtest.h>

#include <functional>

namespace tlvn
{
namespace tree_writers_lock_test
{

// Sees every property change below the root and whether the state lock was held for it.
struct LockWitness : juce::ValueTree::Listener
{
    LockWitness (juce::ValueTree root_, const LockWithCounter& lock_)
        : root (std::move (root_))
        , lock (lock_)
    {
        root.addListener (this);
    }

    ~LockWitness() override { root.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
    {
        ++changes;
        if (lock.get_num_holders() == 0)
            unlocked.add (property.toString());
    }

    juce::ValueTree root;
    const LockWithCounter& lock;
    int changes = 0;
    juce::StringArray unlocked;
};

TEST (StateTreeWriters, EveryMessageThreadWriterHoldsTheStateLock)
{
    EmptySample::set_provider ([] { return juce::var ("EMPTY SLOT"); });
    test::StateFixture f;
    auto& undo = f.model.undo_manager;
    ThePluginState part (&undo);
    f.state().attach_part (&part);

    // A source with a dynamic parameter, for which the registry makes the value, and a modulation.
    juce::ValueTree lfo ("CFO");
    auto dyn = VTHelpers::make_unique_value_tree (ID::DYN_PARAM);
    dyn.setProperty (ID::PARAM_TYPE_ID, "no_such_type", nullptr);
    lfo.appendChild (dyn, nullptr);
    f.strip.tree.appendChild (lfo, nullptr);
    const auto dyn_value = f.model.registry->get_param (VTHelpers::get_object_id_as_string (dyn))->value;

    juce::ValueTree mod (ID::MODULATION_TYPE_ID);
    f.mods.tree.appendChild (mod, nullptr);
    ModulationDepthParam depth (mod, "mod_depth", &undo);
    depth.share_lock (f.model.lock); // as the modulation registry does

    const auto gain = f.model.registry->get_param ("master_gain")->value;

    const auto gesture = [&undo] (FloatValue& value, float value_01)
    {
        return [&undo, &value, value_01]
        {
            undo.start_new_transaction (value._undo_name);
            value.begin_gesture();
            value.set_value_01_as_part_of_gesture (value_01);
            value.end_gesture();
            undo.stop_transaction();
        };
    };

    const struct
    {
        const char* name;
        std::function<void()> write;
    } cases[] = {
        { "add a tag", [&] { part.add_tag ("bass"); } },
        { "remove a tag", [&] { part.remove_tag ("bass"); } },
        { "set the preset notes", [&] { part.set_preset_notes ("warm", false); } },
        { "set the author as a step", [&] { part.set_patch_author ("Ada", true); } },
        { "set the author within a step", [&] { part.set_patch_author ("Grace", false); } },
        { "write the preset metadata",
          [&] { ThePluginState::write_preset_metadata (f.model.root(), part.get_value_tree(), &undo, f.model.lock); } },
        { "a gesture on a dynamic parameter", gesture (*dyn_value, 0.7f) },
        { "a dynamic parameter set without undo", [&] { dyn_value->set_value_01_wo_um (0.2f); } },
        { "a gesture on a modulation depth", gesture (depth, 0.9f) },
        { "a gesture on a host parameter", gesture (*gain, gain->get_value_01() > 0.5f ? 0.2f : 0.8f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LockWitness witness (f.model.root(), *f.model.lock);
        c.write();
        EXPECT_GT (witness.changes, 0) << "the case writes the tree";
        EXPECT_TRUE (witness.unlocked.isEmpty()) << witness.unlocked.joinIntoString (", ");
    }

    EmptySample::set_provider ({});
}

} // namespace
} // namespace tlvn
