/*
 * Drives TheState through its two outputs, the state blob handed to a host and the preset file,
 * then reads the result back as a tree and compares it with the live one. A SaveJournal connected
 * to the state's signals records the order of events, while the log capture and the fixture's
 * message lists show what was logged and what the user was told. Failures come from real obstacles
 * in a temporary folder or from a fault planted in FileHelper's write steps. The last two tests
 * add competition: first a host save against a parameter flush on another thread, then two forked
 * processes that save into one folder and report through shared memory.
 */
#include "core/file_helper.h"
#include "state/checked_tree_reader.h"
#include "state/ids.h"
#include "state/the_state.h"
#include "support/cpu_time.h"
#include "support/forked_child.h"
#include "support/log_capture.h"
#include "support/state_fixture.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <sys/mman.h>
#include <thread>

namespace tlvn
{
namespace the_state_saving_test
{

juce::ValueTree read_tree (const juce::MemoryBlock& bytes)
{
    // The reader fills in the reason, which is printed if the tree is invalid. EXPECT is used
    // because the fatal ASSERT macros need a function returning void, so the caller goes on with
    // the invalid tree.
    juce::String why;
    auto tree = CheckedTreeReader::read (bytes.getData(), bytes.getSize(), why);
    EXPECT_TRUE (tree.isValid()) << why;
    return tree;
}

juce::ValueTree read_tree (const juce::File& file)
{
    // A failed load is reported with the path, and the bytes that did arrive are still parsed, so
    // a bad file can give two failures.
    juce::MemoryBlock bytes;
    EXPECT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
    return read_tree (bytes);
}

// Records the order in which the saving signals and the listeners' preparation come, marking
// any that runs off the message thread.
struct SaveJournal : Receiver, TheState::Listener
{
    // Connects to the signals and to the listener list, so it has to be constructed before the
    // save whose events are wanted. The lambdas hold a bare pointer to this journal.
    explicit SaveJournal (TheState& state)
    {
        state._on_before_saving_state.connect (this, [this] { add ("before saving"); });
        state._on_before_saving_as_file.connect (this, [this] { add ("before file"); });
        state._on_saved_as_file.connect (this, [this] (juce::File f) { add ("saved " + f.getFileName()); });
        state.add_listener (this);
    }
    // Unlinking in this destructor, while the members still exist, keeps a signal from running a
    // lambda that would use a destroyed mutex or array.
    ~SaveJournal() override { unlink_from_all(); }

    void before_saving_state() override { add ("listener prepares"); }

    // Can be reached from a host's thread as well as the message thread, hence the lock around the
    // array. The suffix makes an exact comparison of the joined events fail when a slot ran on the
    // wrong thread.
    void add (const juce::String& event)
    {
        const std::lock_guard guard (mutex);
        events.add (juce::MessageManager::existsAndIsCurrentThread() ? event : event + " (off the message thread)");
    }

    std::mutex mutex;
    // The tests read this without the mutex, so they must do it after the saving call has returned
    // or its thread has been joined.
    juce::StringArray events;
};

class TheStateSaving : public ::testing::Test
{
protected:
    TheState& state() { return fixture.state(); }
    juce::ValueTree root() { return fixture.model.root(); }

