/*
 * Turns MIDI and MPE input into modulation values. The note and controller hooks write a raw
 * number into a mapper slot, per voice or global, as the input mode demands; the getters read a
 * slot back through the mapper. For several modes get_value first refreshes the slot, so a read
 * can also write. The expression source takes mode, controller number and curve from the setup, at
 * construction and again at each change signal. The sanitizer completes a mod strip's tree with
 * the expression sources it lacks.
 */
#include "modulation/mod_src_exp.h"

#include "core/cc_names.h"
#include "core/var_reading.h"
#include "dsp/midi/note_cleaner.h"
#include "modulation/mod_src_registry.h"
#include "params/synth_view.h"
#include "params/voice.h"
#include "state/ids.h"
#include "state/setup.h"

#include <set>

namespace tlvn
{

namespace mod_src_exp_detail
{
namespace
{
// 1/16383 and 1/127 in single precision: stored patches sound with these exact factors.
constexpr float per_14_bit = 6.10388815e-05f;
constexpr float per_7_bit = 0.00787401572f;
} // namespace
} // namespace mod_src_exp_detail

//==============================================================================================
ModSrcMidiBase::ModSrcMidiBase (juce::String object_id, juce::ValueTree tree, const ModSrcEnvironment& environment)
    : _tree (std::move (tree))
    , _mapper (environment.synth, environment.num_voices, this)
{
    _object_id = std::move (object_id);
    _synth = environment.synth;
}

ModSrcMidiBase::~ModSrcMidiBase()
{
    unlink_from_all();
}

int ModSrcMidiBase::channel_of (const Voice* voice) noexcept
{
    const int channel = voice != nullptr ? voice->_midi_channel.load() : 1;
    // Falling back to channel 1 also means no per-note bend, since bend_of yields 0 for that
    // channel.
    return channel >= 1 && channel <= 16 ? channel : 1;
}

float ModSrcMidiBase::pressure_of (int channel) const noexcept
{
    const auto* midi = _synth != nullptr ? _synth->get_midi_memory() : nullptr;
    return midi != nullptr ? float (midi->get_pressure (channel)) * mod_src_exp_detail::per_14_bit : 0.0f;
}

float ModSrcMidiBase::slide_of (int channel) const noexcept
{
    const auto* midi = _synth != nullptr ? _synth->get_midi_memory() : nullptr;
    // The channel indexes the timbre table directly, so it is checked against the table's size
    // first; a channel outside it counts as no slide.
    if (midi == nullptr || ! juce::isPositiveAndBelow (channel, RememberMPE::num_entries))
        return 0.0f;
    return float (RememberMPE::widen (juce::jlimit (0, 127, midi->timbre[(size_t) channel]))) * mod_src_exp_detail::per_14_bit;
}

float ModSrcMidiBase::bend_of (int channel) const noexcept
{
    return channel == 1 || _synth == nullptr ? 0.0f : _synth->get_channel_bend (channel);
}

float ModSrcMidiBase::presslide_of (int channel) const noexcept
{
    float p = pressure_of (channel);
    // A pressure of 16383 times the factor rounds to exactly 1.0f, so full pressure does pass this
    // test. Slide has no effect below it: pressure 8192 gives about 0.25 whatever the slide, while
    // full pressure with a slide of 0.5 gives (1 + 0.5) / 2 = 0.75. Both branches meet at 0.5, so
    // there is no jump.
    if (p >= 1.0f)
        p = 1.0f + slide_of (channel);
    return p * 0.5f;
}

float ModSrcMidiBase::get_slide (Voice* voice) const noexcept
{
    return slide_of (channel_of (voice));
}

void ModSrcMidiBase::take_note_value (Voice* voice) noexcept
{
    const int slot = _mapper.slot_of (voice);
    const int c = channel_of (voice);
    // PITCHBEND and CC have no case here because their raw value belongs to the global slot, which
    // get_value copies to the voice when it is read.
    switch (_mode.load())
    {
        case pressure: _mapper.set_slot (slot, voice != nullptr ? pressure_of (c) : 0.0f); break;
        case velocity:
            _mapper.set_slot (slot, voice != nullptr ? float (voice->_note_on_velocity.load()) * mod_src_exp_detail::per_14_bit : 0.0f);
            break;
        case slide: _mapper.set_slot (slot, voice != nullptr ? slide_of (c) : 0.0f); break;
        case glide: _mapper.set_slot (slot, bend_of (voice != nullptr ? c : 1)); break;
        // The release velocity is not known before the note ends, so the slot is zeroed and
        // on_note_stopped fills it.
        case lift: _mapper.set_slot (slot, 0.0f); break;
        case presslide: _mapper.set_slot (slot, voice != nullptr ? presslide_of (c) : 0.0f); break;
        default: break;
    }
}

void ModSrcMidiBase::on_note_started (Voice* voice)
{
    _mapper.on_note_started (voice);
    take_note_value (voice);
}

void ModSrcMidiBase::on_note_pressure_change (Voice* voice)
{
    const int mode = _mode.load();
    // PRESSLIDE depends on both pressure and timbre, so either change hook recomputes it whole. In
    // the other modes the slot keeps its value: a VELOCITY voice, for example, is untouched by
    // later pressure.
    if (mode == presslide || mode == pressure)
        take_note_value (voice);
}

void ModSrcMidiBase::on_note_timebre_change (Voice* voice)
{
    const int mode = _mode.load();
    if (mode == presslide || mode == slide)
        take_note_value (voice);
}

void ModSrcMidiBase::on_note_pitchbend_change (Voice* voice)
{
    // Half the bend after a change, the whole bend at the note's start: kept as it has always
    // sounded, since presets rely on it.
    if (_mode.load() == glide)
        _mapper.set_slot (_mapper.slot_of (voice), bend_of (voice != nullptr ? channel_of (voice) : 1) * 0.5f);
}

void ModSrcMidiBase::on_note_stopped (Voice* voice)
{
    // The release velocity goes into the slot before the mapper hears of the stop, so the mapper
    // already has the final raw value at that point.
    if (_mode.load() == lift)
        _mapper.set_slot (_mapper.slot_of (voice),
                          voice != nullptr ? float (voice->_note_off_velocity.load()) * mod_src_exp_detail::per_14_bit : 0.0f);
    _mapper.on_note_stopped (voice);
}

void ModSrcMidiBase::on_render_subblock_start (Voice* voice, int num_samples)
{
    _mapper.on_render_subblock_start (voice, num_samples);
}

void ModSrcMidiBase::on_render_subblock_end (Voice* voice, int num_samples)
{
    _mapper.on_render_subblock_end (voice, num_samples);
}

void ModSrcMidiBase::on_synth_render_subblock_start (int num_samples)
{
    // A null voice stands for the global slot; the voices' slots are served by the per-voice hook.
    _mapper.on_render_subblock_start (nullptr, num_samples);
}

bool ModSrcMidiBase::AT_has_voice_work (std::uint64_t) noexcept
{
    return _mapper.AT_has_blocks();
}

void ModSrcMidiBase::on_synth_render_subblock_end (int num_samples)
{
    _mapper.on_render_subblock_end (nullptr, num_samples);
}

void ModSrcMidiBase::set_sample_rate (double sample_rate)
{
    _mapper.set_sample_rate (sample_rate);
}

void ModSrcMidiBase::on_handle_controller (int, int controller, int value)
{
    // The channel is ignored, so the chosen controller counts from any of them. Only the global
    // slot is written: a value of 64 becomes about 0.504, and voices pick it up in get_value.
    if (_mode.load() == cc && controller == _cc.load())
        _mapper.set_slot (_mapper.get_global_slot(), float (juce::jlimit (0, 127, value)) * mod_src_exp_detail::per_7_bit);
}

void ModSrcMidiBase::on_pb_wheel_change (float bend)
{
    // Moves the wheel from -1 .. +1 to 0 .. 1, with the centre at 0.5, because this mode is
    // reported as unipolar.
    if (_mode.load() == pitchbend)
        _mapper.set_slot (_mapper.get_global_slot(), bend * 0.5f + 0.5f);
}

// Refreshes the raw slot where the mode needs it, then maps it. It can write although it is const,
// since the mapper is mutable. GLIDE and LIFT take no part in the refresh and read what the note
// hooks left.
float ModSrcMidiBase::get_value (Voice* voice) const
{
    const int global = _mapper.get_global_slot();
    int slot = _mapper.slot_of (voice);
    const bool mono = _synth != nullptr && _synth->is_mono_mode();
    const int mono_index = _synth != nullptr ? _synth->get_mono_voice() : -1;
    // Stays null outside mono mode, so the null checks below also serve as the test for mono mode.
    const Voice* mono_voice = mono && _synth != nullptr ? _synth->get_voice (mono_index) : nullptr;

    switch (_mode.load())
    {
        case pressure:
            // In mono mode the slot follows the mono voice's channel, whichever voice is asked
            // for, and keeps its last value while there is no mono voice. Otherwise pressure is
            // reread at every call, unlike slide and presslide, which then rely on their change
            // hooks.
            if (mono && mono_index >= 0)
            {
                if (mono_voice != nullptr)
                    _mapper.set_slot (slot, pressure_of (channel_of (mono_voice)));
            }
            else if (! mono)
                _mapper.set_slot (slot, voice != nullptr ? pressure_of (channel_of (voice)) : 0.0f);
            break;
        case slide:
            if (mono_voice != nullptr)
                _mapper.set_slot (slot, slide_of (channel_of (mono_voice)));
            break;
        case presslide:
            if (mono_voice != nullptr)
                _mapper.set_slot (slot, presslide_of (channel_of (mono_voice)));
            break;
        case pitchbend:
        case cc:
            // The wheel and controller hooks fill only the global slot, so the voice's own slot
            // gets a copy before it is mapped with that voice.
            if (voice != nullptr)
                _mapper.set_slot (slot, _mapper.get_slot (global));
            break;
        case velocity:
            if (mono && mono_index >= 0)
            {
                // Velocity is fixed at the note's start, so nothing is rewritten here; the read
                // itself is redirected to the mono voice's slot, or to the global slot when that
                // voice is missing or is the global index.
                if (mono_voice != nullptr && mono_index != global)
                {
                    voice = _synth->get_voice (mono_index);
                    slot = _mapper.slot_of (voice);
                }
                else
                {
                    voice = nullptr;
                    slot = global;
                }
            }
            break;
        default: break;
    }

    return _mapper.map_slot (slot, voice);
}

float ModSrcMidiBase::get_agg_value() const
{
    const int mode = _mode.load();
    // These inputs have one value for the whole synthesizer, so there is nothing to combine over
    // voices.
    if (mode == pitchbend || mode == cc)
        return _mapper.map_slot (_mapper.get_global_slot(), nullptr);

    if (mode == velocity && _synth != nullptr && _synth->is_mono_mode())
    {
        const int mono_index = _synth->get_mono_voice();
        if (mono_index < 0)
            return 0.0f;
        if (auto* mono_voice = _synth->get_voice (mono_index))
            return _mapper.map_slot (_mapper.slot_of (mono_voice), mono_voice);
        return _mapper.map_slot (_mapper.get_global_slot(), nullptr);
    }

    return _mapper.get_agg_value();
}

juce::String ModSrcMidiBase::mod_src_name (int mode, int cc_number)
{
    static const char* const names[] = { "PRESSURE", "VELOCITY", "SLIDE", "GLIDE", "PITCHBEND", "LIFT", "CC", "PRESSLIDE" };
    if (mode < 0)
        return {};
    // The mode indexes the table directly. The "CC" entry is never returned, but it keeps
    // PRESSLIDE at index 7.
    if (mode <= presslide && mode != cc)
        return names[mode];
    if (cc_number >= 1 && cc_number <= CCNames::nbr_controllers)
        return CCNames::cc_short_names_list()[cc_number - 1].toUpperCase();
    return "invalid CC";
}

//==============================================================================================
IModSrc* ModSrcExp::factory (juce::ValueTree tree, juce::String object_id, const ModSrcEnvironment& environment)
{
    return new ModSrcExp (std::move (tree), std::move (object_id), environment);
}

ModSrcExp::ModSrcExp (juce::ValueTree tree, juce::String object_id, const ModSrcEnvironment& environment)
    : ModSrcMidiBase (std::move (object_id), std::move (tree), environment)
    , _setup (environment.setup)
{
    // Must come first: the object id, the chain and the setup keys below are all derived from the
    // index.
    set_mod_src_index (_tree, environment.indices);

    // An id that already has the prefix is kept; any other is replaced and written back to the
    // tree, outside undo.
    if (! _object_id.startsWith ("EXP_"))
    {
        _object_id = "EXP_" + juce::String (_mod_src_index);
        _tree.setProperty (ID::OBJECT_ID, _object_id, nullptr);
    }

    // Index 1 takes chain 0. A source numbered outside the range gets no chain.
    if (_mod_src_index >= 1 && _mod_src_index <= ModSrcEnvironment::num_numbered_chains)
        _mapper.set_blockchain (environment.exp_chains[(size_t) _mod_src_index - 1]);

    _mapper.set_bipolar (is_bipolar());
    _update_from_setup();

    // Any setup variable triggers a full reread, whichever one changed. Without a setup the source
    // keeps its default mode and controller.
    if (_setup != nullptr)
        _setup->_on_var_changed.connect (this, [this] (juce::String, juce::var) { _update_from_setup(); });

    // A rate of -1 means it is not known yet; it then arrives through set_sample_rate.
    if (environment.sample_rate != -1.0)
        _mapper.set_sample_rate (environment.sample_rate);
}

ModSrcExp::~ModSrcExp()
{
    // The setup's signal calls back into this class, so the link is cut here, while _setup still
    // exists, and not left to the base destructor.
    unlink_from_all();
}

void ModSrcExp::_update_from_setup()
{
    const int n = _mod_src_index;
    if (n >= 1 && n <= ModSrcEnvironment::num_numbered_chains && _setup != nullptr)
    {
        // Source 2, for example, reads "E2Curve", "E2Mode" and "E2CC".
        const auto prefix = "E" + juce::String (n);
        const auto tree = _setup->get_value_tree();
        _mapper.set_curve (std::make_shared<LinearCurve> (tree, nullptr, prefix + "Curve"));
        _mode.store (VarReading::to_int (tree[juce::Identifier (prefix + "Mode")]));
        _cc.store (VarReading::to_int (tree[juce::Identifier (prefix + "CC")]));
    }
    // Has to follow the store of the mode, because is_bipolar reads it.
    _mapper.set_bipolar (is_bipolar());
}

//==============================================================================================
void ModSrcExpSanitizer::init (ModStripState& strip)
{
    sanitize (strip, strip.get_value_tree());
}

void ModSrcExpSanitizer::sanitize (ModStripState& strip, juce::ValueTree tree)
{
    // The indices are collected before anything is appended, so the tree does not change while it
    // is being walked.
    std::set<int> present;
    for (const auto& child : tree)
        if (child.hasType (ID::EXPRESSION_TYPE_ID))
            present.insert (VarReading::to_int (child[ID::MOD_SRC_INDEX]));

    const auto* registry = strip._mod_sys != nullptr ? strip._mod_sys->_mod_src_registry : nullptr;
    if (registry == nullptr)
        return;

    // A tree holding only source 2 gains 1 and then 3, appended at its end without an undo step.
    // Sources already present are left as they are, so repeated indices stay.
    for (int n = 1; n <= ModSrcEnvironment::num_numbered_chains; ++n)
    {
        if (present.count (n) != 0)
            continue;
        auto fresh = registry->get_fresh_value_tree (ID::EXPRESSION_TYPE_ID.toString());
        if (! fresh.isValid())
            continue;
        fresh.setProperty (ID::OBJECT_ID, "EXP_" + juce::String (n), nullptr);
        tree.appendChild (fresh, nullptr);
    }
}

} // namespace tlvn
