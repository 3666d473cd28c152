#include "resynth/grain4_psola_player.h"

#include <algorithm>
#include <cmath>

namespace tlvn
{

namespace grain4_psola_player_detail
{
namespace
{
/** x limited to lo … hi; NaN gives 0, which lies inside every range used here. */
inline float clamp_or_zero (float x, float lo, float hi) noexcept
{
    return x >= lo ? (x <= hi ? x : hi) : (x < lo ? lo : 0.0f);
}
} // namespace
} // namespace grain4_psola_player_detail

static_assert (PlayerKernels::sinc_taps == Pv4Player::read_taps && PlayerKernels::sinc_phases == Pv4Player::read_phases,
               "the grains read through the vocoder's sinc weights");

Grain4PsolaPlayer::Grain4PsolaPlayer()
    : pv_player (std::make_shared<Pv4Player>())
    , sinc_weights (Pv4Player::read_weights())
{
    grains.insertMultiple (0, GrainRecord {}, preallocated_grains);
}

void Grain4PsolaPlayer::prepare (double rate)
{
    output_sample_rate = rate;
    for (auto& stage : diffuser.stages)
        stage->set_sample_rate (rate);
    diffuser.set_mod (0.25f, 0.1f, -0.25f);
    warmup_length = LinearRamp::length_for (warmup_seconds, rate);
    warmup_left = std::min (warmup_left, warmup_length);
    diffusion_fade.set_sample_rate (rate);
    amount_smoother.set_sample_rate (rate);
    detail_smoother.set_sample_rate (rate);
    spectral_position.prepare (rate);
    pv_player->prepare (rate);
}

void Grain4PsolaPlayer::set_params (float position_in, float detail, float amount_in) noexcept
{
    position = grain4_psola_player_detail::clamp_or_zero (position_in, -1.0f, 1.0f);
    spectral_position.update_spec01 (detail);
    amount = grain4_psola_player_detail::clamp_or_zero (amount_in, 0.0f, 1.0f);
    amount_smoother.set_target (amount_in);
    detail_smoother.set_target (detail);
}

void Grain4PsolaPlayer::add_grain (float x0, float frequency, bool centred) noexcept
{
    // Without tables grains are only counted: there is no index or copy to read them from.
    if (active_grains < 0)
    {
        ++active_grains;
        return;
    }
    if (psola_index == nullptr || layer_tables[0][0] == nullptr)
        return;

    // Records are never allocated here (audio thread): a grain beyond them is dropped. Marks
    // far closer together than the median period would otherwise pile up thousands of grains.
    if (active_grains >= grains.size())
        return;

    const auto& index = *psola_index;
    const auto& table = *layer_tables[0][0];
    const float d = (float)(1 << std::min (table_index & 0xff, 30));

    // The mark governing the playback position, found through the per-32-sample lookup.
    const float p = position >= 0.0f ? position : 1.0f + position;
    const int block = ((int)((float)index.length * p)) >> 5;
    const int m = std::min (index.block_table[block], index.marks.size() - 3);
    const float a = (float)index.marks[m] / d;
    float c1 = (float)index.marks[m + 1] / d;
    const float c2 = (float)index.marks[m + 2] / d;

    // Before `prepare`, or without a note frequency, there is no speed to play a grain at.
    const double r = (double)frequency * table.sample_rate / (table.pitch * output_sample_rate);
    if (! (r > 0.0 && std::isfinite (r)) || ! (output_sample_rate > 0.0))
        return;

    // Grains follow the cycle of the set's pitch, not the distance of the marks: marks in an
    // attack, or several cycles apart, would otherwise set the note's period.
    float start = a;
    float end = c2;
    double period = (double)grain_period;
    if (mode == fixed_width || c1 == a || c1 == c2)
    {
        // Repeated marks give no span of their own: a fixed width around the mark instead.
        const float half = width_multiplier * grain_period / d;
        start = c1 - half;
        end = c1 + half;
    }
    else if (mode == period_halves)
    {
        // Each half reads the span from its mark to the neighbouring one, cut down to one cycle
        // where the marks lie whole cycles apart and bounded around the cycle, and lasts one cycle
        // of the note: marks several cycles apart, or off the cycle as in an attack, would
        // otherwise stretch a half by octaves.
        start = c1 - one_cycle_of ((c1 - a) * d, grain_period) / d;
        end = c1 + one_cycle_of ((c2 - c1) * d, grain_period) / d;
    }
    else
    {
        // One cycle either side of the mark.
        const float half = (set_period > 0.0f ? set_period : (c1 - a) * d) / d;
        start = c1 - half;
        end = c1 + half;
    }

    // A grain reaching before the audio's start would read its end (the reads wrap): whole
    // cycles later it reads the same phase of the sound from inside it.
    const float cycle = (set_period > 0.0f ? set_period : period) / d;
    if (start < 0.0f && cycle > 0.0f)
    {
        const float shift = std::ceil (-start / cycle) * cycle;
        start += shift;
        c1 += shift;
        end += shift;
    }

    double attack_rate = r;
    double release_rate = r;
    if (mode == period_halves && period > 0.0)
    {
        attack_rate = r * (double)(c1 - start) * (double)d / period;
        release_rate = r * (double)(end - c1) * (double)d / period;
    }
    if (! (attack_rate > 0.0 && release_rate > 0.0 && c1 > start && end > c1))
        return;

    const double attack_length = (double)(c1 - start) / attack_rate;
    const double release_length = (double)(end - c1) / release_rate;

    // A late grain starts further in, so it still reaches its mark when its window peaks; the
    // rising length used is the one before the move.
    double read_pos = (double)start;
    if (! centred)
        read_pos += (1.0 + (double)x0) * attack_length * attack_rate;

    const GrainRecord record {
        x0, (float)(1.0 / attack_length), (float)(1.0 / release_length), read_pos, attack_rate, release_rate
    };

    grains.setUnchecked (active_grains, record);
    ++active_grains;
}

double Grain4PsolaPlayer::output_cycle (float frequency) const noexcept
{
    if (layer_tables[0][0] == nullptr || ! (output_sample_rate > 0.0) || ! (grain_period > 0.0f))
        return 0.0;
    // The copy read is decimated by d and its pitch raised by d to match: its read speed is d
    // times lower than the analysed audio's, whose samples `grain_period` counts.
    const auto& table = *layer_tables[0][0];
    const double d = (double)(1 << std::min (table_index & 0xff, 30));
    const double r = (double)frequency * table.sample_rate * d / (table.pitch * output_sample_rate);
    const double cycle = (double)grain_period / r;
    return cycle > 0.0 && std::isfinite (cycle) ? cycle : 0.0;
}

float Grain4PsolaPlayer::one_cycle_of (float distance, float cycle) noexcept
{
    if (! (cycle > 0.0f && std::isfinite (cycle)))
        return distance;
    if (! (distance > 0.0f && std::isfinite (distance)))
        return cycle;
    const float cycles = std::max (1.0f, std::round (distance / cycle));
    return std::clamp (distance / cycles, cycle / max_half_stretch, cycle * max_half_stretch);
}

void Grain4PsolaPlayer::AT_start_note (const std::shared_ptr<Grain4Src>& src, int mode_to_use, float frequency,
                                       float position_in, float detail, float amount_in,
                                       const std::array<float, 4>& layer_gains) noexcept
{
    mode = mode_to_use;

    bool usable =
        src != nullptr && src->grain_tables.size() == Wt4Sample::num_detail_sets && src->psola_index != nullptr;
    for (int d = 0; usable && d < Wt4Sample::num_detail_sets; ++d)
    {
        const auto& detail_set = src->grain_tables.getReference (d);
        usable = detail_set.size() == 4;
        for (int k = 0; usable && k < 4; ++k)
            usable = detail_set.getReference (k) != nullptr && ! detail_set.getReference (k)->tables.isEmpty();
    }

    if (! usable)
    {
        _clear_tables();
    }
    else
    {
        for (int d = 0; d < Wt4Sample::num_detail_sets; ++d)
        {
            const auto& detail_set = src->grain_tables.getReference (d);
            const int e = detail_set.getReference (0)->choose_table (frequency);
            if (d == 0)
                table_index = e;

            for (int k = 0; k < 4; ++k)
            {
                const auto& copies = detail_set.getReference (k)->tables;
                layer_tables[(size_t)k][(size_t)d] = copies.getReference (std::min (e, copies.size() - 1));
            }
        }

        wrap_length = layer_tables[0][0]->end + 1;
        psola_index = src->psola_index;

        // The set's period, and grains shorter than 768 samples widened by a power of two, to at
        // most half `most_fixed_overlap` cycles either side: fixed-width grains start every cycle,
        // so that many sound at once.
        const double cycle = src->cycle > 0.0 ? src->cycle : (src->pitch > 0.0 ? src->sample_rate / src->pitch : 0.0);
        set_period = cycle > 0.0 && std::isfinite (cycle) ? (float)cycle : 0.0f;
        grain_period = set_period > 0.0f ? set_period : psola_index->median_period;
        const float period = grain_period;
        width_multiplier = 1.0f;
        if (period > 0.0f && period < min_grain_samples)
            for (width_multiplier = 2.0f;
                 width_multiplier * period < min_grain_samples && width_multiplier < 0.5f * (float)most_fixed_overlap;)
                width_multiplier *= 2.0f;
    }

    AT_restart_tail();
    spectral_position.seat (detail);
    amount_smoother.jump_next = true;
    detail_smoother.jump_next = true;
    set_params (position_in, detail, amount_in);

    if (wrap_length > 0)
    {
        active_grains = 0;
        add_grain (first_grain_state, frequency, true);
    }
    next_fixed_grain = output_cycle (frequency);

    if (mode == phase_vocoder)
    {
        const bool has_pv = src != nullptr && src->pv_source != nullptr;
        pv_player->AT_start_note (has_pv ? src->pv_source : nullptr, has_pv ? src->sample_rate : 0.0,
                                  has_pv ? src->pitch : 0.0, frequency, spectral_position.smoothed.current, position,
                                  layer_gains);
    }
}

void Grain4PsolaPlayer::AT_restart_tail() noexcept
{
    dc_blocker.clear();
    for (auto& stage : diffuser.stages)
        stage->reset();
    warmup_left = warmup_length;
    diffusion_fade.set_value (0.0f);
    diffusion_fade.set_target (1.0f);
}

void Grain4PsolaPlayer::AT_dc_and_diffuse (float* x, int n) noexcept
{
    n = std::clamp (n, 0, slice_samples);
    for (int i = 0; i < n; ++i)
    {
        x[i] = dc_blocker.process (x[i]);
        dry[(size_t)i] = x[i];
    }

    if (warmup_left > 0)
    {
        diffuser.process (dry.data(), n);
        warmup_left -= n;
        return;
    }

    diffuser.process (x, n);
    for (int i = 0; i < n; ++i)
    {
        const float g = amount_smoother.next() * diffusion_fade.next();
        x[i] = (1.0f - g) * dry[(size_t)i] + 0.7f * g * x[i];
    }
}

void Grain4PsolaPlayer::_clear_tables() noexcept
{
    for (auto& layer : layer_tables)
        for (auto& table : layer)
            table = nullptr;
    read_ptrs.fill (nullptr);
    psola_index = nullptr;
    set_period = 0.0f;
    grain_period = 0.0f;
    wrap_length = -1;
    active_grains = -1;
    table_index = -1;
    width_multiplier = 1.0f;
}

void Grain4PsolaPlayer::_refresh_read_pointers() noexcept
{
    for (size_t k = 0; k < 4; ++k)
    {
        read_ptrs[k] = layer_tables[k][(size_t)spectral_position.lower_set]->data;
        read_ptrs[4 + k] = layer_tables[k][(size_t)spectral_position.upper_set]->data;
    }
}

void Grain4PsolaPlayer::AT_render (float* out, int n, float frequency, const std::array<float, 4>& layer_gains) noexcept
{
    const Frame4 gains = Frame4::of (layer_gains);
    _render (out, n, frequency, &gains, 0);
}

void Grain4PsolaPlayer::AT_render (float* out, int n, float frequency, const Frame4* layer_gains) noexcept
{
    _render (out, n, frequency, layer_gains, 1);
}

void Grain4PsolaPlayer::_render (float* out, int n, float frequency, const Frame4* layer_gains,
                                 int gains_stride) noexcept
{
    if (n <= 0)
        return;
    spectral_position.advance (n);

    if (mode == phase_vocoder)
    {
        pv_player->AT_set_frequency (frequency);
        const Frame4& gains = layer_gains[(n - 1) * gains_stride];
        std::copy (gains.lane, gains.lane + 4, pv_player->stft->gains.begin());
        const float shape = spectral_position.smoothed.current;
        for (int i = 0; i < n; ++i)
            out[i] = pv_player->AT_next_sample (position, shape);
        return;
    }

    std::fill (out, out + n, 0.0f);
    if (! has_tables())
        return;

    lower_weight = spectral_position.get_lower_weight();
    upper_weight = spectral_position.lower_set != spectral_position.upper_set ? 1.0f - lower_weight : 0.0f;
    _refresh_read_pointers();
    _render_grains (out, n, frequency, layer_gains, gains_stride);
}

GrainTap Grain4PsolaPlayer::_tap (double read_pos, float weight, int index) const noexcept
{
    double whole = std::floor (read_pos);
    if (! (std::abs (whole) < 1.0e15))
        whole = 0.0; // a position that is no number reads the start

    auto t = (juce::int64)whole % wrap_length;
    if (t < 0)
        t += wrap_length;
    return { weight, (float)(read_pos - whole), (int)t, index };
}

void Grain4PsolaPlayer::_render_grains (float* out, int n, float frequency, const Frame4* layer_gains,
                                        int gains_stride) noexcept
{
    static constexpr float finished = -2.0f;

    // The reads go to the kernel in batches; the bookkeeping below stays sample by sample,
    // because a grain passing its centre starts the next one.
    const float set_weights[2] = { lower_weight, upper_weight };
    const float* gains = layer_gains[0].lane;
    const int stride = 4 * gains_stride;
    int pending = 0;

    // A decimated copy carries the note's partials up to near its Nyquist frequency, where a
    // straight line between samples reads them off by as much as they are loud, and by a
    // different amount at each fraction of a sample. Grains start a fractional number of samples
    // apart, so each read its cycle at another fraction: the cycles differed in a pattern that
    // repeated every few of them, and a glockenspiel or a celesta held at the onset played a
    // twelfth or an octave below its note. Those reads go through a windowed sinc, which keeps
    // every cycle alike; the full-rate copy keeps its straight line.
    const bool through_sinc = (table_index & 0xff) > 0;
    const auto flush = [&]
    {
        if (through_sinc)
            kernels->grain_taps_sinc (read_ptrs.data(), set_weights, gains, stride, taps.data(), pending, sinc_weights,
                                      wrap_length, out);
        else
            kernels->grain_taps (read_ptrs.data(), set_weights, gains, stride, taps.data(), pending, out);
        pending = 0;
    };

    // A fixed-width grain spans `width_multiplier` cycles either side of its mark. Started only
    // as the one before passes its centre, they repeated every width: a sound that changes over
    // the grain (an attack, a decay, a breathy note, a bell's partials off the series) then
    // played at the width's period, octaves below the note. They start one cycle apart instead,
    // short cycles too (their grains are kept narrow enough for that), and the overlapping
    // windows, which add up to the width, are scaled back by it.
    const bool every_cycle = mode == fixed_width && width_multiplier > 1.0f;
    const float overlap_gain = every_cycle ? 1.0f / width_multiplier : 1.0f;
    const double cycle = every_cycle ? output_cycle (frequency) : 0.0;

    for (int i = 0; i < n; ++i)
    {
        // A fixed-width grain due part of a sample ago starts that much into its rising half
        // (`width_multiplier` cycles long). Started on the whole sample instead, grains a
        // fractional cycle apart sat up to a sample off their cycle in a pattern that repeats every
        // few cycles, which a short cycle hears as a note octaves below.
        const bool fixed_grain_due = every_cycle && cycle > 0.0 && (next_fixed_grain -= 1.0) <= 0.0;
        const double fixed_grain_late = fixed_grain_due ? std::min (-next_fixed_grain, 1.0) : 0.0;
        if (fixed_grain_due)
            next_fixed_grain = std::max (next_fixed_grain + cycle, 1.0);

        // Grains started by the ones below are read after them.
        const int count = active_grains;
        if (pending + count > tap_capacity)
            flush();

        for (int g = 0; g < count; ++g)
        {
            float state;
            bool reached_centre = false;
            {
                auto& grain = grains.getReference (g);
                if (grain.state < 0.0f)
                {
                    grain.read_pos += grain.attack_rate;
                    grain.state += grain.attack_increment;
                    reached_centre = grain.state >= 0.0f;
                }
                else
                {
                    grain.read_pos += grain.release_rate;
                    grain.state += grain.release_increment;
                    if (grain.state >= 1.0f)
                        grain.state = finished;
                }
                state = grain.state;
            }

            // The successor starts as this grain passes its centre: grains overlap by half. It
            // may move the records, so no reference is kept across the call.
            if (reached_centre && ! every_cycle)
                add_grain (state - 1.0f, frequency, false);

            if (state == finished)
                continue;

            // The detail smoother steps once per sounding grain: twice per sample while two overlap,
            // so a detail change settles in half its ramp time under overlapping grains.
            const float detail_gain = 1.0f + 4.0f * detail_smoother.next();
            taps[(size_t)pending++] =
                _tap (grains.getReference (g).read_pos, (1.0f - std::abs (state)) * detail_gain * overlap_gain, i);
        }

        // A grain started in this sample (a successor as its predecessor passes its centre, or a
        // fixed-width grain as it falls due) is already as far into its rising half as it is late,
        // and sounds from this sample on at that state, without a step: left out until the next
        // sample, or a fixed-width one stepped before it sounded, the windows fell short of their
        // sum by the new grain's share once a cycle.
        if (fixed_grain_due)
            add_grain ((float)(fixed_grain_late / ((double)width_multiplier * cycle) - 1.0), frequency, false);
        for (int g = count; g < active_grains; ++g)
        {
            if (pending == tap_capacity)
                flush();
            const auto& grain = grains.getReference (g);
            const float detail_gain = 1.0f + 4.0f * detail_smoother.next();
            taps[(size_t)pending++] =
                _tap (grain.read_pos, (1.0f - std::abs (grain.state)) * detail_gain * overlap_gain, i);
        }

        for (int g = active_grains - 1; g >= 0; --g)
        {
            if (grains.getReference (g).state == finished)
            {
                grains.setUnchecked (g, grains.getReference (active_grains - 1));
                --active_grains;
            }
        }
    }
    flush();
}

} // namespace tlvn