    // Members are built in order and destroyed in reverse, so the state exists before the capture
    // starts and outlives it.
    test::StateFixture fixture;
    test::LogCapture log;
};

TEST_F (TheStateSaving, TheBinaryHostBlobCarriesCopiesOfBothSetupsAsItsLastChildren)
{
    // The values differ from those of an untouched setup, for example 6 against the PolyCap of 8
    // that the XML test finds, so a blob written from defaults would be noticed.
    fixture.synth_setup->set_var ("SetupName", "Live rig");
    fixture.instance_vals->set_var ("PolyCap", 6);
    fixture.strip.tree.setProperty ("level", 7, nullptr);
    SaveJournal journal (state());
    // A ValueTree is a handle to a shared node. Without createCopy() both sides of the later
    // comparison would be the same node, and it would hold whatever the save did.
    const auto live_before = root().createCopy();

    juce::MemoryBlock blob;
    // The block starts with 11 foreign bytes. They must be replaced and not appended to, or the
    // reader would meet them at the front.
    blob.append ("old content", 11);
    state().get_plugin_state (blob, false);

    const auto stored = read_tree (blob);
    ASSERT_EQ (stored.getType().toString(), "Kelb_Plugin");
    const auto types = test::child_types (stored);
    ASSERT_GE (types.size(), 3);
    // Cutting after the last "PARAM," leaves the types that follow the parameters, so this checks
    // both their order and that nothing else stands between or after them.
    EXPECT_EQ (types.joinIntoString (",").fromLastOccurrenceOf ("PARAM,", false, false),
               "PARTS,TlvnSynthSetup,KelbInstanceVals");
    EXPECT_EQ (types.size() - 3, fixture.model.processor.getParameters().size()) << "one PARAM per host parameter";

    // With n children the synth setup is at n - 2 and the instance values at n - 1, in line with
    // the type order checked above.
    EXPECT_EQ (stored.getChild (types.size() - 2)["SetupName"].toString(), "Live rig");
    EXPECT_EQ (int (stored.getChild (types.size() - 1)["PolyCap"]), 6);
    EXPECT_EQ (int (stored.getChildWithName (ID::PARTS).getChildWithName (ID::MOD_SRC_TREE)["level"]), 7);

    // The live trees stay where they were: the setups are standalone, the root unchanged.
    EXPECT_FALSE (fixture.synth_setup->get_value_tree().getParent().isValid());
    EXPECT_FALSE (fixture.instance_vals->get_value_tree().getParent().isValid());
    EXPECT_TRUE (root().isEquivalentTo (live_before));

    // A host blob raises neither "before file" nor "saved"; those two belong to the preset file.
    EXPECT_EQ (journal.events.joinIntoString (" | "), "before saving | listener prepares");
    const auto lines = log.new_lines().joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("stored the current setup 'Live rig'"));
    EXPECT_TRUE (lines.contains ("stored the current instance values'"));
}

TEST_F (TheStateSaving, TheXmlHostBlobIsFramedSingleLineXml)
{
    // An ampersand, quotes and a line break each need escaping in an XML attribute. The break must
    // come out as &#10;, or the text would no longer be a single line.
    fixture.synth_setup->set_var ("SetupName", "A&B \"live\"\nrig");

    juce::MemoryBlock blob;
    state().get_plugin_state (blob, true);

    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());
    const auto size = blob.getSize();
    // The frame takes 9 bytes: 4 of marker, 4 of length and a closing zero. A text of 100 bytes
    // thus gives a blob of 109 with 100 in the length field. The assertion also keeps the unsigned
    // size - 9 below from wrapping round.
    ASSERT_GT (size, 9u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (blob.getData()), 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), juce::uint32 (size - 9));
    EXPECT_EQ (bytes[size - 1], 0);

    // Skips the 8 bytes of marker and length and leaves out the closing zero.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, int (size - 9));
    // A space follows the XML declaration where a formatted document would have a line break.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Kelb_Plugin><PARAM id=\"")) << text;
    EXPECT_TRUE (text.endsWith ("<TlvnSynthSetup SetupName=\"A&amp;B &quot;live&quot;&#10;rig\" MasterTune=\"440.0\"/>"
                                "<KelbInstanceVals PolyCap=\"8\"/></Kelb_Plugin>"))
        << text.getLastCharacters (200);
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_FALSE (text.containsChar (0));
}

