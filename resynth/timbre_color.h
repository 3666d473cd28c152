#pragma once

#include "core/float_array.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace tlvn
{

/** The timbre prototypes in memory: band profiles (20 mel bands up to 22050 Hz, peak 1) and the
    hue each stands for. */
struct HueList
{
    juce::Array<juce::Array<float>> prototypes;
    juce::Array<float> hues;

    /** Reads a table: int32 n, int32 d, then n records of d band values and a hue, all
        little-endian. False, leaving the list empty, when the counts are not positive or the
        data is shorter than they claim. */
    bool read_from (const void* data, size_t size);
};

/** The colour of a layer's timbre: the hue of the nearest prototypes, saturation falling as the
    spectrum gets noisier, brightness rising with the spectral centroid. */
class TimbreColor
{
public:
    /** For a magnitude spectrum whose n bins span 0 … sample_rate / 2 (bin k at
        k·sample_rate / 2 / n). Opaque; brightness between 0.4 and 0.9. */
    static juce::Colour create_clr_from_mag (const juce::Array<float>& mags, double sample_rate);

    /** The same with a given prototype table; an empty one gives a random hue and an error line. */
    static juce::Colour create_clr_from_mag (const juce::Array<float>& mags, double sample_rate, const HueList& list);

    /** The process-wide table from the embedded resource, read by the first call that finds it
        empty; a failed read leaves it empty, and the next call tries again. */
    static std::shared_ptr<const HueList> get_hue_list();

    static constexpr int num_bands = 20;

private:
    static std::shared_ptr<HueList> _hue_list;
};

} // namespace tlvn
