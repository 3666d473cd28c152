#pragma once

#include <juce_core/juce_core.h>

#include <cstring>

namespace tlvn
{

/** Lists kept in value-tree properties, to and from juce::var. */
template <typename T>
struct VarConverter;

/** A list of strings as an array var of string vars. */
template <>
struct VarConverter<juce::StringArray>
{
    static juce::var to_var (const juce::StringArray& list);

    /** Each element's text, in order; anything but an array gives an empty list. */
    static juce::StringArray from_var (const juce::var& v);
};

/** 32-bit numbers as a binary var of their little-endian bytes, four per element, no header. */
template <typename Number>
struct VarConverterOfNumbers
{
    static_assert (sizeof (Number) == 4);

    static juce::var to_var (const juce::Array<Number>& numbers)
    {
        juce::MemoryBlock block;
        block.setSize (size_t (numbers.size()) * 4);

        auto* out = static_cast<char*> (block.getData());
        for (const auto number : numbers)
        {
            juce::uint32 bits;
            std::memcpy (&bits, &number, 4);
            out[0] = char (bits & 0xff);
            out[1] = char ((bits >> 8) & 0xff);
            out[2] = char ((bits >> 16) & 0xff);
            out[3] = char ((bits >> 24) & 0xff);
            out += 4;
        }

        return juce::var (std::move (block));
    }

    /** The inverse; a var that is not binary, or whose size is not a multiple of 4, gives an
        empty array. */
    static juce::Array<Number> from_var (const juce::var& v)
    {
        juce::Array<Number> numbers;
        const auto* block = v.getBinaryData();

        if (block == nullptr || block->getSize() % 4 != 0)
            return numbers;

        const auto* in = static_cast<const char*> (block->getData());
        const int count = int (block->getSize() / 4);
        numbers.resize (count);

        for (int i = 0; i < count; ++i, in += 4)
        {
            const juce::uint32 bits = juce::ByteOrder::littleEndianInt (in);
            Number number;
            std::memcpy (&number, &bits, 4);
            numbers.setUnchecked (i, number);
        }

        return numbers;
    }
};

template <>
struct VarConverter<juce::Array<int>> : VarConverterOfNumbers<int>
{
};

template <>
struct VarConverter<juce::Array<float>> : VarConverterOfNumbers<float>
{
};

} // namespace tlvn
