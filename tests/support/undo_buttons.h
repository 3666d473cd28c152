#pragma once

#include "state/the_state.h"
#include "state/tlvn_undo_manager.h"

namespace tlvn::test
{

/** An undo (`back`) or a redo as the editor's undo buttons make it: the state owner counts what
    follows it for a while as part of it, not as a new change. */
inline void undo_as_the_buttons_do (TheState& state, TlvnUndoManager& undo_manager, bool back)
{
    state._undo_redo_mode = true;
    if (back)
        undo_manager.undo();
    else
        undo_manager.redo();
    state.end_undo_redo_transaction();
}

} // namespace tlvn::test
