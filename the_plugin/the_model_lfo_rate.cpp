#include "core/the_log.h"
#include "core/to_string.h"
#include "dsp/playhead.h"
#include "state/ids.h"
#include "the_plugin/plugin_processor.h"
#include "the_plugin/the_model.h"

#include <cmath>

namespace tlvn
{

namespace the_model_lfo_rate_detail
{
namespace
{

/** Every search tries at most this many doublings or halvings, so any input ends. */
constexpr int max_tries = 20;

constexpr const char* search_exhausted = "inf loop protect!! ";

/** A cycle of 240 / (bpm x rate) seconds: the rate counts cycles per four beats. */
constexpr double beats_per_cycle_seconds = 240.0;

/** x * 2^k for the first k in 1..max_tries (k negative: halvings) whose value `fits`; none fits:
    the error line and nothing. */
template <typename Fits>
bool scale_until (double& x, int direction, Fits fits, double& factor_taken)
{
    for (int k = 1; k <= max_tries; ++k)
    {
        const double factor = std::ldexp (1.0, direction * k);
        if (fits (x * factor))
        {
            x *= factor;
            factor_taken = factor;
            return true;
        }
    }
    TheLog::log_static_error (search_exhausted);
    return false;
}

} // namespace
} // namespace the_model_lfo_rate_detail

std::pair<double, double> TheModel::fit_rate_and_bpm (double seconds, double host_bpm, double rate_min,
                                                      double rate_max, double bpm_min, double bpm_max)
{
    const double shortest = the_model_lfo_rate_detail::beats_per_cycle_seconds / (rate_max * bpm_max);
    const double longest = the_model_lfo_rate_detail::beats_per_cycle_seconds / (rate_min * bpm_min);

    // The length, doubled or halved into the cycles the ranges allow.
    double length = seconds;
    double unused = 1.0;
    if (length < shortest && ! the_model_lfo_rate_detail::scale_until (length, 1, [&] (double l) { return l >= shortest; }, unused))
        length = shortest;
    if (length > longest && ! the_model_lfo_rate_detail::scale_until (length, -1, [&] (double l) { return l <= longest; }, unused))
        length = longest;
    if (! (length >= shortest && length <= longest))
        TheLog::log_static_error ("Invalid length of sample after adjusting - dont set LFO rate");

    // The pair, keeping bpm x rate (and so the cycle) as it is.
    double bpm = host_bpm;
    double rate = the_model_lfo_rate_detail::beats_per_cycle_seconds / (length * bpm);
    const double fallback = std::ldexp (1.0, the_model_lfo_rate_detail::max_tries + 1);
    double factor = 1.0;
    if (rate < rate_min)
    {
        if (the_model_lfo_rate_detail::scale_until (rate, 1, [&] (double r) { return r >= rate_min; }, factor))
            bpm /= factor;
        else
        {
            rate *= fallback;
            bpm /= fallback;
        }
    }
    if (rate > rate_max)
    {
        if (the_model_lfo_rate_detail::scale_until (rate, -1, [&] (double r) { return r <= rate_max; }, factor))
            bpm /= factor;
        else
        {
            rate /= fallback;
            bpm *= fallback;
        }
    }

    // Written as "not inside", so a duration that is not a number never passes as a pair.
    if (! (rate >= rate_min && rate <= rate_max && bpm >= bpm_min && bpm <= bpm_max))
        return { -1.0, -1.0 };
    return { rate, bpm };
}

double TheModel::get_host_bpm() const
{
    const auto& playhead = _processor._playhead;
    return playhead != nullptr ? playhead->get_bpm() : Playhead::default_tempo;
}

std::pair<double, double> TheModel::compute_rate_and_bpm_for_sample_duration (double seconds) const
{
    // All LFOs share the ranges of LFO 1's parameters.
    const auto bpm_param = _param_registry != nullptr ? _param_registry->get_param ("cfo1_BPM") : nullptr;
    const auto rate_param = _param_registry != nullptr ? _param_registry->get_param ("cfo1_RATE") : nullptr;
    if (bpm_param == nullptr || rate_param == nullptr)
    {
        log_error ("LFO rate: no LFO parameters");
        return { -1.0, -1.0 };
    }

    const auto& bpm_range = bpm_param->description;
    const auto& rate_range = rate_param->description;
    return fit_rate_and_bpm (seconds, get_host_bpm(), double (rate_range.min), double (rate_range.max),
                             double (bpm_range.min), double (bpm_range.max));
}

void TheModel::set_lfo_rate_from_duration (int lfo, double seconds)
{
    // Plain copies: the setters' lambdas capture them, which older compilers refuse for
    // structured bindings.
    const auto rate_and_bpm = compute_rate_and_bpm_for_sample_duration (seconds);
    const double rate = rate_and_bpm.first;
    const double bpm = rate_and_bpm.second;
    TheLog::log_static_msg ("set lfo: " + to_string_wo_space ("len_in_s", "=", juce::String (seconds, 10)) + " "
                            + to_string_wo_space ("rate", "=", juce::String (rate, 10)) + " "
                            + to_string_wo_space ("bpm", "=", juce::String (bpm, 10)));
    if (! (rate >= 0.0 && bpm >= 0.0))
        return;

    const bool host_tempo = bpm == get_host_bpm();
    const auto prefix = "cfo" + juce::String (lfo) + "_";

    const auto set = [this] (const juce::String& id, auto value_01_of) {
        const auto param = _param_registry->get_param (id);
        if (param == nullptr)
        {
            log_error ("LFO rate: no parameter " + id);
            return;
        }
        auto& value = *param->value;
        value.begin_gesture();
        value.set_value_01_as_part_of_gesture (value_01_of (value));
        value.end_gesture();
    };

    set (prefix + "SYNC", [&] (const FloatValue&) { return host_tempo ? 1.0f : 0.0f; });
    set (prefix + "BPM", [&] (const FloatValue& v) { return v.convert_to_01 (float (bpm)); });
    set (prefix + "RATE", [&] (const FloatValue& v) { return v.convert_to_01 (float (rate)); });
}

juce::Array<juce::ValueTree> TheModel::get_all_active_lfo_vts() const
{
    juce::Array<juce::ValueTree> lfos;
    if (_mod_strip_state == nullptr)
        return lfos;
    for (const auto& child : _mod_strip_state->get_value_tree())
        if (child.hasType (ID::CFO_TYPE_ID))
            lfos.add (child);
    return lfos;
}

} // namespace tlvn
