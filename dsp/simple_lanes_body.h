#pragma once

// The body of the grouped SIMPLE kernel, written once over a lane type T and built by each file
// that includes it with its own instruction set: T gives V (one register of T::lanes floats),
// zero, set1, load and store (aligned), loadu and storeu (unaligned), transpose (T::lanes
// registers as a square of floats), add, sub, mul, div, min and max (both letting not a number
// in the second operand through), abs, the masks gt (a > b) and le (a <= b), both false for not
// a number, bit_and, bit_or, movemask (each lane's mask as one bit), and `limit (x, r)`, which
// is r where |x| < 3.647 and ±1 beyond (the saturation's clip, by mask). Everything here is a
// template on T and calls nothing else, so each build's code stays its own.

#include "dsp/lane_kernels.h"
#include "dsp/recovery.h"
#include "dsp/simple_lanes.h"

#include <cstddef>

namespace tlvn
{
namespace simple_lanes
{

/** Q groups of T::lanes channels through one piece. Every operation runs over all groups before
    the next one, so the groups' chains (each oversampled sample waits on the one before through
    the saturation and all four stages) overlap; each lane does what its channel's scalar code
    does, in the same order. */
template <typename T, std::size_t Q>
struct Piece
{
    using V = typename T::V;
    static constexpr auto L = (std::size_t) T::lanes;
    static constexpr int max_length = 32;

    /** Rows of floats, one per lane's channel (`row (l)` points at lane l's), `blocks` times
        T::lanes of them from each, turned into one register per float; `unaligned` rows may
        start anywhere. */
    template <bool unaligned, typename Row, typename Put>
    static void gather (const Channel* group, int blocks, Row&& row, Put&& put) noexcept
    {
        for (int b = 0; b < blocks; ++b)
        {
            V rows[L];
            for (std::size_t l = 0; l < L; ++l)
                rows[l] = unaligned ? T::loadu (row (group[l]) + b * (int) L) : T::load (row (group[l]) + b * (int) L);
            T::transpose (rows);
            for (std::size_t j = 0; j < L; ++j)
                put (b * (int) L + (int) j, rows[j]);
        }
    }

    /** The way back: `get (index)` gives the register of float `index`. */
    template <bool unaligned, typename Row, typename Get>
    static void scatter (const Channel* group, int blocks, Row&& row, Get&& get) noexcept
    {
        for (int b = 0; b < blocks; ++b)
        {
            V rows[L];
            for (std::size_t j = 0; j < L; ++j)
                rows[j] = get (b * (int) L + (int) j);
            T::transpose (rows);
            for (std::size_t l = 0; l < L; ++l)
                if (unaligned)
                    T::storeu (row (group[l]) + b * (int) L, rows[l]);
                else
                    T::store (row (group[l]) + b * (int) L, rows[l]);
        }
    }

    static int blocks_for (int count) noexcept { return (count + (int) L - 1) / (int) L; }

    explicit Piece (Channel* channels) noexcept
        : ch (channels)
    {
        const Channel& design = ch[0];
        up_direct = design.num_up - design.num_up / 2;
        up_count = design.num_up;
        down_direct = design.num_down - design.num_down / 2;
        down_count = design.num_down;
        for (int m = 0; m < up_count; ++m)
            cu[m] = T::set1 (design.c_up[m]);
        for (int m = 0; m < down_count; ++m)
            cd[m] = T::set1 (design.c_down[m]);
        for (std::size_t q = 0; q < Q; ++q)
        {
            const Channel* group = ch + q * L;
            gather<false> (
                group, Record::size / (int) L, [] (const Channel& c) { return c.record->f; },
                [this, q] (int f, V v) { r[f][q] = v; });
            gather<true> (
                group, blocks_for (up_count), [] (const Channel& c) { return c.v_up; },
                [this, q] (int m, V v) { vu[m][q] = v; });
            gather<true> (
                group, blocks_for (down_count), [] (const Channel& c) { return c.v_down; },
                [this, q] (int m, V v) { vd[m][q] = v; });
            one_k[q] = T::add (T::set1 (1.0f), r[Record::k][q]);
        }
    }

