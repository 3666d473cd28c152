#pragma once

// The body of the grouped LADDER kernel, written once over a lane type T and built by each file
// that includes it with its own instruction set: T gives V (one register of T::lanes floats),
// set1, load and store (aligned), add, sub, mul, div, and `limit (x, r)`, which is r where
// |x| < 3.647 and ±1 beyond (the saturation's clip, by mask). Everything here is a template on
// T, so each build's code stays its own.

#include "dsp/ladder_lanes.h"
#include "dsp/lane_kernels.h"

#include <cstddef>

namespace tlvn
{
namespace ladder_lanes
{

/** Q groups of T::lanes channels through one piece. Every operation runs over all groups before
    the next one, so the groups' chains (each sample waits on the one before through the whole
    ladder) overlap; each lane does what its channel's scalar code does, in the same order. */
template <typename T, std::size_t Q>
struct Piece
{
    using V = typename T::V;
    static constexpr auto L = (std::size_t) T::lanes;

    template <typename Field>
    static V lanes_of (const Channel* ch, Field&& field) noexcept
    {
        alignas (64) float x[L];
        for (std::size_t l = 0; l < L; ++l)
            x[l] = field (ch[l]);
        return T::load (x);
    }

    template <typename Put>
    static void from_lanes (const Channel* ch, V v, Put&& put) noexcept
    {
        alignas (64) float x[L];
        T::store (x, v);
        for (std::size_t l = 0; l < L; ++l)
            put (ch[l], x[l]);
    }

    explicit Piece (Channel* channels) noexcept
        : ch (channels)
    {
        for (int s = 0; s < 2; ++s)
        {
            const StageView& design = ch[0].stages[s];
            up_direct[s] = design.num_up - design.num_up / 2;
            up_count[s] = design.num_up;
            down_direct[s] = design.num_down - design.num_down / 2;
            down_count[s] = design.num_down;
            for (int m = 0; m < up_count[s]; ++m)
                cu[s][m] = T::set1 (design.c_up[m]);
            for (int m = 0; m < down_count[s]; ++m)
                cd[s][m] = T::set1 (design.c_down[m]);
        }
        for (std::size_t q = 0; q < Q; ++q)
        {
            const Channel* group = ch + q * L;
            for (int s = 0; s < 2; ++s)
            {
                for (int m = 0; m < up_count[s]; ++m)
                    vu[s][m][q] = lanes_of (group, [s, m] (const Channel& k) { return k.stages[s].v_up[m]; });
                for (int m = 0; m < down_count[s]; ++m)
                    vd[s][m][q] = lanes_of (group, [s, m] (const Channel& k) { return k.stages[s].v_down[m]; });
                delay[s][q] = lanes_of (group, [s] (const Channel& k) { return *k.stages[s].delay; });
            }
            dc_c[q] = lanes_of (group, [] (const Channel& k) { return k.dc_coefficient; });
            dc_in[q] = lanes_of (group, [] (const Channel& k) { return *k.dc_in; });
            dc_out[q] = lanes_of (group, [] (const Channel& k) { return *k.dc_out; });
            g[q] = lanes_of (group, [] (const Channel& k) { return k.ladder->g; });
            neg_g[q] = lanes_of (group, [] (const Channel& k) { return -k.ladder->g; });
            a[q] = lanes_of (group, [] (const Channel& k) { return k.ladder->a; });
            c[q] = lanes_of (group, [] (const Channel& k) { return k.ladder->c; });
            in_scale[q] = lanes_of (group, [] (const Channel& k) { return k.ladder->in_scale; });
            fb_scale[q] = lanes_of (group, [] (const Channel& k) { return k.ladder->fb_scale; });
            out_scale[q] = lanes_of (group, [] (const Channel& k) { return k.ladder->out_scale; });
            for (int s = 0; s < 4; ++s)
            {
                v[s][q] = lanes_of (group, [s] (const Channel& k) { return k.ladder->v[s]; });
                t[s][q] = lanes_of (group, [s] (const Channel& k) { return k.ladder->t[s]; });
                w[s][q] = lanes_of (group, [s] (const Channel& k) { return k.ladder->w[s]; });
            }
        }
    }

    void store() const noexcept
    {
        for (std::size_t q = 0; q < Q; ++q)
        {
            const Channel* group = ch + q * L;
            for (int s = 0; s < 2; ++s)
            {
                for (int m = 0; m < up_count[s]; ++m)
                    from_lanes (group, vu[s][m][q], [s, m] (const Channel& k, float x) { k.stages[s].v_up[m] = x; });
                for (int m = 0; m < down_count[s]; ++m)
                    from_lanes (group, vd[s][m][q], [s, m] (const Channel& k, float x) { k.stages[s].v_down[m] = x; });
                from_lanes (group, delay[s][q], [s] (const Channel& k, float x) { *k.stages[s].delay = x; });
            }
            from_lanes (group, dc_in[q], [] (const Channel& k, float x) { *k.dc_in = x; });
            from_lanes (group, dc_out[q], [] (const Channel& k, float x) { *k.dc_out = x; });
            for (int s = 0; s < 4; ++s)
            {
                from_lanes (group, v[s][q], [s] (const Channel& k, float x) { k.ladder->v[s] = x; });
                from_lanes (group, t[s][q], [s] (const Channel& k, float x) { k.ladder->t[s] = x; });
                from_lanes (group, w[s][q], [s] (const Channel& k, float x) { k.ladder->w[s] = x; });
            }
        }
    }

