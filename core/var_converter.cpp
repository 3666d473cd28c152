/*
 * Turns a string list into an array var and back, keeping order and duplicates; elements that are
 * not strings come back as text.
 */
#include "core/var_converter.h"

#include "core/to_string.h"

namespace tlvn
{

juce::var VarConverter<juce::StringArray>::to_var (const juce::StringArray& list)
{
    juce::Array<juce::var> items;
    // Reserving the full size first keeps the loop from regrowing the array.
    items.ensureStorageAllocated (list.size());
    for (const auto& s : list)
        items.add (s);
    return juce::var (std::move (items));
}

juce::StringArray VarConverter<juce::StringArray>::from_var (const juce::var& v)
{
    juce::StringArray list;
    if (const auto* items = v.getArray())
        for (const auto& item : *items)
            list.add (var_text (item)); // stored lists may hold numbers that are not finite
    return list;
}

} // namespace tlvn
