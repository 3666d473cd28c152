#pragma once

#include "the_plugin/playhead.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tlvn
{

/** The tempo side of a tempo-synced time: which tempo counts (the host's while synced, the
    owner's own otherwise) and the display text of the resulting period. */
class BpmSync
{
public:
    /** The period display for a rate of `rate_value` periods per whole note (four beats):
        f = tempo / 240 × rate, the period 1000 / f ms (3600000 when f is not positive), as
        "<period rounded, halves away from zero> ms = <f with one decimal> hz". The tempo is
        host_bpm when sync_on, else own_bpm. */
    static juce::String make_delay_time_text (double host_bpm, double own_bpm, bool sync_on, double rate_value);

    /** The host tempo as the play head last published it; 120 without a play head. */
    double get_host_bpm() const noexcept;

    std::shared_ptr<Playhead> playhead;
    double sample_rate = -1.0;
};

} // namespace tlvn
