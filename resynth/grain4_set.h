#pragma once

#include "core/float_array.h"

#include <juce_core/juce_core.h>

namespace tlvn
{

/** The time-domain audio of a decomposition's four layers with the sample's pitch marks: what
    pitch-synchronous grain playback is built from. Immutable once filled. */
class Grain4Set
{
public:
    static constexpr int magic_number = 2466621;

    Grain4Set() = default;

    /** Reads a stored form; anything else leaves the default set. */
    explicit Grain4Set (juce::var v);

    /** Four layers of one length, sample rate, pitch and duration above 0, and more than two
        pitch marks, strictly ascending and all inside the layers. Only such a set is written
        or played: marks that stand still or point outside the audio would stall or overrun a
        grain player. */
    bool is_usable() const;

    /** The stored form of a usable set, a void var for any other. */
    juce::var as_var() const;

    juce::Array<FloatArray::Floats> layers;
    double sample_rate = -1.0;
    double pitch = -1.0;
    double duration = -1.0;
    juce::String name;
    int magic = magic_number;
    FloatArray::Ints pitch_marks;
};

/** Pitch marks prepared for grain playback: the median period and, per block of 32 samples, the
    mark that governs it. */
class PsolaIndex
{
public:
    static constexpr int block_size = 32;

    PsolaIndex (const FloatArray::Ints& marks, int length);

    FloatArray::Ints marks;
    float median_period = 0.0f;
    int length = 0;

    /** Entry j: the index into `marks` of the mark governing sample 32·j. It advances by at most
        one mark per block, so it lags where two marks share a block. */
    FloatArray::Ints block_table;
};

} // namespace tlvn
