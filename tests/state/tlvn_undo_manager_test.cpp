#include "state/tlvn_undo_manager.h"
#include "support/log_capture.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <vector>

namespace tlvn
{
namespace
{

constexpr int instance = 7;
const juce::Identifier prop ("gain");

// The texts of the lines written at the test's instance number.
juce::StringArray instance_texts (const test::LogCapture& log)
{
    const juce::String marker = "(" + juce::String (instance) + ") ";
    juce::StringArray texts;
    for (const auto& line : log.new_lines())
        if (line.contains (marker))
            texts.add (line.fromFirstOccurrenceOf (marker, false, false));
    return texts;
}

struct Ear : Receiver
{
    explicit Ear (TlvnUndoManager& um)
    {
        um._on_new_transaction.connect (this, [this] (juce::String name) { transactions.push_back (name); });
        um._on_action.connect (this, [this] { ++actions; });
    }
    ~Ear() override { unlink_from_all(); }

    std::vector<juce::String> transactions;
    int actions = 0;
};

TEST (TlvnUndoManager, ATransactionIsLoggedAnnouncedAndUndoneAsOneStep)
{
    test::LogCapture log;
    TlvnUndoManager um (instance);
    Ear ear (um);
    juce::ValueTree tree ("T");
    tree.setProperty (prop, 1, nullptr);

    um.start_new_transaction ("A");
    EXPECT_EQ (um._current_transaction, "A");
    tree.setProperty (prop, 2, &um);
    tree.setProperty (prop, 3, &um);
    um.stop_transaction();
    EXPECT_EQ (um._current_transaction, "");

    EXPECT_EQ (ear.transactions, std::vector<juce::String> { "A" });
    EXPECT_EQ (instance_texts (log),
               juce::StringArray ({ "TlvnUndoManager: transaction started: A", "New UNDO transaction: A",
                                    "TlvnUndoManager: transaction ended: A" }));

    // Change messages arrive on the message loop, several changes possibly as one.
    EXPECT_TRUE (test::run_message_loop_until ([&] { return ear.actions > 0; }));
    EXPECT_FALSE (instance_texts (log).contains ("New UNDO action")) << "off by default";

    EXPECT_EQ (um.getUndoDescription(), "A");
    ASSERT_TRUE (um.undo());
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
        um.beginNewTransaction();
        tree.setProperty (prop, 5, &um);
        ASSERT_TRUE (test::run_message_loop_until ([&] { return ear.actions > 0; }));

        const auto texts = instance_texts (log);
        EXPECT_EQ (texts[0], "TlvnUndoManager: transaction ended: ");
        EXPECT_TRUE (texts.contains ("New UNDO action"));
    }
}

} // namespace
} // namespace tlvn
