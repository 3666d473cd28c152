#pragma once

// The yardstick of the engine benchmark: one voice of the factory default patch's shape written
// as tightly as plain scalar C++ allows, so the engine's cost per note can be read against what
// that sound needs at least. Two band-limited saws (PolyBLEP) detuned and spread over the two
// channels, then per channel: up by 2 through a polyphase IIR half-band, a four-pole
// zero-delay-feedback ladder with a rational tanh at its input, down by 2 through the same
// half-band; an envelope over both. The cutoff's tan is taken once per 32 samples.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace tlvn::bench
{

/** The allpass coefficients of a half-band lowpass made of two parallel chains of first-order
    allpasses (in z^-2), designed elliptically for a transition band and a stop-band
    attenuation: even coefficients go to the first chain, odd ones to the second. */
inline std::vector<double> half_band_coefficients (double transition, double attenuation_db)
{
    const double pi = 3.14159265358979323846;
    double k = std::tan ((1.0 - 2.0 * transition) * pi / 4.0);
    k *= k;
    const double root = std::pow (1.0 - k * k, 0.25);
    const double e = 0.5 * (1.0 - root) / (1.0 + root);
    const double e4 = e * e * e * e;
    const double q = e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4)));

    const double a_p2 = std::pow (10.0, -attenuation_db / 10.0);
    const double a = a_p2 / (1.0 - a_p2);
    int order = (int) std::ceil (std::log (a * a / 16.0) / std::log (q));
    if (order % 2 == 0)
        ++order;
    order = std::max (order, 3);

    std::vector<double> coefs;
    for (int index = 0; index < (order - 1) / 2; ++index)
    {
        const int c = index + 1;
        double num = 0.0, term = 0.0, sign = 1.0;
        int m = 0;
        do
        {
            term = std::pow (q, m * (m + 1)) * std::sin ((2 * m + 1) * c * pi / order) * sign;
            num += term;
            sign = -sign;
            ++m;
        } while (std::abs (term) > 1e-100);
        double den = 0.0;
        m = 1;
        sign = -1.0;
        do
        {
            term = std::pow (q, m * m) * std::cos (2 * m * c * pi / order) * sign;
            den += term;
            sign = -sign;
            ++m;
        } while (std::abs (term) > 1e-100);
        const double w = num / (1.0 + 2.0 * den) * 2.0 * std::pow (q, 0.25);
        const double ww = w * w;
        const double x = std::sqrt ((1.0 - ww * k) * (1.0 - ww / k)) / (1.0 + ww);
        coefs.push_back ((1.0 - x) / (1.0 + x));
    }
    return coefs;
}

/** One channel's 2x half-band: `up` turns a sample into two, `down` two into one. Each path is
    a chain of first-order allpasses at the base rate; at most 8 per path. */
class HalfBand
{
public:
    static constexpr int max_per_path = 8;

    void set (const std::vector<double>& coefs)
    {
        count[0] = count[1] = 0;
        for (size_t i = 0; i < coefs.size(); ++i)
        {
            const int path = (int) (i % 2);
            if (count[path] < max_per_path)
                c[path][(size_t) count[path]++] = (float) coefs[i];
        }
    }

    void up (float x, float& even, float& odd) noexcept
    {
        even = chain (up_state, 0, x);
        odd = chain (up_state, 1, x);
    }

    float down (float even, float odd) noexcept
    {
        return 0.5f * (chain (down_state, 0, odd) + chain (down_state, 1, even));
    }

private:
    struct State
    {
        std::array<std::array<float, max_per_path>, 2> x {}, y {};
    };

    float chain (State& s, int path, float v) noexcept
    {
        for (int i = 0; i < count[path]; ++i)
        {
            auto& xi = s.x[(size_t) path][(size_t) i];
            auto& yi = s.y[(size_t) path][(size_t) i];
            const float out = c[path][(size_t) i] * (v - yi) + xi;
            xi = v;
            yi = out;
            v = out;
        }
        return v;
    }

    std::array<std::array<float, max_per_path>, 2> c {};
    std::array<int, 2> count {};
    State up_state, down_state;
};

/** Four trapezoidal one-poles in a loop, solved without a unit delay, the input through a
    rational tanh. */
struct ZdfLadder
{
    float s[4] {};

    static float soft (float x) noexcept
    {
        x = std::fmax (-3.0f, std::fmin (3.0f, x));
        const float x2 = x * x;
        return x * (27.0f + x2) / (27.0f + 9.0f * x2);
    }

    float step (float x, float G, float G2, float G3, float G4, float inv1g, float k) noexcept
    {
        const float sum = (G3 * s[0] + G2 * s[1] + G * s[2] + s[3]) * inv1g;
        float u = soft ((x - k * sum) / (1.0f + k * G4));
        for (auto& state : s)
        {
            const float v = (u - state) * G;
            const float y = v + state;
            state = y + v;
            u = y;
        }
        return u;
    }
};

class ReferenceVoice
{
public:
    static constexpr int chunk = 32;

