#pragma once

#include "dsp/playhead.h"
#include "params/plugin_param.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tlvn
{

/** The tempo side of a tempo-synced time: the owner's tempo, rate and sync parameters and the
    play head; which tempo counts (the host's while synced, the owner's own otherwise) and the
    display text of the resulting period. Held by shared pointer by its owner. */
class BpmSync
{
public:
    BpmSync() = default;

    /** `sync_param` may be null: the owner has no sync switch and always runs on its own tempo. */
    BpmSync (std::shared_ptr<PluginParam> tempo_param, std::shared_ptr<PluginParam> rate_param,
             std::shared_ptr<PluginParam> sync_param, std::shared_ptr<Playhead> shared_playhead);

    /** The display text of the period: the tempo is the host's while the sync switch sits above
        the middle, else the tempo parameter's value; the rate is the rate parameter with its
        global modulation. The two flags do not change the text. Message thread. */
    juce::String get_delay_time_as_string (bool = false, bool = false) const;

    /** The period display for a rate of `rate_value` periods per whole note (four beats):
        f = tempo / 240 × rate, the period 1000 / f ms (3600000 when f is not positive), as
        "<period rounded, halves away from zero> ms = <f with one decimal> hz". The tempo is
        host_bpm when sync_on, else own_bpm. */
    static juce::String make_delay_time_text (double host_bpm, double own_bpm, bool sync_on, double rate_value);

    /** The tempo range of the owners' Bpm rows; a host tempo outside it is held at its ends. */
    static constexpr double min_bpm = Playhead::min_tempo;
    static constexpr double max_bpm = Playhead::max_tempo;

    /** The host tempo as the play head last published it, held within min_bpm..max_bpm; 120
        without a play head or when the host's tempo is not a positive number. Any thread. */
    double get_host_bpm() const noexcept;

    std::shared_ptr<PluginParam> tempo;
    std::shared_ptr<PluginParam> rate;
    std::shared_ptr<PluginParam> sync;
    std::shared_ptr<Playhead> playhead;
    double sample_rate = -1.0;
};

} // namespace tlvn
