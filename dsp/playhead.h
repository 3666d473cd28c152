#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace juce
{
class AudioProcessor;
}

namespace tlvn
{

/** The host transport as the audio callback last saw it, published with atomic stores so the
    parts that follow the host tempo (tempo-synced times, the arpeggiator, the editor's tempo
    display) can read it on any thread. The audio callback is its only writer; until a host
    gives a position the defaults hold (120 BPM, 4/4, stopped, at the start). */
class Playhead
{
public:
    /** The tempo range of the engine's own tempo parameters; a host tempo outside it is held at
        its ends before any rate is derived from it. */
    static constexpr double min_tempo = 20.0;
    static constexpr double max_tempo = 400.0;
    static constexpr double default_tempo = 120.0;

    /** The last snapshot; a field the host's position lacks keeps its default. */
    struct Info
    {
        double bpm = default_tempo;
        int time_sig_numerator = 4;
        int time_sig_denominator = 4;
        juce::int64 time_in_samples = 0;
        double time_in_seconds = 0.0;
        double edit_origin_time = 0.0;
        double ppq_position = 0.0;
        double ppq_of_last_bar_start = 0.0;
        /** 24 frames per second pulled down: 23.976. */
        juce::AudioPlayHead::FrameRate frame_rate = juce::AudioPlayHead::FrameRate().withBaseRate (24).withPullDown();
        bool is_playing = false;
        bool is_recording = false;
        double ppq_loop_start = 0.0;
        double ppq_loop_end = 0.0;
        bool is_looping = false;
    };

    /** `processor` is the source of the host's play head; null for a snapshot no host feeds. */
    explicit Playhead (juce::AudioProcessor* processor = nullptr)
        : _processor (processor)
    {
    }

    /** Takes a snapshot of the host's position: every field it lacks takes its default, a
        tempo that is not a finite positive number, or a time signature that is not positive,
        counts as lacking, and a tempo beyond the engine's range is held at its ends. Without a
        play head or a position the last snapshot stays and is marked invalid. Audio thread;
        allocates nothing. */
    void AT_update (juce::AudioPlayHead* head) noexcept;

    /** The one test of a tempo every reader of the host's tempo uses. */
    static bool is_usable_tempo (double bpm) noexcept { return std::isfinite (bpm) && bpm > 0.0; }

    /** A host tempo as every rate is derived from it: a usable one held within
        min_tempo..max_tempo (a tempo of 1e9 would turn an LFO into noise, an arpeggio into a
        note flood), one that is not (0, negative, not a number, infinite) the default. */
    static double bounded_tempo (double bpm) noexcept
    {
        return is_usable_tempo (bpm) ? std::clamp (bpm, min_tempo, max_tempo) : default_tempo;
    }

    /** The published host tempo, bounded; what every reader on any thread derives rates from. */
    double get_bpm() const noexcept { return bounded_tempo (_atomic_bpm.load (std::memory_order_relaxed)); }

    juce::AudioProcessor* const _processor;

    /** Written and read by the audio callback only; other threads read the atomics below. */
    Info _info;

    std::atomic<bool> _is_valid { false };
    std::atomic<bool> _atomic_is_playing { false };
    /** Readers go through get_bpm(): the value is bounded there too, whoever stored it. */
    std::atomic<double> _atomic_bpm { default_tempo };
    std::atomic<double> _atomic_ppq_position { 0.0 };
    std::atomic<double> _atomic_time_in_samples { 0.0 };
    std::atomic<double> _atomic_ppq_of_last_bar_start { 0.0 };
};

} // namespace tlvn
