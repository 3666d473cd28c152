#pragma once

#include "dsp/recovery.h"

#include <cmath>
#include <initializer_list>

namespace tlvn
{

/** Two chains of four second-order allpass sections whose outputs stay 90 degrees apart over
    most of the audio band: t (chain A, one sample late) and w (chain B) form the analytic pair of
    the input, so hypot(t, w) is its envelope and angle_turns(t, w) its phase. */
struct QuadratureNetwork
{
    struct Section
    {
        float a = 0.0f;
        float x1 = 0.0f, x2 = 0.0f; // last two inputs
        float y1 = 0.0f, y2 = 0.0f; // last two outputs

        float process (float x) noexcept
        {
            const float y = a * (x + y2) - x2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    Section chain_a[4] { { 0.4794009f }, { 0.8762185f }, { 0.97659755f }, { 0.9974992f } };
    Section chain_b[4] { { 0.1617585f }, { 0.7330289f }, { 0.94534963f }, { 0.99059916f } };
    float a_delayed = 0.0f; // chain A's previous output

    /** Feeds one sample; t and w receive the pair. */
    void process (float x, float& t, float& w) noexcept
    {
        float a = x;
        float b = x;
        for (auto& s : chain_a)
            a = s.process (a);
        for (auto& s : chain_b)
            b = s.process (b);
        t = a_delayed;
        a_delayed = a;
        w = b;
    }

    void clear() noexcept
    {
        for (auto* chain : { chain_a, chain_b })
            for (int i = 0; i < 4; ++i)
                chain[i].x1 = chain[i].x2 = chain[i].y1 = chain[i].y2 = 0.0f;
        a_delayed = 0.0f;
    }

    /** False when a memory is not a number, infinite or absurdly large. */
    bool is_sane() const noexcept
    {
        float sum = std::abs (a_delayed);
        for (const auto* chain : { chain_a, chain_b })
            for (int i = 0; i < 4; ++i)
                sum += std::abs (chain[i].x1) + std::abs (chain[i].x2) + std::abs (chain[i].y1) + std::abs (chain[i].y2);
        return Recovery::is_sane (sum);
    }
};

} // namespace tlvn
