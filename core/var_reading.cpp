/*
 * Converts stored vars to numbers and text, dealing with NaN and out-of-range doubles before any
 * narrowing cast; holds_number and array_of_size convert nothing for the caller and only tell
 * whether a var has the expected form.
 */
#include "core/var_reading.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tlvn
{

int VarReading::to_int (const juce::var& v)
{
    if (! v.isDouble())
        return static_cast<int> (v);

    const double d = static_cast<double> (v);
    // NaN fails both range comparisons below, so it must be caught before the cast; 3e9 ends at
    // 2147483647.
    if (std::isnan (d))
        return 0;
    if (d >= 2147483647.0)
        return std::numeric_limits<int>::max();
    if (d <= -2147483648.0)
        return std::numeric_limits<int>::min();
    return static_cast<int> (d);
}

float VarReading::to_float (const juce::var& v)
{
    const double d = to_double (v);
    constexpr double largest = std::numeric_limits<float>::max();

    // 1e39 becomes infinity here, while NaN fails both tests and stays NaN through the cast.
    if (d > largest)
        return std::numeric_limits<float>::infinity();
    if (d < -largest)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float> (d);
}

juce::String VarReading::to_string (const juce::var& v)
{
    if (v.isDouble() && std::isnan (static_cast<double> (v)))
        return juce::String (static_cast<double> (v));
    return v.toString();
}

bool VarReading::holds_number (const juce::var& v)
{
    if (v.isInt() || v.isInt64() || v.isDouble() || v.isBool())
        return true;

    if (! v.isString())
        return false;

    // Bounded: no number needs more characters.
    constexpr int max_chars = 64;
    // The one extra character keeps an overlong text detectable: 65 digits still measure 65 after
    // the cut and are refused.
    auto text = v.toString().substring (0, max_chars + 1).trim();
    if (text.isEmpty() || text.length() > max_chars)
        return false;
    // from_chars accepts a leading minus but no plus.
    if (text.startsWithChar ('+'))
        text = text.substring (1);

    const auto utf8 = text.toStdString();
    double value = 0.0;
    const auto [end, error] = std::from_chars (utf8.data(), utf8.data() + utf8.size(), value);
    // Parsing must use up the whole text: "12abc" stops after two characters and fails, as does
    // "1e999", which is out of range.
    return error == std::errc() && end == utf8.data() + utf8.size();
}

const juce::Array<juce::var>* VarReading::array_of_size (const juce::var& v, int size)
{
    const auto* items = v.getArray();
    return items != nullptr && items->size() == size ? items : nullptr;
}

} // namespace tlvn
