#include "params/value_text.h"

#include <charconv>
#include <cmath>

namespace tlvn
{
namespace value_text_detail
{
namespace
{

// std::to_chars ignores the locale, unlike printf and streams.
juce::String format (double value, std::chars_format form, int precision)
{
    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value + 0.0, form, precision);

    if (result.ec != std::errc())
        return {};

    return juce::String (buffer, size_t (result.ptr - buffer));
}

// Whatever the notation, a text with no digit but 0 is zero; drops the sign of "-0.00".
juce::String without_negative_zero (const juce::String& text)
{
    if (text.startsWithChar ('-') && text.containsOnly ("-0."))
        return text.substring (1);
    return text;
}

} // namespace
} // namespace value_text_detail

juce::String ValueText::fixed (float value, int decimals)
{
    return value_text_detail::without_negative_zero (
        value_text_detail::format (double (value), std::chars_format::fixed, juce::jlimit (0, 30, decimals)));
}

juce::String ValueText::rounded (float value)
{
    return value_text_detail::without_negative_zero (value_text_detail::format (std::round (double (value)), std::chars_format::fixed, 0));
}

juce::String ValueText::general (float value)
{
    return value_text_detail::without_negative_zero (value_text_detail::format (double (value), std::chars_format::general, 6));
}

float ValueText::leading_number (const juce::String& text)
{
    return text.getFloatValue();
}

} // namespace tlvn
