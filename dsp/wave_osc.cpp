#include "dsp/wave_osc.h"

#include "core/string_utils.h"
#include "core/the_log.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace tlvn
{

/** Every live table set, one per sample rate. The lock covers the search, the building of a new
    set, and the drop of a reference that may destroy a set, so no caller ever picks up a set that
    another is destroying. The audio thread never comes here. */
juce::Array<BandlimitedWaveLookupTables*> the_table_cache;
juce::CriticalSection the_table_cache_lock;

namespace wave_osc_detail
{
namespace
{

constexpr float two_pi = 6.2831855f;

/** A table read at a phase limited to 0..1 (anything else, not a number included, reads the
    nearest end), so a wild setting can never read outside the table. */
inline float read (const BandlimitedWaveLookupTables::Table& table, float x) noexcept
{
    x = x >= 0.0f ? (x <= 1.0f ? x : 1.0f) : 0.0f;
    return table.processSampleUnchecked (x);
}

/** The process-wide generator that seeds noise when it does not follow the start phase: the
    same sequence as a randomly seeded juce::Random, stepped atomically because every instance's
    audio thread may draw from it. */
class ProcessRandom
{
public:
    ProcessRandom()
        : _seed (juce::Random().nextInt64())
    {
    }

    uint32_t next_32_bits() noexcept
    {
        int64_t old = _seed.load (std::memory_order_relaxed);
        int64_t next = 0;
        do
            next = (int64_t) (((uint64_t) old * 0x5deece66dULL + 11) & 0xffffffffffffULL);
        while (! _seed.compare_exchange_weak (old, next, std::memory_order_relaxed));
        return (uint32_t) (next >> 16);
    }

private:
    std::atomic<int64_t> _seed;
};

ProcessRandom process_random;

} // namespace
} // namespace wave_osc_detail

//==============================================================================
BandlimitedWaveLookupTables::BandlimitedWaveLookupTables (double rate, int band_step)
    : sample_rate (rate)
    , step (band_step)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const double nyquist = sample_rate / 2.0;

    sine_table.initialise ([] (float x) { return std::sin (wave_osc_detail::two_pi * x); }, 0.0f, 1.0f, num_points);

    // Per band, triangle and saw sums are filled together, point by point; each keeps its own
    // single-precision sum in ascending partial order.
    std::vector<float> tri ((size_t) num_points);
    std::vector<float> saw ((size_t) num_points);
    const auto point_of = [] (float x) { return (size_t) std::lround (x * (float) (num_points - 1)); };

    for (float m = (float) step + 0.5f; step > 0 && m < 127.0f; m += (float) step)
    {
        const float f = 440.0f * std::exp2 (m / 12.0f - 5.75f);

        for (int i = 0; i < num_points; ++i)
        {
            const float x = (float) i / (float) (num_points - 1);
            float tri_sum = 0.0f;
            float saw_sum = 0.0f;
            for (int k = 1; (double) k * (double) f < nyquist; ++k)
            {
                const float s = std::sin (wave_osc_detail::two_pi * (float) k * x);
                saw_sum += (k % 2 == 0 ? 1.0f : -1.0f) * s / (float) k;
                if (k % 2 == 1)
                    tri_sum += (((k - 1) / 2) % 2 == 0 ? 1.0f : -1.0f) * s / (float) (k * k);
            }
            tri[(size_t) i] = 0.8105694f * tri_sum;
            saw[(size_t) i] = saw_sum;
        }

        tri_tables.add (new Table ([&] (float x) { return tri[point_of (x)]; }, 0.0f, 1.0f, num_points));
        // The table asks for its points in order, once each: the lanes' copy records them.
        saw_up_tables.add (new Table (
            [&] (float x) {
                const float v = -0.63661975f * saw[point_of (x)];
                saw_up_points.push_back (v);
                return v;
            },
            0.0f, 1.0f, num_points));
        saw_up_points.push_back (saw_up_points.back()); // the guard point repeats the last
        jassert (saw_up_points.size() == (size_t) saw_up_tables.size() * (size_t) wave_lanes::table_points);
        saw_down_tables.add (new Table ([&] (float x) { return 0.63661975f * saw[point_of (x)]; }, 0.0f, 1.0f, num_points));
    }

    {
        const juce::ScopedLock lock (the_table_cache_lock);
        the_table_cache.add (this);
    }

    const auto elapsed = (int) (juce::Time::getMillisecondCounterHiRes() - start);
    TheLog::log_static_msg (__merge ({ "Generated synth waves:", juce::String (elapsed), "ms" }));
}

