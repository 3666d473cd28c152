#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tlvn::test
{

using Bytes = std::vector<uint8_t>;

/** Hand-made pieces of the binary value-tree form, for bytes no writer would produce. */
struct Enc
{
    Bytes bytes;

    Enc& raw (std::initializer_list<int> b)
    {
        for (int x : b)
            bytes.push_back (uint8_t (x));
        return *this;
    }
    Enc& text (const std::string& s)
    {
        bytes.insert (bytes.end(), s.begin(), s.end());
        bytes.push_back (0);
        return *this;
    }
    Enc& count (int n) // juce's compressed int, always in 4 bytes
    {
        const auto u = uint32_t (n < 0 ? -n : n);
        bytes.push_back (uint8_t (4 | (n < 0 ? 0x80 : 0)));
        for (int i = 0; i < 4; ++i)
            bytes.push_back (uint8_t (u >> (8 * i)));
        return *this;
    }
    Enc& string_var (const std::string& s) // a var holding a string
    {
        count (int (s.size()) + 2).raw ({ 5 });
        return text (s);
    }
};

} // namespace tlvn::test
