#include "ui_kit/ui_kit.h"

#include "ui_kit/layoutable.h"

namespace tlvn
{

UiKit::UiKit (juce::String name)
    : _name (std::move (name))
{
}

UiKit::~UiKit()
{
    _on_dtor.emit();
    unlink_from_all();
    // The members then go in reverse order: the signals and names, the dynamic layouts first to
    // last, the kept components first to last, and the map.
}

void UiKit::add_initial_component (juce::String name, juce::Component* component, bool own)
{
    _initial_names.add (name);
    _names_kept_for_good.insert (name);
    _add_component (name, component, own);
}

void UiKit::_add_dynamic_layout (juce::String name, juce::Component* component, bool keep)
{
    // A component made in code, or kept from the build before, takes precedence over the script's.
    if (_names_kept_for_good.count (name) != 0)
    {
        delete component;
        return;
    }

    _add_component (name, component, false);

    // Owned even when the name was taken: the reader hands every component over.
    if (keep)
        _kept_components.add (std::shared_ptr<juce::Component> (component));
    else
        _rebuilt_components.add (std::shared_ptr<juce::Component> (component));

    // New here: a kept name would have returned above.
    if (keep)
    {
        _kept_names.add (name);
        _names_kept_for_good.insert (name);
    }
}

void UiKit::_add_component (juce::String name, juce::Component* component, bool own)
{
    if (! _components.contains (name))
    {
        _components.set (name, component);
        if (own)
            _kept_components.add (std::shared_ptr<juce::Component> (component));
    }

    if (auto* element = get_as<Layoutable> (name))
        element->_name = name;

    if (component != nullptr)
        component->setName (name);
}

void UiKit::_reset_for_rebuild()
{
    for (auto& handle : _rebuilt_components)
    {
        auto* component = handle.get();
        _components.remove (component->getName());

        // Kept widgets inside a dropped layout must outlive it.
        for (int i = component->getNumChildComponents(); --i >= 0;)
            component->removeChildComponent (i);

        handle.reset();
    }

    _rebuilt_components.clear();
}

juce::Component* UiKit::_get_as_component (const juce::String& name) const
{
    if (! _components.contains (name))
    {
        DBG ("ERROR: unknown id: " << name);
        return nullptr;
    }
    return _components[name];
}

juce::Component* UiKit::_try_get_as_component (const juce::String& name) const
{
    return _components.contains (name) ? _components[name] : nullptr;
}

} // namespace tlvn
