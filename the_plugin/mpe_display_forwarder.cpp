/*
 * Every MPE callback wraps its call in a lambda for forward, which runs it on the display while
 * holding the lock that set_display takes to swap the pointer.
 */
#include "the_plugin/mpe_display_forwarder.h"

namespace tlvn
{

void MpeDisplayForwarder::set_display (juce::MPEInstrument::Listener* display)
{
    // Waits for a running callback, so the previous display gets no calls once this returns. The
    // lock is not re-entrant: a display calling this from a callback would spin forever.
    const juce::SpinLock::ScopedLockType lock (_lock);
    _display = display;
    // Relaxed is enough, since forward tests the pointer under the lock, not this flag.
    _has_display.store (display != nullptr, std::memory_order_relaxed);
}

void MpeDisplayForwarder::noteAdded (juce::MPENote note)
{
    forward ([note] (auto& d) { d.noteAdded (note); });
}

void MpeDisplayForwarder::notePressureChanged (juce::MPENote note)
{
    forward ([note] (auto& d) { d.notePressureChanged (note); });
}

void MpeDisplayForwarder::notePitchbendChanged (juce::MPENote note)
{
    forward ([note] (auto& d) { d.notePitchbendChanged (note); });
}

void MpeDisplayForwarder::noteTimbreChanged (juce::MPENote note)
{
    forward ([note] (auto& d) { d.noteTimbreChanged (note); });
}

void MpeDisplayForwarder::noteKeyStateChanged (juce::MPENote note)
{
    forward ([note] (auto& d) { d.noteKeyStateChanged (note); });
}

void MpeDisplayForwarder::noteReleased (juce::MPENote note)
{
    forward ([note] (auto& d) { d.noteReleased (note); });
}

void MpeDisplayForwarder::zoneLayoutChanged()
{
    forward ([] (auto& d) { d.zoneLayoutChanged(); });
}

} // namespace tlvn
