#pragma once

#include "blocks/block_chain_def.h"
#include "blocks/voice_block.h"
#include "dsp/midi/note_transformer.h"

namespace tlvn
{

/** A block of the MIDI chain that rewrites notes through a note transformer it owns. The
    transformer runs in every chunk, also while the block or the chain is off (it then lets
    new notes through unchanged), so notes it changed while on still end with their own keys.
    Processes no audio. */
class MidiNoteBlock : public VoiceBlock
{
public:
    using VoiceBlock::VoiceBlock;

    juce::NamedValueSet get_default_properties() const override { return {}; }

    /** Audio thread: takes the settings, then rewrites the chunk's MIDI in place. */
    void process_midi (juce::MidiBuffer& buffer, int n, bool chain_on) override;

    /** Audio thread, after a MIDI panic: forgets every held note and sends nothing. */
    void on_midi_panic() override;

    virtual NoteTransformer& get_transformer() noexcept = 0;

    /** A value taken to the nearest whole number, halves away from zero. */
    static int nearest (float value) noexcept;

protected:
    /** Reads the parameters into the transformer; `enabled` = chain and block both on. */
    virtual void _AT_set_up (bool enabled) noexcept = 0;
};

/** "CHORD": every incoming note becomes up to six notes, the note moved by T1 .. T6 semitones
    (with global modulation), on its channel and with its velocity. T1 always sounds; Ti when it
    or T(i-1) is not 0. */
class MidiChordBlock : public MidiNoteBlock
{
public:
    using MidiNoteBlock::MidiNoteBlock;

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::String get_layout_id() override { return "MidiChordsWidget"; }
    NoteTransformer& get_transformer() noexcept override { return _chord; }

    MPChord _chord;

protected:
    void _AT_set_up (bool enabled) noexcept override;
};

/** "SCALE": every incoming note moves to the nearest pitch class switched on among P0 (C) ..
    P11 (B), the upper one on a tie. Nothing switched on lets the notes through. */
class MidiScaleBlock : public MidiNoteBlock
{
public:
    using MidiNoteBlock::MidiNoteBlock;

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::String get_layout_id() override { return "MidiScaleWidget"; }
    NoteTransformer& get_transformer() noexcept override { return _scale; }

    MPScale _scale;

protected:
    void _AT_set_up (bool enabled) noexcept override;
};

/** "TRANS": every incoming note moves by Trans semitones and Oct octaves, read with the
    modulation sources' anticipated values. */
class MidiTransposeBlock : public MidiNoteBlock
{
public:
    using MidiNoteBlock::MidiNoteBlock;

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::String get_layout_id() override { return "GenericBlockWidget_2"; }
    NoteTransformer& get_transformer() noexcept override { return _transposer; }

    MPTransposer _transposer;

protected:
    void _AT_set_up (bool enabled) noexcept override;
};

} // namespace tlvn
