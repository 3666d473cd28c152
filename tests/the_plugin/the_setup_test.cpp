/*
 * Checks how two setups, the synth setup and the instance values, are built on a plugin state,
 * read back and report changes. A fresh fixture serves each test, and a setup file has to be on
 * disk before init_the_setup runs, since that call overlays it on the defaults. Values then change
 * along two paths, through the typed wrappers or on the value tree beneath them, and the tests pin
 * which signals follow and when a setup counts as modified. The last tests bring in a host blob
 * and stored values of the wrong range or type.
 */
#include "core/the_vst.h"
#include "core/user_folders.h"
#include "state/host_blob.h"
#include "support/model_fixture.h"
#include "the_plugin/the_setup.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace the_setup_test
{

const juce::var identity_curve = juce::Array<juce::var> { "LINEAR_CURVE_ID", 2, 0.0, 0.0, 1.0, 1.0 };

// Names the file that init_the_setup overlays on the defaults. It need not exist: the tests that
// write none get plain defaults.
juce::File most_recent_file()
{
    return TheVST::get_user_setup_files_dir().getChildFile ("MOST RECENT.synsetup");
}

class TheSetupTest : public ::testing::Test
{
protected:
    test::ModelFixture model;
    // Declared after model, so it is destroyed first, while the state it was initialised with
    // still exists.
    TheSetups setups;
};

TEST_F (TheSetupTest, BuildsBothSetupsWithTheirDefaultsInTableOrder)
{
    setups.init_the_setup (*model.state);

    const std::pair<const char*, juce::var> defaults[] {
        { "SetupName", "DEFAULT" },
        { "MasterTune", 440.0 },
        { "PBRange", 2.0 },
        { "GlideRange", 2.0 },
        { "CpuMode", 0.0 },
        { "E1Mode", 1 },
        { "E2Mode", 6 },
        { "E3Mode", 0 },
        { "E1CC", 1 },
        { "E2CC", 1 },
        { "E3CC", 1 },
        { "E1Curve", identity_curve },
        { "E2Curve", identity_curve },
        { "E3Curve", identity_curve },
        { "Microtuning", 2 },
    };

    const auto synth = setups._synth_setup->get_value_tree();
    EXPECT_EQ (synth.getType().toString(), "TlvnSynthSetup");
    // The count is exact, so a variable added to the synth setup needs a row in the table above as
    // well.
    ASSERT_EQ (synth.getNumProperties(), 15);
    for (int i = 0; i < 15; ++i)
    {
        const auto& [key, value] = defaults[i];
        EXPECT_EQ (synth.getPropertyName (i).toString(), key) << "in table order";
        // The type has to match too: a PBRange stored as the int 2 would fail against the double
        // 2.0.
        EXPECT_TRUE (synth[key].equalsWithSameType (value)) << key << " is " << synth[key].toString();
    }

    const auto& s = *setups._the_setup;
    EXPECT_EQ (s.master_tune.get(), 440.0);
    EXPECT_EQ (s.e2_mode.get(), 6);
    EXPECT_EQ (s.microtuning.get(), 2);
    EXPECT_TRUE (s.e3_curve.get().equalsWithSameType (identity_curve));
    EXPECT_EQ (setups._instance_vals->poly_cap.get(), 8);
    EXPECT_EQ (setups._instance_vals_setup->get_value_tree().getType().toString(), "KelbInstanceVals");
    // Filling in defaults is not an edit, so both setups start unmodified.
    EXPECT_FALSE (setups._synth_setup->is_modified());
    EXPECT_FALSE (setups._instance_vals_setup->is_modified());
}

TEST_F (TheSetupTest, TheMostRecentSetupOverlaysTheDefaultsAndLeavesThemUnmodified)
{
    // Written the way the setup page writes it: a setup holding only what it was given.
    auto written = std::make_shared<tlvn::Setup> ("TlvnSynthSetup");
    // Only the tuning is written, so the other values checked below show that a key absent from
    // the file keeps its default.
    written->init_var ("MasterTune", 442.0);
    written->save_as_file (most_recent_file(), false);
    EXPECT_EQ (most_recent_file().getParentDirectory(), UserFolders::data_home().getChildFile ("Tolvane/setups"));

    setups.init_the_setup (*model.state);

    const auto& s = *setups._the_setup;
    EXPECT_EQ (s.master_tune.get(), 442.0);
    EXPECT_EQ (s.pb_range.get(), 2.0);
    EXPECT_EQ (s.e2_mode.get(), 6);
    EXPECT_EQ (s.setup_name.get(), "DEFAULT");
    EXPECT_FALSE (setups._synth_setup->is_modified());
    EXPECT_EQ (setups._instance_vals->poly_cap.get(), 8) << "the instance values come from no file";
}

TEST_F (TheSetupTest, ACorruptMostRecentSetupLeavesTheDefaults)
{
    // Asserted because a failed write would leave no file, and the defaults would then appear
    // without any corrupt input being read.
    ASSERT_TRUE (most_recent_file().replaceWithText ("not a setup"));

    setups.init_the_setup (*model.state);

    EXPECT_EQ (setups._the_setup->master_tune.get(), 440.0);
    EXPECT_FALSE (setups._synth_setup->is_modified());
}

// The wrapper's signals and the values' own, in the order they come.
struct Journal : Receiver
{
    // All three signals append to one list, which is what lets a test compare their relative
    // order.
    explicit Journal (TheSetup& setup)
    {
        setup._on_change.connect (this, [this] { events.add ("change"); });
        setup._on_modified_changed.connect (this, [this] (bool m) { events.add (m ? "modified" : "unmodified"); });
        setup.master_tune._on_change.connect (this, [this] (double v) { events.add ("tune " + juce::String (v)); });
    }
    // Unlinks while events still exists, because the connected lambdas write to it through this.
    ~Journal() override { unlink_from_all(); }

    // Returns what arrived since the last call and empties the list, so each check covers one
    // step; no events give an empty string.
    juce::String take()
    {
        auto text = events.joinIntoString (" | ");
        events.clear();
        return text;
    }

    juce::StringArray events;
};

TEST_F (TheSetupTest, ACurveEditOnTheTreeMarksTheSetupModified)
{
    setups.init_the_setup (*model.state);
    Journal journal (*setups._the_setup);
    // A ValueTree is a handle to shared data, so setting a property here edits the setup itself.
    auto tree = setups._synth_setup->get_value_tree();

    const juce::var bent = juce::Array<juce::var> { "LINEAR_CURVE_ID", 2, 0.0, 0.2, 1.0, 1.0 };
    tree.setProperty ("E2Curve", bent, nullptr);
    // The edit gives the first change; turning the flag on adds "modified" and the second change.
    // The next edit finds the flag already on and gives a single change.
    EXPECT_EQ (journal.take(), "change | modified | change");
    EXPECT_TRUE (setups._synth_setup->is_modified());
    EXPECT_TRUE (setups._the_setup->e2_curve.get().equalsWithSameType (bent));

    tree.setProperty ("E2Curve", identity_curve, nullptr);
    EXPECT_EQ (journal.take(), "change") << "already modified";

    // Other keys changed on the tree do not mark it: their owners change them through set_var.
    setups._synth_setup->set_modified (false);
    // Drops the signals caused by resetting the flag, so the next check sees only the PBRange
    // edit.
    journal.take();
    tree.setProperty ("PBRange", 12.0, nullptr);
    EXPECT_EQ (journal.take(), "change");
    EXPECT_FALSE (setups._synth_setup->is_modified());
}

TEST_F (TheSetupTest, AValueSetByTheUserIsCurrentBeforeTheWrapperAnnouncesIt)
{
    setups.init_the_setup (*model.state);
    Journal journal (*setups._the_setup);
    bool current_when_announced = false;
    // Journal is the receiver here too, so its destructor also drops this connection, which refers
    // to a local variable.
    setups._the_setup->_on_change.connect (&journal, [&]
                                           { current_when_announced = setups._the_setup->master_tune.get() == 441.0; });

    setups._the_setup->master_tune.set (440.0);
    EXPECT_EQ (journal.take(), "") << "the default again is no change";
    EXPECT_FALSE (setups._synth_setup->is_modified());

    setups._the_setup->master_tune.set (441.0);
    // The value's own signal comes first, then the wrapper's change, then the flag and the change
    // that goes with it.
    EXPECT_EQ (journal.take(), "tune 441 | change | modified | change");
    EXPECT_TRUE (current_when_announced);
}

TEST_F (TheSetupTest, AHostBlobWithOnlyTheInstanceValuesLeavesTheSynthSetupAlone)
{
    setups.init_the_setup (*model.state);
    int instance_changes = 0;
    Receiver watcher;
    setups._instance_vals->_on_change.connect (&watcher, [&] { ++instance_changes; });
    // Gives the synth setup a value other than its default and the modified flag, so a reset by
    // the blob would show in both.
    setups._the_setup->master_tune.set (441.0);

    // A deep copy, so removing the setups from it leaves the live tree intact.
    auto stored = model.root().createCopy();
    stored.removeChild (stored.getChildWithName ("TlvnSynthSetup"), nullptr);
    stored.removeChild (stored.getChildWithName ("KelbInstanceVals"), nullptr);
    stored.appendChild (juce::ValueTree ("KelbInstanceVals").setProperty ("PolyCap", 5, nullptr), nullptr);
    juce::MemoryBlock blob;
    HostBlob::write_binary (stored, blob);

    ASSERT_TRUE (model.state->set_plugin_state (blob.getData(), int (blob.getSize()), false, {}));

    EXPECT_EQ (setups._instance_vals->poly_cap.get(), 5);
    // Restoring the value announces one change but, unlike a user's edit, does not mark the setup
    // modified.
    EXPECT_EQ (instance_changes, 1);
    EXPECT_FALSE (setups._instance_vals_setup->is_modified());
    EXPECT_EQ (setups._the_setup->master_tune.get(), 441.0) << "the synth setup is left alone";
    EXPECT_TRUE (setups._synth_setup->is_modified());

    const auto& synth = model.state->get_setup();
    EXPECT_EQ (synth._name, "TlvnSynthSetup");
    // Comparing ValueTrees tests whether both refer to the same shared data, so an equal copy
    // would fail.
    EXPECT_EQ (synth._get_tree(), setups._synth_setup->get_value_tree()) << "the live tree, not a copy";
}

TEST_F (TheSetupTest, StoredTuningAndPolyphonyReadAsTheirNearestValidValue)
{
    setups.init_the_setup (*model.state);
    auto synth = setups._synth_setup->get_value_tree();
    auto vals = setups._instance_vals_setup->get_value_tree();

    // As a restored host state or setup file sets them: property by property on the tree.
    const struct
    {
        // Each stored value goes to both properties. Numbers are limited to 410..469 for the
        // tuning and 1..24 for the polyphony, which also rounds: 8.6 reads as 410 and 9. Numeric
        // text is parsed and true counts as 1, while NaN, other text, an array or a void value
        // give the defaults 440 and 8. The 64-bit 1 << 40 reads as the upper limits, not as a
        // wrapped int.
        juce::var stored;
        double tune;
        int cap;
    } cases[] = {
        { 442.0, 442.0, 24 },          { 12, 410.0, 12 },    { 8.6, 410.0, 9 },
        { -5, 410.0, 1 },              { 1e300, 469.0, 24 }, { std::nan (""), 440.0, 8 },
        { "443", 443.0, 24 },          { "loud", 440.0, 8 }, { juce::Array<juce::var> { 1, 2 }, 440.0, 8 },
        { juce::var(), 440.0, 8 },     { true, 410.0, 1 },   { juce::int64 (1) << 40, 469.0, 24 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored.toString());
        synth.setProperty ("MasterTune", c.stored, nullptr);
        vals.setProperty ("PolyCap", c.stored, nullptr);
        EXPECT_EQ (setups._the_setup->master_tune.get(), c.tune);
        EXPECT_EQ (setups._instance_vals->poly_cap.get(), c.cap);

        // Back to a valid value between the cases, so each one is a change.
        synth.setProperty ("MasterTune", 441.0, nullptr);
        // No case expects 441 or 7, so a value left over from this reset cannot pass for a result.
        vals.setProperty ("PolyCap", 7, nullptr);
    }
}

} // namespace
} // namespace tlvn
