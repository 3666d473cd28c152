// The factorisation's kernels, compiled once per instruction set: the including file names the
// namespace (TLVN_NMF_NAMESPACE) and the vector width in floats (TLVN_NMF_LANES), and sets the
// compiler's target options for the whole file.
//
// Nothing here may use a template or inline function that another file also instantiates (the
// standard library, Eigen, JUCE): the linker keeps one copy of such a function, possibly the one
// built for AVX2, which would then also run on processors without it. Hence plain loops over
// the compiler's vector types, all of it with internal linkage.

#include <stddef.h>

namespace tlvn::TLVN_NMF_NAMESPACE
{
namespace
{

constexpr int lanes = TLVN_NMF_LANES;
typedef float vec __attribute__ ((vector_size (lanes * sizeof (float))));
typedef float unaligned_vec __attribute__ ((vector_size (lanes * sizeof (float)), aligned (4), may_alias));

constexpr float epsilon = 1e-5f;

inline vec load (const float* p)
{
    return *reinterpret_cast<const unaligned_vec*> (p);
}

inline void store (float* p, vec v)
{
    *reinterpret_cast<unaligned_vec*> (p) = v;
}

inline vec splat (float x)
{
    return vec {} + x;
}

inline float lane_sum (vec v)
{
    float sum = 0.0f;
    for (int i = 0; i < lanes; ++i)
        sum += v[i];
    return sum;
}

// Two vectors of rows at a time: eight accumulators and their operands fit the registers.
constexpr int row_vectors = 2;
constexpr int row_block = row_vectors * lanes;

void update_w (const float* V, int bins, int frames, const float* H, const double* HHt, float* W,
               double* WtW) noexcept
{
    float hh[16];
    for (int i = 0; i < 16; ++i)
        hh[i] = float (HHt[i]);

    // Wᵀ·W of the new W, per lane first: entry (k, l) for k ≤ l.
    vec gram[4][4] = {};
    double gram_tail[4][4] = {};

    float* w_col[4] = { W, W + bins, W + 2 * (size_t) bins, W + 3 * (size_t) bins };

    int r = 0;
    for (; r + row_block <= bins; r += row_block)
    {
        vec s[4][row_vectors] = {};
        for (int j = 0; j < frames; ++j)
        {
            const float* v = V + (size_t) j * (size_t) bins + r;
            const float* h = H + 4 * (size_t) j;
            vec x[row_vectors];
            for (int q = 0; q < row_vectors; ++q)
                x[q] = load (v + q * lanes);
            for (int k = 0; k < 4; ++k)
            {
                const vec hk = splat (h[k]);
                for (int q = 0; q < row_vectors; ++q)
                    s[k][q] += x[q] * hk;
            }
        }

        for (int q = 0; q < row_vectors; ++q)
        {
            const int at = r + q * lanes;
            vec w[4];
            for (int k = 0; k < 4; ++k)
                w[k] = load (w_col[k] + at);

            vec updated[4];
            for (int k = 0; k < 4; ++k)
            {
                const vec denominator = w[0] * splat (hh[0 + k]) + w[1] * splat (hh[4 + k]) + w[2] * splat (hh[8 + k])
                                        + w[3] * splat (hh[12 + k]) + splat (epsilon);
                updated[k] = w[k] * s[k][q] / denominator;
            }

            for (int k = 0; k < 4; ++k)
            {
                store (w_col[k] + at, updated[k]);
                for (int l = k; l < 4; ++l)
                    gram[k][l] += updated[k] * updated[l];
            }
        }
    }

    // The rows left over, one at a time with the same arithmetic.
    for (; r < bins; ++r)
    {
        float s[4] = {};
        for (int j = 0; j < frames; ++j)
        {
            const float x = V[(size_t) j * (size_t) bins + (size_t) r];
            for (int k = 0; k < 4; ++k)
                s[k] += x * H[4 * (size_t) j + (size_t) k];
        }

        float w[4], updated[4];
        for (int k = 0; k < 4; ++k)
            w[k] = w_col[k][r];
        for (int k = 0; k < 4; ++k)
        {
            const float denominator = w[0] * hh[0 + k] + w[1] * hh[4 + k] + w[2] * hh[8 + k] + w[3] * hh[12 + k] + epsilon;
            updated[k] = w[k] * s[k] / denominator;
        }
        for (int k = 0; k < 4; ++k)
        {
            w_col[k][r] = updated[k];
            for (int l = k; l < 4; ++l)
                gram_tail[k][l] += double (updated[k]) * double (updated[l]);
        }
    }

    for (int k = 0; k < 4; ++k)
    {
        for (int l = k; l < 4; ++l)
        {
            double sum = gram_tail[k][l];
            for (int i = 0; i < lanes; ++i)
                sum += double (gram[k][l][i]);
            WtW[4 * k + l] = sum;
            WtW[4 * l + k] = sum;
        }
    }
}

/** The end of one column's H update, once its four dot products with W are known. */
inline void finish_column (float* h, const float* d, const float* g, double* HHt, double& cross)
{
    float updated[4];
    for (int k = 0; k < 4; ++k)
    {
        const float denominator = g[4 * k + 0] * h[0] + g[4 * k + 1] * h[1] + g[4 * k + 2] * h[2] + g[4 * k + 3] * h[3] + epsilon;
        updated[k] = h[k] * d[k] / denominator;
    }

    for (int k = 0; k < 4; ++k)
    {
        h[k] = updated[k];
        cross += double (updated[k]) * double (d[k]);
        for (int l = 0; l < 4; ++l)
            HHt[4 * k + l] += double (updated[k]) * double (updated[l]);
    }
}

void update_h (const float* V, int bins, int frames, const float* W, const float* WtW, float* H, double* HHt,
               double* cross) noexcept
{
    for (int i = 0; i < 16; ++i)
        HHt[i] = 0.0;
    double cross_sum = 0.0;

    const float* w_col[4] = { W, W + bins, W + 2 * (size_t) bins, W + 3 * (size_t) bins };
    const int vector_end = bins - bins % lanes;

    // Several frames at a time, as many as the registers hold accumulators for: each W load
    // serves all of them.
    constexpr int columns = lanes == 8 ? 3 : 2;
    int j = 0;
    for (; j < frames; j += columns)
    {
        const int count = frames - j < columns ? frames - j : columns;
        const float* v[columns];
        for (int c = 0; c < columns; ++c)
            v[c] = V + (size_t) (c < count ? j + c : j) * (size_t) bins;

        vec a[columns][4] = {};
        for (int r = 0; r < vector_end; r += lanes)
        {
            vec x[columns];
            for (int c = 0; c < columns; ++c)
                x[c] = load (v[c] + r);
            for (int k = 0; k < 4; ++k)
            {
                const vec w = load (w_col[k] + r);
                for (int c = 0; c < columns; ++c)
                    a[c][k] += w * x[c];
            }
        }

        for (int c = 0; c < count; ++c)
        {
            float d[4];
            for (int k = 0; k < 4; ++k)
            {
                d[k] = lane_sum (a[c][k]);
                for (int r = vector_end; r < bins; ++r)
                    d[k] += w_col[k][r] * v[c][r];
            }
            finish_column (H + 4 * (size_t) (j + c), d, WtW, HHt, cross_sum);
        }
    }

    *cross = cross_sum;
}

} // namespace
} // namespace tlvn::TLVN_NMF_NAMESPACE
