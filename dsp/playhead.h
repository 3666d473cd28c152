#pragma once

#include <atomic>

namespace tlvn
{

/** The host transport as the audio callback last saw it, published with atomic stores so the
    parts that follow the host tempo (tempo-synced times, the arpeggiator, the editor's tempo
    display) can read it on any thread. The audio callback is its only writer; until a host
    gives a position the defaults hold (120 BPM, stopped, at the start). */
class Playhead
{
public:
    std::atomic<bool> _is_valid { false };
    std::atomic<bool> _atomic_is_playing { false };
    std::atomic<double> _atomic_bpm { 120.0 };
    std::atomic<double> _atomic_ppq_position { 0.0 };
    std::atomic<double> _atomic_time_in_samples { 0.0 };
    std::atomic<double> _atomic_ppq_of_last_bar_start { 0.0 };
};

} // namespace tlvn
