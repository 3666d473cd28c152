// The plain Eigen product the factorisation's AVX2/FMA kernels are measured against, built the
// same way they are (AVX2, FMA, contracted multiply-adds).
//
// Eigen is renamed in this file: its templates built for AVX2 must not stand in for the ones the
// library instantiates for SSE2 (the linker keeps one copy of each), nor the other way round.

#if defined(__AVX2__) && defined(__FMA__)
#define Eigen tlvn_bench_eigen_avx2
#include <Eigen/Core>

namespace tlvn::bench
{

/** out (bins × 4) = V (bins × frames) · Hᵀ (H: 4 × frames), all column-major; `repeats` times. */
void eigen_product_avx2 (const float* V, int bins, int frames, const float* H, float* out, int repeats)
{
    using Matrix = Eigen::Matrix<float, -1, -1>;
    const Eigen::Map<const Matrix> v (V, bins, frames);
    const Eigen::Map<const Matrix> h (H, 4, frames);
    Eigen::Map<Matrix> o (out, bins, 4);
    for (int i = 0; i < repeats; ++i)
        o.noalias() = v * h.transpose();
}

bool has_eigen_product_avx2()
{
    return true;
}

} // namespace tlvn::bench
#else
namespace tlvn::bench
{
void eigen_product_avx2 (const float*, int, int, const float*, float*, int) {}
bool has_eigen_product_avx2()
{
    return false;
}
} // namespace tlvn::bench
#endif
