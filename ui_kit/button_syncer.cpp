#include "ui_kit/button_syncer.h"

namespace tlvn
{

ButtonSyncer::ButtonSyncer (juce::Button* button, std::shared_ptr<FloatValue> value, TlvnUndoManager* undo_manager)
    : _button (button)
    , _syncer (std::move (value), undo_manager)
{
}

ButtonSyncer::~ButtonSyncer()
{
    // Marks it dead first, so that a delivery already posted to the message thread finds no one.
    unlink_from_all();

    if (auto* button = _button.getComponent())
        button->removeListener (this);
}

void ButtonSyncer::listen()
{
    _syncer._on_float_value_changed.connect (this, &ButtonSyncer::set_value);

    if (auto* button = _button.getComponent())
        button->addListener (this);
}

void ButtonSyncer::buttonClicked (juce::Button* button)
{
    if (_updating || button == nullptr)
        return;

    _syncer.set_ranged_value_as_complete_gesture (button->getToggleState() ? 1.0f : 0.0f);
}

void ButtonSyncer::set_value (float ranged_value)
{
    auto* button = _button.getComponent();
    if (button == nullptr)
        return;

    // Other listeners of the button hear the click this sends; this syncer must not write it back.
    const bool was_updating = _updating;
    _updating = true;

    // A listener of that click may bind the widget again, which destroys this syncer.
    const juce::WeakReference<Receiver> alive (this);

    const bool on = ranged_value > 0.5f;
    if (button->getToggleState() != on)
        button->setToggleState (on, juce::sendNotification);

    if (alive.get() != nullptr)
        _updating = was_updating;
}

} // namespace tlvn
