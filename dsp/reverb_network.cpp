/*
 * Holds the building blocks of a reverb: seeded random values, lookup tables, a multitap diffuser,
 * modulated allpasses in series, and a delay line with a feedback loop. The random values spread
 * the taps and give each allpass stage its own delay, modulation depth and speed, so the same seed
 * gives the same sound. DelayLine joins the parts: its input minus the fed-back signal passes
 * through a ModulatedDelay and an AllpassDiffuser in either order, and a DC filter feeds the
 * loop's ring. Blocks write into fixed output buffers that the next block reads, so a piece must
 * fit in them.
 */
#include "dsp/reverb_network.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace tlvn::AudioLib
{

// Chains hashes: the seed's 8 bytes are hashed, and the first 8 bytes of each digest are the next
// message. A digest yields 8 words of 4 bytes, so a count of 24 takes 4 digests, the last one
// spare. Each word is scaled onto 0..1. A negative count gives an empty vector, and a larger count
// with the same seed begins with the same values.
std::vector<double> ShaRandom::Generate (long long seed, int count)
{
    count = std::max (count, 0);
    uint8_t message[8];
    auto bits = (uint64_t) seed;
    for (int i = 0; i < 8; ++i)
        message[i] = (uint8_t) (bits >> (8 * i));

    std::vector<uint8_t> bytes;
    const int digests = count / 8 + 1;
    bytes.reserve ((size_t) digests * 32);
    for (int d = 0; d < digests; ++d)
    {
        const auto digest = juce::SHA256 (message, sizeof (message)).getRawData();
        const auto* data = static_cast<const uint8_t*> (digest.getData());
        bytes.insert (bytes.end(), data, data + 32);
        std::memcpy (message, data, 8);
    }

    std::vector<double> values ((size_t) count);
    for (size_t i = 0; i < values.size(); ++i)
    {
        const uint8_t* w = bytes.data() + 4 * i;
        // Put together byte by byte, so the values do not depend on the machine's byte order.
        const uint32_t word = (uint32_t) w[0] | ((uint32_t) w[1] << 8) | ((uint32_t) w[2] << 16) | ((uint32_t) w[3] << 24);
        values[i] = (double) word * 2.3283064370807974e-10;
    }
    return values;
}

// Blends the sequence of the seed with that of its bitwise complement: cross_seed 0 gives the
// first, 1 the second, and 0.25 between 0.2 and 0.6 gives 0.3. A change of cross_seed therefore
// moves the values smoothly.
std::vector<double> ShaRandom::Generate (long long seed, int count, double cross_seed)
{
    auto a = Generate (seed, count);
    const auto b = Generate (~seed, count);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = a[i] + (b[i] - a[i]) * cross_seed;
    return a;
}

std::array<double, ValueTables::size> ValueTables::Response2Oct, ValueTables::Response3Oct, ValueTables::Response4Oct,
    ValueTables::Response5Oct, ValueTables::Response6Oct, ValueTables::Response2Dec, ValueTables::Response3Dec,
    ValueTables::Response4Dec;

namespace reverb_network_detail
{
namespace
{

// An exponential curve shifted and scaled to start at 0. The callers pair k and span so that
// 2^(4000·k) equals span, which puts the value 1 at i = 4000. With k = 0.0005 and span 4, i = 2000
// gives 0.5 before the shift and (0.5 − 0.25) / 0.75 = 0.333 after it.
void fill_curve (std::array<double, ValueTables::size>& t, double k, double span)
{
    for (int i = 0; i < ValueTables::size; ++i)
        t[(size_t) i] = std::exp2 ((double) i * k) / span;
    const double t0 = t[0];
    const double scale = 1.0 / (1.0 - t0);
    for (int i = 1; i < ValueTables::size; ++i)
        t[(size_t) i] = (t[(size_t) i] - t0) * scale;
    t[0] = 0.0;
}

void fill_tables()
{
    fill_curve (ValueTables::Response2Oct, 0.0005, 4.0);
    fill_curve (ValueTables::Response3Oct, 0.00075, 8.0);
    fill_curve (ValueTables::Response4Oct, 0.001, 16.0);
    fill_curve (ValueTables::Response5Oct, 0.00125, 32.0);
    fill_curve (ValueTables::Response6Oct, 0.0015, 64.0);
    fill_curve (ValueTables::Response2Dec, 0.0016609640474436812, 100.0);
    fill_curve (ValueTables::Response3Dec, 0.002491446071165522, 1000.0);
    fill_curve (ValueTables::Response4Dec, 0.0033219280948873623, 10000.0);

    const double step = 0.00019174759848570515;
    for (int i = 0; i < CloudsFX::FastSin::size; ++i)
        CloudsFX::FastSin::data[(size_t) i] = std::sin ((double) i * step);
}

} // namespace
} // namespace reverb_network_detail

// Safe to call repeatedly and from several threads: the first call fills the tables and the others
// wait for it. Until then the tables read as zeros, so call it before using them.
void ValueTables::ensure_filled()
{
    static std::once_flag once;
    std::call_once (once, AudioLib::reverb_network_detail::fill_tables);
}

} // namespace tlvn::AudioLib