    /** Allpass sections from..to of a stage's chain for every group, x in and out: y = a x + v,
        v = x − a y, as the stage's own chain. */
    static void chain (const V* coefficients, V (*memories)[Q], int from, int to, V (&x)[Q]) noexcept
    {
        for (int m = from; m < to; ++m)
            for (std::size_t q = 0; q < Q; ++q)
            {
                const V y = T::add (T::mul (coefficients[m], x[q]), memories[m][q]);
                memories[m][q] = T::sub (x[q], T::mul (coefficients[m], y));
                x[q] = y;
            }
    }

    /** Stage s up: one sample in, the even (direct path) and odd (delayed path) samples out. */
    void up (int s, const V (&x)[Q], V (&even)[Q], V (&odd)[Q]) noexcept
    {
        for (std::size_t q = 0; q < Q; ++q)
            even[q] = odd[q] = x[q];
        chain (cu[s], vu[s], 0, up_direct[s], even);
        chain (cu[s], vu[s], up_direct[s], up_count[s], odd);
    }

    /** Stage s down: an even and an odd sample in, one out; the delayed path's output joins the
        next one. */
    void down (int s, V (&even)[Q], V (&odd)[Q], V (&out)[Q]) noexcept
    {
        chain (cd[s], vd[s], 0, down_direct[s], even);
        chain (cd[s], vd[s], down_direct[s], down_count[s], odd);
        const V half = T::set1 (0.5f);
        for (std::size_t q = 0; q < Q; ++q)
        {
            out[q] = T::mul (T::add (delay[s][q], even[q]), half);
            delay[s][q] = odd[q];
        }
    }

    /** `saturate_tanh` in every lane: the same rational in the same order, clipped beyond ±3.647. */
    static V saturate (V x) noexcept
    {
        const V x2 = T::mul (x, x);
        const V num = T::add (T::add (T::set1 (945.0f), T::mul (T::set1 (105.0f), x2)), T::mul (x2, x2));
        const V den = T::add (T::add (T::set1 (945.0f), T::mul (T::set1 (420.0f), x2)),
                              T::mul (T::mul (T::set1 (15.0f), x2), x2));
        return T::limit (x, T::div (T::mul (x, num), den));
    }

    /** One oversampled sample through every group's ladders, x in and out: the scalar step's
        operations in its order. */
    void ladder (V (&x)[Q]) noexcept
    {
        V b[4][Q];
        for (int s = 0; s < 4; ++s)
            for (std::size_t q = 0; q < Q; ++q)
                b[s][q] = T::sub (T::add (v[s][q], T::mul (c[q], w[s][q])), T::mul (a[q], t[s][q]));
        V n[Q];
        for (std::size_t q = 0; q < Q; ++q)
            n[q] = saturate (T::add (T::mul (x[q], in_scale[q]), T::mul (v[3][q], fb_scale[q])));
        for (std::size_t q = 0; q < Q; ++q)
        {
            w[0][q] = T::mul (neg_g[q], T::add (n[q], t[0][q]));
            v[0][q] = T::sub (b[0][q], T::mul (a[q], n[q]));
        }
        for (std::size_t q = 0; q < Q; ++q)
            t[0][q] = saturate (v[0][q]);
        for (int s = 1; s < 4; ++s)
        {
            for (std::size_t q = 0; q < Q; ++q)
            {
                w[s][q] = T::mul (g[q], T::sub (t[s - 1][q], t[s][q]));
                v[s][q] = T::add (b[s][q], T::mul (a[q], t[s - 1][q]));
            }
            for (std::size_t q = 0; q < Q; ++q)
                t[s][q] = saturate (v[s][q]);
        }
        for (std::size_t q = 0; q < Q; ++q)
            x[q] = T::mul (v[3][q], out_scale[q]);
    }

    void run (int length) noexcept
    {
        for (int i = 0; i < length; ++i)
        {
            V x[Q];
            for (std::size_t q = 0; q < Q; ++q)
            {
                x[q] = lanes_of (ch + q * L, [i] (const Channel& k) { return k.samples[i]; });
                dc_out[q] = T::add (T::mul (dc_c[q], dc_out[q]), T::sub (x[q], dc_in[q]));
                dc_in[q] = x[q];
                x[q] = dc_out[q];
            }
            V twice[2][Q], four[4][Q];
            up (0, x, twice[0], twice[1]);
            up (1, twice[0], four[0], four[1]);
            up (1, twice[1], four[2], four[3]);
            for (auto& y : four)
                ladder (y);
            down (1, four[0], four[1], twice[0]);
            down (1, four[2], four[3], twice[1]);
            down (0, twice[0], twice[1], x);
            for (std::size_t q = 0; q < Q; ++q)
                from_lanes (ch + q * L, x[q], [i] (const Channel& k, float y) { k.samples[i] = y; });
        }
    }

    Channel* const ch;
    int up_direct[2], up_count[2], down_direct[2], down_count[2];
    V cu[2][max_sections], cd[2][max_sections];
    V vu[2][max_sections][Q], vd[2][max_sections][Q], delay[2][Q];
    V dc_c[Q], dc_in[Q], dc_out[Q];
    V g[Q], neg_g[Q], a[Q], c[Q], in_scale[Q], fb_scale[Q], out_scale[Q];
    V v[4][Q], t[4][Q], w[4][Q];
};

template <typename T, std::size_t Q>
void run_piece (Channel* channels, int length) noexcept
{
    Piece<T, Q> piece (channels);
    piece.run (length);
    piece.store();
}

/** `count` channels (a multiple of T::lanes) in batches of at most six groups: more groups per
    batch overlap more chains, up to what the processor holds in flight. */
template <typename T>
void run (Channel* channels, int count, int length) noexcept
{
    lane_kernels::in_batches<6> (count / T::lanes, [channels, length] (auto q, int first) {
        run_piece<T, (std::size_t) decltype (q)::value> (channels + first * T::lanes, length);
    });
}

} // namespace ladder_lanes
} // namespace tlvn