TEST_F (TheStateSaving, APresetIntoAMissingFolderTakesItsNameFromTheFileAndLeavesTheStateClean)
{
    test::TempFolder folder;
    // Neither of the two folders in this path exists yet, so the save has to create them before it
    // can write.
    const auto file = folder.file ("USER PRESETS/Leads/My Patch.gravok");

    // The model's metadata handler writes onto the live root right before the copy.
    struct Metadata : Receiver
    {
        ~Metadata() override { unlink_from_all(); }
    } metadata;
    state()._on_before_saving_as_file.connect (&metadata, [this] { root().setProperty ("Q_TAGS", "bass", nullptr); });
    SaveJournal journal (state());

    // Name, file name and flag all start with values the save must change, so the expectations
    // after it cannot hold by accident.
    state().set_and_validate_patch_name ("Old", false);
    fixture.model.parts().setProperty (ID::PATCH_FILENAME, "/elsewhere/Old.gravok", nullptr);
    state().set_has_unsaved_changes (true);

    juce::MemoryBlock blob;
    state().get_plugin_state (blob, false); // a host blob first must leave no setup behind
    // Drops what the host blob recorded, so the order checked below belongs to the file save
    // alone.
    journal.events.clear();

    EXPECT_TRUE (state().save_state_as_file (file, true));

    ASSERT_TRUE (file.existsAsFile());
    const auto stored = read_tree (file);
    const auto stored_parts = stored.getChildWithName (ID::PARTS);
    EXPECT_EQ (stored_parts[ID::PATCH_NAME_ID].toString(), "My Patch");
    // The path stays out of the file although the live state does take it over, as
    // get_patch_file_name() shows further down.
    EXPECT_FALSE (stored_parts.hasProperty (ID::PATCH_FILENAME));
    EXPECT_TRUE (bool (stored_parts[ID::UNSAVED_STATE])) << "the flag as it was before the save";
    EXPECT_EQ (stored["Q_TAGS"].toString(), "bass");
    EXPECT_EQ (test::child_types (stored).joinIntoString (",").fromLastOccurrenceOf ("PARAM,", false, false), "PARTS")
        << "no setups in a preset";

    EXPECT_EQ (state().get_patch_name(), "My Patch");
    EXPECT_EQ (state().get_patch_file_name(), file.getFullPathName());
    EXPECT_FALSE (state().has_unsaved_changes());
    EXPECT_EQ (state().get_current_preset_file(), file);
    // The file signal comes ahead of the listeners, so they prepare with the metadata already on
    // the root. The "saved" signal closes the sequence, after the write.
    EXPECT_EQ (journal.events.joinIntoString (" | "),
               "before saving | before file | listener prepares | saved My Patch.gravok");
    EXPECT_EQ (fixture.messages->infos, juce::StringArray ("Saved as \"My Patch.gravok\""));
    EXPECT_TRUE (fixture.messages->errors.isEmpty());
    const auto logged = log.new_lines().joinIntoString ("\n");
    EXPECT_TRUE (logged.contains ("saved state"));
    EXPECT_TRUE (logged.contains ("Successfully wrote current state as 'My Patch.gravok'"));
}

TEST_F (TheStateSaving, WithoutRememberThePresetFileStaysButTheFileNameFollowsAndOldContentGoes)
{
    test::TempFolder folder;
    const auto file = folder.file ("Pad.gravok");
    // This makes 220,000 bytes of old text. A save that wrote over the start of the file without
    // shortening it would leave a long rest behind.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("old preset ", 20000)));
    const auto previous = folder.file ("Earlier.gravok");
    // A different file is remembered beforehand, so that "unchanged" can be told from "set to the
    // new target".
    state().set_current_preset_file (previous);

    EXPECT_TRUE (state().save_state_as_file (file, false));

    EXPECT_EQ (state().get_current_preset_file(), previous);
    EXPECT_EQ (state().get_patch_file_name(), file.getFullPathName());

    // Exactly one tree: nothing of the longer old file is left after it.
    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    // Writing the parsed tree out again gives the length that one tree needs. Bytes left behind it
    // in the file would make the two sizes differ.
    juce::MemoryBlock rewritten;
    {
        // The inner scope matters: the stream may allocate more than it uses and trims the block
        // to the written length in its destructor, so the size must be read after that.
        juce::MemoryOutputStream out (rewritten, false);
        read_tree (written).writeToStream (out);
    }
    EXPECT_EQ (written.getSize(), rewritten.getSize());
    EXPECT_EQ (folder.get().findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no).size(),
               1)
        << "the target and nothing temporary";
}