namespace tlvn::CloudsFX
{

std::array<double, FastSin::size> FastSin::data;

//==============================================================================
MultitapDiffuser::MultitapDiffuser()
    : buffer ((size_t) buffer_len)
    , output ((size_t) buffer_len)
    , tap_randoms (AudioLib::ShaRandom::Generate (0, 100, 0.0))
{
    Update();
}

// Rebuilds the taps from tap_count, length, decay and gain; a change to one of these has no effect
// on the sound until this runs. It allocates and replaces the vectors that process reads, without
// a lock, so the two must not overlap.
void MultitapDiffuser::Update()
{
    // The random table has 100 entries: a spacing and a sign per tap.
    tap_count = std::clamp (tap_count, 1, 50);
    // With at least one sample of length per tap, the spacing below has something to share out.
    if (length < tap_count)
        length = tap_count;

    const int n = tap_count;
    const auto& r = tap_randoms;
    std::vector<double> w ((size_t) n);
    double s = 0.0;
    for (int i = 0; i < n; ++i)
    {
        // The 0.1 keeps a random value of 0 from giving a tap no share of the length.
        w[(size_t) i] = r[(size_t) i] + 0.1;
        s += w[(size_t) i];
    }

    std::vector<int> pos ((size_t) n);
    // Each tap lies its share of the length after the one before, rounded down. Weights of 0.5,
    // 0.3 and 0.2 with a length of 1000 give positions 0, 300 and 500; the first weight only
    // counts in the sum.
    pos[0] = 0;
    for (int i = 1; i < n; ++i)
        pos[(size_t) i] = pos[(size_t) i - 1] + (int) (w[(size_t) i] * length * (1.0 / s));

    std::vector<double> g ((size_t) n);
    // The added 1 keeps the division below from being by zero when the single tap sits at 0.
    const double last = (double) pos[(size_t) n - 1] + 1.0;
    // This is an integer division: spread is 1 for up to 49 taps and 0.5 at 50.
    const double spread = 1.0 / (std::sqrt ((double) (n / 50)) + 1.0);
    for (int i = 0; i < n; ++i)
        g[(size_t) i] = std::pow (10.0, (double) pos[(size_t) i] * (-2.0 * decay) * (1.0 / last)) * gain
                        * (2.0 * r[(size_t) (n + i)] - 1.0) * spread;
    // Tap 0 has no delay and carries the direct signal, so a gain of 0 passes the input unchanged.
    g[0] = 1.0 - gain;

    // Positions are reduced to the buffer once here, so process needs a single subtraction to wrap
    // an index.
    std::vector<int> wrap ((size_t) n);
    for (int i = 0; i < n; ++i)
        wrap[(size_t) i] = pos[(size_t) i] % buffer_len;

    gains = std::move (g);
    positions = std::move (pos);
    wrapped = std::move (wrap);
}

// The writer moves down through the ring, so a sample k steps old lies at write_pos + k. The input
// is stored before the taps are summed because tap 0 reads it in the same step. n must not exceed
// buffer_len, the size of output.
void MultitapDiffuser::process (const double* x, int n) noexcept
{
    const int taps = (int) wrapped.size();
    for (int j = 0; j < n; ++j)
    {
        if (write_pos < 0)
            write_pos += buffer_len;
        buffer[(size_t) write_pos] = x[j];
        double sum = 0.0;
        for (int k = 0; k < taps; ++k)
        {
            int index = write_pos + wrapped[(size_t) k];
            if (index >= buffer_len)
                index -= buffer_len;
            sum += gains[(size_t) k] * buffer[(size_t) index];
        }
        output[(size_t) j] = sum;
        --write_pos;
    }
}

void MultitapDiffuser::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0);
    std::fill (output.begin(), output.end(), 0.0);
}

