#include "blocks/midi/midi_note_blocks.h"

#include "params/plugin_param.h"

#include <cmath>

namespace tlvn
{

void MidiNoteBlock::process_midi (juce::MidiBuffer& buffer, int, bool chain_on)
{
    _AT_set_up (chain_on && is_switched_on());
    // Without events the transformer has nothing to rewrite: a quiet chunk skips the call.
    if (! buffer.isEmpty())
        get_transformer().process (buffer);
}

void MidiNoteBlock::on_midi_panic()
{
    get_transformer().panic();
}

int MidiNoteBlock::nearest (float value) noexcept
{
    // Parameter values lie in their ranges; the limit only keeps a broken value from overflowing.
    return (int) std::round (std::isfinite (value) ? juce::jlimit (-1000.0f, 1000.0f, value) : 0.0f);
}

// ---------------------------------------------------------------------------------------------

BlockTypeInfo MidiChordBlock::get_block_type_info()
{
    // The one empty non-float name matches no parameter.
    return { "CHORD", "Chord", "MidiChords", "Creates multiple notes from every single incoming note.", { "" }, {} };
}

juce::Array<ParamDef> MidiChordBlock::get_float_param_defs()
{
    juce::Array<ParamDef> table;
    for (int i = 1; i <= 6; ++i)
        table.add (ParamDef ("T" + juce::String (i), "TRANS", "T" + juce::String (i))
                       .with_range (-24.0f, 24.0f)
                       .with_centre (0.0f)
                       .with_default_01 (0.5f)
                       .with_decimals (0)
                       .as_bipolar()
                       .with_tooltip ("Transposition in semi-tones."));
    return table;
}

void MidiChordBlock::_AT_set_up (bool enabled) noexcept
{
    // Switched off, the chord lets new notes through without its intervals: nothing to read.
    _chord.on = enabled;
    if (! enabled)
        return;
    for (int i = 0; i < 6; ++i)
        _chord.intervals[i] = nearest (AT_get_globally_modulated_value (i));
}

// ---------------------------------------------------------------------------------------------

BlockTypeInfo MidiScaleBlock::get_block_type_info()
{
    return { "SCALE", "Scale", "MidiScale", "Restricts the incoming midi notes to certain pitches.", {}, {} };
}

juce::Array<ParamDef> MidiScaleBlock::get_float_param_defs()
{
    static const char* const names[12] { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B" };
    juce::Array<ParamDef> table;
    for (int k = 0; k < 12; ++k)
        table.add (ParamDef ("P" + juce::String (k), names[k], names[k])
                       .with_default_01 (1.0f)
                       .with_tooltip ("Choose whether note " + juce::String (names[k]) + " should be included in the scale."));
    return table;
}

void MidiScaleBlock::_AT_set_up (bool enabled) noexcept
{
    // Switched off, the scale lets new notes through without its mask: nothing to read. The
    // switches are read without modulation.
    _scale.on = enabled;
    if (! enabled)
        return;
    int mask = 0;
    for (int k = 0; k < 12; ++k)
    {
        const auto* param = juce::isPositiveAndBelow (k, (int) _params.size()) ? _params[(size_t) k].get() : nullptr;
        if (param != nullptr && param->AT_get_value_01() > 0.5f)
            mask |= 1 << k;
    }
    _scale.mask = mask;
}

// ---------------------------------------------------------------------------------------------

BlockTypeInfo MidiTransposeBlock::get_block_type_info()
{
    return { "TRANS", "Trans", "MidiTransposer", "Transposes incoming midi.", {}, {} };
}

juce::Array<ParamDef> MidiTransposeBlock::get_float_param_defs()
{
    const auto row = [] (const char* id, const char* short_name, const char* daw_name, float range, const char* tooltip) {
        return ParamDef (id, short_name, daw_name)
            .with_range (-range, range)
            .with_centre (0.0f)
            .with_default_01 (0.5f)
            .with_decimals (0)
            .as_bipolar()
            .with_tooltip (tooltip);
    };
    return { row ("Trans", "TRANS", "Trans", 24.0f, "Transpose the incoming midi notes by semitones."),
             row ("Oct", "OCT", "Oct", 3.0f, "Transpose the incoming midi notes by octaves.") };
}

void MidiTransposeBlock::_AT_set_up (bool enabled) noexcept
{
    // Switched off, the transposer lets new notes through unmoved: nothing to read.
    _transposer.on = enabled;
    if (! enabled)
        return;
    _transposer.transpose = nearest (get_anticipated_value (0)) + 12 * nearest (get_anticipated_value (1));
}

} // namespace tlvn