TEST_F (TheStateSaving, AFailedSaveKeepsTheOldFileAndReportsIt)
{
    test::TempFolder folder;

    // One way for a save to fail. `arrange` puts the obstacle in place just before the save,
    // `failed_step` is the step the log must name, and `shown` is the exact text for the user.
    struct Case
    {
        const char* name;
        juce::File target;
        std::function<void()> arrange;
        const char* failed_step;
        const char* shown;
    };

    // Both are just paths until their case runs. `blocker` then becomes a plain file where the
    // target needs a folder, and `taken` becomes a folder with a file in it where the target
    // should be.
    const auto blocker = folder.file ("not a folder");
    const auto taken = folder.file ("Taken.gravok");

    // A full disk and a read-only folder cannot be made here: the write seam fails the step.
    const auto fail_at = [] (const char* at, int error_number) {
        // Two lambdas deep: the outer one is stored as `arrange` and plants the fault when its
        // case runs, not while the table is built. The planted one returns the error number for
        // the named step and 0, no fault, for other steps.
        return [at, error_number] { FileHelper::set_write_fault ([=] (const juce::File&, const juce::String& step) {
                                        return step == at ? error_number : 0;
                                    }); };
    };
    // The first two cases meet real obstacles on disk. The other three share one target and differ
    // in the step and error number, which must lead to different texts for the user.
    const Case cases[] = {
        { "the folder is a file", blocker.getChildFile ("Lead.gravok"),
          [&] { ASSERT_TRUE (blocker.replaceWithText ("in the way")); }, "open",
          "Save failed - could not write the file \"Lead.gravok\": a file is in the way of a folder" },
        { "the target is a folder", taken, [&] { ASSERT_TRUE (taken.getChildFile ("inside").create().wasOk()); },
          "replace", "Save failed - could not write the file \"Taken.gravok\": a folder is in the way" },
        { "a read-only folder", folder.file ("Lead.gravok"), fail_at ("open", EROFS), "open",
          "Save failed - could not write the file \"Lead.gravok\": the folder is read-only" },
        { "no permission", folder.file ("Lead.gravok"), fail_at ("open", EACCES), "open",
          "Save failed - no permission to access the file \"Lead.gravok\": permission denied" },
        { "a full disk", folder.file ("Lead.gravok"), fail_at ("write", ENOSPC), "write",
          "Save failed - could not write the file \"Lead.gravok\": the disk is full" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // An ASSERT failing inside `arrange` leaves just that lambda, not the test, so the loop
        // carries on with the save.
        c.arrange();
        fixture.messages->errors.clear();
        // The cases share one state, so name, file name, flag and remembered file are set afresh
        // each time, and any of them changed by the failed save shows up below.
        state().set_and_validate_patch_name ("Before", false);
        fixture.model.parts().setProperty (ID::PATCH_FILENAME, "/elsewhere/Before.gravok", nullptr);
        state().set_has_unsaved_changes (true);
        const auto remembered = folder.file ("Before.gravok");
        state().set_current_preset_file (remembered);
        SaveJournal journal (state());
        const test::LogCapture case_log;

        EXPECT_FALSE (state().save_state_as_file (c.target, true)) << "the failure reaches the caller";

        const auto path = c.target.getFullPathName();
        // The fault is set through a static function and outlives this case, so it is taken out
        // before the next one starts.
        FileHelper::set_write_fault ({});
        EXPECT_EQ (fixture.messages->errors, juce::StringArray (c.shown));
        EXPECT_TRUE (case_log.new_lines().joinIntoString ("\n").contains (
            juce::String ("ERROR - Can't save current state - failed to ") + c.failed_step + " " + path));
        EXPECT_EQ (state().get_patch_name(), "Before") << "a failed save renames nothing";
        EXPECT_EQ (state().get_patch_file_name(), "/elsewhere/Before.gravok");
        EXPECT_TRUE (state().has_unsaved_changes());
        EXPECT_EQ (state().get_current_preset_file(), remembered);
        // "before saving" does not contain "saved", so the signals that come ahead of the write do
        // not trip this check.
        EXPECT_FALSE (journal.events.joinIntoString (" | ").contains ("saved"));
    }

    EXPECT_TRUE (taken.getChildFile ("inside").existsAsFile()) << "what was there stays";
    EXPECT_TRUE (fixture.messages->infos.isEmpty());
}

TEST_F (TheStateSaving, AHostSaveCarriesTheCurrentValuesWithoutTouchingTheLiveTreeOrTheHistory)
{
    auto& undo = fixture.model.undo_manager;
    undo.start_new_transaction ("Set author name.");
    fixture.strip.tree.setProperty ("level", 4, &undo);
    undo.stop_transaction();
    // Taken after the user's step was closed. A save that wrote to the live tree through the undo
    // manager would show up as another action here or as a new description.
    const int actions_before = undo.getNumActionsInCurrentTransaction();
    const auto descriptions_before = undo.getUndoDescriptions();

    // Automation the parameter-state object has not written into the tree yet.
    auto& gain = fixture.model.processor.parameter ("master_gain");
    // Picks a value on the other side of the middle, so it always differs from the current one:
    // 0.9 becomes 0.2 and 0.3 becomes 0.8.
    gain.setValueNotifyingHost (gain.getValue() > 0.5f ? 0.2f : 0.8f);
    const auto live_before = root().createCopy();
    SaveJournal journal (state());

    juce::MemoryBlock blob;
    // The temporary thread plays the host's part and is joined in the same statement, so the blob
    // and the journal can be read straight after it.
    std::thread ([&] { state().get_plugin_state (blob, false); }).join();
    EXPECT_TRUE (journal.events.isEmpty()) << "no slot or listener runs on the host's thread: "
                                           << journal.events.joinIntoString (" | ");

    const auto stored = read_tree (blob);
    // The tree stores the value in the parameter's own range, so the normalised 0 to 1 value is
    // converted before the comparison.
    EXPECT_EQ (float (test::find_param (stored, "master_gain")["value"]), gain.convertFrom0to1 (gain.getValue()));
    EXPECT_EQ (test::child_types (stored.getChildWithName (ID::PARTS)), test::child_types (state().get_parts_tree()));
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), actions_before) << "nothing joined the user's last step";
    EXPECT_EQ (undo.getUndoDescriptions(), descriptions_before);
    EXPECT_TRUE (root().isEquivalentTo (live_before)) << "the live tree is not written";

    // The preset file is made the same way.
    test::TempFolder folder;
    // This save runs on the test's own thread, so the signals do fire here, unlike for the blob
    // above.
    state().save_state_as_file (folder.file ("Copy.gravok"), false);
    EXPECT_EQ (float (test::find_param (read_tree (folder.file ("Copy.gravok")), "master_gain")["value"]),
               gain.convertFrom0to1 (gain.getValue()));
    EXPECT_TRUE (journal.events.contains ("before saving")) << journal.events.joinIntoString (" | ");
}

