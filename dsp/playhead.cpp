/*
 * Copies the host's transport position into one snapshot per call and publishes the values other
 * threads need as separate atomics. The snapshot is built in a local Info first, so _info is
 * replaced in one assignment after every fallback has been applied.
 */
#include "dsp/playhead.h"

namespace tlvn
{

void Playhead::AT_update (juce::AudioPlayHead* head) noexcept
{
    // A null head gives an empty position, so the one test below covers both a missing play head
    // and a host without a position.
    const auto position = head != nullptr ? head->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();
    if (! position.hasValue())
    {
        _is_valid.store (false, std::memory_order_release);
        return;
    }

    const Info defaults;
    Info info;

    const auto bpm = position->getBpm();
    info.bpm = bpm.hasValue() ? bounded_tempo (*bpm) : defaults.bpm;

    // Numerator and denominator are taken together or not at all: a signature of 3/0 leaves 4/4,
    // not 3/4.
    if (const auto sig = position->getTimeSignature(); sig.hasValue() && sig->numerator > 0 && sig->denominator > 0)
    {
        info.time_sig_numerator = sig->numerator;
        info.time_sig_denominator = sig->denominator;
    }

    info.time_in_samples = position->getTimeInSamples().orFallback (defaults.time_in_samples);
    info.time_in_seconds = position->getTimeInSeconds().orFallback (defaults.time_in_seconds);
    info.edit_origin_time = position->getEditOriginTime().orFallback (defaults.edit_origin_time);
    info.ppq_position = position->getPpqPosition().orFallback (defaults.ppq_position);
    info.ppq_of_last_bar_start = position->getPpqPositionOfLastBarStart().orFallback (defaults.ppq_of_last_bar_start);
    info.frame_rate = position->getFrameRate().orFallback (defaults.frame_rate);
    info.is_playing = position->getIsPlaying();
    info.is_recording = position->getIsRecording();
    // Without loop points both ends stay at 0, whatever is_looping says.
    if (const auto loop = position->getLoopPoints())
    {
        info.ppq_loop_start = loop->ppqStart;
        info.ppq_loop_end = loop->ppqEnd;
    }
    info.is_looping = position->getIsLooping();

    // Each value stands on its own for its readers: release stores publish them without the
    // full fence per store that the default order costs on every block.
    _info = info;
    _is_valid.store (true, std::memory_order_release);
    _atomic_bpm.store (info.bpm, std::memory_order_release);
    _atomic_is_playing.store (info.is_playing, std::memory_order_release);
    _atomic_ppq_position.store (info.ppq_position, std::memory_order_release);
    // A double holds whole sample counts exactly up to 2^53.
    _atomic_time_in_samples.store (double (info.time_in_samples), std::memory_order_release);
    _atomic_ppq_of_last_bar_start.store (info.ppq_of_last_bar_start, std::memory_order_release);
}

} // namespace tlvn
