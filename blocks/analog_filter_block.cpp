#include "blocks/analog_filter_block.h"

#include "core/cpu_features.h"
#include "dsp/short_chunks.h"

#include <bit>
#include <cmath>

namespace tlvn
{

namespace analog_filter_block_detail
{
namespace
{
/** short_chunks::scale_pair, in a build for each processor: the circuits' input and output
    gains run over every voice's chunk. */
TLVN_AVX_CLONES void scale_pair (float* left, float* right, float factor, int n) noexcept
{
    short_chunks::scale_pair (left, right, factor, n);
}
} // namespace
} // namespace analog_filter_block_detail

BlockTypeInfo AnalogFilterBlock::get_block_type_info()
{
    return { "LOWPASS", "LPF", "AnalogFil", "Virtual analog lowpass filter.", { "Type" }, {} };
}

juce::Array<ParamDef> AnalogFilterBlock::get_float_param_defs()
{
    return {
        ParamDef ("Cutoff", "CUTOFF", "Cutoff")
            .with_range (20.0f, 20000.0f)
            .with_default_01 (1.0f)
            .with_centre (1000.0f)
            .with_decimals (0)
            .with_tooltip ("The CUTOFF frequency of the lowpass in Hz."),
        ParamDef ("Reso", "RESO", "Reso")
            .with_range (0.0f, 1.0f)
            .with_default_01 (0.0f)
            .with_centre (0.8f)
            .with_tooltip ("The resonance."),
        ParamDef ("Track", "TRACK", "Track")
            .make_pan()
            .with_tooltip ("The CUTOFF frequency can change with the note played. In center position there is no "
                           "tracking. Clockwise for normal tracking."),
        ParamDef ("Type", "TYPE", "Type")
            .as_choice ({ "SIMPLE", "LADDER", "DIRTY", "DIRTY B", "ACID", "CREAM" }, 0)
            .with_tooltip ("The filter circuit type."),
    };
}

AnalogFilterBlock::Control AnalogFilterBlock::control_for (int circuit, float cutoff_hz, float reso) noexcept
{
    switch (circuit)
    {
        case simple: return { cutoff_hz, 0.7f * reso * reso * reso };
        case acid: return { cutoff_hz, 0.99f * reso };
        case cream: return { cutoff_hz, reso * reso * reso };
        default: return { cutoff_hz, reso };
    }
}

float AnalogFilterBlock::tracked_cutoff (float pitch_hz, float track, float cutoff_hz) noexcept
{
    const float p = std::isfinite (pitch_hz) && pitch_hz > 0.0f ? pitch_hz : neutral_pitch;
    return std::pow (p * (1.0f / neutral_pitch), track) * cutoff_hz;
}

template <typename Function>
void AnalogFilterBlock::for_each_model (Function&& f)
{
    const auto apply = [&f] (auto& model) {
        if (model != nullptr)
            f (*model);
    };
    for (int ch = 0; ch < 2; ++ch)
    {
        apply (simple_models[ch]);
        apply (ladder_models[ch]);
        apply (dirty_models[ch]);
        apply (dirty_b_models[ch]);
        apply (acid_models[ch]);
        apply (cream_models[ch]);
    }
}

void AnalogFilterBlock::_init()
{
    // Circuit order, left before right; each model brings its own oversampling factor.
    for (int ch = 0; ch < 2; ++ch)
    {
        simple_models[ch] = std::make_shared<Oberheim1Filter>();
        ladder_models[ch] = std::make_shared<ValimakiLadder>();
        dirty_models[ch] = std::make_shared<SteinerParker1Filter>();
        dirty_b_models[ch] = std::make_shared<SteinerParkerFilter24>();
        acid_models[ch] = std::make_shared<DiodeFilter>();
        cream_models[ch] = std::make_shared<Korg1Filter>();
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        auto& s = switches[(size_t) ch];
        s.add_processor ([m = simple_models[ch].get()] (float* x, int n) { m->process (x, n); });
        s.add_processor ([m = ladder_models[ch].get()] (float* x, int n) { m->process (x, n); });
        s.add_processor ([m = dirty_models[ch].get()] (float* x, int n) { m->process (x, n); });
        s.add_processor ([m = dirty_b_models[ch].get()] (float* x, int n) { m->process (x, n); });
        s.add_processor ([m = acid_models[ch].get()] (float* x, int n) { m->process (x, n); });
        s.add_processor ([m = cream_models[ch].get()] (float* x, int n) { m->process (x, n); });
        s.set_switch_times (crossfade_seconds, settling_samples);
    }

    // The cutoff follows in 10 ms; the chain re-arms each smoother with its own time, so this
    // holds across rate changes.
    if (_param_ramps.size() > (size_t) cutoff_param)
        _param_ramps[(size_t) cutoff_param].ramp_seconds = cutoff_ramp_seconds;
}

void AnalogFilterBlock::_reset_audio()
{
    _prepared.valid = false;
    for_each_model ([] (auto& m) { m.reset(); });
    for (auto& ramp : _param_ramps)
        ramp.jump_next = true;
}

void AnalogFilterBlock::_on_new_sample_rate (double rate)
{
    _prepared.valid = false;
    for_each_model ([rate] (auto& m) { m.set_sample_rate (rate); });
    for (auto& s : switches)
        s.set_sample_rate (rate);
    if (_param_ramps.size() > (size_t) cutoff_param)
    {
        auto& ramp = _param_ramps[(size_t) cutoff_param];
        ramp.ramp_seconds = cutoff_ramp_seconds;
        ramp.set_sample_rate (rate);
        ramp.jump_next = true;
    }
}

void AnalogFilterBlock::_on_note_on (float hz)
{
    pitch = hz;
    _reset_audio();
    const int type = juce::jlimit (0, num_circuits - 1, get_int_value (type_param));
    for (auto& s : switches)
        s.jump_to_mode (type);
}

void AnalogFilterBlock::hand_control (int circuit, Control c) noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        switch (circuit)
        {
            case simple: simple_models[ch]->set_params (c.cutoff, c.resonance); break;
            case ladder: ladder_models[ch]->set_params (c.cutoff, c.resonance); break;
            case dirty: dirty_models[ch]->set_params (c.cutoff, c.resonance); break;
            case dirty_b: dirty_b_models[ch]->set_params (c.cutoff, c.resonance); break;
            case acid: acid_models[ch]->set_params (c.cutoff, c.resonance); break;
            case cream: cream_models[ch]->set_params (c.cutoff, c.resonance); break;
            default: break;
        }
    }
}

