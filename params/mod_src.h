#pragma once

#include <juce_core/juce_core.h>

namespace tlvn
{

class Voice;

/** A modulation source: a value per voice, and two voice-independent values, that modulations
    scale by their depths and add to their destination parameters. The value operations run on
    the audio thread (the editor reads them too): they read atomics, allocate nothing and never
    wait. */
class IModSrc
{
public:
    virtual ~IModSrc() = default;

    /** The value for one voice; the per-voice refresh of modulated parameters sums these. */
    virtual float get_value (Voice* voice) const = 0;

    /** The value for parameters that are not per voice. */
    virtual float get_agg_value() const = 0;

    /** A second voice-independent value that parameters sum separately. */
    virtual float get_anticipated_value() const = 0;

    /** The host parameter id of a source's own parameter: prefix, "_", the index with at least
        two digits (a leading "0" for 9 and below) and "_" name, as in z01_ADSR_01_A. */
    static juce::String host_id (juce::String prefix, int index, juce::String name);
};

} // namespace tlvn
