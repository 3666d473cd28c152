#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>

namespace tlvn
{

/** A matrix kept row by row in one array: element (r, c) at r·cols + c. */
template <typename T>
struct Array2D
{
    Array2D() = default;

    /** rows × cols elements of T{}. */
    Array2D (int num_rows, int num_cols)
        : rows (std::max (0, num_rows))
        , cols (std::max (0, num_cols))
    {
        data.insertMultiple (0, T {}, rows * cols);
    }

    T& at (int r, int c) { return data.getReference (r * cols + c); }
    const T& at (int r, int c) const { return data.getReference (r * cols + c); }

    /** The element, or T{} for a position outside the matrix or its data. */
    T get_or_zero (int r, int c) const
    {
        if (r < 0 || c < 0 || r >= rows || c >= cols)
            return T {};
        return data[r * cols + c];
    }

    int rows = 0;
    int cols = 0;
    juce::Array<T, juce::DummyCriticalSection, 0> data;
};

} // namespace tlvn