    ReferenceVoice (double rate, const std::vector<double>& half_band)
        : _rate (rate)
    {
        for (auto& h : _up_down)
            h.set (half_band);
    }

    void note_on (float hz, float detune_hz, float spread)
    {
        _inc[0] = (hz - 5.0f * detune_hz) / (float) _rate;
        _inc[1] = (hz + 5.0f * detune_hz) / (float) _rate;
        _phase = { 0.0f, 0.37f };
        _gain_l = { 0.25f * (1.0f + spread), 0.25f * (1.0f - spread) };
        _gain_r = { 0.25f * (1.0f - spread), 0.25f * (1.0f + spread) };
        _env = 0.0f;
    }

    /** Adds n (at most 32) samples into the two channels. */
    void render (float* left, float* right, int n, float cutoff_hz, float resonance) noexcept
    {
        const float g = (float) std::tan (3.14159265358979323846 * cutoff_hz / (2.0 * _rate));
        const float G = g / (1.0f + g), G2 = G * G, G3 = G2 * G, G4 = G2 * G2;
        const float inv1g = 1.0f / (1.0f + g);
        const float k = 4.0f * resonance;
        for (int i = 0; i < n; ++i)
        {
            float ch[2] { 0.0f, 0.0f };
            for (int o = 0; o < 2; ++o)
            {
                const float v = saw (o);
                ch[0] += v * _gain_l[(size_t) o];
                ch[1] += v * _gain_r[(size_t) o];
            }
            _env += (1.0f - _env) * 0.002f;
            for (int c = 0; c < 2; ++c)
            {
                float even, odd;
                _up_down[(size_t) c].up (ch[c], even, odd);
                even = _ladder[(size_t) c].step (even, G, G2, G3, G4, inv1g, k);
                odd = _ladder[(size_t) c].step (odd, G, G2, G3, G4, inv1g, k);
                ch[c] = _up_down[(size_t) (2 + c)].down (even, odd);
            }
            left[i] += ch[0] * _env;
            right[i] += ch[1] * _env;
        }
    }

private:
    float saw (int o) noexcept
    {
        const float dt = _inc[(size_t) o];
        float& t = _phase[(size_t) o];
        float v = 2.0f * t - 1.0f;
        if (t < dt)
        {
            const float x = t / dt;
            v -= x + x - x * x - 1.0f;
        }
        else if (t > 1.0f - dt)
        {
            const float x = (t - 1.0f) / dt;
            v -= x * x + x + x + 1.0f;
        }
        t += dt;
        if (t >= 1.0f)
            t -= 1.0f;
        return v;
    }

    double _rate;
    std::array<float, 2> _inc {}, _phase {}, _gain_l {}, _gain_r {};
    float _env = 0.0f;
    std::array<HalfBand, 4> _up_down; // up left, up right, down left, down right
    std::array<ZdfLadder, 2> _ladder;
};

/** Eight voices of the reference voice's shape in the lanes of one vector register: each lane
    runs the same operations as `ReferenceVoice` (the PolyBLEP's branches turned into selects),
    so it reads what the engine could cost per note were its voices written for lanes from the
    start. Eight lanes are eight floats: two SSE registers on the baseline, one where the
    processor has AVX (`render` picks the build once). Unused lanes of a part-filled group run
    all the same, as real lanes would. */
class ReferenceLanes
{
public:
    static constexpr int lanes = 8;
    static constexpr int chunk = ReferenceVoice::chunk;
    typedef float Vec __attribute__ ((vector_size (32)));

    // The lanes' registers load and store their memories aligned: a group is made with new.
    static void* operator new (size_t size) { return std::aligned_alloc (32, (size + 31) / 32 * 32); }
    static void operator delete (void* p) noexcept { std::free (p); }
    typedef int Mask __attribute__ ((vector_size (32)));

    ReferenceLanes (double rate, const std::vector<double>& half_band)
        : _rate (rate)
    {
        int count[2] { 0, 0 };
        for (size_t i = 0; i < half_band.size(); ++i)
        {
            const int path = (int) (i % 2);
            if (count[path] < HalfBand::max_per_path)
                _c[path][(size_t) count[path]++] = Vec {} + (float) half_band[i];
        }
        _count = { count[0], count[1] };
    }

    /** Voice `lane` (0..7) starts as `ReferenceVoice::note_on` would start it. */
    void note_on (int lane, float hz, float detune_hz, float spread)
    {
        _inc[0][lane] = (hz - 5.0f * detune_hz) / (float) _rate;
        _inc[1][lane] = (hz + 5.0f * detune_hz) / (float) _rate;
        _phase[0][lane] = 0.0f;
        _phase[1][lane] = 0.37f;
        _gain_l[0][lane] = 0.25f * (1.0f + spread);
        _gain_l[1][lane] = 0.25f * (1.0f - spread);
        _gain_r[0][lane] = 0.25f * (1.0f - spread);
        _gain_r[1][lane] = 0.25f * (1.0f + spread);
        _env[lane] = 0.0f;
    }

