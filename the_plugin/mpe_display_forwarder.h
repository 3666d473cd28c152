#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace tlvn
{

/** Passes the processor's MPE events to whichever display is set, if any. The audio thread
    only tries the lock: when a display is being set or cleared at that moment, that one event
    is not shown. The display is set and cleared on the message thread. */
class MpeDisplayForwarder : public juce::MPEInstrument::Listener
{
public:
    /** The display to receive the events from now on; null for none. Blocks only while an
        event is being passed on. */
    void set_display (juce::MPEInstrument::Listener* display);

    /** Whether a display is set; any thread. */
    bool has_display() const noexcept { return _has_display.load (std::memory_order_relaxed); }

    void noteAdded (juce::MPENote note) override;
    void notePressureChanged (juce::MPENote note) override;
    void notePitchbendChanged (juce::MPENote note) override;
    void noteTimbreChanged (juce::MPENote note) override;
    void noteKeyStateChanged (juce::MPENote note) override;
    void noteReleased (juce::MPENote note) override;
    void zoneLayoutChanged() override;

private:
    template <typename Call>
    void forward (const Call& call)
    {
        const juce::SpinLock::ScopedTryLockType lock (_lock);
        if (lock.isLocked() && _display != nullptr)
            call (*_display);
    }

    juce::SpinLock _lock;
    juce::MPEInstrument::Listener* _display = nullptr;
    std::atomic<bool> _has_display { false };
};

} // namespace tlvn