int AnalogFilterBlock::prepare (StereoBuffer& buffer, int n) noexcept
{
    const float reso_value = AT_get_modulated_value (reso_param);
    const float track_value = AT_get_modulated_value (track_param);
    const float cutoff_value = AT_get_modulated_value (cutoff_param);
    const int type = juce::jlimit (0, num_circuits - 1, AT_get_int_value (type_param));
    const std::array<std::uint32_t, 4> bits { std::bit_cast<std::uint32_t> (reso_value),
                                              std::bit_cast<std::uint32_t> (track_value),
                                              std::bit_cast<std::uint32_t> (cutoff_value),
                                              std::bit_cast<std::uint32_t> (pitch) };
    const auto standing = [this] (int p) {
        const auto& ramp = _param_ramps[(size_t) p];
        return ! ramp.is_ramping() && ! ramp.jump_next;
    };
    const auto steadily_on = [type] (const SmoothMode& s) { return ! s.is_switching() && s.current_index == type; };

    // A held note under settled controls: the smoothers, which stood at these values in the
    // last call and were touched by nothing since (a reset or a new rate forgets the call),
    // would take targets they hold; the tracked cutoff and the circuit's coefficients would
    // come out as they are; the switches would stay.
    if (_skip_standing_controls && _prepared.valid && bits == _prepared.bits && type == _prepared.circuit
        && steadily_on (switches[0]) && steadily_on (switches[1]))
    {
        ++_calls_with_standing_controls;
        analog_filter_block_detail::scale_pair (buffer.left(), buffer.right(), 0.25f, n);
        return type;
    }

    // Targets in the order Reso, Track, Cutoff; the values of the call are those at its start.
    _param_ramps[(size_t) reso_param].set_target (reso_value);
    _param_ramps[(size_t) track_param].set_target (track_value);
    _param_ramps[(size_t) cutoff_param].set_target (cutoff_value);
    const bool settled = standing (reso_param) && standing (track_param) && standing (cutoff_param);
    const float r = _param_ramps[(size_t) reso_param].current;
    const float t = _param_ramps[(size_t) track_param].current;
    const float c = _param_ramps[(size_t) cutoff_param].current;
    for (const int p : { reso_param, track_param, cutoff_param })
        _param_ramps[(size_t) p].skip (n);

    // The tracked cutoff (a power) only when pitch, tracking or cutoff moved.
    if (! (pitch == _tracked_for[0] && t == _tracked_for[1] && c == _tracked_for[2]))
    {
        _tracked = tracked_cutoff (pitch, t, c);
        _tracked_for = { pitch, t, c };
    }
    const float fc = _tracked;
    analog_filter_block_detail::scale_pair (buffer.left(), buffer.right(), 0.25f, n);

    // Only the chosen circuit hears the new values; during a switch that is the incoming one,
    // while the outgoing models run on with their last values.
    const auto control = control_for (type, fc, r);
    hand_control (type, control);
    for (auto& s : switches)
        s.set_mode (type); // repeated every call: a change made during a switch follows it

    const bool steady = steadily_on (switches[0]) && steadily_on (switches[1]);
    // Only SIMPLE and LADDER keep their coefficients for finite controls that stay (the others
    // step a smoother of their own at each call).
    _prepared.valid = settled && steady && (type == simple || type == ladder) && std::isfinite (control.cutoff)
                      && std::isfinite (control.resonance);
    _prepared.bits = bits;
    _prepared.circuit = type;
    return steady ? type : -1;
}

