/*
 * Smears a signal in time by running it through allpass stages in series, each a feedback line
 * whose delay is swept by a slow sine. set_mod hands every stage its scaled targets, and each
 * piece then reads them through ramps, moves the sine once and glides the delay per sample. A
 * stage keeps its line, phase and ramps between calls, so the sample rate must be set before
 * processing. For a higher rate, line storage can be built off the audio thread by make_lines and
 * swapped in by AT_take_lines.
 */
#include "dsp/diffusers.h"

#include "dsp/poly_math.h"
#include "dsp/recovery.h"

#include <cmath>
#include <initializer_list>

namespace tlvn
{

//==============================================================================
ModulatedAllpass::ModulatedAllpass (float max_delay)
    : max_delay_ms (max_delay)
{
    line.resize (4);
}

void ModulatedAllpass::set_sample_rate (double sr)
{
    sample_rate = sr;

    line.resize (line_size_for (sr));

    if (rate_target != current_rate)
        current_rate = rate_target;
    // Worked out even when the rate in Hz is unchanged: process_chunk refreshes the step only when
    // the ramped rate differs from current_rate, and would otherwise keep the old sample rate's
    // step.
    lfo_inc = (double) current_rate / sr;

    for (auto* ramp : { &rate_ramp, &depth_ramp, &delay_ramp })
    {
        ramp->set_sample_rate (sr);
        ramp->jump_next = true;
    }
}

int ModulatedAllpass::line_size_for (double sr) const noexcept
{
    // 50 ms at 48000 Hz gives 2400 + 32 = 2432 entries, rounded up to 4096, so the delay then
    // swings around 2048 samples.
    return next_power_of_two ((int) (0.001 * sr * (double) max_delay_ms + 32.0));
}

void ModulatedAllpass::process (float* buf, int n) noexcept
{
    for_each_chunk (n, [this, buf] (int start, int length) {
        process_chunk (buf + start, length);
        if (Recovery::silence_if_broken (buf + start, length))
            reset();
    });
}

void ModulatedAllpass::process_chunk (float* buf, int n) noexcept
{
    rate_ramp.set_target (rate_target);
    const float rate = rate_ramp.next();
    if (rate != current_rate)
    {
        current_rate = rate;
        lfo_inc = (double) rate / sample_rate;
    }

    depth_ramp.set_target (depth_target);
    const float depth = depth_ramp.next();

    // One LFO value per call; the delay then glides per sample toward it. The phase is kept
    // within one turn: a phase that grows forever loses its fraction once it is taken to single
    // precision, and every whole turn dropped leaves the sine unchanged.
    lfo_phase += (double) n * lfo_inc;
    // The floor handles both directions: 1.25 becomes 0.25 and -0.25 becomes 0.75. An infinite
    // phase turns into not-a-number here and is caught by the next test.
    if (lfo_phase >= 1.0 || lfo_phase < 0.0)
        lfo_phase -= std::floor (lfo_phase);
    if (! std::isfinite (lfo_phase)) // a rate that was not a number must not stop the sweep for good
        lfo_phase = 0.0;
    const float s = PolyMath::sin_turns ((float) lfo_phase);

    // At depth 1 the factor runs from 0.05 to 0.95, for 4096 entries about 205 to 3891 samples, so
    // the delay stays inside the line.
    delay_ramp.set_target ((float) line.size * (0.45f * depth * s + 0.5f));

    for (int i = 0; i < n; ++i)
    {
        line.set_delay (delay_ramp.next());
        // Read before the push, so the output depends on past entries only. With g = 0.5 and an
        // empty line, an input of 1 stores 1 and gives -0.5; when that 1 returns it gives 1 - 0.5
        // × 0.5 = 0.75.
        const float delayed = line.read();
        const float v = buf[i] + g * delayed;
        line.push (v);
        buf[i] = delayed - g * v;
    }

    // Without the skips these two ramps would move a single step per piece and glide far too
    // slowly.
    rate_ramp.skip (n);
    depth_ramp.skip (n);
}

//==============================================================================
AllpassDiffuser::AllpassDiffuser (int seed, float max_delay_ms, int, bool, bool)
{
    // The order and number of draws decide which factor each stage gets for a seed, so changing
    // either changes the sound of every diffuser.
    juce::Random random (seed);
    const auto next_r = [&random] { return std::min (random.nextFloat(), 0.9999999f); };

    for (int i = 0; i < num_stages; ++i)
    {
        stages.add (std::make_shared<ModulatedAllpass> (max_delay_ms));
        depth_factors.add (0.7f + 0.3f * next_r());
        rate_factors.add (0.7f + 0.3f * next_r());
        spare_factors.add (0.01f + 0.99f * next_r());
    }

    // The last_ values start at -1, so this first call passes the early return and reaches the
    // stages.
    set_mod (0.0f, 0.0f, 0.0f);
}

void AllpassDiffuser::process (float* buf, int n) noexcept
{
    for (const auto& stage : stages)
        stage->process (buf, n);
}

bool AllpassDiffuser::fits (double sr) const noexcept
{
    for (const auto& stage : stages)
        if (stage->line.buffer.size() < stage->line_size_for (sr))
            return false;
    return true;
}

std::shared_ptr<AllpassLines> AllpassDiffuser::make_lines (double sr) const
{
    auto spare = std::make_shared<AllpassLines>();
    spare->sample_rate = sr;
    for (int i = 0; i < stages.size() && i < num_stages; ++i)
    {
        auto& line = spare->lines[(size_t) i];
        // Every entry written: a first write to an untouched page would fault on the audio thread.
        line.insertMultiple (0, 0.0f, stages.getUnchecked (i)->line_size_for (sr));
        line.minimiseStorageOverheads();
    }
    return spare;
}

bool AllpassDiffuser::AT_take_lines (AllpassLines& spare, double sr) noexcept
{
    // All stages are checked before one is swapped, so a refusal never leaves the stages with
    // mixed storage.
    for (int i = 0; i < stages.size(); ++i)
        if (i >= num_stages || spare.lines[(size_t) i].size() < stages.getUnchecked (i)->line_size_for (sr))
            return false;
    // Only the storage changes hands; line.size is brought up to the new rate by the resize in
    // set_sample_rate.
    for (int i = 0; i < stages.size(); ++i)
        stages.getUnchecked (i)->line.buffer.swapWith (spare.lines[(size_t) i]);
    return true;
}

void AllpassDiffuser::fit_lines_exactly (double sr)
{
    for (auto& stage : stages)
    {
        auto& buffer = stage->line.buffer;
        const int size = stage->line_size_for (sr);
        if (buffer.size() == size)
            continue;
        // A fresh zeroed array of the exact size: the line keeps no storage of a higher rate.
        juce::Array<float> exact;
        exact.insertMultiple (0, 0.0f, size);
        exact.minimiseStorageOverheads();
        // The old storage ends up in `exact` and is freed at the end of each turn of the loop,
        // hence off the audio thread only.
        buffer.swapWith (exact);
        stage->line.resize (size);
    }
}

void AllpassDiffuser::set_mod (float rate, float depth, float g) noexcept
{
    if (rate == last_rate && depth == last_depth && g == last_g)
        return;

    last_rate = rate;
    last_depth = depth;
    last_g = g;

    for (int i = 0; i < stages.size(); ++i)
    {
        auto& stage = *stages.getUnchecked (i);
        // The coefficient has no ramp and applies from the stage's next piece, while rate and
        // depth glide to their targets.
        stage.g = g;
        stage.rate_target = rate * rate_factors.getUnchecked (i);
        stage.depth_target = depth * depth_factors.getUnchecked (i);
    }
}

//==============================================================================
StereoDiffuser::StereoDiffuser (int seed_left, int seed_right, float max_delay_ms)
    : left (seed_left, max_delay_ms)
    , right (seed_right, max_delay_ms)
{
}

void StereoDiffuser::set_mod (float rate, float depth, float g) noexcept
{
    left.set_mod (rate, depth, g);
    right.set_mod (rate, depth, g);
}

} // namespace tlvn