BandlimitedWaveLookupTables::~BandlimitedWaveLookupTables()
{
    const juce::ScopedLock lock (the_table_cache_lock);
    the_table_cache.removeFirstMatchingValue (this);
}

BandlimitedWaveLookupTables::Ptr BandlimitedWaveLookupTables::acquire (double rate)
{
    const juce::ScopedLock lock (the_table_cache_lock);
    for (auto* set : the_table_cache)
    {
        // A set without references is being destroyed: its last reference went without
        // `release`, and its destructor waits for this lock to leave the cache. Taking it up
        // again would hand out a set that is deleted as soon as the lock is free.
        if (set->sample_rate == rate && set->getReferenceCount() > 0)
            return Ptr (set);
    }
    return Ptr (new BandlimitedWaveLookupTables (rate, 3));
}

void BandlimitedWaveLookupTables::release (Ptr& tables)
{
    const juce::ScopedLock lock (the_table_cache_lock);
    tables = nullptr;
}

int BandlimitedWaveLookupTables::num_cached_sets()
{
    const juce::ScopedLock lock (the_table_cache_lock);
    return the_table_cache.size();
}

//==============================================================================
WaveOsc::~WaveOsc()
{
    BandlimitedWaveLookupTables::release (tables);
}

void WaveOsc::set_sample_rate (double sr)
{
    sample_rate = sr;

    if (tables == nullptr || tables->sample_rate != sr)
    {
        auto fresh = BandlimitedWaveLookupTables::acquire (sr);
        std::swap (fresh, tables);
        BandlimitedWaveLookupTables::release (fresh);
    }

    for (auto* ramp : { &warp, &pulse_width })
    {
        ramp->set_sample_rate (sr);
        ramp->jump_next = true;
    }
    _band_rate = -1.0;

    // The first question to the processor is answered here, off the audio thread.
    wave_lanes::best();
}

void WaveOsc::reseed (uint32_t bits) noexcept
{
    const uint32_t seed = bits % 2147483647u;
    noise_state = seed == 0 ? 1u : seed;
    has_spare = false;
}

void WaveOsc::on_note_on (float start_phase) noexcept
{
    phase = start_phase;
    warp.jump_next = true;
    pulse_width.jump_next = true;

    if (seed_from_phase)
    {
        // Equal start phases give equal noise.
        const double scaled = std::isfinite (start_phase) ? std::trunc ((double) start_phase * 3724823808.0) : 0.0;
        reseed ((uint32_t) (uint64_t) (int64_t) std::clamp (scaled, -9.0e18, 9.0e18));
    }
    else
    {
        reseed (wave_osc_detail::process_random.next_32_bits());
    }
}

int WaveOsc::band_for (float f) const noexcept
{
    const int count = tables != nullptr ? tables->num_bands() : 0;
    if (count == 0)
        return 0;
    // A negative frequency plays the same partials as its magnitude; a frequency that is not a
    // finite number, or 0, takes the lowest band rather than a logarithm that no int can hold.
    const double magnitude = std::abs ((double) f);
    if (! (std::isfinite (magnitude) && magnitude > 0.0))
        return 0;
    double note = std::log (magnitude / 440.0) * 12.0 / std::log (2.0) + 69.0;
    note = std::clamp (note, -1.0e6, 128.0);
    // A table holds the partials below half the rate at its design note, so it is safe for every
    // note up to that one: take the lowest band whose design note is not below the played note.
    // Anything lower lets the top partials land above half the rate and fold back.
    const int step = tables->step;
    const int band = (int) std::ceil ((note - (double) step - 0.5) / (double) step);
    return juce::jlimit (0, count - 1, band);
}

