/*
 * Adds names, log lines and two signals to JUCE's undo manager. The object listens to its own
 * change messages and passes them on as _on_action. start_new_transaction begins the JUCE
 * transaction before it announces the name, so a slot already works inside the new step.
 */
#include "state/tlvn_undo_manager.h"

namespace tlvn
{

TlvnUndoManager::TlvnUndoManager (int instance_nbr)
    : juce::UndoManager (max_units, min_transactions)
    , Logging (instance_nbr)
{
    addChangeListener (this);
}

TlvnUndoManager::~TlvnUndoManager()
{
    removeChangeListener (this);
}

void TlvnUndoManager::start_new_transaction (juce::String name)
{
    if (_track_transactions)
    {
        _current_transaction = name;
        log ("TlvnUndoManager: transaction started: " + _current_transaction);
    }

    beginNewTransaction (name);

    // A slot may destroy the manager (an instance closing); then nothing of it may be touched.
    if (_on_new_transaction.emit (name))
        return;

    if (_log_new_transactions)
        log ("New UNDO transaction: " + name);
}

void TlvnUndoManager::stop_transaction()
{
    if (! _track_transactions)
        return;

    log ("TlvnUndoManager: transaction ended: " + _current_transaction);
    _current_transaction = {};
}

void TlvnUndoManager::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // A true result ends the call before a member is touched, as after the other signal.
    if (_on_action.emit())
        return;

    if (_log_new_actions)
        log ("New UNDO action");
}

} // namespace tlvn
