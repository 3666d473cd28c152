#pragma once

#include "core/signal.h"
#include "core/the_log.h"

#include <juce_data_structures/juce_data_structures.h>

namespace tlvn
{

/** The instance's undo manager: JUCE's, with named transactions, two signals and log lines.

    A user edit is start_new_transaction (name), the tree changes made with this manager, then
    stop_transaction(). Transactions do not nest: starting a second one before stopping the
    first begins a new undo step and replaces the kept name. Message thread. */
class TlvnUndoManager : public juce::UndoManager, public juce::ChangeListener, public Logging
{
public:
    /** The history's budget in bytes of the values its steps hold (tree edits made through
        TreeEdit report them): the oldest steps go first once the history passes it. */
    static constexpr int max_units = 256 * 1024 * 1024;

    /** Only the newest step is kept whatever its size; a larger minimum would let a run of
        big steps (sample swaps, preset loads) pass the budget without bound. */
    static constexpr int min_transactions = 1;

    /** `instance_nbr` is the log number of the processor that owns the manager. */
    explicit TlvnUndoManager (int instance_nbr = 0);
    ~TlvnUndoManager() override;

    void start_new_transaction (juce::String name);
    void stop_transaction();

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Every change message of the history; the undo page refreshes its buttons on it. */
    Signal<> _on_action { "TlvnUndoManager::_on_action" };

    /** The name of every transaction start_new_transaction opens. */
    Signal<juce::String> _on_new_transaction { "TlvnUndoManager::_on_new_transaction" };

    bool _log_new_transactions = true;
    bool _log_new_actions = false;
    bool _track_transactions = true;
    juce::String _current_transaction;
};

} // namespace tlvn