void WaveOsc::_update_band (float f) noexcept
{
    // Every caller passes a frequency above 0, so the mark -1 is never taken for one.
    if (! (f == _band_frequency && sample_rate == _band_rate))
    {
        _band = band_for (f);
        _band_inc = (float) ((double) f / sample_rate);
        _band_frequency = f;
        _band_rate = sample_rate;
    }
}

void WaveOsc::advance_phase (float inc) noexcept
{
    phase += inc;
    if (phase >= 1.0f)
    {
        phase -= 1.0f;
        if (phase >= 1.0f)
            phase -= std::floor (phase);
    }
    if (! (phase >= 0.0f && phase < 1.0f))
        phase = 0.0f;
}

void WaveOsc::process (float* buffer, int n) noexcept
{
    if (tables == nullptr || sample_rate <= 0.0 || type < saw || type > noise || n <= 0)
        return;
    if (! (phase >= 0.0f && phase < 1.0f))
        phase = 0.0f;

    switch (type)
    {
        case saw:
            if (tables->num_bands() > 0)
                _process_lookup (buffer, n, tables->saw_up_tables, 0.5f, false);
            break;
        case pulse:
            process_pulse (buffer, n);
            break;
        case sine:
            process_sine (buffer, n);
            break;
        case triangle:
        {
            if (tables->num_bands() == 0)
                break;
            warp.set_target (std::exp2 (-2.5f * triangle_shape_for (shape, frequency)));
            _process_lookup (buffer, n, tables->tri_tables, 1.0f, true);
            break;
        }
        case noise:
            process_noise (buffer, n);
            break;
        default:
            break;
    }
}

bool WaveOsc::_are_saw_twins (const WaveOsc& a, const WaveOsc& b, int n) noexcept
{
    return a.type == saw && b.type == saw && a.tables != nullptr && a.tables == b.tables && a.tables->num_bands() > 0
           && a.sample_rate > 0.0 && a.sample_rate == b.sample_rate && a.frequency == b.frequency && a.phase >= 0.0f
           && a.phase < 1.0f && a.phase == b.phase && n > 0;
}

void WaveOsc::process_pair (WaveOsc& a, float* buffer_a, WaveOsc& b, float* buffer_b, int n) noexcept
{
    if (! _are_saw_twins (a, b, n))
    {
        a.process (buffer_a, n);
        b.process (buffer_b, n);
        return;
    }

    // `_process_lookup` for both: one phase, one read, each level in its own buffer.
    a._update_band (a.frequency > 0.0f ? a.frequency : 0.000001f);
    const auto& table = *a.tables->saw_up_tables.getUnchecked (a._band);
    const float inc = a._band_inc;
    const float level_a = a.gain * 0.5f;
    const float level_b = b.gain * 0.5f;
    for (int i = 0; i < n; ++i)
    {
        const float v = wave_osc_detail::read (table, a.phase);
        buffer_a[i] += level_a * v;
        buffer_b[i] += level_b * v;
        a.advance_phase (inc);
    }
    b.phase = a.phase;
}

bool WaveOsc::saw_pair_lane (WaveOsc& a, float* buffer_a, WaveOsc& b, float* buffer_b, int n,
                             wave_lanes::SawPair& lane) noexcept
{
    if (! _are_saw_twins (a, b, n))
        return false;
    // What process_pair computes before its loop, the same way.
    a._update_band (a.frequency > 0.0f ? a.frequency : 0.000001f);
    lane.table = a.tables->saw_up_points_of (a._band);
    lane.phase = &a.phase;
    lane.inc = a._band_inc;
    lane.level_a = a.gain * 0.5f;
    lane.level_b = b.gain * 0.5f;
    lane.out_a = buffer_a;
    lane.out_b = buffer_b;
    return true;
}

float WaveOsc::triangle_shape_for (float shape, float f) noexcept
{
    // The warp bends the start of each cycle ever more steeply: partials far above the table's
    // fold back. Full up to 250 Hz, it fades to nothing at 1 kHz, where the plain table's
    // partials already reach half the rate.
    const float magnitude = std::abs (f);
    if (! (magnitude > triangle_warp_full_hz))
        return shape;
    const float d = juce::jlimit (0.0f, 1.0f, (triangle_warp_none_hz - magnitude) / (triangle_warp_none_hz - triangle_warp_full_hz));
    return shape * d * d;
}

