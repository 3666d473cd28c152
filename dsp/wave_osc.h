#pragma once

#include "dsp/linear_ramp.h"
#include "dsp/wave_lanes.h"

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <cstdint>
#include <vector>

namespace tlvn
{

class BandlimitedWaveLookupTables;

/** Every live table set, one per sample rate, and the lock that serialises its search, its
    extension and the drop of a set's last reference. Never touched on the audio thread. */
extern juce::Array<BandlimitedWaveLookupTables*> the_table_cache;
extern juce::CriticalSection the_table_cache_lock;

/** One set of band-limited single-cycle tables for one sample rate: sine, and per band of
    `step` semitones a triangle, a rising and a falling saw holding only the partials below half
    the sample rate. Built once per rate and shared by every oscillator of the process through a
    cache; a set leaves the cache when its last user drops it. */
class BandlimitedWaveLookupTables : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<BandlimitedWaveLookupTables>;
    using Table = juce::dsp::LookupTableTransform<float>;

    static constexpr int num_points = 1024;

    BandlimitedWaveLookupTables (double sample_rate, int step);
    ~BandlimitedWaveLookupTables() override;

    /** The cached set for exactly this rate, or a new one (step 3) that joins the cache. Never
        on the audio thread: it may build tables. */
    static Ptr acquire (double sample_rate);

    /** Drops a reference taken with acquire. The drop happens under the cache's lock, so a set
        whose last user leaves is removed before any other caller can find it again. Every holder
        gives its reference back through here. */
    static void release (Ptr& tables);

    /** How many sets the cache holds now. */
    static int num_cached_sets();

    /** The design note of band b: step + 0.5 + b × step. */
    float band_note (int band) const noexcept { return (float) step + 0.5f + (float) (band * step); }

    int num_bands() const noexcept { return tri_tables.size(); }

    /** The points of band b's rising saw as the lane kernels read them: the table's own points
        and its guard point, wave_lanes::table_points in all. */
    const float* saw_up_points_of (int band) const noexcept
    {
        return saw_up_points.data() + (size_t) band * (size_t) wave_lanes::table_points;
    }

    double sample_rate;
    int step;
    juce::OwnedArray<Table> tri_tables;
    juce::OwnedArray<Table> saw_up_tables;
    juce::OwnedArray<Table> saw_down_tables;
    Table sine_table;
    /** Every band's rising saw points in band order, as the tables hold them. */
    std::vector<float> saw_up_points;
};

/** A table oscillator that adds saw, pulse, sine, triangle or held Gaussian noise into a mono
    buffer. The owner sets type, frequency, shape and gain before each call, picks the start
    phase at note-on and prepares it for each sample rate (off the audio thread). */
class WaveOsc
{
public:
    enum Type
    {
        saw = 0,
        pulse = 1,
        sine = 2,
        triangle = 3,
        noise = 4
    };

    WaveOsc() = default;
    ~WaveOsc();

    WaveOsc (const WaveOsc&) = delete;
    WaveOsc& operator= (const WaveOsc&) = delete;

    /** Takes the shared tables for the rate (building them if no live set has it) and restarts
        the smoothers. Off the audio thread. */
    void set_sample_rate (double sr);

    /** Start phase 0..1: sets the phase, lets the smoothers jump to their next targets and
        reseeds the noise. */
    void on_note_on (float start_phase) noexcept;

    /** Adds n samples into buffer; never overwrites what is there. */
    void process (float* buffer, int n) noexcept;

    /** `a.process (buffer_a, n)` and `b.process (buffer_b, n)` to the last bit. Two saws on
        one table set at one frequency and phase (the two sides of a unison voice) differ only
        by their gain: their shared wave is read once. Anything else runs as the two calls. */
    static void process_pair (WaveOsc& a, float* buffer_a, WaveOsc& b, float* buffer_b, int n) noexcept;

    /** When `process_pair (a, buffer_a, b, buffer_b, n)` would read the shared wave once (a saw
        pair), describes that call for the lane kernels and returns true; a kernel's run of it
        gives the call's samples and leaves a's phase where the call would (b then takes it:
        `b.phase = a.phase`). Anything else returns false and describes nothing. */
    static bool saw_pair_lane (WaveOsc& a, float* buffer_a, WaveOsc& b, float* buffer_b, int n,
                               wave_lanes::SawPair& lane) noexcept;

    /** The band whose tables keep every partial of frequency f below half the sample rate; a
        negative f counts by its magnitude, 0 and anything not finite take band 0. */
    int band_for (float f) const noexcept;

    /** The triangle's shape warp fades at high notes, so the warped table stays band-limited:
        the whole shape up to `triangle_warp_full_hz`, none from `triangle_warp_none_hz` on. */
    static constexpr float triangle_warp_full_hz = 250.0f;
    static constexpr float triangle_warp_none_hz = 1000.0f;
    static float triangle_shape_for (float shape, float frequency) noexcept;

    /** The shared tables in use; null before the first sample rate. */
    const BandlimitedWaveLookupTables* get_tables() const noexcept { return tables.get(); }

    int type = sine;
    float phase = 0.0f;
    float frequency = -1.0f;
    float shape = 0.5f;
    double sample_rate = -1.0;
    float gain = 1.0f;
    bool seed_from_phase = true;
    float noise_countdown = 0.0f;
    LinearRamp warp { 0.02f, true };
    LinearRamp pulse_width { 0.02f, true };

    // Minimal-standard generator and the polar method's spare deviate.
    uint32_t noise_state = 1;
    float noise_mean = 0.0f;
    float noise_deviation = 0.1f;
    float spare_deviate = 0.0f;
    bool has_spare = false;
    float noise_value = 0.0f; // the held value, kept across calls

private:
    // Private, so that every reference goes back through the cache's `release`.
    BandlimitedWaveLookupTables::Ptr tables;
    /** The band and phase step of the last frequency asked for, kept while the frequency, the
        rate and the tables stay. */
    float _band_frequency = -1.0f;
    double _band_rate = -1.0;
    int _band = 0;
    float _band_inc = 0.0f;

    /** band_for (f) and the phase step f / rate, computed only when f or the rate changed. */
    void _update_band (float f) noexcept;
    /** Whether process_pair's shared read applies to a and b. */
    static bool _are_saw_twins (const WaveOsc& a, const WaveOsc& b, int n) noexcept;

    void _process_lookup (float* buffer, int n, const juce::OwnedArray<BandlimitedWaveLookupTables::Table>& band_tables,
                          float scale, bool warped) noexcept;
    void process_pulse (float* buffer, int n) noexcept;
    void process_sine (float* buffer, int n) noexcept;
    void process_noise (float* buffer, int n) noexcept;
    float next_uniform() noexcept;
    float next_gaussian() noexcept;
    void advance_phase (float inc) noexcept;
    void reseed (uint32_t bits) noexcept;
};

} // namespace tlvn
