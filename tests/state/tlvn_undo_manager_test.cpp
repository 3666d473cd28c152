/*
 * Drives a TlvnUndoManager and checks what it keeps for undo, which signals it sends and which log
 * lines it writes. The tests that look at the log pick out their lines by one shared instance
 * number, and an Ear linked to the manager records its signals. Transaction names arrive during
 * the call itself, while change signals arrive only once the message loop has run. The last test
 * turns to which steps a limited history drops.
 */
#include "state/tlvn_undo_manager.h"
#include "core/tree_edit.h"
#include "support/log_capture.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <vector>

namespace tlvn
{
namespace tlvn_undo_manager_test
{

constexpr int instance = 7;
const juce::Identifier prop ("gain");

// The texts of the lines written at the test's instance number.
juce::StringArray instance_texts (const test::LogCapture& log)
{
    // Only lines holding "(7) " count, and the text up to and including that marker is cut off, so
    // a line ending in "(7) New UNDO action" is returned as "New UNDO action".
    const juce::String marker = "(" + juce::String (instance) + ") ";
    juce::StringArray texts;
    for (const auto& line : log.new_lines())
        if (line.contains (marker))
            texts.add (line.fromFirstOccurrenceOf (marker, false, false));
    return texts;
}

// Records what the manager announces. Declare it after the manager, so that it is destroyed and
// unlinked first.
struct Ear : Receiver
{
    explicit Ear (TlvnUndoManager& um)
    {
        um._on_new_transaction.connect (this, [this] (juce::String name) { transactions.push_back (name); });
        um._on_action.connect (this, [this] { ++actions; });
    }
    // The connected lambdas write to the members through this, so the links must go before the
    // members are destroyed, which happens right after this body.
    ~Ear() override { unlink_from_all(); }