void WaveOsc::_process_lookup (float* buffer, int n,
                               const juce::OwnedArray<BandlimitedWaveLookupTables::Table>& band_tables,
                               float scale, bool warped) noexcept
{
    _update_band (frequency > 0.0f ? frequency : 0.000001f);
    const auto& table = *band_tables.getUnchecked (_band);
    const float inc = _band_inc;
    const float level = gain * scale;

    for (int i = 0; i < n; ++i)
    {
        const float x = warped ? std::pow (phase, warp.next()) : phase;
        buffer[i] += level * wave_osc_detail::read (table, x);
        advance_phase (inc);
    }
}

void WaveOsc::process_pulse (float* buffer, int n) noexcept
{
    if (tables->num_bands() == 0)
        return;
    if (! (frequency > 0.0f))
        frequency = 0.000001f;

    pulse_width.set_target (0.5f - 0.49999f * shape);

    _update_band (frequency);
    const auto& rising = *tables->saw_up_tables.getUnchecked (_band);
    const auto& falling = *tables->saw_down_tables.getUnchecked (_band);
    const float inc = _band_inc;
    const float level = gain * 0.5f;

    for (int i = 0; i < n; ++i)
    {
        const float half = 0.5f * pulse_width.next();
        float a = phase + half;
        if (a > 1.0f)
            a -= 1.0f;
        float b = phase - half;
        if (b < 0.0f)
            b += 1.0f;
        buffer[i] += level * (wave_osc_detail::read (rising, a) + wave_osc_detail::read (falling, b));
        advance_phase (inc);
    }
}

void WaveOsc::process_sine (float* buffer, int n) noexcept
{
    const float f = frequency > 0.0f ? frequency : 0.000001f;
    if ((double) f > 0.49 * sample_rate)
        return;

    // Full warp up to 2 kHz, fading out toward 10 kHz where it would only add aliasing.
    float s = shape;
    if (f > 2000.0f)
    {
        const float d = juce::jlimit (0.0f, 1.0f, 1.25f - 0.000125f * f);
        s = shape * d * d;
    }
    warp.set_target (std::exp2 (2.5f * s));

    const auto& table = tables->sine_table;
    const float inc = (float) ((double) f / sample_rate);
    for (int i = 0; i < n; ++i)
    {
        buffer[i] += gain * wave_osc_detail::read (table, std::pow (phase, warp.next()));
        advance_phase (inc);
    }
}

float WaveOsc::next_uniform() noexcept
{
    noise_state = (uint32_t) (((uint64_t) noise_state * 48271u) % 2147483647u);
    return (float) ((double) (noise_state - 1u) / 2147483646.0);
}

float WaveOsc::next_gaussian() noexcept
{
    if (has_spare)
    {
        has_spare = false;
        return spare_deviate;
    }

    // Polar method: a point in the unit disc gives two independent deviates.
    double x = 0.0;
    double y = 0.0;
    double r2 = 0.0;
    do
    {
        x = 2.0 * (double) next_uniform() - 1.0;
        y = 2.0 * (double) next_uniform() - 1.0;
        r2 = x * x + y * y;
    } while (r2 > 1.0 || r2 == 0.0);

    const double mult = std::sqrt (-2.0 * std::log (r2) / r2);
    spare_deviate = (float) (x * mult);
    has_spare = true;
    return (float) (y * mult);
}

void WaveOsc::process_noise (float* buffer, int n) noexcept
{
    const float f = frequency > 0.0f ? frequency : 0.000001f;
    const float hold = (float) (0.5 * sample_rate * (double) (shape * shape) / (double) f);
    const float inc = (float) ((double) f / sample_rate);

    for (int i = 0; i < n; ++i)
    {
        const float g = next_gaussian();
        noise_countdown -= 1.0f;
        if (noise_countdown <= 0.0f)
        {
            noise_value = (noise_mean + noise_deviation * g) * gain;
            // Holds shorter than a sample draw every sample; the count must not sink below 0
            // meanwhile, or a longer hold set later would wait for it to climb back.
            noise_countdown = std::max (noise_countdown + hold, 0.0f);
        }
        buffer[i] += noise_value;
        advance_phase (inc);
    }
}

} // namespace tlvn
