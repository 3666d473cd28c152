#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>

namespace tlvn
{

struct StringUtils
{
    /** The value in decimal with "0"s in front up to `digits` characters: (7, 3) gives "007".
        A longer text, or a count of 0 or less, gives the plain number. */
    static juce::String with_trailing_zeroes (int value, int digits);
};

/** Hashes juce::String for the standard unordered containers. */
struct StringHash
{
    size_t operator() (const juce::String& s) const noexcept { return size_t (s.hashCode64()); }
};

/** The fragments joined in order with one blank between neighbours. */
juce::String __merge (std::initializer_list<juce::String> fragments);

} // namespace tlvn
