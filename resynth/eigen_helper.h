#pragma once

#include "core/float_array.h"
#include "resynth/array_2d.h"

#include <Eigen/Core>

namespace tlvn
{

/** The dense single-precision matrix of the factorisation: column-major, any size. */
using FloatMatrix = Eigen::Matrix<float, -1, -1, 0, -1, -1>;

/** Copies between the factorisation's matrices and the program's own arrays. */
struct EigenHelper
{
    /** The same elements, row by row. */
    static Array2D<float> to_array_2d (const FloatMatrix& m);

    /** Column c, top to bottom; c must be a column of m. */
    static FloatArray::Floats get_col (const FloatMatrix& m, int c);
};

} // namespace tlvn
