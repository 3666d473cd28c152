#pragma once

#include "resynth/grain4_set.h"
#include "resynth/mono_sample.h"
#include "resynth/nmf_set.h"
#include "resynth/pv4.h"
#include "resynth/wt4_mip.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

namespace tlvn
{

/** The four layer envelopes interleaved, one frame per analysis block, with a guard frame that
    repeats each layer's last value so interpolation never reads past the end. */
class Wt4Env
{
public:
    explicit Wt4Env (int num_frames);

    std::unique_ptr<Frame4[]> frames;
    int allocated_frames = 0;
    int frame_count = 0;
    float coarse_blend = 1.0f; // written by the wavetable player before it reads
    float coarse_step = 1.0f / 32.0f;
};

/** What the grain and phase-vocoder players read: per spectral-detail set and layer the
    band-limited copies of the layer's audio, the pitch-mark index and the phase-vocoder
    analysis. All empty when the grain set was not usable. */
class Grain4Src
{
public:
    static constexpr int num_copies = 10;

    /** True when the players have grain tables to read. */
    bool has_tables() const noexcept { return grain_tables.size() > 0; }

    juce::Array<juce::Array<std::shared_ptr<MultiMonoSample>>> grain_tables; // [detail set][layer]
    std::shared_ptr<PsolaIndex> psola_index;
    std::shared_ptr<Pv4Src> pv_source;
    double sample_rate = 0.0;
    double pitch = 0.0;
    double duration = 0.0;
    juce::String name;

    /** Samples of the layers' audio per cycle of the sound: the period the stored pitch asks
        for, in the octave the sound itself repeats at (the stored pitch is folded into one
        octave). 0 when unknown. */
    double cycle = 0.0;

    /** How far the level of a sample's grains is raised where its sound is quiet, and lowered
        where it is loud, towards the sample's mean level (dB). */
    static constexpr float max_level_boost_db = 30.0f;
    static constexpr float max_level_cut_db = 12.0f;

    /** The grains' level over the sample's mean level (dB): what the voice's fixed gains down
        the line take away again, so a held note sounds about as loud as the recording. */
    static constexpr float makeup_db = 18.0f;

    /** Played grains and vocoder frames are made from `layers` (equal lengths) evened out in
        level: every stretch of the sound is brought towards `level` (RMS) by one gain shared by
        the four layers, which follows the sound's own RMS over 1024 samples and is bounded by
        the boost and cut above. Whatever position a note plays then sounds at the sample's
        level, not at that of its attack or its fading tail. */
    static void even_out_level (juce::Array<FloatArray::Floats>& layers, float level);

    /** How far below the sound's peak a lead-in lies that grains never start in (dB). */
    static constexpr float onset_db = -20.0f;

    /** The pitch marks grains are cut around: `marks` from the last one at or before the sound's
        onset (the first sample of `audio` within `onset_db` of its peak) on. Through a quieter
        lead-in (rumble, breath, noise) that repeats at no lag the mark search steps by its
        shortest lag: those marks hold no cycle of the sound, and a FLAT note held at the start,
        cut between them, would play the lead-in alone, which the level evening, averaging it
        with the attack, hardly lifts. All marks when fewer than three would be left. */
    static FloatArray::Ints marks_from_onset (const FloatArray::Ints& marks, const FloatArray::Floats& audio);

    /** The period of `pitch` at `rate` moved by whole octaves to lie nearest the period the
        audio repeats at (the stored period when the audio has none). */
    static double cycle_of (const FloatArray::Floats& audio, double rate, double pitch);
};

/** Everything a voice needs to play one decomposed sample. Built on the message thread from a
    decomposition set, immutable once published (but for the envelopes' coarse blend), read by
    all voices on the audio thread. */
class Wt4Sample
{
public:
    static constexpr int num_detail_sets = 8;

    /** Spectral detail per set: up to 1 the fraction of the partials kept, above 1 their count
        (1.0001 is one partial, not all of them). */
    static constexpr std::array<float, num_detail_sets> detail_table { 1.0f, 0.2f, 0.1f, 0.05f,
                                                                       4.0f, 3.0f, 2.0f, 1.0001f };

    static constexpr double fallback_pitch = 220.0;

    /** From a set that is null or not valid the placeholder's sample is built. The second
        argument is not used. */
    explicit Wt4Sample (std::shared_ptr<NMFSet> set, int unused = 0);

    /** Fills every member from a valid set, replacing what was there. The second argument is
        not used. */
    void _set_from (NMFSet& set, int unused = 0);

    std::shared_ptr<Wt4Env> envelopes;
    std::shared_ptr<Wt4MipSet> wavetables;
    std::shared_ptr<Grain4Src> grain_source;
    double sample_rate = 0.0;
    double pitch = fallback_pitch;

    /** Whole octaves the sound plays above its stored pitch, which the analysis folds into one
        octave: a note at a frequency sounds at that frequency times 2^sounding_octave. From the
        cycle of the grains where they play, else from the full wavetable's lowest partial; 0
        when neither tells. The voice folds a note on it, so a high recording is not pushed
        past what the rate can carry. */
    int sounding_octave = 0;
    double duration = 0.0;
    juce::String name;

private:
    void _build_envelopes (const NMFSet& set);
    void _build_wavetables (NMFSet& set);

    /** Scales the envelopes so that the wavetables sound, at every position, near the level
        the whole sample has on average, raised by the grains' makeup: the analysis gives the
        tables the recording's own amplitude, which the voice's fixed gains would cut by as much
        as they cut the grains. */
    void _even_out_wavetable_level();
    void _build_grain_source (NMFSet& set);

    /** The wavetables' lowest partial (their full detail set's), found while building them. */
    int _lowest_partial = 0;
};

} // namespace tlvn
