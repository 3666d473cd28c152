/*
 * Exercises a setup, which keeps named values in a tree together with a modified flag, and the
 * typed values bound to its keys. A change takes one path whether it comes from a bound value,
 * set_var or the tree itself: the tree changes, the bound value updates and sends its own signal,
 * and listeners connected later hear of the key. For set_var and bound values the modified flag
 * follows last. Most tests attach a Journal after their preparation, so that its text shows just
 * the signals of the steps under test. Loading and saving are checked against the same signals,
 * values and flag.
 */
#include "state/setup.h"
#include "support/forked_child.h"
#include "support/log_capture.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <vector>

namespace tlvn
{
namespace setup_test
{

const juce::String setup_name = "TlvnSynthSetup";

// Every signal of a setup and of its bound values, in the order they came.
struct Journal : Receiver
{
    // Connects at once, so where a test declares its journal decides what is recorded. Bound
    // values made before it have their slots ahead of these.
    explicit Journal (tlvn::Setup& setup)
    {
        setup._on_var_changed.connect (this, [this] (juce::String key, juce::var value)
                                       { events.add ("var " + key + "=" + value.toString()); });
        setup._on_modified_changed.connect (this, [this] (bool m) { events.add (m ? "modified" : "saved"); });
    }
    // Unlinks here and not in the base class, because the slots write to members that are gone by
    // the time the base destructor runs. Declare a journal after the setup and values it listens
    // to, so that it is destroyed first.
    ~Journal() override { unlink_from_all(); }

    template <typename T>
    void watch (SetupVal<T>& value)
    {
        // The slot keeps a reference to the value, which must therefore stay alive as long as the
        // connection.
        value._on_change.connect (this,
                                  [this, &value] (T v)
                                  {
                                      events.add ("change " + value.get_key() + "=" + juce::var (v).toString());
                                      // The value must already read what it announces.
                                      seen_before_signal = seen_before_signal && value.get() == v;
                                  });
    }

    juce::String text() const { return events.joinIntoString (" | "); }