void AnalogFilterBlock::finish (StereoBuffer& buffer, int n) noexcept
{
    analog_filter_block_detail::scale_pair (buffer.left(), buffer.right(), 3.0f, n);
}

void AnalogFilterBlock::_process (StereoBuffer& buffer, int n)
{
    if (_param_ramps.size() < 3 || simple_models[0] == nullptr)
        return;
    if (n > max_chunk)
    {
        // The chain never sends more; anyone else's long call runs as the chain's pieces would.
        for_each_piece (buffer, n, [this] (StereoBuffer& piece, int length) { _process (piece, length); });
        return;
    }

    const int steady_type = prepare (buffer, n);
    float* left = buffer.left();
    float* right = buffer.right();
    if (steady_type == ladder)
    {
        // The ladder is the heaviest circuit and waits on itself from sample to sample: both
        // channels in one pass keep the processor busy during those waits. The same samples
        // as the switches' own call; nothing else would be run.
        ValimakiLadder::process_pair (*ladder_models[0], left, *ladder_models[1], right, n);
    }
    else if (steady_type == simple)
        Oberheim1Filter::process_pair (*simple_models[0], left, *simple_models[1], right, n); // both channels in SIMD lanes
    else
    {
        switches[0].process (left, n);
        switches[1].process (right, n);
    }
    finish (buffer, n);
}

namespace analog_filter_block_detail
{
namespace
{
// What deferred calls run with: every lowpass's, whatever its circuits.
const char lowpass_kind = 1;

/** Whether a circuit's models run several voices' channels together. */
bool runs_together (int circuit) noexcept
{
    return circuit == AnalogFilterBlock::simple || circuit == AnalogFilterBlock::ladder;
}
} // namespace
} // namespace analog_filter_block_detail