    std::vector<juce::String> transactions;
    // Counts signals, not edits: it can stay below the number of changes made.
    int actions = 0;
};

TEST (TlvnUndoManager, ATransactionIsLoggedAnnouncedAndUndoneAsOneStep)
{
    test::LogCapture log;
    TlvnUndoManager um (instance);
    Ear ear (um);
    juce::ValueTree tree ("T");
    // Written without an undo manager, so this value is outside the history and is where undo has
    // to stop.
    tree.setProperty (prop, 1, nullptr);

    um.start_new_transaction ("A");
    EXPECT_EQ (um._current_transaction, "A");
    tree.setProperty (prop, 2, &um);
    tree.setProperty (prop, 3, &um);
    um.stop_transaction();
    EXPECT_EQ (um._current_transaction, "");

    EXPECT_EQ (ear.transactions, std::vector<juce::String> { "A" });
    // The whole list is compared, so the order counts and an extra line fails the test.
    EXPECT_EQ (instance_texts (log),
               juce::StringArray ({ "TlvnUndoManager: transaction started: A", "New UNDO transaction: A",
                                    "TlvnUndoManager: transaction ended: A" }));

    // Change messages arrive on the message loop, several changes possibly as one.
    EXPECT_TRUE (test::run_message_loop_until ([&] { return ear.actions > 0; }));
    // Checked only after an action signal has arrived. Before that, the line could be missing just
    // because no change message had been delivered.
    EXPECT_FALSE (instance_texts (log).contains ("New UNDO action")) << "off by default";

    EXPECT_EQ (um.getUndoDescription(), "A");
    ASSERT_TRUE (um.undo());
    // The property went 1, 2, 3. One undo must give 1, not 2, and leave nothing more to undo.
    EXPECT_EQ (int (tree[prop]), 1) << "both changes are one step";
    EXPECT_FALSE (um.canUndo());
}

TEST (TlvnUndoManager, TransactionsDoNotNest)
{
    test::LogCapture log;
    TlvnUndoManager um (instance);
    juce::ValueTree tree ("T");

    um.start_new_transaction ("A");
    tree.setProperty (prop, 1, &um);
    // Starts B while A is still open. A's step is closed without an "ended" line, and the single
    // stop below names B.
    um.start_new_transaction ("B");
    tree.setProperty (prop, 2, &um);
    um.stop_transaction();

    EXPECT_TRUE (instance_texts (log).contains ("TlvnUndoManager: transaction ended: B"));
    EXPECT_FALSE (instance_texts (log).contains ("TlvnUndoManager: transaction ended: A"));

    ASSERT_TRUE (um.undo());
    EXPECT_EQ (int (tree[prop]), 1) << "the second start began a step of its own";
    EXPECT_EQ (um.getUndoDescription(), "A");
}

TEST (TlvnUndoManager, TrackingAndActionLoggingSwitches)
{
    {
        // Without tracking the framework transaction, the signal and its line remain.
        test::LogCapture log;
        TlvnUndoManager um (instance);
        Ear ear (um);
        // Tracking governs the started and ended lines: the exact list below holds neither of
        // them.
        um._track_transactions = false;

        um.start_new_transaction ("X");
        um.stop_transaction();

        EXPECT_EQ (ear.transactions, std::vector<juce::String> { "X" });
        EXPECT_EQ (um._current_transaction, "");
        EXPECT_EQ (instance_texts (log), juce::StringArray ({ "New UNDO transaction: X" }));
    }
    {
        // A stop without a start names nothing; with its switch on, every change is logged.
        test::LogCapture log;
        TlvnUndoManager um (instance);
        Ear ear (um);
        um._log_new_actions = true;
        juce::ValueTree tree ("T");

        um.stop_transaction();
        // Called directly on the framework's own interface, so no name is set and no transaction
        // signal is needed for the change to be logged.
        um.beginNewTransaction();
        tree.setProperty (prop, 5, &um);
        ASSERT_TRUE (test::run_message_loop_until ([&] { return ear.actions > 0; }));

        const auto texts = instance_texts (log);
        EXPECT_EQ (texts[0], "TlvnUndoManager: transaction ended: ");
        EXPECT_TRUE (texts.contains ("New UNDO action"));
    }
}

TEST (TlvnUndoManager, TheHistoryIsBoundedByBytesNotBySteps)
{
    // Small edits: far more than any step count a history used to keep, all still undoable.
    {
        TlvnUndoManager um (instance);
        juce::ValueTree tree ("T");
        // Minus one differs from each value the loop writes, so even the edit to 0 is a real
        // change, and seeing it again shows that all 2000 steps were undone.
        tree.setProperty (prop, -1, nullptr);
        for (int i = 0; i < 2000; ++i)
        {
            um.start_new_transaction ("edit " + juce::String (i));
            TreeEdit::set_property (tree, prop, i, &um);
            um.stop_transaction();
        }
        EXPECT_EQ (um.getUndoDescriptions().size(), 2000);
        while (um.canUndo())
            um.undo();
        EXPECT_EQ (int (tree[prop]), -1);
    }

    // Large steps under a small budget: the oldest go first, the newest stays even when it alone
    // is larger than the whole budget, and it still undoes.
    {
        constexpr int mb = 1 << 20;
        TlvnUndoManager um (instance);
        um.setMaxNumberOfStoredUnits (10 * mb, TlvnUndoManager::min_transactions);
        juce::ValueTree tree ("T");

        // Each step writes a zero-filled block and its own number. The sizes passed in differ from
        // step to step, since a block equal to the old one would be no change, and the number
        // tells which state an undo has restored.
        const auto step = [&] (int i, int bytes)
        {
            um.start_new_transaction ("step " + juce::String (i));
            TreeEdit::set_property (tree, prop, juce::var (juce::MemoryBlock (size_t (bytes), true)), &um);
            TreeEdit::set_property (tree, "index", i, &um);
            um.stop_transaction();
        };

        for (int i = 0; i < 10; ++i)
            step (i, mb + i);
        EXPECT_LE (um.getNumberOfUnitsTakenUpByStoredCommands(), 10 * mb);
        // Newest first. Step 9 holds blocks of mb + 8 and mb + 9 bytes. Steps 6 to 9 come to about
        // 8 mb, while adding step 5 would give 10 mb and 65 bytes, just over the budget.
        EXPECT_EQ (um.getUndoDescriptions(), juce::StringArray ({ "step 9", "step 8", "step 7", "step 6" }))
            << "each step holds a little over two megabytes: the old and the new value";

        // This step holds the new 30 mb and the old block of mb + 9 bytes, about three times the
        // budget, so it pushes out all the others.
        step (10, 30 * mb);
        EXPECT_EQ (um.getUndoDescriptions(), juce::StringArray ("step 10"));
        ASSERT_TRUE (um.undo());
        EXPECT_EQ (int (tree["index"]), 9);
        EXPECT_EQ (tree[prop].getBinaryData()->getSize(), size_t (mb + 9));
        // Steps 0 to 9 are gone for good, so the state of step 9 is as far back as undo can reach.
        EXPECT_FALSE (um.canUndo());
    }
}

} // namespace
} // namespace tlvn
