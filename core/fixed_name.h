#pragma once

#include <cstddef>

namespace tlvn
{

/** A name written as a template argument (`Thing<"name">`), for a family of classes that differ
    in the name a script or a file knows them by. */
template <std::size_t N>
struct FixedName
{
    constexpr FixedName (const char (&name)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            text[i] = name[i];
    }

    char text[N] {};
};

} // namespace tlvn
