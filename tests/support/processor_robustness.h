#pragma once

// The robustness checks every audio processor goes through, and the table of processors they
// run over. A test file adds its processors with a static `RobustnessRows`; the parameterised
// suite in tests/dsp/processor_robustness_test.cpp runs every row through every check, so a new
// processor (a block, say) joins all of them by adding one row.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace tlvn::test
{

/** One processor as the checks drive it: stereo, in place, calls of any length. Mono processors
    run one instance per channel; a generator overwrites the buffer with what it makes. */
struct ProcessorUnderTest
{
    std::function<void (double sample_rate)> prepare;
    std::function<void (juce::Random&)> randomise; // new parameter values, each within its range
    std::function<void (float* left, float* right, int n)> process;
};

struct RobustnessCase
{
    std::string name;                         // letters and digits: it names the test
    std::function<ProcessorUnderTest()> make; // a fresh processor
    float bound = 4.0f;                       // |output| at most this for inputs within ±1
    float loud_bound = 1.0e7f;                // ... for inputs within ±1e5
    bool sounds = true;                       // noise in gives audible output
    bool passes_broken_input = false;         // stateless: a broken input sample may come out
};

inline std::ostream& operator<< (std::ostream& out, const RobustnessCase& c)
{
    return out << c.name;
}

/** Every row added so far. */
inline std::vector<RobustnessCase>& robustness_table()
{
    static std::vector<RobustnessCase> rows;
    return rows;
}

/** Adds rows to the table at static initialisation: `const RobustnessRows rows { {...}, ... };`. */
struct RobustnessRows
{
    RobustnessRows (std::initializer_list<RobustnessCase> rows)
    {
        for (const auto& row : rows)
            robustness_table().push_back (row);
    }
};

namespace robustness_detail
{

constexpr double rate = 48000.0;

inline void noise (juce::Random& random, float* x, int n, float level = 1.0f)
{
    for (int i = 0; i < n; ++i)
        x[i] = level * (2.0f * random.nextFloat() - 1.0f);
}

inline bool finite (const float* x, int n)
{
    for (int i = 0; i < n; ++i)
        if (! std::isfinite (x[i]))
            return false;
    return true;
}

inline float peak (const float* x, int n)
{
    float p = 0.0f;
    for (int i = 0; i < n; ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}

} // namespace robustness_detail

/** 600 pieces of random sizes up to 32 at 48 kHz: silence, full-scale noise with parameters
    changing, a burst of broken pieces (a not-a-number sample, ±infinity, ±1e30), noise again,
    and last a constant +1e5 then -1e5 (last, since a processor may rightly take seconds to ring
    out of that). The output is finite throughout (during the burst only for processors that
    keep state), within `bound` for normal input once 100 ms have passed since the burst, and
    within `loud_bound` for the loud input; a processor that sounds is not silent after the
    burst. */
inline void check_robustness (const RobustnessCase& c, int seed = 1)
{
    using namespace robustness_detail;
    auto p = c.make();
    p.prepare (rate);
    juce::Random random (seed);
    p.randomise (random);

    float left[32];
    float right[32];
    int samples_since_burst = 0;
    double energy = 0.0;
    int measured = 0;
    for (int k = 0; k < 600; ++k)
    {
        const int n = 1 + random.nextInt (32);
        const bool broken = k >= 120 && k < 140;
        const bool loud = k >= 520;
        if ((k >= 40 && k < 120 && k % 10 == 0) || (k >= 140 && k < 520 && k % 20 == 0))
            p.randomise (random);

        if (k < 40)
        {
            std::fill (left, left + n, 0.0f);
            std::fill (right, right + n, 0.0f);
        }
        else if (loud)
        {
            std::fill (left, left + n, k < 560 ? 1.0e5f : -1.0e5f);
            std::fill (right, right + n, k < 560 ? 1.0e5f : -1.0e5f);
        }
        else
        {
            noise (random, left, n);
            noise (random, right, n);
        }
        if (broken)
        {
            const float values[] { NAN, INFINITY, -INFINITY, 1.0e30f };
            const float bad = values[k % 4];
            if (bad == 1.0e30f)
                for (int i = 0; i < n; ++i)
                    left[i] = right[i] = i % 2 == 0 ? bad : -bad;
            else
                (k % 3 == 0 ? right : left)[random.nextInt (n)] = bad;
        }

        p.process (left, right, n);

        if (! (broken && c.passes_broken_input))
        {
            ASSERT_TRUE (finite (left, n) && finite (right, n)) << c.name << ", piece " << k;
        }
        const float out = std::max (peak (left, n), peak (right, n));
        if (loud)
        {
            ASSERT_LE (out, c.loud_bound) << c.name << ", piece " << k;
        }
        else if (k < 40)
        {
            ASSERT_LE (out, c.bound) << c.name << ", piece " << k;
        }
        else if (k >= 140)
        {
            samples_since_burst += n;
            if (samples_since_burst > (int)(0.1 * rate))
            {
                ASSERT_LE (out, c.bound) << c.name << ", piece " << k;
                for (int i = 0; i < n; ++i)
                    energy += (double)left[i] * left[i] + (double)right[i] * right[i];
                measured += 2 * n;
            }
        }
    }
    ASSERT_GT (measured, 0) << c.name;
    if (c.sounds)
        EXPECT_GT (std::sqrt (energy / measured), 1.0e-4) << c.name << ": silent after the burst";
}

/** A not-a-number sample, an infinite sample and 64 samples of ±1e30, each 50 ms into 250 ms of
    noise: every piece of output is finite, and from 100 ms after the bad input on the processor
    sounds like a twin that never saw it (within `bound`, its level within a factor of two). */
inline void check_recovery (const RobustnessCase& c)
{
    using namespace robustness_detail;
    struct Bad
    {
        const char* what;
        float value;
        int length;
    };
    for (const auto& bad :
         { Bad { "not a number", NAN, 1 }, Bad { "infinity", INFINITY, 1 }, Bad { "1e30 burst", 1.0e30f, 64 } })
    {
        auto victim = c.make();
        auto twin = c.make();
        for (auto* p : { &victim, &twin })
        {
            p->prepare (rate);
            juce::Random params (11);
            p->randomise (params);
        }

        const int start = (int)(0.05 * rate);
        const int settled = start + bad.length + (int)(0.1 * rate);
        const int total = (int)(0.25 * rate);
        juce::Random random (5);
        double victim_energy = 0.0;
        double twin_energy = 0.0;
        float l[32], r[32], tl[32], tr[32];
        for (int at = 0; at < total; at += 32)
        {
            noise (random, l, 32, 0.5f);
            noise (random, r, 32, 0.5f);
            std::copy (l, l + 32, tl);
            std::copy (r, r + 32, tr);
            bool hit = false;
            for (int i = 0; i < 32; ++i)
            {
                if (at + i >= start && at + i < start + bad.length)
                {
                    l[i] = (i % 2 == 0 ? 1.0f : -1.0f) * bad.value;
                    r[i] = bad.value;
                    hit = true;
                }
            }
            victim.process (l, r, 32);
            twin.process (tl, tr, 32);

            if (! (hit && c.passes_broken_input))
            {
                ASSERT_TRUE (finite (l, 32) && finite (r, 32)) << c.name << ", " << bad.what << ", sample " << at;
            }
            if (at >= settled)
            {
                ASSERT_LE (std::max (peak (l, 32), peak (r, 32)), c.bound)
                    << c.name << ", " << bad.what << ", sample " << at;
                for (int i = 0; i < 32; ++i)
                {
                    victim_energy += (double)l[i] * l[i] + (double)r[i] * r[i];
                    twin_energy += (double)tl[i] * tl[i] + (double)tr[i] * tr[i];
                }
            }
        }
        if (c.sounds)
        {
            EXPECT_GT (victim_energy, 0.25 * twin_energy) << c.name << ", " << bad.what;
            EXPECT_LT (victim_energy, 4.0 * twin_energy) << c.name << ", " << bad.what;
        }
    }
}

/** Calls of 1, 31, 32, 33, 100 and 4096 samples give exactly what the same signal gives handed
    over in pieces of 32. */
inline void check_chunking (const RobustnessCase& c)
{
    using namespace robustness_detail;
    for (const int n : { 1, 31, 32, 33, 100, 4096 })
    {
        auto whole = c.make();
        auto pieces = c.make();
        for (auto* p : { &whole, &pieces })
        {
            p->prepare (rate);
            juce::Random params (23);
            p->randomise (params);
        }
        juce::Random random (3);
        std::vector<float> l ((size_t)n), r ((size_t)n);
        noise (random, l.data(), n, 0.5f);
        noise (random, r.data(), n, 0.5f);
        auto pl = l;
        auto pr = r;

        whole.process (l.data(), r.data(), n);
        for (int start = 0; start < n; start += 32)
            pieces.process (pl.data() + start, pr.data() + start, std::min (32, n - start));

        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (l[(size_t)i], pl[(size_t)i]) << c.name << ", call of " << n << ", sample " << i;
            ASSERT_EQ (r[(size_t)i], pr[(size_t)i]) << c.name << ", call of " << n << ", sample " << i;
        }
    }
}

} // namespace tlvn::test
