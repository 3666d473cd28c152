#pragma once

#include "core/signal.h"
#include "params/float_value.h"
#include "state/tlvn_undo_manager.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace tlvn
{

/** Mirrors a float value to a widget: the value's change announcements, which may come in
    bursts and from any thread, become one signal on the message thread carrying the newest
    ranged value; a widget's edit goes back as one complete, undoable gesture. Created, used and
    destroyed on the message thread. */
class FloatValueSyncer : public juce::AsyncUpdater, public Receiver
{
public:
    /** `undo_manager` may be null: edits then make no undo steps. */
    FloatValueSyncer (std::shared_ptr<FloatValue> value, TlvnUndoManager* undo_manager);
    ~FloatValueSyncer() override;

    /** Any thread. Only the newest value matters: on the message thread it is delivered at
        once, elsewhere it is kept and delivered by one later update, however many came first. */
    void value_changed (float value_01);

    /** Emits _on_float_value_changed with the newest value, ranged. */
    void handleAsyncUpdate() override;

    /** One user edit as one undo step named after the value. An edit to the current value
        still begins and ends a gesture but changes nothing. */
    void set_ranged_value_as_complete_gesture (float ranged);

    const std::shared_ptr<FloatValue>& get_value() const { return _value; }

private:
    std::shared_ptr<FloatValue> _value;
    TlvnUndoManager* _undo_manager;
    std::atomic<float> _newest_value_01 { 0.0f };

public:
    /** The newest value in ranged units; message thread only. */
    Signal<float> _on_float_value_changed { "FloatValueSyncer::_on_float_value_changed" };
};

} // namespace tlvn
