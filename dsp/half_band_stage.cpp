#include "dsp/oversampling.h"

#if defined(__SSE2__) || defined(_M_X64)
    #include <emmintrin.h>
    #define TLVN_HALF_BAND_SSE2 1
#endif

namespace tlvn
{

namespace
{

/** JUCE's rule for memories too small to matter: they become exactly 0, so they never decay
    into denormals. */
void snap (std::array<float, HalfBandStage::max_coefficients>& v, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        juce::dsp::util::snapToZero (v[(size_t) i]);
}

/** The allpass coefficients of a design in the order the stage runs them: the direct path, then
    the delayed path without its first section (the pure delay). */
int coefficients_of (float transition, float db, std::array<float, HalfBandStage::max_coefficients>& c)
{
    const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transition, db);
    int count = 0;
    for (int i = 0; i < structure.directPath.size() && count < HalfBandStage::max_coefficients; ++i)
        c[(size_t) count++] = structure.directPath.getObjectPointer (i)->coefficients[0];
    for (int i = 1; i < structure.delayedPath.size() && count < HalfBandStage::max_coefficients; ++i)
        c[(size_t) count++] = structure.delayedPath.getObjectPointer (i)->coefficients[0];
    jassert (structure.directPath.size() + structure.delayedPath.size() - 1 <= HalfBandStage::max_coefficients);
    return count;
}

/** One sample through a chain of allpass sections from..to: y = a x + v, v = x − a y. */
inline float chain (const float* c, float* v, int from, int to, float x) noexcept
{
    for (int m = from; m < to; ++m)
    {
        const float y = c[m] * x + v[m];
        v[m] = x - c[m] * y;
        x = y;
    }
    return x;
}

#if TLVN_HALF_BAND_SSE2
inline __m128 chain (const __m128* c, __m128* v, int from, int to, __m128 x) noexcept
{
    for (int m = from; m < to; ++m)
    {
        const __m128 y = _mm_add_ps (_mm_mul_ps (c[m], x), v[m]);
        v[m] = _mm_sub_ps (x, _mm_mul_ps (c[m], y));
        x = y;
    }
    return x;
}

inline float lane (__m128 x, int i) noexcept
{
    alignas (16) float out[4];
    _mm_store_ps (out, x);
    return out[i];
}

/** The lanes of two stages' memories and a's coefficients (both stages have one design). */
struct PairLanes
{
    PairLanes (const std::array<float, HalfBandStage::max_coefficients>& coefficients,
               const std::array<float, HalfBandStage::max_coefficients>& va,
               const std::array<float, HalfBandStage::max_coefficients>& vb, int count) noexcept
    {
        for (int m = 0; m < count; ++m)
        {
            c[m] = _mm_set1_ps (coefficients[(size_t) m]);
            v[m] = _mm_setr_ps (va[(size_t) m], vb[(size_t) m], 0.0f, 0.0f);
        }
    }

    /** The memories back into the two stages, snapped as each stage alone snaps them. */
    void store (std::array<float, HalfBandStage::max_coefficients>& va,
                std::array<float, HalfBandStage::max_coefficients>& vb, int count) const noexcept
    {
        for (int m = 0; m < count; ++m)
        {
            va[(size_t) m] = lane (v[m], 0);
            vb[(size_t) m] = lane (v[m], 1);
        }
        snap (va, count);
        snap (vb, count);
    }

    __m128 c[HalfBandStage::max_coefficients];
    __m128 v[HalfBandStage::max_coefficients];
};
#endif

} // namespace

void HalfBandStage::design (float transition_up, float db_up, float transition_down, float db_down)
{
    num_up = coefficients_of (transition_up, db_up, c_up);
    num_down = coefficients_of (transition_down, db_down, c_down);
    reset();
}

void HalfBandStage::reset() noexcept
{
    v_up.fill (0.0f);
    v_down.fill (0.0f);
    delay = 0.0f;
}

void HalfBandStage::up (const float* in, float* out, int n) noexcept
{
    const int direct = num_up - num_up / 2;
    for (int i = 0; i < n; ++i)
    {
        out[2 * i] = chain (c_up.data(), v_up.data(), 0, direct, in[i]);
        out[2 * i + 1] = chain (c_up.data(), v_up.data(), direct, num_up, in[i]);
    }
    snap (v_up, num_up);
}

void HalfBandStage::down (const float* in, float* out, int n) noexcept
{
    const int direct = num_down - num_down / 2;
    float d = delay;
    for (int i = 0; i < n; ++i)
    {
        const float direct_out = chain (c_down.data(), v_down.data(), 0, direct, in[2 * i]);
        const float delayed_out = chain (c_down.data(), v_down.data(), direct, num_down, in[2 * i + 1]);
        out[i] = (d + direct_out) * 0.5f;
        d = delayed_out;
    }
    delay = d;
    snap (v_down, num_down);
}

void HalfBandStage::up_pair (HalfBandStage& a, const float* in_a, float* out_a, HalfBandStage& b, const float* in_b,
                             float* out_b, int n) noexcept
{
#if TLVN_HALF_BAND_SSE2
    const int count = a.num_up;
    const int direct = count - count / 2;
    PairLanes p (a.c_up, a.v_up, b.v_up, count);
    for (int i = 0; i < n; ++i)
    {
        const __m128 x = _mm_setr_ps (in_a[i], in_b[i], 0.0f, 0.0f);
        const __m128 even = chain (p.c, p.v, 0, direct, x);
        const __m128 odd = chain (p.c, p.v, direct, count, x);
        const __m128 lo = _mm_unpacklo_ps (even, odd); // a even, a odd, b even, b odd
        _mm_storel_pi (reinterpret_cast<__m64*> (out_a + 2 * i), lo);
        _mm_storeh_pi (reinterpret_cast<__m64*> (out_b + 2 * i), lo);
    }
    p.store (a.v_up, b.v_up, count);
#else
    a.up (in_a, out_a, n);
    b.up (in_b, out_b, n);
#endif
}

void HalfBandStage::down_pair (HalfBandStage& a, const float* in_a, float* out_a, HalfBandStage& b,
                               const float* in_b, float* out_b, int n) noexcept
{
#if TLVN_HALF_BAND_SSE2
    const int count = a.num_down;
    const int direct = count - count / 2;
    PairLanes p (a.c_down, a.v_down, b.v_down, count);
    __m128 d = _mm_setr_ps (a.delay, b.delay, 0.0f, 0.0f);
    const __m128 half = _mm_set1_ps (0.5f);
    for (int i = 0; i < n; ++i)
    {
        const __m128 even = _mm_setr_ps (in_a[2 * i], in_b[2 * i], 0.0f, 0.0f);
        const __m128 odd = _mm_setr_ps (in_a[2 * i + 1], in_b[2 * i + 1], 0.0f, 0.0f);
        const __m128 direct_out = chain (p.c, p.v, 0, direct, even);
        const __m128 delayed_out = chain (p.c, p.v, direct, count, odd);
        const __m128 y = _mm_mul_ps (_mm_add_ps (d, direct_out), half);
        out_a[i] = _mm_cvtss_f32 (y);
        out_b[i] = lane (y, 1);
        d = delayed_out;
    }
    a.delay = lane (d, 0);
    b.delay = lane (d, 1);
    p.store (a.v_down, b.v_down, count);
#else
    a.down (in_a, out_a, n);
    b.down (in_b, out_b, n);
#endif
}

} // namespace tlvn