bool AnalogFilterBlock::AT_process_or_defer (StereoBuffer& buffer, int n)
{
    using analog_filter_block_detail::runs_together;
    if (_param_ramps.size() < 3 || simple_models[0] == nullptr || n > max_chunk)
    {
        _process (buffer, n);
        return false;
    }
    const int steady_type = prepare (buffer, n);
    // A switch waits too when one of its two circuits runs together with others (the channels
    // always switch in step).
    const auto& s = switches[0];
    const bool in_step = s.current_index == switches[1].current_index && s.new_index == switches[1].new_index;
    const bool waits = steady_type >= 0 ? runs_together (steady_type)
                                        : in_step && (runs_together (s.current_index) || runs_together (s.new_index));
    if (waits)
    {
        _deferred = { &buffer, n, steady_type };
        return true;
    }
    switches[0].process (buffer.left(), n);
    switches[1].process (buffer.right(), n);
    finish (buffer, n);
    return false;
}

const void* AnalogFilterBlock::AT_deferred_kind() const noexcept
{
    return _deferred.buffer != nullptr ? &analog_filter_block_detail::lowpass_kind : nullptr;
}

void AnalogFilterBlock::AT_run_deferred (VoiceBlock* const* blocks, int count)
{
    // Every channel's circuits, two of them while a switch is under way (the outgoing over the
    // channel, the incoming over its copy), the SIMPLE ones and the LADDER ones each in one
    // group, other circuits at once; then the switches mix, as long as the number of samples
    // agrees (in one sub-block it always does). Any other call runs on its own.
    constexpr int most = 4 * max_deferred_group;
    Oberheim1Filter* simple_group[most];
    float* simple_samples[most];
    ValimakiLadder* ladder_group[most];
    float* ladder_samples[most];
    AnalogFilterBlock* members[max_deferred_group];
    int simples = 0, ladders = 0, taken = 0;
    const int n = _deferred.n;
    for (int i = 0; i < count; ++i)
    {
        auto* block = static_cast<AnalogFilterBlock*> (blocks[i]);
        auto& d = block->_deferred;
        if (d.buffer == nullptr)
            continue;
        if (d.n != n || taken == max_deferred_group)
        {
            block->run_deferred_alone();
            continue;
        }
        members[taken++] = block;
        for (int ch = 0; ch < 2; ++ch)
        {
            float* samples = ch == 0 ? d.buffer->left() : d.buffer->right();
            auto& s = block->switches[(size_t) ch];
            const auto take = [&] (int circuit, float* x) {
                if (circuit == simple)
                {
                    simple_group[simples] = block->simple_models[ch].get();
                    simple_samples[simples++] = x;
                }
                else if (circuit == ladder)
                {
                    ladder_group[ladders] = block->ladder_models[ch].get();
                    ladder_samples[ladders++] = x;
                }
                else if (auto& alone = s.processors.getReference (circuit))
                    alone (x, n);
            };
            if (d.circuit >= 0)
                take (d.circuit, samples);
            else
            {
                s.begin_piece (samples, n);
                take (s.current_index, samples);
                take (s.new_index, s.work);
            }
        }
    }
    if (simples > 0)
        Oberheim1Filter::process_group (simple_group, simple_samples, simples, n);
    if (ladders > 0)
        ValimakiLadder::process_group (ladder_group, ladder_samples, ladders, n);
    for (int i = 0; i < taken; ++i)
    {
        auto& d = members[i]->_deferred;
        if (d.circuit < 0)
        {
            members[i]->switches[0].end_piece (d.buffer->left(), n);
            members[i]->switches[1].end_piece (d.buffer->right(), n);
        }
        members[i]->finish (*d.buffer, n);
        d = {};
    }
}

void AnalogFilterBlock::run_deferred_alone() noexcept
{
    auto& d = _deferred;
    if (d.circuit == ladder)
        ValimakiLadder::process_pair (*ladder_models[0], d.buffer->left(), *ladder_models[1], d.buffer->right(), d.n);
    else if (d.circuit == simple)
        Oberheim1Filter::process_pair (*simple_models[0], d.buffer->left(), *simple_models[1], d.buffer->right(), d.n);
    else
    {
        switches[0].process (d.buffer->left(), d.n);
        switches[1].process (d.buffer->right(), d.n);
    }
    finish (*d.buffer, d.n);
    d = {};
}

} // namespace tlvn
