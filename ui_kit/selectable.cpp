#include "ui_kit/selectable.h"

#include <algorithm>

namespace tlvn
{

Selectable::Selectable() = default;

Selectable::~Selectable()
{
    // The value is set through this item's own share, so the group and every other member hear
    // that nothing is selected while this item still exists.
    if (_the_selected.get() == this)
        _the_selected.set (nullptr);

    _on_dtor.emit();
    unlink_from_all();
}

void Selectable::selection_state_has_changed (bool) {}

void Selectable::_connect()
{
    _the_selected._on_change.connect (this, [this] (Selectable* selected) { on_selection (selected); });
}

void Selectable::on_selection (Selectable* selected)
{
    const bool now = selected == this;
    if (now == _is_selected)
        return;

    _is_selected = now;
    selection_state_has_changed (now);
}

SelectionGroup::SelectionGroup (const juce::String& group_name)
    : name (group_name)
{
}

SelectionGroup::~SelectionGroup()
{
    _on_dtor.emit();
    unlink_from_all();
}

void SelectionGroup::attach (juce::Component* component)
{
    if (component == nullptr)
        return;

    // The framework puts a listener for nested children at the front and never adds one twice.
    component->addMouseListener (this, true);

    auto* item = dynamic_cast<Selectable*> (component);
    jassert (item != nullptr); // only selectable components join a group
    if (item == nullptr)
        return;

    // Either side may go first; whichever does takes the group out of the component's
    // listeners. The component may already be gone when the group goes.
    juce::Component::SafePointer<juce::Component> safe (component);
    const auto stop_listening = [this, safe] {
        if (auto* c = safe.getComponent())
            c->removeMouseListener (this);
    };
    item->_on_dtor.connect (this, [this, item, stop_listening] {
        stop_listening();
        forget_if_selected (item);
    });
    _on_dtor.connect (item, stop_listening);

    item->_the_selected = _the_selected;
    item->_connect();
}

void SelectionGroup::mouseDown (const juce::MouseEvent& e)
{
    Selectable* pressed = nullptr;
    for (auto* c = e.eventComponent; c != nullptr && pressed == nullptr; c = c->getParentComponent())
        pressed = dynamic_cast<Selectable*> (c);

    if (pressed == _the_selected.get())
        return;

    // A selectable nested in a member may become this group's value without belonging to it;
    // its going must not leave the value dangling. Members are watched since they joined.
    if (pressed != nullptr && pressed->_on_dtor.count_links_with (this) == 0)
        pressed->_on_dtor.connect (this, [this, pressed] { forget_if_selected (pressed); });

    _the_selected.set (pressed);
}

void SelectionGroup::forget_if_selected (Selectable* item)
{
    // A member clears the value it shares before it says it goes, so this only acts for an item
    // that does not share this group's value (nested in a member, or attached elsewhere since).
    if (_the_selected.get() == item)
        _the_selected.set (nullptr);
}

SelectionGroupsHolder::~SelectionGroupsHolder()
{
    _groups.clear();
}

std::shared_ptr<SelectionGroup> SelectionGroupsHolder::get (const juce::String& name)
{
    if (! _groups.contains (name))
        _groups.set (name, std::make_shared<SelectionGroup> (name));
    return _groups[name];
}

void SelectionGroupsHolder::attach_to (const juce::String& name, juce::Component* component)
{
    get (name)->attach (component);
}

SelectionBrackets SelectionBrackets::for_size (float w, float h)
{
    const float m = std::min (w, h);
    return { std::max (1.0f, m * 0.06666667f), 0.2f * m };
}

void SelectionBrackets::paint (juce::Graphics& g, float w, float h, juce::Colour colour)
{
    const auto b = for_size (w, h);
    const float t = b.thickness;
    const float a = b.arm;

    g.setColour (colour);
    g.drawLine (0.0f, 0.0f, a, 0.0f, t);
    g.drawLine (0.0f, 0.0f, 0.0f, a, t);
    g.drawLine (w, 0.0f, w - a, 0.0f, t);
    g.drawLine (w, 0.0f, w, a, t);
    g.drawLine (0.0f, h, a, h, t);
    g.drawLine (0.0f, h, 0.0f, h - a, t);
    g.drawLine (w, h, w - a, h, t);
    g.drawLine (w, h, w, h - a, t);
}

template class SelectableLayout<V_Layout>;
template class SelectableLayout<H_Layout>;

} // namespace tlvn