    juce::StringArray events;
    // Once false it stays false, so a single check at the end covers all the signals received.
    bool seen_before_signal = true;
};

TEST (Setup, SetVarComparesByVarEqualityAndMarksModifiedAfterTheChange)
{
    auto setup = std::make_shared<tlvn::Setup> (setup_name);
    setup->init_var ("MasterTune", 2.0);
    // Attached after init_var, which announces a new key and would otherwise be in the journal.
    Journal journal (*setup);

    setup->set_var ("MasterTune", 2); // an int 2 equals the stored double 2.0
    EXPECT_TRUE (journal.events.isEmpty());
    EXPECT_FALSE (setup->is_modified());
    EXPECT_TRUE (setup->get_value_tree()["MasterTune"].isDouble()) << "the stored value was not replaced";

    setup->set_var ("MasterTune", 3.5);
    setup->set_var ("PBRange", 12); // a key it did not have reads as void, so this is a change
    EXPECT_EQ (journal.text(), "var MasterTune=3.5 | modified | var PBRange=12")
        << "the value first, then the flag, and the flag only once";
    EXPECT_TRUE (setup->is_modified());

    setup->set_modified (true);
    EXPECT_EQ (journal.events.size(), 3) << "an unchanged flag is not announced";
}

TEST (Setup, InitVarNeverTouchesTheModifiedFlag)
{
    auto setup = std::make_shared<tlvn::Setup> (setup_name);
    Journal journal (*setup);

    setup->init_var ("CpuMode", 1);
    setup->init_var ("CpuMode", 1);
    EXPECT_EQ (journal.text(), "var CpuMode=1") << "only a real change is announced";
    EXPECT_FALSE (setup->is_modified());

    setup->set_modified (true);
    // The other direction: giving a default must not clear a flag that a user's change has set.
    setup->init_var ("CpuMode", 2);
    EXPECT_TRUE (setup->is_modified());
}

TEST (SetupVal, EachValueFollowsItsOwnKeyBeforeItsSignal)
{
    auto setup = std::make_shared<tlvn::Setup> (setup_name);
    // Constructing a bound value registers its default under the key in the setup's tree, without
    // marking the setup as modified.
    SetupVal<int> poly (setup, "Poly", 5);
    SetupVal<double> tune (setup, "MasterTune", 440.0);
    SetupVal<juce::String> name (setup, "SetupName", "Default");
    SetupVal<juce::var> curve (setup, "E1Curve", juce::Array<juce::var> { "LINEAR_CURVE_ID", 0.0, 0.0, 1.0, 1.0 });
    Journal journal (*setup);
    journal.watch (poly);
    journal.watch (tune);
    journal.watch (name);
    journal.watch (curve);

    EXPECT_EQ (poly.get(), 5);
    EXPECT_EQ (int (setup->get_value_tree()["Poly"]), 5) << "the default is registered";
    EXPECT_FALSE (setup->is_modified()) << "defaults are no user change";

    poly.set (5);
    EXPECT_TRUE (journal.events.isEmpty()) << "setting the current value emits nothing";

    poly.set (6);
    EXPECT_EQ (poly.get(), 6);
    // The value's slot was connected before the journal's: it runs first.
    EXPECT_EQ (journal.text(), "change Poly=6 | var Poly=6 | modified");

    // A change made on the tree itself reaches the value too; conversions follow var's rules.
    journal.events.clear();
    setup->get_value_tree().setProperty ("Poly", "7", nullptr);
    // Text that is no number converts to 0.0, and the bound value takes that rather than its
    // default of 440.0.
    setup->get_value_tree().setProperty ("MasterTune", "loud", nullptr);
    name.set ("Live rig");
    curve.set (juce::Array<juce::var> { "LINEAR_CURVE_ID", 0.0, 0.5, 1.0, 1.0 });
    EXPECT_EQ (poly.get(), 7);
    EXPECT_EQ (tune.get(), 0.0);
    EXPECT_EQ (name.get(), "Live rig");
    EXPECT_EQ (curve.get()[2], juce::var (0.5));
    EXPECT_TRUE (journal.events.contains ("change E1Curve=[Array]"));
    EXPECT_TRUE (journal.seen_before_signal);

    // An equal array is no change.
    journal.events.clear();
    curve.set (juce::Array<juce::var> { "LINEAR_CURVE_ID", 0.0, 0.5, 1.0, 1.0 });
    EXPECT_TRUE (journal.events.isEmpty());

    // Var equality is not symmetric: the value still follows a setting the tree took as changed.
    setup->get_value_tree().setProperty ("E1Curve", true, nullptr);
    EXPECT_EQ (curve.get(), juce::var (true));
    // Var equality converts between types, as with the int 2 and the double 2.0, so the type is
    // checked as well to show that the array was really replaced.
    EXPECT_TRUE (curve.get().isBool());
}

TEST (Setup, SavesAndLoadsSetupFiles)
{
    test::TempFolder folder;
    const auto file = folder.file ("setups/new/Live.synsetup"); // the folder is made on the way

    auto saved = std::make_shared<tlvn::Setup> (setup_name);
    SetupVal<double> saved_tune (saved, "MasterTune", 440.0);
    // Marks the setup as modified, which lets the two saves below show their difference: with
    // false the flag stays, with true it is cleared.
    saved->set_var ("MasterTune", 442.0);
    saved->set_var ("FromFileOnly", "kept");

    EXPECT_EQ (saved->save_as_file (file, false), "Saved setup as " + file.getFullPathName());
    EXPECT_TRUE (saved->is_modified()) << "the automatic save keeps showing unsaved changes";
    EXPECT_EQ (saved->save_as_file (file, true), "Saved setup as " + file.getFullPathName());
    EXPECT_FALSE (saved->is_modified());

    // The file holds only some of the keys the loading setup knows.
    auto loading = std::make_shared<tlvn::Setup> (setup_name);
    SetupVal<double> tune (loading, "MasterTune", 440.0);
    SetupVal<int> bend (loading, "PBRange", 2);
    // Changes the value away from its default and sets the flag before the journal is attached. So
    // 24 can be told from a reset to 2, and the load has a flag to clear.
    bend.set (24);
    Journal journal (*loading);
    journal.watch (tune);

    EXPECT_EQ (loading->load_from_file (file), "Loaded setup from " + file.getFullPathName());
    EXPECT_EQ (tune.get(), 442.0);
    EXPECT_EQ (bend.get(), 24) << "a key the file lacks keeps its value";
    EXPECT_EQ (loading->get_value_tree()["FromFileOnly"].toString(), "kept") << "unknown keys are taken along";
    EXPECT_FALSE (loading->is_modified());
    // Values are announced one by one and the flag comes last, so a listener to "saved" already
    // sees the whole loaded setup. PBRange is absent because the file does not hold it.
    EXPECT_EQ (journal.text(), "change MasterTune=442.0 | var MasterTune=442.0 | var FromFileOnly=kept | saved");

    // Loading clears the flag even when nothing changed.
    loading->set_modified (true);
    loading->load_from_file (file);
    EXPECT_FALSE (loading->is_modified());
}

// Bad files leave every setting and the flag as they were, and say so.
TEST (Setup, ABadFileChangesNothingAndSaysWhy)
{
    test::TempFolder folder;
    test::LogCapture log;

    const auto write_tree = [&] (const juce::String& name, const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        const auto file = folder.file (name);
        file.replaceWithData (out.getData(), out.getDataSize());
        return file;
    };

    // Well formed but with another root type, so only a check of the type can refuse it. Its
    // MasterTune of 1.0 would show if it were loaded anyway.
    juce::ValueTree foreign ("KelbInstanceVals");
    foreign.setProperty ("MasterTune", 1.0, nullptr);
    juce::ValueTree good (setup_name);
    good.setProperty ("MasterTune", 1.0, nullptr);
    juce::MemoryOutputStream good_bytes;
    good.writeToStream (good_bytes);

    const auto missing = folder.file ("missing.synsetup");
    const auto corrupt = folder.file ("corrupt.synsetup");
    // The file ends with the eight bytes of the double and one byte for the child count, so
    // cutting three removes the count and the last two bytes of the number.
    corrupt.replaceWithData (good_bytes.getData(), good_bytes.getDataSize() - 3);
    const auto garbage = folder.file ("garbage.synsetup");
    garbage.replaceWithText ("not a setup at all");
    const auto other_kind = write_tree ("other.synsetup", foreign);

    // A folder gives the same message as a missing file, since there is no file of that name to
    // read.
    const struct
    {
        juce::File file;
        juce::String message;
    } cases[] = {
        { missing, "Cant load setup - the file \"" + missing.getFileName() + "\" does not exist." },
        { folder.get(), "Cant load setup - the file \"" + folder.get().getFileName() + "\" does not exist." },
        { corrupt, "Cant load setup - the file \"corrupt.synsetup\" is not a valid setup file." },
        { garbage, "Cant load setup - the file \"garbage.synsetup\" is not a valid setup file." },
        { other_kind, "Cant load setup - the file \"other.synsetup\" is not a valid setup file." },
    };

    for (const auto& c : cases)
    {
        auto setup = std::make_shared<tlvn::Setup> (setup_name);
        SetupVal<double> tune (setup, "MasterTune", 440.0);
        // 441.0 differs from both the default and the 1.0 in the files, so a reset and a partial
        // load would each be noticed. It also sets the flag that the refused load must leave
        // alone.
        tune.set (441.0);
        Journal journal (*setup);

        EXPECT_EQ (setup->load_from_file (c.file), c.message);
        EXPECT_EQ (tune.get(), 441.0) << c.file.getFileName();
        EXPECT_TRUE (setup->is_modified()) << c.file.getFileName();
        EXPECT_TRUE (journal.events.isEmpty()) << c.file.getFileName();
    }

    // The three are the corrupt, garbage and foreign files; nothing is demanded for the missing
    // file and the folder.
    EXPECT_GE (log.static_errors().size(), 3) << "each rejected file is logged";
}

TEST (Setup, AFifoIsRefusedWithoutWaitingForAWriter)
{
    test::TempFolder folder;
    const auto fifo = folder.file ("waiting.synsetup");
    ASSERT_TRUE (test::make_fifo (fifo));

    // The load runs in a child process because opening a FIFO without a writer may never return.
    // The message is compared inside, as only a yes or no comes back.
    EXPECT_TRUE (test::passes_in_child (
        [&]
        {
            auto setup = std::make_shared<tlvn::Setup> ("fifo test");
            const auto expected =
                "Cant load setup - the file \"waiting.synsetup\" is not a valid setup file: it is not a regular file";
            return setup->load_from_file (fifo) == expected;
        }));
}

TEST (Setup, AFailedSaveKeepsTheOldFileAndTheFlag)
{
    test::TempFolder folder;
    auto setup = std::make_shared<tlvn::Setup> (setup_name);
    setup->set_var ("MasterTune", 443.0);

    // A plain file where the folder should be.
    const auto blocker = folder.file ("setups");
    blocker.replaceWithText ("in the way");
    const auto blocked = blocker.getChildFile ("Live.synsetup");
    EXPECT_EQ (setup->save_as_file (blocked, true),
               "Cant save the setup as the folder \"setups\" cant be created: \"setups\" is a file, not a folder");

    // A folder where the file should be: the complete temporary file cannot replace it.
    const auto target = folder.file ("Live.synsetup");
    // create also makes the missing parent, so Live.synsetup becomes a folder with a file in it,
    // which a file cannot replace.
    ASSERT_TRUE (target.getChildFile ("inside").create().wasOk());
    EXPECT_EQ (setup->save_as_file (target, true),
               "Save failed - could not write the file \"Live.synsetup\": a folder is in the way");
    EXPECT_TRUE (target.getChildFile ("inside").existsAsFile());
    // Counts plain files directly in the folder. The only one is the blocker "setups", since
    // Live.synsetup is a folder; a leftover temporary file would make it two.
    EXPECT_EQ (target.getParentDirectory().findChildFiles (juce::File::findFiles, false).size(), 1)
        << "no temporary file is left behind";
    EXPECT_TRUE (setup->is_modified());
}


TEST (Setup, ItsEditsHoldTheSharedLockWhileTheTreeChanges)
{
    auto lock = std::make_shared<LockWithCounter>();
    auto setup = std::make_shared<tlvn::Setup> (setup_name);
    // Shared before the first edit, so that all three edits below run under this lock.
    setup->share_lock (lock);

    struct Ear : Receiver
    {
        ~Ear() override { unlink_from_all(); }
        juce::Array<int> holders;
    } ear;
    // Reads the count inside the signal, at the moment the tree has just changed, which is when
    // the lock has to be held.
    setup->_on_var_changed.connect (&ear, [&] (juce::String, juce::var) { ear.holders.add (lock->get_num_holders()); });

    setup->init_var ("MasterTune", 440.0);
    setup->set_var ("MasterTune", 441.0);

    juce::ValueTree file_tree (setup_name);
    file_tree.setProperty ("MasterTune", 442.0, nullptr);
    juce::MemoryOutputStream bytes;
    file_tree.writeToStream (bytes);
    // Takes the load path without a file; the last argument only stands in for a file's name.
    setup->_load_from_bytes (bytes.getData(), bytes.getDataSize(), "memory");

    // The values 440, 441 and 442 all differ, so init_var, set_var and the load send one signal
    // each, with one holder every time. The check after it shows that the lock is given back.
    EXPECT_EQ (ear.holders, juce::Array<int> ({ 1, 1, 1 }));
    EXPECT_EQ (lock->get_num_holders(), 0);
}

} // namespace
} // namespace tlvn