    /** Adds the n (at most 32) samples of all eight voices into the two channels. */
    void render (float* left, float* right, int n, float cutoff_hz, float resonance) noexcept
    {
        static const bool wide = __builtin_cpu_supports ("avx");
        if (wide)
            render_avx (left, right, n, cutoff_hz, resonance);
        else
            render_body (left, right, n, cutoff_hz, resonance);
    }

private:
    __attribute__ ((target ("avx"), noinline)) void render_avx (float* l, float* r, int n, float hz, float q) noexcept
    {
        render_body (l, r, n, hz, q);
    }

    struct Allpasses
    {
        Vec x[2][HalfBand::max_per_path] {}, y[2][HalfBand::max_per_path] {};
    };

    // The helpers take and give vectors by reference only: a vector passed by value would
    // travel differently with and without AVX, and they serve both builds.
    __attribute__ ((always_inline)) inline void chain (Allpasses& s, int path, Vec& v) noexcept
    {
        for (int i = 0; i < _count[(size_t) path]; ++i)
        {
            Vec& xi = s.x[path][i];
            Vec& yi = s.y[path][i];
            const Vec out = _c[path][(size_t) i] * (v - yi) + xi;
            xi = v;
            yi = out;
            v = out;
        }
    }

    static __attribute__ ((always_inline)) inline void soft (Vec& x) noexcept
    {
        const Vec zero {};
        const Vec lo = zero - 3.0f, hi = zero + 3.0f;
        x = x < lo ? lo : x;
        x = x > hi ? hi : x;
        const Vec x2 = x * x;
        x = x * (27.0f + x2) / (27.0f + 9.0f * x2);
    }

    struct Coefficients
    {
        Vec G, G2, G3, G4, inv1g, k;
    };

    static __attribute__ ((always_inline)) inline void ladder (Vec (&s)[4], Vec& x, const Coefficients& c) noexcept
    {
        const Vec sum = (c.G3 * s[0] + c.G2 * s[1] + c.G * s[2] + s[3]) * c.inv1g;
        Vec u = (x - c.k * sum) / (1.0f + c.k * c.G4);
        soft (u);
        for (auto& state : s)
        {
            const Vec v = (u - state) * c.G;
            const Vec y = v + state;
            state = y + v;
            u = y;
        }
        x = u;
    }

    __attribute__ ((always_inline)) inline void saw (int o, Vec& out) noexcept
    {
        const Vec dt = _inc[o];
        Vec& t = _phase[o];
        const Vec v = 2.0f * t - 1.0f;
        const Vec xa = t / dt;
        const Vec xb = (t - 1.0f) / dt;
        const Vec below = xa + xa - xa * xa - 1.0f;
        const Vec above = xb * xb + xb + xb + 1.0f;
        const Vec zero {};
        const Vec blep = t < dt ? below : (t > 1.0f - dt ? above : zero);
        t += dt;
        t = t >= 1.0f ? t - 1.0f : t;
        out = v - blep;
    }

    __attribute__ ((always_inline)) inline void render_body (float* left, float* right, int n, float cutoff_hz, float resonance) noexcept
    {
        const float g = (float) std::tan (3.14159265358979323846 * cutoff_hz / (2.0 * _rate));
        const Vec zero {};
        Coefficients c;
        c.G = zero + g / (1.0f + g);
        c.G2 = c.G * c.G;
        c.G3 = c.G2 * c.G;
        c.G4 = c.G2 * c.G2;
        c.inv1g = zero + 1.0f / (1.0f + g);
        c.k = zero + 4.0f * resonance;
        n = std::min (n, chunk);
        Vec out_l[chunk], out_r[chunk];
        for (int i = 0; i < n; ++i)
        {
            Vec a, b;
            saw (0, a);
            saw (1, b);
            Vec ch[2] { a * _gain_l[0] + b * _gain_l[1], a * _gain_r[0] + b * _gain_r[1] };
            _env += (1.0f - _env) * 0.002f;
            for (int side = 0; side < 2; ++side)
            {
                Vec even = ch[side], odd = ch[side];
                chain (_up[side], 0, even);
                chain (_up[side], 1, odd);
                ladder (_ladder[side], even, c);
                ladder (_ladder[side], odd, c);
                chain (_down[side], 0, odd);
                chain (_down[side], 1, even);
                ch[side] = 0.5f * (odd + even);
            }
            out_l[i] = ch[0] * _env;
            out_r[i] = ch[1] * _env;
        }
        for (int i = 0; i < n; ++i)
        {
            float sum_l = 0.0f, sum_r = 0.0f;
            for (int lane = 0; lane < lanes; ++lane)
            {
                sum_l += out_l[i][lane];
                sum_r += out_r[i][lane];
            }
            left[i] += sum_l;
            right[i] += sum_r;
        }
    }

    double _rate;
    Vec _c[2][HalfBand::max_per_path] {};
    std::array<int, 2> _count {};
    Vec _inc[2] {}, _phase[2] {}, _gain_l[2] {}, _gain_r[2] {};
    Vec _env {};
    Allpasses _up[2], _down[2];
    Vec _ladder[2][4] {};
};

} // namespace tlvn::bench
