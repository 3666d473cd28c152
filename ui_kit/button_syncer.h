#pragma once

#include "core/signal.h"
#include "params/float_value_syncer.h"
#include "state/tlvn_undo_manager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tlvn
{

/** Keeps a toggle button and an on/off value in step, both ways. A click writes 1 or 0 as one
    complete gesture, one undo step when an undo manager is given, so a gesture never outlives
    the click. A value change (from the host, undo or a load) sets the toggle state on the
    message thread without being written back.

    It registers itself with the button only when `listen` is called, so the owner can set the
    first state before. Message thread only. */
class ButtonSyncer
    : public juce::Button::Listener
    , public Receiver
{
public:
    ButtonSyncer (juce::Button* button, std::shared_ptr<FloatValue> value, TlvnUndoManager* undo_manager);

    /** Drops the value deliveries already queued for it, then leaves the button. */
    ~ButtonSyncer() override;

    ButtonSyncer (const ButtonSyncer&) = delete;
    ButtonSyncer& operator= (const ButtonSyncer&) = delete;

    /** Starts following the value and listening to the button. */
    void listen();

    void buttonClicked (juce::Button* button) override;

    /** The value changed: the button turns on above 0.5, off otherwise. */
    void set_value (float ranged_value);

    /** The button; null once it has gone. */
    juce::Component::SafePointer<juce::Button> _button;
    FloatValueSyncer _syncer;
    bool _updating = false;
};

} // namespace tlvn