//==============================================================================
ModulatedAllpass::ModulatedAllpass (double initial_phase)
    : buffer ((size_t) buffer_len)
    , output ((size_t) output_len)
    , phase (initial_phase)
{
}

void ModulatedAllpass::process (const double* in, int n) noexcept
{
    if (mod_enabled)
        process_with_mod (in, n);
    else
        process_plain (in, n);
}

// An allpass around a fixed delay: the delayed value is read first, the input plus g times it is
// stored, and g times the stored value is subtracted from the delayed one.
void ModulatedAllpass::process_plain (const double* in, int n) noexcept
{
    // Delays beyond the memory are held inside it (high host rates).
    const int d = std::clamp (delay, 0, buffer_len - 1);
    const double g = feedback;
    int r = write_pos - d;
    if (r < 0)
        r += buffer_len;
    int w = write_pos;
    for (int i = 0; i < n; ++i)
    {
        const double v_read = buffer[(size_t) r];
        const double v = g * v_read + in[i];
        buffer[(size_t) w] = v;
        output[(size_t) i] = v_read - v * g;
        if (++w == buffer_len)
            w = 0;
        if (++r == buffer_len)
            r = 0;
    }
    write_pos = w;
    // Counts up to 8 and stops there, so after 8 plain samples a switch to modulation computes its
    // read positions at once and does not use old ones.
    update_counter = std::min (update_counter + (unsigned) std::max (n, 0), 8u);
}

// The same allpass with a delay that follows a sine. The delay is recomputed every 8 samples and
// held in between; the fractional part is interpolated linearly between two neighbouring cells.
void ModulatedAllpass::process_with_mod (const double* in, int n) noexcept
{
    const double g = feedback;
    for (int i = 0; i < n; ++i)
    {
        if (update_counter >= 8u)
        {
            phase += mod_rate * 8.0;
            if (phase > 1.0)
                phase = std::fmod (phase, 1.0);
            const double s = FastSin::Get (phase);
            // Keeps the swing shorter than the delay. The reduced value is stored, so it stays
            // until set_mod_amount_ms sets a new one, even if the delay grows again.
            if (mod_amount >= delay)
                mod_amount = delay - 1;
            double p = mod_amount * s + delay;
            if (p <= 0.0)
                p = 1.0;
            // The swing never reaches past the memory, whatever the rate.
            p = std::min (p, (double) (buffer_len - 2));
            // A delay of 100 with a swing of 10 and a sine of 0.25 gives p = 102.5: cells 102 and
            // 103 samples back, half of each.
            read_whole = (int) p;
            read_next = read_whole + 1;
            gain_b = p - std::trunc (p);
            gain_a = 1.0 - gain_b;
            update_counter = 0;
        }

        int ia = write_pos - read_next;
        if (ia < 0)
            ia += buffer_len;
        int ib = write_pos - read_whole;
        if (ib < 0)
            ib += buffer_len;
        const double d = gain_b * buffer[(size_t) ia] + gain_a * buffer[(size_t) ib];
        const double v = g * d + in[i];
        buffer[(size_t) write_pos] = v;
        output[(size_t) i] = d - v * g;
        ++update_counter;
        if (++write_pos == buffer_len)
            write_pos = 0;
    }
}

void ModulatedAllpass::clear() noexcept
{
    // The write position, phase and update counter are kept: with the memory all zero, where
    // writing resumes makes no difference.
    std::fill (buffer.begin(), buffer.end(), 0.0);
    std::fill (output.begin(), output.end(), 0.0);
}

