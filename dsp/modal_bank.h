#pragma once

#include "dsp/biquad.h"
#include "dsp/linear_ramp.h"

#include <juce_core/juce_core.h>

#include <array>

namespace tlvn
{

/** A bank of tuned band-pass resonators (modes), each a frequency ratio to the played pitch and a
    gain, through which a mono signal rings. Banks come as the default "OVERTONES" (16 harmonics),
    from their stored form, or trained from a sample's strongest spectral peaks; they are built on
    the message thread and then only tuned and run on the audio thread.

    The modes' coefficients and states sit side by side in arrays padded to a multiple of 8, so
    the per-sample loop runs over groups of modes with whatever vector width the processor has. */
class ModalBank
{
public:
    using Floats = juce::Array<float, juce::DummyCriticalSection, 0>;

    /** The trainer's maximum, and the most modes a stored bank may hold. */
    static constexpr int max_modes = 32;
    static constexpr int stored_magic = 2678132;
    static constexpr int training_frame = 131072;

    double sample_rate = -1.0;
    float frequency_limit = -1.0f; // 0.499 × rate
    float resonance_value = 0.0f;  // the last resonance + 0.1
    float offset_hz = 0.0f;        // inharmonicity offset
    float amount = 1.0f;           // the share of the modes that sound
    float pitch_hz = 440.0f;       // the frequency of ratio 1
    float gain_sum = 0.0f;
    Floats ratios, gains;
    juce::String name;
    Biquad output_filter; // 10 Hz high-pass
    float output_cutoff_hz = 10.0f;
    LinearRamp gain_ramp { 0.02f, true };
    LinearRamp mode_ramp { 0.02f, true };

    /** Per mode, padded with silent modes: band-pass coefficients, states and the weights of the
        sum for the present mode count. */
    struct alignas (32) Modes
    {
        std::array<float, max_modes> c0 {}, c1 {}, c2 {}, s1 {}, s2 {}, weight {};
    };
    Modes modes;
    int padded = 8;          // modes run in groups of 8: N rounded up
    float weights_for = -1.0f; // the mode count the weights were made for

    /** A bank of the given modes (at most max_modes are kept; a missing gain counts as 0). */
    ModalBank (const Floats& mode_ratios, const Floats& mode_gains, const juce::String& bank_name);

    /** The default bank; the argument is not used. */
    explicit ModalBank (int);

    ~ModalBank();

    int num_modes() const noexcept { return ratios.size(); }

    /** New banks owned by the caller; never null. */
    static ModalBank* create_default();
    static ModalBank* create_from_var (const juce::var& stored);

    /** The stored form: magic, N, name, then N pairs of ratio and gain. */
    juce::var get_as_var() const;

    /** The name of the bank create_from_var would build from v. */
    static juce::String get_name_from_var (const juce::var& stored);

    /** Trains a bank from the strongest peaks of one long spectrum of the samples (the two ints
        are not used); the fallback pitch is the reference when no peak above 0 Hz leads. */
    static ModalBank create_from_wav (const Floats& samples, double sr, int, int, const juce::String& bank_name, float fallback_pitch);

    /** Designs the output filter, retunes every mode (states kept) and arms both ramps; the
        present rate changes nothing. Audio thread. */
    void set_sample_rate (double sr) noexcept;

    /** Pitch in Hz, resonance 0..1, inharmonicity offset in Hz; the fourth value is not used.
        Modes are retuned only when one of the three changed. */
    void set_params (float pitch, float resonance, float offset, float) noexcept;

    /** n samples in place. */
    void process (float* x, int n) noexcept;

    /** The quality factor of every mode: 2000 × resonance value + 1. */
    float quality() const noexcept { return 2000.0f * resonance_value + 1.0f; }

private:
    void tune_modes() noexcept;
    void make_weights (float m) noexcept;
    void set_modes (const Floats& mode_ratios, const Floats& mode_gains);
};

} // namespace tlvn
