#include "params/float_value_syncer.h"

#include "core/message_thread_access.h"

namespace tlvn
{

FloatValueSyncer::FloatValueSyncer (std::shared_ptr<FloatValue> value, TlvnUndoManager* undo_manager)
    : _value (std::move (value))
    , _undo_manager (undo_manager)
{
    jassert (_value != nullptr);

    // A direct slot: a change announced off the message thread only stores the value and
    // triggers the one update, so a burst costs one delivery. (Posting every announcement to the
    // message thread would allocate per change and deliver each stale value in turn.)
    _value->_on_value01_changed.connect (this, [this] (float value_01) { value_changed (value_01); });
}

FloatValueSyncer::~FloatValueSyncer()
{
    unlink_from_all();
    cancelPendingUpdate();
}

void FloatValueSyncer::value_changed (float value_01)
{
    _newest_value_01.store (value_01);

    if (MessageThreadAccess::this_thread_has_it())
    {
        cancelPendingUpdate();
        handleAsyncUpdate();
        return;
    }

    triggerAsyncUpdate();
}

void FloatValueSyncer::handleAsyncUpdate()
{
    _on_float_value_changed.emit (_value->convert_from_01 (_newest_value_01.load()));
}

void FloatValueSyncer::set_ranged_value_as_complete_gesture (float ranged)
{
    if (_undo_manager != nullptr)
        _undo_manager->start_new_transaction (_value->_undo_name);

    _value->begin_gesture();

    const float value_01 = _value->convert_to_01 (ranged);
    if (value_01 != _value->get_value_01())
        _value->set_value_01_as_part_of_gesture (value_01);

    _value->end_gesture();

    if (_undo_manager != nullptr)
        _undo_manager->stop_transaction();
}

} // namespace tlvn
