#include "dsp/chorus.h"

#include "dsp/chunking.h"
#include "dsp/recovery.h"

#include <cmath>

namespace tlvn
{

void ChorusDelayLine::set_sample_rate (double sr)
{
    sample_rate = sr;
    inv_sample_rate = 1.0 / sr;
    phase_inc = (float) (lfo_hz * inv_sample_rate);
    line.prepare (sr, 2.0f * swing_ms + spare_ms);
    samples_per_ms = (float) (0.001 * sr);
}

Chorus::Chorus()
{
    auto table = std::make_shared<ChorusShape>();
    table->initialise ([] (float x) { return std::sin (juce::MathConstants<float>::twoPi * x); }, 0.0f, 1.0f, 100);
    shape = table;

    // A fixed seed: every chorus has the same 20 lines, so a preset sounds the same everywhere.
    juce::Random random (271828165756);
    for (int j = 0; j < max_lines; ++j)
    {
        auto& line = lines[(size_t) j];
        const float u = random.nextFloat();
        line.swing_ms = line.centre_ms = 0.2f + 5.0f * u;
        line.shape = shape;
        pans[(size_t) j] = j % 2 == 0 ? 1.0f : 0.0f;
        rate_factors[(size_t) j] = 0.02f + 10.0f * random.nextFloat();
    }
}

int Chorus::active_lines (float t) noexcept
{
    const int a = (int) (20.0f * t) & ~1;
    return std::clamp (a, 2, max_lines);
}

namespace chorus_detail
{
namespace
{
void settle (LinearRamp& r, double sr, float seconds = 0.01f) noexcept
{
    r.steps_to_target = LinearRamp::length_for (seconds, sr);
    r.current = r.target;
    r.countdown = 0;
}

/** 2 lines play at full level, 20 at about 0.35. */
float level_for_lines (int a) noexcept
{
    return 1.0f / (2.0f * std::pow (0.05f * (float) a - 0.1f, 0.7f) + 1.0f);
}
} // namespace
} // namespace chorus_detail

void Chorus::settle_glides() noexcept
{
    for (auto* r : { &depth_ramp, &feedback_ramp, &level_ramp })
    {
        chorus_detail::settle (*r, sample_rate, r->ramp_seconds);
        r->jump_next = true;
    }
}

void Chorus::set_sample_rate (double sr)
{
    sample_rate = sr;
    float longest_ms = 0.0f;
    for (int j = 0; j < max_lines; ++j)
    {
        auto& line = lines[(size_t) j];
        line.set_sample_rate (sr);
        chorus_detail::settle (line_gains[(size_t) j], sr);
        longest_ms = std::max (longest_ms, 2.0f * line.swing_ms + line.spare_ms);
    }
    for (auto& recent : recent_input)
    {
        recent.prepare (sr, longest_ms);
        recent.clear();
    }
    settle_glides();
}

void Chorus::reset()
{
    settle_glides();
    for (int j = 0; j < max_lines; ++j)
    {
        chorus_detail::settle (line_gains[(size_t) j], sample_rate);
        lines[(size_t) j].line.clear();
    }
    for (auto& recent : recent_input)
        recent.clear();
}

void Chorus::refill (int j, float fb) noexcept
{
    // The line runs over the recent input at its present delay, its feedback included, so what
    // it holds is close to what it would hold had it sounded all along. It starts empty, with the
    // oldest half of the input faded in, so its contents hold no step either.
    auto& line = lines[(size_t) j];
    line.line.clear();
    const auto& recent = recent_input[j % 2 == 1 ? 0 : 1]; // odd lines take the left input
    const float s = line.shape->processSample (line.phase);
    const float d = std::abs ((s * depth_ramp.current * line.swing_ms + line.centre_ms) * line.samples_per_ms);
    const int whole = (int) d;
    const float fraction = d - (float) whole;
    const float* history = recent.buffer.getRawDataPointer();
    const int count = recent.size - 1;
    const int half = std::max (1, count / 2);
    for (int k = 0; k < count; ++k)
    {
        const float fade = k < half ? 0.5f - 0.5f * std::cos (3.14159265f * (float) k / (float) half) : 1.0f;
        const float y = line.line.read_at (whole, fraction);
        line.line.push (fade * history[(recent.write_pos - count + k) & recent.mask] - fb * y);
    }
}

void Chorus::process (const StereoBuffer& in, StereoBuffer& out, int n)
{
    // The parameter step runs once per piece of at most dsp_chunk samples, so the glides start
    // at the same samples however the host cuts its blocks.
    for_each_chunk (n, [&] (int start, int length) {
        begin_piece();
        float* ol = out.left() + start;
        float* orr = out.right() + start;
        const bool lines_sane = process_chunk (in.left() + start, in.right() + start, ol, orr, length);
        if (Recovery::silence_if_broken (ol, orr, length, lines_sane))
            reset();
    });
}

void Chorus::begin_piece() noexcept
{
    depth_ramp.set_target (depth);
    feedback_ramp.set_target (feedback * 0.999f);
    const int a = active_lines (thickness);
    level_ramp.set_target (chorus_detail::level_for_lines (a));
    for (int j = 0; j < a; ++j)
    {
        auto& line = lines[(size_t) j];
        const auto& gain = line_gains[(size_t) j];
        if (gain.current == 0.0f && gain.target == 0.0f && line.sample_rate > 0.0)
            refill (j, feedback_ramp.current);
        line.lfo_hz = rate_factors[(size_t) j] * rate;
        if (line.sample_rate > 0.0)
            line.phase_inc = (float) (line.lfo_hz * line.inv_sample_rate);
        line_gains[(size_t) j].set_target (1.0f);
    }
    if (fade_lines)
        for (int j = a; j < max_lines; ++j)
            line_gains[(size_t) j].set_target (0.0f);
}

bool Chorus::process_chunk (const float* in_l, const float* in_r, float* out_l, float* out_r, int n) noexcept
{
    bool sane = true;
    for (int i = 0; i < n; ++i)
    {
        const float xl = in_l[i];
        const float xr = in_r[i];
        recent_input[0].push (Recovery::is_sane (xl) ? xl : 0.0f);
        recent_input[1].push (Recovery::is_sane (xr) ? xr : 0.0f);
        const float fb = feedback_ramp.next();
        const float level = level_ramp.next();
        const float swing = depth_ramp.next();
        float l = 0.0f, r = 0.0f;
        for (int j = 0; j < max_lines; ++j)
        {
            const float ramp = line_gains[(size_t) j].next();
            if (ramp == 0.0f)
                continue; // frozen: LFO and line keep their state
            // An S-shaped fade: a line joining or leaving bends the sum without a corner.
            const float g = ramp * ramp * (3.0f - 2.0f * ramp);
            auto& line = lines[(size_t) j];
            line.feedback = fb;
            line.depth = swing;
            const float y = line.process (j % 2 == 1 ? xl : xr);
            sane &= Recovery::is_sane (y);
            const float c = y * g;
            const float p = pans[(size_t) j];
            l += p * c;
            r += (1.0f - p) * c;
        }
        out_l[i] = l * level;
        out_r[i] = r * level;
    }
    return sane;
}

} // namespace tlvn
