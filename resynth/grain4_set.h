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

    /** The longest layer the analysis makes: 20 s at 44100 Hz. */
    static constexpr int max_layer_length = 882000;

    /** How far two neighbouring mark distances may differ (the analysis keeps them within a
        factor of 2). */
    static constexpr int max_mark_distance_ratio = 4;

    /** Four layers of one length, no longer than `max_layer_length`, sample rate, pitch and
        duration above 0, and more than two pitch marks, strictly ascending, all inside the
        layers, with neighbouring distances within `max_mark_distance_ratio` of each other. Only
        such a set is written or played: marks that stand still, point outside the audio or
        crowd around a few samples would stall, overrun or flood a grain player. */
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
