/*
 * Copies matrix values out, element by element for a whole matrix and as one block for a column.
 */
#include "resynth/eigen_helper.h"

namespace tlvn
{

Array2D<float> EigenHelper::to_array_2d (const FloatMatrix& m)
{
    Array2D<float> result (int (m.rows()), int (m.cols()));
    for (int r = 0; r < result.rows; ++r)
        for (int c = 0; c < result.cols; ++c)
            result.at (r, c) = m (r, c);
    return result;
}

FloatArray::Floats EigenHelper::get_col (const FloatMatrix& m, int c)
{
    jassert (c >= 0 && c < m.cols());
    FloatArray::Floats column;
    // Column-major storage keeps a column's elements adjacent, so its first address and the row
    // count cover it; a row would need a stride.
    column.addArray (m.col (c).data(), int (m.rows()));
    return column;
}

} // namespace tlvn
