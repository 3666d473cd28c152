/*
 * Pads numbers with zeros and joins text fragments with blanks.
 */
#include "core/string_utils.h"

namespace tlvn
{

juce::String StringUtils::with_trailing_zeroes (int value, int digits)
{
    return juce::String (value).paddedLeft ('0', digits);
}

juce::String __merge (std::initializer_list<juce::String> fragments)
{
    juce::String result;
    for (const auto& fragment : fragments)
        result << fragment << " ";
    // Drops the blank after the last fragment; an empty list gives empty text.
    return result.dropLastCharacters (1);
}

} // namespace tlvn
