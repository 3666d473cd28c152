#pragma once

// The building blocks of the algorithmic reverb: seeded random values, the response-curve and
// sine tables, and the double-precision delay network (multitap, modulated allpass stages and
// their chains, the modulated delay and the late line with its feedback ring). Every buffer is
// allocated at construction; block processing allocates nothing.

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace tlvn::AudioLib
{

/** Random values in 0..1 drawn from SHA-256 digests chained over a 64-bit seed, so the same seed
    always builds the same reverb structure. */
struct ShaRandom
{
    /** count values: the digests of the seed's 8 little-endian bytes, then of each digest's
        first 8 bytes, read as little-endian 32-bit words / 4294967295. */
    static std::vector<double> Generate (long long seed, int count);

    /** The values of seed blended towards those of ~seed by cross_seed (0 gives the first). */
    static std::vector<double> Generate (long long seed, int count, double cross_seed);
};

/** Response curves on 0..1, 4001 entries each, entry 0 exactly 0 and entry 4000 one: exponential
    spans of 2 to 6 octaves and of 2 to 4 decades. Filled once per process (`ensure_filled`)
    before any reverb reads them. */
struct ValueTables
{
    static constexpr int size = 4001;
    static std::array<double, size> Response2Oct, Response3Oct, Response4Oct, Response5Oct, Response6Oct;
    static std::array<double, size> Response2Dec, Response3Dec, Response4Dec;

    /** Fills the curves and the sine table exactly once, whichever thread comes first; every
        caller returns only once they are complete. */
    static void ensure_filled();

    /** The entry at int(x × 4000.999), x within 0..1. */
    static double Get (const std::array<double, size>& table, double x) noexcept
    {
        return table[(size_t) (int) (x * 4000.999)];
    }
};

} // namespace tlvn::AudioLib

namespace tlvn::CloudsFX
{

/** One period of a sine in 32768 entries, looked up without interpolation. */
struct FastSin
{
    static constexpr int size = 32768;
    static std::array<double, size> data;

    static double Get (double phase) noexcept { return data[(size_t) (int) (phase * 32767.99999)]; }
};

/** The construction-time source of modulation phases, one per reverb so no two reverbs share
    state: r / 2147483647 with r in 0..2147483647. */
struct PhaseSource
{
    std::mt19937 generator { 1373858591u };

    /** 0.01 + 0.98 × r / 2147483647. */
    double next_phase() { return 0.01 + (double) (generator() >> 1) * 4.563480617740881e-10; }
};

/** Early reflections: up to 50 taps on a backward-written history, the first undelayed. */
class MultitapDiffuser
{
public:
    static constexpr int buffer_len = 44100;

    MultitapDiffuser();

    /** Rebuilds the tap gains and positions from the settings (allocates). */
    void Update();

    /** n input samples (at most buffer_len); the result is in `output`. */
    void process (const double* x, int n) noexcept;

    void clear() noexcept;

    std::vector<double> buffer, output;
    int write_pos = 0;
    std::vector<double> tap_randoms;
    int tap_seed = 0;
    double cross_seed = 0.0;
    int tap_count = 1;
    double length = 1.0;
    double gain = 1.0;
    double decay = 0.0;
    std::vector<double> gains;
    std::vector<int> positions;

private:
    std::vector<int> wrapped; // positions reduced into the buffer
};

/** One allpass stage on a delay whose length a table sine swings every 8 samples. */
class ModulatedAllpass
{
public:
    static constexpr int buffer_len = 19200;
    static constexpr int output_len = 6615;

    explicit ModulatedAllpass (double initial_phase);

    /** Modulated or plain according to `mod_enabled`; at most output_len samples. */
    void process (const double* in, int n) noexcept;
    void process_with_mod (const double* in, int n) noexcept;
    void process_plain (const double* in, int n) noexcept;

    void clear() noexcept;

    std::vector<double> buffer, output;
    int write_pos = buffer_len - 1;
    unsigned update_counter = 0; // held at 8 once reached: only "at least 8" matters
    double phase;
    int read_whole = 100;
    int read_next = 101;
    double gain_a = 1.0;
    double gain_b = 0.0;
    int delay = 100;
    double feedback = 0.0;
    double mod_amount = 0.0;
    double mod_rate = 0.0; // cycles per sample
    bool mod_enabled = false;
};

/** Eight allpass stages of which the first `stage_count` run in series; their delays and
    modulation spreads come from seeded random values. */
class AllpassDiffuser
{
public:
    static constexpr int max_stages = 8;

    explicit AllpassDiffuser (PhaseSource& phases);

    /** Regenerates the seed values and every stage's delay from the base delay (allocates). */
    void UpdateSeeds();

    void set_delay_ms (double ms);
    void set_feedback (double g) noexcept;
    void set_mod_amount_ms (double ms) noexcept;
    void set_mod_rate_hz (double hz) noexcept;
    void set_stage_count (int count) noexcept;

    /** Runs the active stages; the result is `result()`. */
    void process (const double* in, int n) noexcept;
    const double* result() const noexcept { return stages[(size_t) stage_count - 1]->output.data(); }

    void clear() noexcept;

    int sample_rate = 44100;
    std::vector<std::unique_ptr<ModulatedAllpass>> stages;
    int delay = 0;
    double mod_rate_hz = 0.0;
    std::vector<double> seed_values;
    int seed = 23456;
    double cross_seed = 0.0;
    int stage_count = 1;

private:
    void apply_stage_delays() noexcept;
};

/** A delay read with linear interpolation at a sine-modulated position, updated every 8 samples. */
class ModulatedDelay
{
public:
    static constexpr int buffer_len = 88200;
    static constexpr int output_len = 8192;

    explicit ModulatedDelay (double initial_phase);

    void Process (const double* in, int n) noexcept;
    void clear() noexcept;

    int update_period = 8;
    std::vector<double> buffer, output;
    int write_pos = 0;
    int read_a = 0;
    int read_b = 0;
    int update_counter = 0;
    double phase;
    double gain_a = 1.0;
    double gain_b = 0.0;
    int delay = 10000;
    double mod_amount = 0.0;
    double mod_rate = 0.0;
};

/** A late reverb line: a modulated delay and an allpass diffuser with a feedback path that is
    DC-blocked and returned through an 8192-sample ring, subtracted from the input. */
class DelayLine : public ModulatedDelay
{
public:
    static constexpr int ring_size = 8192;

    explicit DelayLine (PhaseSource& phases);

    /** n samples of x (at most 8192). The line's result is `line_out`, its tap `tap()`. */
    void process (const double* x, int n) noexcept;

    /** What the channel sums: the first element's output. */
    const double* tap() const noexcept { return diffuser_first ? late_diffuser.result() : output.data(); }

    void clear() noexcept;

    AllpassDiffuser late_diffuser;
    std::vector<double> line_out, line_in;
    std::vector<float> ring;
    int ring_mask = ring_size - 1;
    int ring_write = 0;
    int ring_read = 0;
    float dc_coeff = 0.995f;
    float dc_x1 = 0.0f, dc_y1 = 0.0f;
    int io_len = ring_size;
    double feedback = 0.0;
    int sample_rate = 44100;
    bool diffuser_first = true;
};

} // namespace tlvn::CloudsFX
