/*
 * Turns a tempo and a rate into the text of a period and its frequency. The member function
 * gathers the switch, both tempos and the modulated rate, then hands them to a static function
 * that does the arithmetic without any object state.
 */
#include "dsp/bpm_sync.h"

#include <algorithm>
#include <cmath>

namespace tlvn
{

BpmSync::BpmSync (std::shared_ptr<PluginParam> tempo_param, std::shared_ptr<PluginParam> rate_param,
                  std::shared_ptr<PluginParam> sync_param, std::shared_ptr<Playhead> shared_playhead)
    : tempo (std::move (tempo_param))
    , rate (std::move (rate_param))
    , sync (std::move (sync_param))
    , playhead (std::move (shared_playhead))
{
}

juce::String BpmSync::get_delay_time_as_string (bool, bool) const
{
    const bool sync_on = sync != nullptr && sync->value->get_value_01() > 0.5f;
    // Without a tempo or rate parameter the value is 0, which leads to the text for a frequency
    // that is not positive.
    const double own_bpm = tempo != nullptr ? double (tempo->value->get_ranged_value()) : 0.0;
    const double rate_value = rate != nullptr ? double (rate->get_globally_modulated_value()) : 0.0;
    return make_delay_time_text (get_host_bpm(), own_bpm, sync_on, rate_value);
}

juce::String BpmSync::make_delay_time_text (double host_bpm, double own_bpm, bool sync_on, double rate_value)
{
    const double tempo = sync_on ? host_bpm : own_bpm;
    const double f = tempo / 240.0 * rate_value;
    // At 120 bpm and rate 1, f is 0.5 and the text reads "2000 ms = 0.5 hz".
    const double period_ms = f > 0.0 ? 1000.0 / f : 3600000.0;
    // std::round takes halves away from zero; the cap only keeps absurd rates from overflowing
    // the integer.
    const auto shown_ms = (juce::int64) std::round (std::min (period_ms, 1.0e15));
    return juce::String (shown_ms) + " ms" + " = " + juce::String (f, 1) + " hz";
}

double BpmSync::get_host_bpm() const noexcept
{
    return playhead != nullptr ? playhead->get_bpm() : Playhead::default_tempo;
}

} // namespace tlvn
