#include "core/shared_property.h"

namespace tlvn
{

// The kinds of shared values the product uses, compiled once here.
template class Property<bool>;
template class Property<float>;
template class Property<juce::String>;
template class Property<Selectable*>;
template class SharedProperty<bool>;
template class SharedProperty<float>;
template class SharedProperty<juce::String>;
template class SharedProperty<Selectable*>;

} // namespace tlvn