// The parameter-state object writes host parameter values into the tree under its own lock, on
// the message thread from its timer or on the host's thread inside copyState(); the host's thread
// takes that lock inside the state lock when it writes the blob. Marking the state dirty from
// such a write must neither wait for the state lock nor change the state on the host's thread.
TEST_F (TheStateSaving, AHostSaveWhileParameterValuesAreFlushedNeitherDeadlocksNorMarksDirtyOffTheMessageThread)
{
    // Messages already queued get handled first and the flag is cleared after them, so a dirty
    // mark seen later comes from the two threads below.
    test::run_message_loop_for (100);
    state().set_has_unsaved_changes (false);

    struct Ear : Receiver
    {
        ~Ear() override { unlink_from_all(); }
        // Atomic because the slot could run on either of the two threads if the state announced
        // from there, which is the very thing being counted.
        std::atomic<int> off_message_thread { 0 };
        std::atomic<int> dirty { 0 };
    } ear;
    state()._on_unsaved_state_change.connect (&ear,
                                              [&ear] (bool value)
                                              {
                                                  if (! juce::MessageManager::existsAndIsCurrentThread())
                                                      ++ear.off_message_thread;
                                                  if (value)
                                                      ++ear.dirty;
                                              });

    auto& gain = fixture.model.processor.parameter ("master_gain");
    auto& attack = fixture.model.processor.parameter ("z00_main_adsr_A");
    const float gain_01 = gain.getValue() > 0.5f ? 0.2f : 0.8f;
    const float attack_01 = attack.getValue() > 0.5f ? 0.2f : 0.8f;

    // The flusher waits for host_holds before it writes. The host thread then waits until the
    // flusher is done or blocked before it makes the blob. The two done flags let the main thread
    // wait with a time limit, which join() could not do.
    std::atomic<bool> host_holds { false }, host_done { false }, flusher_done { false };
    std::atomic<long> flusher_number { 0 };
    juce::MemoryBlock blob;

    std::thread host (
        [&]
        {
            {
                // Held through the whole handshake, so the flusher's write falls within the time
                // the state lock is taken. The lock is recursive, so this thread can take it
                // again.
                const LockWithCounter::ScopedLock lock (*fixture.model.lock);
                host_holds = true;
                // The flusher writes first, or, were the locks taken in opposite orders, waits for
                // this thread's lock.
                while (! flusher_done && ! (flusher_number != 0 && test::thread_is_waiting (flusher_number)))
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                // Were the flusher blocked on the state lock while holding the parameter lock,
                // this call would need that second lock and neither thread could go on. The
                // deadline below catches that.
                state().get_plugin_state (blob, false);
            }
            // Set outside the lock's scope, so a true value also means that the state lock has
            // been released.
            host_done = true;
        });

    // Stands in for the parameter-state object's timer: a write under its lock while the host's
    // thread holds the state lock, then one more value for the host's own copy to write.
    std::thread flusher (
        [&]
        {
            // Published before the wait, since the host thread takes 0 to mean that there is no
            // thread to ask about yet.
            flusher_number = test::this_thread_number();
            while (! host_holds)
                std::this_thread::yield();
            gain.setValueNotifyingHost (gain_01);
            fixture.model.processor.apvts.copyState();
            attack.setValueNotifyingHost (attack_01);
            flusher_done = true;
        });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (test::hang_guard_ms);
    // The main thread sleeps here and does not run the message loop, so whatever the two threads
    // post stays queued. That is why the flag can still be expected clean after the joins.
    while (! (host_done && flusher_done) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    if (! (host_done && flusher_done))
    {
        // The two threads wait for each other for good; nothing can be cleaned up.
        std::fputs ("deadlock between the state lock and the parameter-state object's lock\n", stderr);
        // _Exit skips destructors, and that is needed: destroying a std::thread that is still
        // joinable ends in std::terminate, while joining would hang. As it need not flush streams
        // either, the message is flushed first.
        std::fflush (stderr);
        std::_Exit (1);
    }

    host.join();
    flusher.join();

    const auto stored = read_tree (blob);
    EXPECT_NEAR (float (test::find_param (stored, "master_gain")["value"]), gain.convertFrom0to1 (gain_01), 0.01f);

    EXPECT_EQ (ear.off_message_thread.load(), 0);
    EXPECT_FALSE (state().has_unsaved_changes()) << "not before the message thread gets to it";

    // The changes still count, on the message thread.
    ASSERT_TRUE (test::run_message_loop_until ([&] { return state().has_unsaved_changes(); }));
    // Two parameters changed, yet the flag went from clean to dirty once and is announced once.
    EXPECT_EQ (ear.dirty.load(), 1);
    EXPECT_EQ (ear.off_message_thread.load(), 0);
}

// Two instances in two processes on one user folder, as two hosts run them: each round both
// pick the next free name beside the same preset (SAVE, then VERSIONIZE), then both save at once.
struct SaveRace
{
    static constexpr int instances = 2;
    static constexpr int rounds = 20;
    static constexpr size_t text_size = 200;

    // The struct lives in memory shared by the processes, so it holds fixed arrays and an atomic
    // counter. Strings or containers would keep their contents on a heap that is private to each
    // process.
    std::atomic<int> arrived { 0 };
    char said[instances][rounds][text_size];  // the message line after the save
    char named[instances][rounds][text_size]; // the patch file the state names after it

    /** Waits until every instance has come `count` times in all; false after the time limit. */
    bool meet (int count)
    {
        // The counter is not reset between meetings; the target grows instead. With two instances
        // the third meeting opens at 6 arrivals. Both must therefore count their meetings in the
        // same sequence, and the test is for "fewer than", since a fast instance may already have
        // arrived at the next one.
        arrived.fetch_add (1);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        while (arrived.load() < count * instances)
        {
            // If the other process has left early, its arrival never comes, and this limit turns
            // the endless wait into a failure.
            if (juce::Time::getMillisecondCounterHiRes() - start > test::child_time_limit_ms)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    static void copy (char* into, const juce::String& text)
    {
        // strncpy writes no terminator when the text fills the space, so at most 199 bytes are
        // copied and the last one is set to zero. Longer text is cut.
        std::strncpy (into, text.toRawUTF8(), text_size - 1);
        into[text_size - 1] = 0;
    }
};

TEST_F (TheStateSaving, TwoProcessesSavingTheNextFreeNameAtOnceEachGetAFileOfTheirOwn)
{
    test::TempFolder folder;
    const auto existing = folder.file ("THE GRAVOK.gravok");
    ASSERT_TRUE (state().save_state_as_file (existing, false));

    // Mapped as shared before the fork, so what the children write is visible to the parent. A
    // failed mmap returns MAP_FAILED, not null.
    void* memory = ::mmap (nullptr, sizeof (SaveRace), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE (memory, MAP_FAILED);
    auto* race = new (memory) SaveRace();

    // Runs in a child, where the parent cannot see a failed expectation, so the outcome travels as
    // the exit code: 0 for done, 1 for a failed save, 2 for a partner that did not arrive.
    const auto instance = [&] (int w) {
        int meetings = 0;
        for (int r = 0; r < SaveRace::rounds; ++r)
        {
            // What this instance's patch holds this round.
            fixture.strip.tree.setProperty ("level", w * 1000 + r, nullptr);
            if (! race->meet (++meetings))
                return 2;
            const auto chosen = FileHelper::get_non_existing_sibeling (existing);
            // Holds both until each has picked its name from the same folder contents. Without it
            // one could save before the other looks, and there would be no contest for the name.
            if (! race->meet (++meetings))
                return 2;
            // The file written may have another name than `chosen`, because the other process can
            // take that one first. The name is therefore read back from the state.
            if (! state().save_state_as_file (chosen, true, TheState::SaveTarget::new_name))
                return 1;
            SaveRace::copy (race->said[w][r], fixture.messages->infos[fixture.messages->infos.size() - 1]);
            SaveRace::copy (race->named[w][r], state().get_patch_file_name());
            // Ends the round when both files are written and noted, so that the next search for a
            // free name sees them.
            if (! race->meet (++meetings))
                return 2;
        }
        return 0;
    };

    std::vector<pid_t> children;
    for (int w = 0; w < SaveRace::instances; ++w)
    {
        const pid_t pid = ::fork();
        ASSERT_GE (pid, 0);
        // The child leaves through _exit, so it runs neither the rest of the test nor the exit
        // handlers and destructors it inherited from the parent.
        if (pid == 0)
            ::_exit (instance (w));
        children.push_back (pid);
    }
    for (const auto pid : children)
    {
        int status = 0;
        ASSERT_EQ (::waitpid (pid, &status, 0), pid);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "exit " << WEXITSTATUS (status);
    }

    // The preset saved before the fork plus 2 times 20 saves makes 41 files.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 1 + SaveRace::instances * SaveRace::rounds)
        << "no save replaced another, and nothing temporary stays";

    std::set<juce::String> names;
    for (int w = 0; w < SaveRace::instances; ++w)
    {
        for (int r = 0; r < SaveRace::rounds; ++r)
        {
            const juce::File file (juce::String (race->named[w][r]));
            SCOPED_TRACE (file.getFileName() + " of instance " + juce::String (w) + ", round " + juce::String (r));
            names.insert (file.getFileName());
            EXPECT_EQ (file.getParentDirectory(), folder.get());
            EXPECT_EQ (juce::String (race->said[w][r]), "Saved as \"" + file.getFileName() + "\"")
                << "the message names the file written";
            ASSERT_TRUE (file.existsAsFile());
            const auto parts = read_tree (file).getChildWithName (ID::PARTS);
            // Instance 1 in round 3 must find 1003 in its file; another number would mean that one
            // process had written over the other's patch.
            EXPECT_EQ (int (parts.getChildWithName (ID::MOD_SRC_TREE)["level"]), w * 1000 + r) << "its own patch";
            // The name stored inside must match the file that was written, even where that is not
            // the one first chosen.
            EXPECT_EQ (parts[ID::PATCH_NAME_ID].toString(), file.getFileNameWithoutExtension());
        }
    }
    EXPECT_EQ ((int) names.size(), SaveRace::instances * SaveRace::rounds);

    // Placement new has no matching delete, and unmapping the pages runs no destructor, so it is
    // called by hand first.
    race->~SaveRace();
    ::munmap (memory, sizeof (SaveRace));
}

} // namespace
} // namespace tlvn
