#pragma once

#include "core/float_array.h"
#include "resynth/grain4_set.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <complex>
#include <memory>

namespace tlvn
{

/** The sparse spectrum of one decomposition layer: at most one partial per bin of a spectrum of
    `size` bins, and the layer's timbre colour. */
class WtSpec
{
public:
    static constexpr int magic_number = 72367789;

    /** The largest size a stored spectrum may claim. Every analysis makes 1024 bins; a stored
        size beyond twice that can only be damage, and the tables built from a spectrum (eight
        detail sets of mip levels, each a transform of twice the size) grow with it. */
    static constexpr int max_stored_size = 2048;

    struct Partial
    {
        int bin = 0;
        std::complex<float> value;

        float get_mag() const { return std::hypot (value.real(), value.imag()); }
    };

    explicit WtSpec (int size_in_bins = 0);

    /** Peak picking: a bin becomes a partial when its magnitude is above 1e-5 and strictly above
        its two neighbours on each side. A spectrum of 2^n + 1 magnitudes (a real transform's)
        gives 2^n bins. The other two arguments are not used. */
    WtSpec (FloatArray::Floats magnitudes, float unused_threshold, bool unused_flag);

    /** Sets the partial of this bin, replacing an earlier value. */
    void add (int bin, std::complex<float> value);

    /** Strongest first; the order among equal magnitudes is not defined. */
    void sort_by_descending_mag();

    /** A full complex spectrum of `size` entries holding only the strongest partials: an amount
        up to 1 is the fraction of partials kept, a larger one their count; at least one partial
        is kept when there are any. */
    juce::Array<std::complex<float>> create_spec_with_strongest_mags (float amount);

    /** Reads a stored form; null when it is not a valid one. */
    static std::unique_ptr<WtSpec> create_from_var (const juce::var& v);

    /** The stored form, partials strongest first (hence it sorts them). */
    juce::var get_as_var();

    int size = 0;
    juce::Array<Partial> partials;
    bool sorted = true;
    juce::Colour colour { juce::uint32 (0) };
};

/** The amplitude envelope of one decomposition layer, one value per analysis block. */
class WtEnv
{
public:
    static constexpr int magic_number = 525354;

    /** Reads a stored form; null when it is not a valid one. */
    static std::unique_ptr<WtEnv> create_from_var (const juce::var& v);

    juce::var get_as_var() const;

    FloatArray::Floats values;
};

/** One sample decomposed into four spectral layers: what the analysis produces and the voices'
    playback sample is built from. Lives in the instance state in its stored form only. */
class NMFSet
{
public:
    static constexpr int magic_number = 555666;

    /** false: an empty set (numbers −1, no parts). true: the placeholder that stands in where
        an oscillator has no set (44100 Hz, 110 Hz, 0.2 s, "empty", empty parts). */
    explicit NMFSet (bool placeholder);
    ~NMFSet();

    /** All eight parts present, spectra of one size, envelopes of one length, and sample rate,
        pitch and duration above 0. The grain set does not count. */
    bool is_valid() const;

    /** The stored form; sorts the spectra's partials on the way. */
    juce::var get_as_var();

    /** Reads a stored form: null when the value is not one; a part that does not read stays
        null (and the set is then not valid). */
    static std::shared_ptr<NMFSet> create_from_var (const juce::var& v);

    double sample_rate = -1.0;
    double pitch = -1.0;
    double duration = -1.0;
    juce::String name;
    std::array<std::shared_ptr<WtSpec>, 4> spectra;
    std::array<std::shared_ptr<WtEnv>, 4> envelopes;
    std::shared_ptr<Grain4Set> grain_set;
};

} // namespace tlvn