//==============================================================================
AllpassDiffuser::AllpassDiffuser (PhaseSource& phases)
{
    // The stages must exist before UpdateSeeds writes delays into them. Each draws its own
    // starting phase, so the order of construction decides who gets which.
    for (int i = 0; i < max_stages; ++i)
        stages.push_back (std::make_unique<ModulatedAllpass> (phases.next_phase()));
    cross_seed = 0.0;
    seed = 23456;
    UpdateSeeds();
    stage_count = 1;
    sample_rate = 44100;
    // Divides by sample_rate, which therefore has to be set first.
    set_mod_rate_hz (mod_rate_hz);
}

void AllpassDiffuser::UpdateSeeds()
{
    // Values from index 0 set the stage delays, from 8 the modulation depths and from 16 the
    // speeds. Only the delays are applied here; depths and speeds take the new values when their
    // setters next run.
    seed_values = AudioLib::ShaRandom::Generate (seed, 24, cross_seed);
    apply_stage_delays();
}

void AllpassDiffuser::apply_stage_delays() noexcept
{
    // A random value r from 0 to 1 scales the delay by 10^r / 10, that is from a tenth to the
    // whole: r = 0.5 turns 1000 samples into 316.
    for (int i = 0; i < max_stages; ++i)
        stages[(size_t) i]->delay = (int) (delay * (std::pow (10.0, seed_values[(size_t) i]) * 0.1));
}

void AllpassDiffuser::set_delay_ms (double ms)
{
    delay = (int) (sample_rate * ms * 0.001);
    apply_stage_delays();
}

void AllpassDiffuser::set_feedback (double g) noexcept
{
    for (auto& stage : stages)
        stage->feedback = g;
}

void AllpassDiffuser::set_mod_amount_ms (double ms) noexcept
{
    for (int i = 0; i < max_stages; ++i)
    {
        auto& stage = *stages[(size_t) i];
        stage.mod_enabled = ms > 0.0;
        // The factor runs from 0.85 to 1.15, so the stages do not all swing equally far. At 44100
        // Hz, 1 ms becomes 37.5 to 50.7 samples.
        stage.mod_amount = (seed_values[(size_t) (8 + i)] * 0.3 + 0.85) * sample_rate * ms * 0.001;
    }
}

void AllpassDiffuser::set_mod_rate_hz (double hz) noexcept
{
    mod_rate_hz = hz;
    // The rate is stored in cycles per sample; the stage multiplies it by the 8 samples between
    // its updates.
    for (int i = 0; i < max_stages; ++i)
        stages[(size_t) i]->mod_rate = (seed_values[(size_t) (16 + i)] * 0.3 + 0.85) * hz / sample_rate;
}

void AllpassDiffuser::set_stage_count (int count) noexcept
{
    stage_count = std::clamp (count, 1, max_stages);
}

// Each stage reads the previous stage's output buffer directly. Stages past stage_count do not run
// and keep their memory as it was.
void AllpassDiffuser::process (const double* in, int n) noexcept
{
    const double* x = in;
    for (int i = 0; i < stage_count; ++i)
    {
        stages[(size_t) i]->process (x, n);
        x = stages[(size_t) i]->output.data();
    }
}

void AllpassDiffuser::clear() noexcept
{
    for (auto& stage : stages)
        stage->clear();
}

//==============================================================================
ModulatedDelay::ModulatedDelay (double initial_phase)
    : buffer ((size_t) buffer_len)
    , output ((size_t) output_len)
    , phase (initial_phase)
{
    // Places the heads delay and delay + 1 samples behind the writer, so they are valid before
    // Process first recomputes them.
    read_a = write_pos - delay;
    while (read_a < 0)
        read_a += buffer_len;
    read_b = read_a - 1;
    while (read_b < 0)
        read_b += buffer_len;
}

