/*
 * Runs a stereo reverb as two separate mono networks, one per channel. In each, the input passes a
 * noise gate, a multitap delay and an early diffuser, then feeds a set of parallel feedback delay
 * lines whose sum is mixed with the early signal. Parameters are kept in their own units and
 * converted to samples, so a new sample rate has to convert them again. The outer class maps four
 * controls of 0 to 1 onto these parameters, applies them only when they change, and empties the
 * networks when their output breaks. set_sample_rate must run before the first process, as it
 * loads the fixed setup.
 */
#include "dsp/clouds_reverb.h"

#include "core/the_log.h"
#include "dsp/chunking.h"
#include "dsp/recovery.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace tlvn
{
namespace CloudsFX
{
namespace clouds_reverb_detail
{
namespace
{

double r2d (double x) noexcept
{
    return AudioLib::ValueTables::Get (AudioLib::ValueTables::Response2Dec, x);
}

double r3d (double x) noexcept
{
    return AudioLib::ValueTables::Get (AudioLib::ValueTables::Response3Dec, x);
}

/** Shared by every reverb of the process: the oversized-block error is noted once, and written
    by the message thread. */
std::atomic<bool> block_size_reported { false };
// Set on the thread that processes audio and taken back by MT_report_block_size, so the logging
// stays off the audio path.
std::atomic<bool> block_size_report_pending { false };

} // namespace
} // namespace clouds_reverb_detail

//==============================================================================
RevCh::RevCh (int block_size, int initial_rate, CHANNEL_LR ch, PhaseSource& phases)
    : sample_rate (initial_rate)
    , max_block (block_size)
    , early_diffuser (phases)
    , channel (ch)
{
    for (int i = 0; i < max_lines; ++i)
        lines.push_back (std::make_unique<DelayLine> (phases));
    // Three sets of twelve values: update_lines reads the delay spread from index 0, the
    // modulation depth from 12 and the modulation rate from 24.
    line_randoms = AudioLib::ShaRandom::Generate (delay_seed, 36, 0.0);
    // process writes these buffers without a bounds check, so n must not exceed max_block.
    work.assign ((size_t) max_block, 0.0);
    late_out.assign ((size_t) max_block, 0.0);
    out.assign ((size_t) max_block, 0.0);
}

void RevCh::set_sample_rate (int sr)
{
    sample_rate = sr;
    for (auto& line : lines)
    {
        line->sample_rate = sr;
        auto& d = line->late_diffuser;
        d.sample_rate = sr;
        // The rate in Hz stays the same; setting it again lets the diffuser take the new sample
        // rate into account.
        d.set_mod_rate_hz (d.mod_rate_hz);
    }
    early_diffuser.sample_rate = sr;

    // These stored values are times or rates, so they are applied again at the new sample rate.
    // The delay lines' own values follow in update_lines.
    for (auto p : { TAP_LENGTH, EARLY_DELAY, LATE_DELAY, EARLY_MOD_RATE })
        apply (p, params[(size_t) p]);
    update_lines();
}

// Draws 100 random values from the current tap and cross seeds. Both seed parameters end here, so
// the result depends on the final pair of seeds and not on which was set first.
void RevCh::regenerate_taps()
{
    multitap.tap_randoms = AudioLib::ShaRandom::Generate (multitap.tap_seed, 100, multitap.cross_seed);
    multitap.Update();
}

void RevCh::apply (Parameter p, double v)
{
    const double sr = sample_rate;
    switch (p)
    {
        case TAP_COUNT: multitap.tap_count = (int) v; multitap.Update(); break;
        // Milliseconds become whole samples: 350 ms at 48000 Hz gives 16800.
        case TAP_LENGTH: multitap.length = std::trunc (sr * v * 0.001); multitap.Update(); break;
        case TAP_GAIN: multitap.gain = v; multitap.Update(); break;
        case TAP_DECAY: multitap.decay = v; multitap.Update(); break;
        case EARLY_STAGES: early_diffuser.set_stage_count ((int) v); break;
        case EARLY_DELAY: early_diffuser.set_delay_ms (v); break;
        case EARLY_FEEDBACK: early_diffuser.set_feedback (v); break;
        // The lower bound of 1 matters to process, which reads lines[0] and divides by the root of
        // the count.
        case LINE_COUNT: line_count = std::clamp ((int) v, 1, max_lines); break;
        case LATE_STAGES:
            for (auto& line : lines)
                line->late_diffuser.set_stage_count ((int) v);
            break;
        case LATE_DELAY:
            for (auto& line : lines)
                line->late_diffuser.set_delay_ms (v);
            break;
        case LATE_FEEDBACK:
            for (auto& line : lines)
                line->late_diffuser.set_feedback (v);
            break;
        case EARLY_MOD_AMOUNT: early_diffuser.set_mod_amount_ms (v); break;
        case EARLY_MOD_RATE: early_diffuser.set_mod_rate_hz (v); break;
        case TAP_SEED:
            multitap.tap_seed = (int) v;
            regenerate_taps();
            break;
        case EARLY_SEED:
            early_diffuser.seed = (int) v;
            early_diffuser.UpdateSeeds();
            break;
        case DELAY_SEED:
            delay_seed = (int) v;
            line_randoms = AudioLib::ShaRandom::Generate (delay_seed, 36, line_cross_seed);
            break;
        // Only stored here; CloudsReverb::set_sample_rate derives a separate seed for each line's
        // diffuser from it.
        case LATE_SEED: late_seed = (int) v; break;
        case CROSS_SEED:
            // The delay lines take the cross seed on the right channel only, while the multitap
            // and the early diffuser take it on both.
            line_cross_seed = channel == RIGHT ? v : 0.0;
            multitap.cross_seed = v;
            regenerate_taps();
            early_diffuser.cross_seed = v;
            early_diffuser.UpdateSeeds();
            line_randoms = AudioLib::ShaRandom::Generate (delay_seed, 36, line_cross_seed);
            break;
        case RESERVED_24: reserved_24 = v; break;
        case RESERVED_25: reserved_25 = v; break;
        case EARLY_OUT: early_level = v; break;
        case MAIN_OUT: main_level = v; break;
        case LATE_DIFFUSER_FIRST:
            for (auto& line : lines)
                line->diffuser_first = v >= 0.5;
            break;
        // These have no direct effect here: update_lines reads them from params, because a line's
        // delay, depth and feedback depend on one another.
        case LINE_DELAY:
        case LINE_DECAY:
        case LINE_MOD_AMOUNT:
        case LINE_MOD_RATE:
        case LATE_MOD_AMOUNT:
        case LATE_MOD_RATE:
        case parameter_count: break;
    }
}

void RevCh::init_param (Parameter p, double v)
{
    params[(size_t) p] = v;
    // The ranges rely on the order in which Parameter is declared, so moving an entry can change
    // when it takes effect. Values outside them are only stored and need a later update_lines,
    // which this method does not call.
    const bool at_once = p <= LINE_COUNT || (p >= LATE_STAGES && p <= EARLY_MOD_RATE) || p >= TAP_SEED;
    if (at_once)
        apply (p, v);
}

// For changes while running: it applies a narrower set than init_param and recalculates the lines
// when their delay or decay changes. Any other parameter is stored without being applied.
void RevCh::SetParameter (Parameter p, double v)
{
    params[(size_t) p] = v;
    if ((p >= TAP_LENGTH && p <= LINE_COUNT) || (p >= LATE_STAGES && p <= EARLY_MOD_RATE))
        apply (p, v);
    else if (p == LINE_DELAY || p == LINE_DECAY)
        update_lines();
}

void RevCh::update_lines() noexcept
{
    const auto& p = params;
    const double sr = sample_rate;
    const auto& q = line_randoms;
    for (size_t i = 0; i < (size_t) max_lines; ++i)
    {
        auto& line = *lines[i];
        const double base = (double) (int) (p[LINE_DELAY] * 0.001 * sr);
        const double a = p[LINE_MOD_AMOUNT] * 0.001 * sr * (q[12 + i] * 0.3 + 0.7);
        const double r = (q[24 + i] * 0.3 + 0.7) * p[LINE_MOD_RATE] / sr;
        // A random value of 0.25 makes the delay 0.75 of the base. The lower limit keeps it at
        // least two samples longer than the modulation depth, however short the base is.
        const double d = std::max (a + 2.0, (q[i] + 0.5) * base);
        line.delay = (int) d;
        line.mod_amount = a;
        line.mod_rate = r;
        const double decay_samples = p[LINE_DECAY] * sr;
        // Chosen so the loop falls by 60 dB over the decay time, whatever the line's length: a
        // delay of 4410 samples and a decay of 44100 give 10^-0.3, about 0.5 per pass. A decay of
        // 0 gives no feedback and avoids the division.
        line.feedback = decay_samples > 0.0 ? std::pow (10.0, -3.0 * d / decay_samples) : 0.0;

        auto& diffuser = line.late_diffuser;
        diffuser.set_mod_amount_ms (p[LATE_MOD_AMOUNT]);
        diffuser.set_mod_rate_hz (p[LATE_MOD_RATE]);
    }
}

void RevCh::process (const double* in, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        work[(size_t) i] = in[i] * in[i] >= 1e-9 ? in[i] : 0.0;

    multitap.process (work.data(), n);
    early_diffuser.process (multitap.output.data(), n);
    const double* early = early_diffuser.result();
    // work now carries the early signal into the lines, while the early pointer is still needed
    // for the final mix below.
    std::copy (early, early + n, work.begin());

    // Lines beyond line_count are not run, so they keep their contents until they are counted in
    // again or cleared.
    for (int j = 0; j < line_count; ++j)
        lines[(size_t) j]->process (work.data(), n);

    // Scaling by the root keeps the power of unrelated signals level as the count changes: four
    // lines are summed at 0.5 each.
    const double norm = 1.0 / std::sqrt ((double) line_count);
    const double* first = lines[0]->tap();
    std::copy (first, first + n, work.begin());
    for (int j = 1; j < line_count; ++j)
    {
        const double* tap = lines[(size_t) j]->tap();
        for (int i = 0; i < n; ++i)
            work[(size_t) i] += tap[i];
    }
    for (int i = 0; i < n; ++i)
    {
        work[(size_t) i] *= norm;
        late_out[(size_t) i] = work[(size_t) i];
        out[(size_t) i] = early[i] * early_level + work[(size_t) i] * main_level;
    }
}

// Empties the audio only; parameters, seeds and random tables stay, so nothing has to be applied
// again afterwards.
void RevCh::clear_buffers() noexcept
{
    std::fill (work.begin(), work.end(), 0.0);
    std::fill (late_out.begin(), late_out.end(), 0.0);
    std::fill (out.begin(), out.end(), 0.0);
    multitap.clear();
    early_diffuser.clear();
    for (auto& line : lines)
        line->clear();
}

//==============================================================================
RevCtrler::RevCtrler (PhaseSource& phases)
    : left (8192, 44100, LEFT, phases)
    , right (8192, 44100, RIGHT, phases)
    , in_left (8192)
    , in_right (8192)
{
}

// The exchange lets only the first oversized call in the process raise the pending flag. The call
// is still processed in full.
void RevCtrler::process (const float* in_l, const float* in_r, float* out_l, float* out_r, int n) noexcept
{
    // The log allocates and writes a file: the message thread writes the line.
    if (n > 8192 && ! CloudsFX::clouds_reverb_detail::block_size_reported.exchange (true))
        CloudsFX::clouds_reverb_detail::block_size_report_pending.store (true);
    if (n <= 0)
        return;

    // The stage outputs hold 6615 samples: longer calls run in slices.
    constexpr int slice = ModulatedAllpass::output_len;
    // The networks keep their state between slices, so the sound runs on: 7000 samples are handled
    // as 6615 and then 385.
    for (int start = 0; start < n; start += slice)
    {
        const int length = std::min (slice, n - start);
        process_slice (in_l + start, in_r + start, out_l + start, out_r + start, length);
    }
}

void RevCtrler::MT_report_block_size()
{
    // Taking the flag and clearing it in one step means repeated calls log the line once.
    if (CloudsFX::clouds_reverb_detail::block_size_report_pending.exchange (false))
        TheLog::log_static_error ("invalid buf size" + juce::String (8192));
}

void RevCtrler::process_slice (const float* in_l, const float* in_r, float* out_l, float* out_r, int n) noexcept
{
    // Both inputs are copied before an output is written, so the output may share the input's
    // buffers.
    for (int i = 0; i < n; ++i)
    {
        in_left[(size_t) i] = in_l[i];
        in_right[(size_t) i] = in_r[i];
    }
    left.process (in_left.data(), n);
    right.process (in_right.data(), n);
    for (int i = 0; i < n; ++i)
    {
        out_l[i] = (float) left.out[(size_t) i] * 0.5f;
        out_r[i] = (float) right.out[(size_t) i] * 0.5f;
    }
}

} // namespace CloudsFX

//==============================================================================


CloudsReverb::CloudsReverb()
{
    // r2d and r3d read these tables, so they are filled before any control can be mapped.
    AudioLib::ValueTables::ensure_filled();
    ctrl = std::make_shared<CloudsFX::RevCtrler> (phases);
}

double CloudsReverb::early_level_for (float e) noexcept
{
    return CloudsFX::clouds_reverb_detail::r2d (e);
}

int CloudsReverb::line_count_for (float l) noexcept
{
    // The factor just below 12 keeps the top of the range at 12 lines: 0 gives 1, 0.5 gives 6 and
    // 1 gives 12.
    return (int) (l * 11.999) + 1;
}

double CloudsReverb::line_delay_ms_for (float s) noexcept
{
    // The control is reversed before the curve. A curve value of 0 stands for 20 ms and 1 for 1000
    // ms, cut to whole milliseconds.
    return std::trunc (CloudsFX::clouds_reverb_detail::r2d (1.0f - s) * 980.0 + 20.0);
}

double CloudsReverb::decay_s_for (float s) noexcept
{
    // A curve value of 0 gives 0.05 s and 1 gives 60 s.
    return CloudsFX::clouds_reverb_detail::r3d (s) * 59.95 + 0.05;
}

void CloudsReverb::apply_early (float v)
{
    for (auto* ch : { &ctrl->left, &ctrl->right })
        ch->init_param (CloudsFX::EARLY_OUT, early_level_for (v));
}

void CloudsReverb::apply_lush (float v)
{
    for (auto* ch : { &ctrl->left, &ctrl->right })
        ch->SetParameter (CloudsFX::LINE_COUNT, line_count_for (v));
}

void CloudsReverb::apply_space (float v)
{
    // This recalculates each line's feedback along with its delay, so the decay time stays as the
    // size control set it.
    for (auto* ch : { &ctrl->left, &ctrl->right })
        ch->SetParameter (CloudsFX::LINE_DELAY, line_delay_ms_for (v));
}

void CloudsReverb::apply_size (float v)
{
    for (auto* ch : { &ctrl->left, &ctrl->right })
        ch->SetParameter (CloudsFX::LINE_DECAY, decay_s_for (v));
}

namespace clouds_reverb_detail
{
namespace
{

/** Applies a control when it changed: clamped into 0..1, a NaN leaves everything as it was. */
template <typename Apply>
void apply_if_changed (float value, float& last, Apply&& apply)
{
    // clamp would pass a NaN through, and since NaN equals nothing, it would count as a change on
    // every call.
    if (std::isnan (value))
        return;
    const float v = std::clamp (value, 0.0f, 1.0f);
    if (v == last)
        return;
    apply (v);
    // The clamped value is kept, so moving from 1.0 to 1.2 does no work.
    last = v;
}

float usable (float value, float fallback) noexcept
{
    return std::isnan (value) ? fallback : std::clamp (value, 0.0f, 1.0f);
}

} // namespace
} // namespace clouds_reverb_detail

void CloudsReverb::process (const StereoBuffer& in, StereoBuffer& out, int n)
{
    // Controls are read once per call, ahead of the pieces. Space and size each recalculate all
    // lines, so skipping unchanged values matters.
    clouds_reverb_detail::apply_if_changed (early, last_early, [this] (float v) { apply_early (v); });
    clouds_reverb_detail::apply_if_changed (lush, last_lush, [this] (float v) { apply_lush (v); });
    clouds_reverb_detail::apply_if_changed (space, last_space, [this] (float v) { apply_space (v); });
    clouds_reverb_detail::apply_if_changed (size, last_size, [this] (float v) { apply_size (v); });

    // Pieces of 32 like every processor of this layer, each checked: a broken value clears the
    // network, which would otherwise carry it for the whole decay time.
    for_each_chunk (n, [&] (int start, int length) {
        float* ol = out.left() + start;
        float* or_ = out.right() + start;
        ctrl->process (in.left() + start, in.right() + start, ol, or_, length);
        if (Recovery::silence_if_broken (ol, or_, length))
            reset();
    });
}

void CloudsReverb::set_sample_rate (double sr)
{
    sample_rate = sr;
    ctrl->sample_rate = (int) sr;
    // The channels take the new rate before the setup below, whose times are converted to samples
    // with it.
    ctrl->left.set_sample_rate ((int) sr);
    ctrl->right.set_sample_rate ((int) sr);

    // Entries are applied in order and a later one replaces an earlier one: TAP_DECAY ends at 0.5,
    // not 0.85. The early level, line count, line delay and line decay are starting values that
    // the four controls then overwrite.
    const std::pair<CloudsFX::Parameter, double> setup[] {
        { CloudsFX::RESERVED_24, 0.0 },
        { CloudsFX::RESERVED_25, CloudsFX::clouds_reverb_detail::r2d (0.15) },
        { CloudsFX::EARLY_OUT, CloudsFX::clouds_reverb_detail::r2d (0.77) },
        { CloudsFX::MAIN_OUT, CloudsFX::clouds_reverb_detail::r2d (1.0) },
        { CloudsFX::TAP_COUNT, 25.0 },
        { CloudsFX::TAP_LENGTH, 350.0 },
        { CloudsFX::TAP_GAIN, CloudsFX::clouds_reverb_detail::r2d (1.0) },
        { CloudsFX::TAP_DECAY, 0.85 },
        { CloudsFX::EARLY_DELAY, 32.0 },
        { CloudsFX::EARLY_FEEDBACK, 0.25 },
        { CloudsFX::EARLY_MOD_AMOUNT, 0.625 },
        { CloudsFX::EARLY_MOD_RATE, 5.0 * CloudsFX::clouds_reverb_detail::r2d (0.25) },
        { CloudsFX::EARLY_STAGES, 4.0 },
        { CloudsFX::LINE_COUNT, 6.0 },
        { CloudsFX::LINE_DELAY, std::trunc (CloudsFX::clouds_reverb_detail::r2d (0.68) * 980.0 + 20.0) },
        { CloudsFX::LINE_DECAY, CloudsFX::clouds_reverb_detail::r3d (0.68) * 59.95 + 0.05 },
        { CloudsFX::LINE_MOD_AMOUNT, 0.625 },
        { CloudsFX::LINE_MOD_RATE, 5.0 * CloudsFX::clouds_reverb_detail::r2d (0.25) },
        { CloudsFX::LATE_STAGES, 4.0 },
        { CloudsFX::LATE_DELAY, 55.0 },
        { CloudsFX::LATE_FEEDBACK, 0.5 },
        { CloudsFX::LATE_MOD_AMOUNT, 0.625 },
        { CloudsFX::LATE_MOD_RATE, 5.0 * CloudsFX::clouds_reverb_detail::r2d (0.25) },
        { CloudsFX::TAP_SEED, 1150000000.0 },
        { CloudsFX::EARLY_SEED, 1890000000.0 },
        { CloudsFX::DELAY_SEED, 337000000.0 },
        { CloudsFX::LATE_SEED, 501000000.0 },
        { CloudsFX::CROSS_SEED, 0.0 },
        { CloudsFX::TAP_GAIN, CloudsFX::clouds_reverb_detail::r2d (0.5) },
        { CloudsFX::TAP_DECAY, 0.5 },
        { CloudsFX::LATE_DIFFUSER_FIRST, 1.0 },
    };
    for (const auto& [p, v] : setup)
    {
        ctrl->left.init_param (p, v);
        ctrl->right.init_param (p, v);
    }

    // The setup has overwritten what the controls had set, so all four are applied again, changed
    // or not. With a NaN control the last applied value returns, such as 0.3, or 0.5 if the last
    // value is negative.
    apply_early (clouds_reverb_detail::usable (early, last_early < 0.0f ? 0.5f : last_early));
    apply_lush (clouds_reverb_detail::usable (lush, last_lush < 0.0f ? 0.5f : last_lush));
    apply_space (clouds_reverb_detail::usable (space, last_space < 0.0f ? 0.5f : last_space));
    apply_size (clouds_reverb_detail::usable (size, last_size < 0.0f ? 0.5f : last_size));

    for (auto* ch : { &ctrl->left, &ctrl->right })
    {
        ch->update_lines();
        for (int i = 0; i < CloudsFX::RevCh::max_lines; ++i)
        {
            auto& d = ch->lines[(size_t) i]->late_diffuser;
            // The product wraps in unsigned arithmetic, where signed overflow would be undefined.
            // With a late seed of 501000000 the fifth line gets 2505000000, which becomes
            // -1789967296 as an int.
            d.seed = (int) (uint32_t) ((uint32_t) (i + 1) * (uint32_t) ch->late_seed);
            d.UpdateSeeds();
            d.cross_seed = ch->line_cross_seed;
            d.UpdateSeeds();
        }
    }
}

// process also calls this in the middle of a block, and the remaining pieces then continue from an
// empty network with the same settings.
void CloudsReverb::reset()
{
    ctrl->left.clear_buffers();
    ctrl->right.clear_buffers();
    std::fill (ctrl->in_left.begin(), ctrl->in_left.end(), 0.0);
    std::fill (ctrl->in_right.begin(), ctrl->in_right.end(), 0.0);
}

} // namespace tlvn