    /** JUCE's snapToZero in every lane: x unless -1e-8 <= x <= 1e-8 or not a number, then 0. */
    static V snap (V x) noexcept
    {
        return T::bit_and (x, T::bit_or (T::gt (x, T::set1 (1.0e-8f)), T::gt (T::set1 (-1.0e-8f), x)));
    }

    /** Everything back, the stage's memories in use snapped as the stage's own calls snap
        them (those beyond go back as they came). */
    void store() noexcept
    {
        for (std::size_t q = 0; q < Q; ++q)
        {
            Channel* group = ch + q * L;
            for (int m = 0; m < up_count; ++m)
                vu[m][q] = snap (vu[m][q]);
            for (int m = 0; m < down_count; ++m)
                vd[m][q] = snap (vd[m][q]);
            scatter<false> (
                group, Record::size / (int) L, [] (const Channel& c) { return c.record->f; },
                [this, q] (int f) { return r[f][q]; });
            scatter<true> (
                group, blocks_for (up_count), [] (const Channel& c) { return c.v_up; },
                [this, q] (int m) { return vu[m][q]; });
            scatter<true> (
                group, blocks_for (down_count), [] (const Channel& c) { return c.v_down; },
                [this, q] (int m) { return vd[m][q]; });
            const int sane = T::movemask (samples_sane[q]);
            for (std::size_t l = 0; l < L; ++l)
                group[l].samples_sane = (sane >> l & 1) != 0;
        }
    }

    /** Allpass sections from..to of the stage's chain for every group, x in and out:
        y = a x + v, v = x − a y, as the stage's own chain. */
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

    /** `saturate_tanh` in every lane: the same rational in the same order, clipped beyond ±3.647. */
    static V saturate (V x) noexcept
    {
        const V x2 = T::mul (x, x);
        const V num = T::add (T::add (T::set1 (945.0f), T::mul (T::set1 (105.0f), x2)), T::mul (x2, x2));
        const V den = T::add (T::add (T::set1 (945.0f), T::mul (T::set1 (420.0f), x2)),
                              T::mul (T::mul (T::set1 (15.0f), x2), x2));
        return T::limit (x, T::div (T::mul (x, num), den));
    }

    /** One oversampled sample through every group's models, x in and out: the scalar run's
        operations in its order, each one for all groups before the next. */
    void model (V (&x)[Q]) noexcept
    {
        const V lo = T::set1 (-2.0f), hi = T::set1 (2.0f);
        V f[4][Q], y[Q];
        for (std::size_t q = 0; q < Q; ++q)
            y[q] = T::zero();
        for (int s = 0; s < 4; ++s)
            for (std::size_t q = 0; q < Q; ++q)
            {
                f[s][q] = T::min (hi, T::max (lo, T::mul (r[Record::state + s][q], r[Record::feedback_factor + s][q])));
                y[q] = T::add (y[q], f[s][q]); // the feedback sum
            }
        for (std::size_t q = 0; q < Q; ++q)
            y[q] = saturate (
                T::mul (T::sub (T::mul (x[q], one_k[q]), T::mul (r[Record::k][q], y[q])), r[Record::gain][q]));
        for (int s = 0; s < 4; ++s)
            for (std::size_t q = 0; q < Q; ++q)
            {
                V& state = r[Record::state + s][q];
                const V v = T::mul (T::sub (T::add (y[q], T::mul (r[Record::local_amount + s][q], f[s][q])), state),
                                    r[Record::G][q]);
                y[q] = T::add (state, v);
                state = T::add (y[q], v);
            }
        for (std::size_t q = 0; q < Q; ++q)
            x[q] = T::mul (r[Record::out_gain][q], y[q]);
    }

