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

namespace
{
void settle (LinearRamp& r, double sr) noexcept
{
    r.steps_to_target = LinearRamp::length_for (0.01f, sr);
    r.current = r.target;
    r.countdown = 0;
}
} // namespace

void Chorus::set_sample_rate (double sr)
{
    sample_rate = sr;
    for (int j = 0; j < max_lines; ++j)
    {
        lines[(size_t) j].set_sample_rate (sr);
        settle (line_gains[(size_t) j], sr);
    }
    settle (depth_ramp, sr);
}

void Chorus::reset()
{
    settle (depth_ramp, sample_rate);
    for (int j = 0; j < max_lines; ++j)
    {
        settle (line_gains[(size_t) j], sample_rate);
        lines[(size_t) j].line.clear();
    }
}

void Chorus::process (const StereoBuffer& in, StereoBuffer& out, int n)
{
    // The parameter step runs once per piece of at most dsp_chunk samples, so the depth ramp's
    // pace does not depend on how the host cuts its blocks.
    for_each_chunk (n, [&] (int start, int length) {
        const float level = begin_piece();
        float* ol = out.left() + start;
        float* orr = out.right() + start;
        const bool lines_sane = process_chunk (in.left() + start, in.right() + start, ol, orr, length, level);
        if (Recovery::silence_if_broken (ol, orr, length, lines_sane))
            reset();
    });
}

float Chorus::begin_piece() noexcept
{
    depth_ramp.set_target (depth);
    const int a = active_lines (thickness);
    for (int j = 0; j < a; ++j)
    {
        auto& line = lines[(size_t) j];
        line.feedback = feedback * 0.999f;
        line.lfo_hz = rate_factors[(size_t) j] * rate;
        if (line.sample_rate > 0.0)
            line.phase_inc = (float) (line.lfo_hz * line.inv_sample_rate);
        line.depth = depth_ramp.next();
        line_gains[(size_t) j].set_target (1.0f);
    }
    if (fade_lines)
        for (int j = a; j < max_lines; ++j)
            line_gains[(size_t) j].set_target (0.0f);

    // 2 lines play at full level, 20 at about 0.35.
    return 1.0f / (2.0f * std::pow (0.05f * (float) a - 0.1f, 0.7f) + 1.0f);
}

bool Chorus::process_chunk (const float* in_l, const float* in_r, float* out_l, float* out_r, int n, float level) noexcept
{
    bool sane = true;
    for (int i = 0; i < n; ++i)
    {
        const float xl = in_l[i];
        const float xr = in_r[i];
        float l = 0.0f, r = 0.0f;
        for (int j = 0; j < max_lines; ++j)
        {
            const float g = line_gains[(size_t) j].next();
            if (g == 0.0f)
                continue; // frozen: LFO and line keep their state
            const float y = lines[(size_t) j].process (j % 2 == 1 ? xl : xr);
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
