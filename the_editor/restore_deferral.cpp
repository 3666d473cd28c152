#include "the_editor/restore_deferral.h"

#include "state/the_state.h"

#include <utility>

namespace tlvn
{

RestoreDeferral::RestoreDeferral (const TheState& state, std::function<void()> rebuild)
    : _state (state)
    , _rebuild (std::move (rebuild))
{
}

RestoreDeferral::~RestoreDeferral()
{
    cancelPendingUpdate();
}

bool RestoreDeferral::holds()
{
    if (_pending)
        return true;
    if (! _state.is_host_restore_running())
        return false;

    // Posted, never waited for: the host's thread goes on while the message thread is held.
    _pending = true;
    triggerAsyncUpdate();
    return true;
}

void RestoreDeferral::handleAsyncUpdate()
{
    _pending = false;
    if (_rebuild)
        _rebuild();
}

} // namespace tlvn