    /** Sample i of the piece through the DC blockers and up: the direct path gives the even
        sample, the delayed one the odd. */
    void up (const float (*buffer)[max_length][L], int i, V (&even)[Q], V (&odd)[Q]) noexcept
    {
        for (std::size_t q = 0; q < Q; ++q)
        {
            const V x = T::load (buffer[q][i]);
            V& out = r[Record::dc_out][q];
            out = T::add (T::mul (r[Record::dc_coefficient][q], out), T::sub (x, r[Record::dc_in][q]));
            r[Record::dc_in][q] = x;
            even[q] = odd[q] = out;
        }
        chain (cu, vu, 0, up_direct, even);
        chain (cu, vu, up_direct, up_count, odd);
    }

    void run (int length) noexcept
    {
        // The piece lane by lane, so each sample of all channels is one aligned load.
        alignas (64) float buffer[Q][max_length][L];
        const int whole = length / (int) L;
        for (std::size_t q = 0; q < Q; ++q)
        {
            const Channel* group = ch + q * L;
            gather<true> (
                group, whole, [] (const Channel& c) { return c.samples; },
                [&buffer, q] (int i, V v) { T::store (buffer[q][i], v); });
            for (int i = whole * (int) L; i < length; ++i)
                for (std::size_t l = 0; l < L; ++l)
                    buffer[q][i][l] = group[l].samples[i];
        }
        const V half = T::set1 (0.5f), most = T::set1 (Recovery::max_level);
        for (std::size_t q = 0; q < Q; ++q)
            samples_sane[q] = T::le (T::zero(), most);
        // Each sample's DC blocker and upsampling come before the models of the sample before
        // it: they wait on nothing, and placed there they fill the models' waits.
        V next_even[Q], next_odd[Q];
        if (length > 0)
            up (buffer, 0, next_even, next_odd);
        for (int i = 0; i < length; ++i)
        {
            V even[Q], odd[Q];
            for (std::size_t q = 0; q < Q; ++q)
            {
                even[q] = next_even[q];
                odd[q] = next_odd[q];
            }
            if (i + 1 < length)
                up (buffer, i + 1, next_even, next_odd);
            model (even);
            model (odd);
            // Down: the delayed path's output joins the next sample's.
            chain (cd, vd, 0, down_direct, even);
            chain (cd, vd, down_direct, down_count, odd);
            for (std::size_t q = 0; q < Q; ++q)
            {
                const V y = T::mul (T::add (r[Record::delay][q], even[q]), half);
                samples_sane[q] = T::bit_and (samples_sane[q], T::le (T::abs (y), most));
                T::store (buffer[q][i], y);
                r[Record::delay][q] = odd[q];
            }
        }
        for (std::size_t q = 0; q < Q; ++q)
        {
            const Channel* group = ch + q * L;
            scatter<true> (
                group, whole, [] (const Channel& c) { return c.samples; },
                [&buffer, q] (int i) { return T::load (buffer[q][i]); });
            for (int i = whole * (int) L; i < length; ++i)
                for (std::size_t l = 0; l < L; ++l)
                    group[l].samples[i] = buffer[q][i][l];
        }
    }

    Channel* const ch;
    int up_direct, up_count, down_direct, down_count;
    V cu[max_sections], cd[max_sections];
    V vu[max_sections][Q], vd[max_sections][Q];
    V r[Record::size][Q]; // the records, field by field
    V one_k[Q];
    V samples_sane[Q];
};

template <typename T, std::size_t Q>
void run_piece (Channel* channels, int length) noexcept
{
    Piece<T, Q> piece (channels);
    piece.run (length);
    piece.store();
}

/** `count` channels (a multiple of T::lanes) in batches of at most four registers: with one the
    chain of the saturation and the four stages leaves the processor mostly waiting; beyond four
    the registers run out and a batch spends its time moving memories in and out of them. */
template <typename T>
void run (Channel* channels, int count, int length) noexcept
{
    lane_kernels::in_batches<4> (count / T::lanes, [channels, length] (auto q, int first) {
        run_piece<T, (std::size_t) decltype (q)::value> (channels + first * T::lanes, length);
    });
}

} // namespace simple_lanes
} // namespace tlvn
