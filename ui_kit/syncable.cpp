#include "ui_kit/syncable.h"

#include "ui_kit/button_syncer.h"

namespace tlvn
{

Syncable::Syncable (Layoutable* element)
{
    if (element != nullptr)
        element->_named_strings.add ("sync_to", &_sync_to);
}

Syncable::~Syncable() = default;

//==============================================================================
SyncableButton::SyncableButton (Layoutable* element, juce::Button* button)
    : Syncable (element)
    , _button (button)
    , _element (element)
{
}

SyncableButton::~SyncableButton()
{
    // The link leaves the button while both are still whole.
    _button_syncer.reset();
}

void SyncableButton::sync_to (std::shared_ptr<PluginParam> param, TlvnUndoManager* undo_manager)
{
    if (param == nullptr || param->value == nullptr || _button == nullptr)
        return;

    _param = param;
    _sync_to = param->description.type_id;

    auto syncer = std::make_shared<ButtonSyncer> (_button, param->value, undo_manager);

    // The first state comes from the normalised value. The new link does not listen yet, so
    // setting it writes nothing back; the old link still does, and the click this state change
    // sends would write the new parameter's state into the old parameter: it is told to ignore it.
    if (_button_syncer != nullptr)
        _button_syncer->_updating = true;

    _button->setToggleState (param->value->get_value_01() > 0.5f, juce::sendNotification);

    if (_button_syncer != nullptr)
        _button_syncer->_updating = false;

    syncer->listen();

    // The previous link goes now: it leaves the button and its queued deliveries are dropped.
    _button_syncer = std::move (syncer);

    if (param->description.tooltip.isNotEmpty() && _element != nullptr)
        _element->set_tooltip (param->description.tooltip);
}

} // namespace tlvn
