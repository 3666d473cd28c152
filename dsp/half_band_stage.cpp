#include "dsp/half_band_lanes.h"
#include "dsp/oversampling.h"

namespace tlvn
{

namespace half_band_stage_detail
{
namespace
{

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

} // namespace
} // namespace half_band_stage_detail

void HalfBandStage::design (float transition_up, float db_up, float transition_down, float db_down)
{
    num_up = half_band_stage_detail::coefficients_of (transition_up, db_up, c_up);
    num_down = half_band_stage_detail::coefficients_of (transition_down, db_down, c_down);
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
        out[2 * i] = half_band_stage_detail::chain (c_up.data(), v_up.data(), 0, direct, in[i]);
        out[2 * i + 1] = half_band_stage_detail::chain (c_up.data(), v_up.data(), direct, num_up, in[i]);
    }
    half_band_lanes::snap (v_up, num_up);
}

void HalfBandStage::down (const float* in, float* out, int n) noexcept
{
    const int direct = num_down - num_down / 2;
    float d = delay;
    for (int i = 0; i < n; ++i)
    {
        const float direct_out = half_band_stage_detail::chain (c_down.data(), v_down.data(), 0, direct, in[2 * i]);
        const float delayed_out = half_band_stage_detail::chain (c_down.data(), v_down.data(), direct, num_down, in[2 * i + 1]);
        out[i] = (d + direct_out) * 0.5f;
        d = delayed_out;
    }
    delay = d;
    half_band_lanes::snap (v_down, num_down);
}

void HalfBandStage::up_pair (HalfBandStage& a, const float* in_a, float* out_a, HalfBandStage& b, const float* in_b,
                             float* out_b, int n) noexcept
{
#if TLVN_HALF_BAND_LANES
    // Each input sample enters both paths: the direct one gives the even output, the delayed
    // one the odd.
    half_band_lanes::QuadLanes q (a.c_up, a.v_up, b.v_up, a.num_up);
    for (int i = 0; i < n; ++i)
    {
        const __m128 x = _mm_setr_ps (in_a[i], in_b[i], in_a[i], in_b[i]);
        const __m128 y = q.run (x);                                 // a even, b even, a odd, b odd
        const __m128 out = _mm_shuffle_ps (y, y, _MM_SHUFFLE (3, 1, 2, 0)); // a even, a odd, b even, b odd
        _mm_storel_pi (reinterpret_cast<__m64*> (out_a + 2 * i), out);
        _mm_storeh_pi (reinterpret_cast<__m64*> (out_b + 2 * i), out);
    }
    q.store (a.v_up, b.v_up);
#else
    a.up (in_a, out_a, n);
    b.up (in_b, out_b, n);
#endif
}

void HalfBandStage::down_pair (HalfBandStage& a, const float* in_a, float* out_a, HalfBandStage& b,
                               const float* in_b, float* out_b, int n) noexcept
{
#if TLVN_HALF_BAND_LANES
    // Even inputs go through the direct path, odd ones through the delayed path, whose output
    // joins the next sample's.
    half_band_lanes::QuadLanes q (a.c_down, a.v_down, b.v_down, a.num_down);
    __m128 d = _mm_setr_ps (a.delay, b.delay, 0.0f, 0.0f);
    const __m128 half = _mm_set1_ps (0.5f);
    for (int i = 0; i < n; ++i)
    {
        const __m128 x = _mm_setr_ps (in_a[2 * i], in_b[2 * i], in_a[2 * i + 1], in_b[2 * i + 1]);
        const __m128 paths = q.run (x); // a direct, b direct, a delayed, b delayed
        const __m128 y = _mm_mul_ps (_mm_add_ps (d, paths), half);
        out_a[i] = _mm_cvtss_f32 (y);
        out_b[i] = half_band_lanes::lane (y, 1);
        d = _mm_movehl_ps (paths, paths); // the delayed outputs into lanes 0 and 1
    }
    a.delay = half_band_lanes::lane (d, 0);
    b.delay = half_band_lanes::lane (d, 1);
    q.store (a.v_down, b.v_down);
#else
    a.down (in_a, out_a, n);
    b.down (in_b, out_b, n);
#endif
}

} // namespace tlvn