namespace reverb_network_detail
{
namespace
{

/** i brought into 0..len − 1 (a delay may exceed the buffer, or swing below zero). */
int wrap_index (int i, int len) noexcept
{
    // The remainder keeps the sign of i: for a length of 10, −3 stays −3 and becomes 7, while −23
    // also ends at 7.
    i %= len;
    return i < 0 ? i + len : i;
}

} // namespace
} // namespace reverb_network_detail

// Recomputes the two read heads every update_period samples; in between they advance with the
// writer, so the delay stays constant. The input is written before the read, so a delay of 0
// returns the current sample.
void ModulatedDelay::Process (const double* in, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        if (update_counter == update_period)
        {
            phase += mod_rate * update_period;
            if (phase > 1.0)
                phase = std::fmod (phase, 1.0);
            // A delay of 1000 with a swing of 8 and a sine of 0.3125 gives p = 1002.5, so the
            // heads sit 1002 and 1003 samples back with equal gains.
            const double p = mod_amount * FastSin::Get (phase) + delay;
            gain_b = p - std::trunc (p);
            gain_a = 1.0 - gain_b;
            read_a = CloudsFX::reverb_network_detail::wrap_index (write_pos - (int) p, buffer_len);
            read_b = CloudsFX::reverb_network_detail::wrap_index (write_pos - (int) p - 1, buffer_len);
            update_counter = 0;
        }

        buffer[(size_t) write_pos] = in[i];
        output[(size_t) i] = buffer[(size_t) read_a] * gain_a + buffer[(size_t) read_b] * gain_b;
        ++update_counter;
        if (++read_a == buffer_len)
            read_a = 0;
        if (++read_b == buffer_len)
            read_b = 0;
        if (++write_pos == buffer_len)
            write_pos = 0;
    }
}

void ModulatedDelay::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0);
    std::fill (output.begin(), output.end(), 0.0);
}

//==============================================================================
DelayLine::DelayLine (PhaseSource& phases)
    : ModulatedDelay (phases.next_phase())
    , late_diffuser (phases)
    , line_out ((size_t) ring_size)
    , line_in ((size_t) ring_size)
    , ring ((size_t) ring_size)
{
    // The diffuser's own constructor already made values from its default seed; UpdateSeeds is
    // needed for the new seed to reach the stage delays.
    late_diffuser.seed = 1;
    late_diffuser.cross_seed = 0.0;
    late_diffuser.UpdateSeeds();
}

// The feedback for the whole piece is read before any of it is written, so the distance between
// ring_write and ring_read adds to the loop's delay. Both advance by n, which keeps that distance
// constant; a piece longer than it would read cells not yet renewed.
void DelayLine::process (const double* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        line_in[(size_t) i] = x[i] - (double) ring[(size_t) (ring_read & ring_mask)] * feedback;
        ring_read = (ring_read + 1) & ring_mask;
    }

    const double* result;
    if (diffuser_first)
    {
        late_diffuser.process (line_in.data(), n);
        Process (late_diffuser.result(), n);
        result = output.data();
    }
    else
    {
        Process (line_in.data(), n);
        late_diffuser.process (output.data(), n);
        result = late_diffuser.result();
    }
    // Taken before the DC filter, whose result goes only into the feedback ring.
    std::copy (result, result + n, line_out.begin());

    for (int i = 0; i < n; ++i)
    {
        const float x1 = (float) line_out[(size_t) i];
        // A constant input makes x1 − dc_x1 zero, so y then shrinks by dc_coeff per sample. This
        // keeps an offset from building up around the loop.
        const float y = dc_y1 * dc_coeff + (x1 - dc_x1);
        dc_y1 = y;
        dc_x1 = x1;
        ring[(size_t) ring_write] = y;
        ring_write = (ring_write + 1) & ring_mask;
    }
}

void DelayLine::clear() noexcept
{
    // Named explicitly because this clear hides the base's. The ring positions are kept, and with
    // them the loop's delay.
    ModulatedDelay::clear();
    late_diffuser.clear();
    std::fill (line_out.begin(), line_out.end(), 0.0);
    std::fill (line_in.begin(), line_in.end(), 0.0);
    std::fill (ring.begin(), ring.end(), 0.0f);
    dc_x1 = dc_y1 = 0.0f;
}

} // namespace tlvn::CloudsFX
