/*
 * Fills the parameter catalogue with the product's global host parameters. A row is a chain of
 * `ParamDef` calls whose result goes to `ParamDef::add`, or to `ParamDef::add_multiple`, which
 * puts numbers in place of the `$`. `add_all` is the entry point: it registers its own rows and
 * calls the oscillator and envelope tables in between, so the order of the calls is the order of
 * registration. Small helpers hold the settings that rows share, and the envelope rows are written
 * once and registered through a callback. Outside the choice lists, a default is a position on
 * 0..1, not a value in the parameter's unit.
 */
#include "the_plugin/the_params.h"

#include "dsp/playhead.h"
#include "params/param_def.h"

#include <functional>

namespace tlvn
{
namespace the_params_detail
{
namespace
{

// The LFO tempo spans the range a host tempo is held to, so a synced LFO and one on its own
// tempo reach the same rates.
constexpr float min_tempo = float (Playhead::min_tempo);
constexpr float max_tempo = float (Playhead::max_tempo);

// A linear control on 0..1. The switches are such plain floats too, so the host can automate them.
ParamDef linear_01 (const char* id, const char* short_name, const char* daw_name, const char* section,
                    float default_01, const char* tooltip)
{
    // No range or centre is set: the span of 0..1 is what a fresh `ParamDef` starts with, so a
    // change to that start would reach the switches and wet controls built here.
    return ParamDef (id, short_name, daw_name)
        .with_section (section)
        .with_default_01 (default_01)
        .with_tooltip (tooltip);
}

// Centred on 0 with the default in the middle, drawn from the middle.
ParamDef centred (const char* id, const char* short_name, const char* daw_name, const char* section,
                  float min, float max, const char* tooltip)
{
    // The centre is the value at position 0.5, so the default lands on 0 even where the range is
    // lopsided: for -0.3..1 a straight line would have 0.35 in the middle. This needs a `min`
    // below 0 and a `max` above it.
    return ParamDef (id, short_name, daw_name)
        .with_section (section)
        .with_range (min, max)
        .with_centre (0.0f)
        .with_default_01 (0.5f)
        .as_bipolar()
        .with_tooltip (tooltip);
}

} // namespace
} // namespace the_params_detail

void TheParams::add_all()
{
    ParamDef::add (the_params_detail::linear_01 ("mono_mode", "MONO", "Mono Mode", "PRESET", 0.0f,
                              "If active it behaves like a monophonic synth."));
    ParamDef::add (
        the_params_detail::linear_01 ("porta_mode", "GLISS", "Glissando", "PRESET", 0.0f,
                   "If active the pitch moves continuously between notes that are played legato."));
    // The default position 0.5 is the centre, so the time starts at 0.2 and not at 5, the middle
    // of the range. The lower half of the travel covers 0..0.2, the upper half 0.2..10.
    ParamDef::add (ParamDef ("legato_time", "TIME", "Legato Time")
                       .with_section ("PRESET")
                       .with_range (0.0f, 10.0f)
                       .with_centre (0.2f)
                       .with_default_01 (0.5f)
                       .with_tooltip ("The time it takes for the pitch to move between two notes."));

    add_oscs();

    ParamDef::add (the_params_detail::linear_01 ("fx1_wet", "SEND", "FX 1 send", "FX1", 1.0f,
                              "The amount of signal thats been sent to FX 1. Can be modulated - per voice."));
    ParamDef::add (the_params_detail::linear_01 ("fx1_mix", "WET", "FX 1 wet", "FX1", 1.0f,
                              "The dry/wet for the output of the FX 1 chain."));
    // `TheOut` looks up this id and the next two, `minus_6db` and `limiter_on`, by their strings;
    // for an id that neither registry nor catalogue has, it holds 0 dB or off. The default is the
    // centre, 6 dB, a factor of about 2. The lowest setting, -80 dB, is still a factor of 0.0001,
    // because `TheOut` takes only -100 dB and below as silence.
    ParamDef::add (ParamDef ("master_gain", "OUT", "Out Gain")
                       .with_section ("PRESET")
                       .with_range (-80.0f, 48.0f)
                       .with_centre (6.0f)
                       .with_default_01 (0.5f)
                       .with_decimals (1)
                       .with_tooltip ("The master gain."));
    // `TheOut` counts this and the limiter switch as on above 0.5, so a host that automates
    // exactly 0.5 leaves them off.
    ParamDef::add (the_params_detail::linear_01 ("minus_6db", "-6dB", "Minus 6dB", "PRESET", 0.0f,
                              "If active the output is reduced by 6 dB."));
    ParamDef::add (the_params_detail::linear_01 (
        "limiter_on", "ON", "Limiter On", "PRESET", 0.0f,
        "This enables an analog, coloring limiter. You can also use this to drive the output hot."));
    ParamDef::add (the_params_detail::centred ("osc_mix", "FADE", "Osc Fade", "ROZO2", -1.0f, 1.0f,
                            "This sets the relation between ROZO / OSC 1 and ROZO / OSC 2."));
    // The number after the list is the index of the default entry, not a position on 0..1: 0
    // starts in FADE.
    ParamDef::add (ParamDef ("osc_mix_mode", "MIX", "Osc Mix Mode")
                       .with_section ("ROZO2")
                       .as_choice ({ "FADE", "RING" }, 0)
                       .with_tooltip ("The combination mode for the two ROZO."));

    add_main_adsr();
    add_adsrs (2);

    // The LFO ids share their prefixes cfo1 .. cfo3 with the three LFO chains.
    constexpr int num_lfos = 3;
    // The 0 asks for numbers without padding, so the ids become `cfo1_BPM` to `cfo3_BPM`. The
    // default position is worked out along a straight line, which gives 120 BPM only while the
    // centre of 210 lies midway between the tempo limits, that is while the two add up to 420.
    // Whoever changes a limit in `Playhead` must revisit the centre here.
    ParamDef::add_multiple (num_lfos, 0,
                            ParamDef ("cfo$_BPM", "BPM", "LFO $ BPM")
                                .with_section ("MOD")
                                .with_range (the_params_detail::min_tempo, the_params_detail::max_tempo)
                                .with_centre (210.0f)
                                .with_default_01 ((120.0f - the_params_detail::min_tempo)
                                                  / (the_params_detail::max_tempo - the_params_detail::min_tempo))
                                .with_tooltip ("The tempo of the LFO."));
    // The range runs from 1/64 to 48 with 1 at the centre, so the default is a rate of 1; the
    // lower half of the travel slows the LFO down and the upper half speeds it up. The control is
    // drawn from the middle although its values stay above 0.
    ParamDef::add_multiple (
        num_lfos, 0,
        ParamDef ("cfo$_RATE", "RATE", "LFO $ Rate")
            .with_section ("MOD")
            .with_range (0.015625f, 48.0f)
            .with_centre (1.0f)
            .with_default_01 (0.5f)
            .as_bipolar()
            .with_tooltip ("The rate of the LFO. Right-click to set it to an exact division."));
    ParamDef::add_multiple (num_lfos, 0,
                            the_params_detail::linear_01 ("cfo$_SYNC", "SYNC", "LFO $ Sync", "MOD", 0.0f,
                                       "If active the LFO tempo is synced to the host."));
    ParamDef::add_multiple (
        num_lfos, 0,
        the_params_detail::linear_01 ("cfo$_POLY", "POLY", "LFO $ Poly", "MOD", 0.0f,
                   "If active each note played has its own independent LFO. Otherwise there is one "
                   "shared LFO for all voices."));
    ParamDef::add_multiple (num_lfos, 0,
                            the_params_detail::linear_01 ("cfo$_RETRIG", "TRIG", "LFO $ Retrig", "MOD", 1.0f,
                                       "If active the LFO restarts when a new note is played."));
    ParamDef::add_multiple (
        num_lfos, 0, the_params_detail::linear_01 ("cfo$_LOOPS", "LOOP", "LFO $ Loop", "MOD", 1.0f, "If active the LFO loops."));
    ParamDef::add_multiple (num_lfos, 0,
                            the_params_detail::linear_01 ("cfo$_BIPOLAR", "BIP", "LFO $ Bipolar", "MOD", 1.0f,
                                       "If active the LFO generates bi-polar signal."));

    // Index 4 is the last entry, so the default is 24 voices. An entry added or removed before it
    // would shift the default.
    ParamDef::add (ParamDef ("z04_Poly", "POLY", "Poly")
                       .with_section ("PRESET")
                       .as_choice ({ "POLY 4", "POLY 8", "POLY 12", "POLY 16", "POLY 24" }, 4)
                       .with_tooltip ("This allows to limit the polyphony."));
}

void TheParams::add_oscs()
{
    ParamDef::add (the_params_detail::linear_01 ("fil_chain_mix", "WET", "Filter Chain Wet", "FIL", 1.0f,
                              "The dry/wet of the entire filter-section."));
    ParamDef::add (the_params_detail::centred ("z03_03_fil_gain", "GAIN", "Filter Gain", "FIL", -3.0f, 3.0f,
                            "You can adjust the gain of the entire filter-section."));

    // This product has one resynthesis oscillator: every family exists for number 1 only.
    const auto add_osc = [] (const ParamDef& definition) { ParamDef::add_multiple (1, 0, definition); };

    // A transformer amount on 0..1 with its own skew centre, off by default.
    const auto transformer =
        [] (const char* id, const char* short_name, const char* daw_name, float centre, const char* tooltip)
    {
        // Neither range nor default is set, so both come from a fresh `ParamDef`. The definition
        // is returned, not registered, so that a caller can still change it before handing it to
        // `add_osc`.
        return ParamDef (id, short_name, daw_name)
            .with_section ("ROZO$")
            .with_centre (centre)
            .with_tooltip (tooltip);
    };

    // Unlike the 0..1 switches of the other tables this is a two-entry choice; index 1 means that
    // the oscillator starts ON. `add_osc` registers it as `osc1_active`.
    add_osc (ParamDef ("osc$_active", "ACTIVE", "OSC$ active")
                 .with_section ("ROZO$")
                 .as_choice ({ "OFF", "ON" }, 1)
                 .with_tooltip ("You can switch the ROZO on and off."));
    add_osc (the_params_detail::linear_01 ("osc$_chain_mix", "WET", "OSC$ Chain Wet", "OSC$", 1.0f,
                        "The dry/wet of the entire OSC chain."));
    add_osc (the_params_detail::centred ("osc$_oct", "OCT", "OSC$ Oct", "OSC$", -2.0f, 2.0f, "Transposition in octaves.")
                 .with_decimals (0));
    add_osc (
        transformer ("osc$_p0", "SAW", "OSC$ Saw", 0.5f, "This transformer makes the timbre more saw-like."));
    add_osc (transformer ("osc$_p1", "SQ", "OSC$ Square", 0.3f,
                          "This transformer tries to make the timbre more square like."));
    add_osc (transformer ("osc$_p2", "ANIM", "OSC$ Anim", 0.1f, "This transformer animates the signal."));
    add_osc (
        transformer ("osc$_p3", "DIRT", "OSC$ Dirt", 0.5f, "This transformer adds digital dirt and noise."));
    add_osc (transformer ("osc$_p4", "FM AMT", "OSC$ FM Amt", 0.1f,
                          "This transformer applies frequency modulation to the ROZO."));
    // Built with `centred` and not with `transformer`, because its value goes both ways from 0:
    // the default position 0.5 is no shift, where a `transformer` row rests at the bottom of its
    // range.
    add_osc (the_params_detail::centred ("osc$_p5", "BRIGHT", "OSC$ FM Ratio", "ROZO$", -4.0f, 4.0f,
                      "This transformer changes the harmonic ratio of the frequency modulation."));
    // The range is lopsided: the lower half of the travel covers 0.3, the upper half 1.0, and the
    // default still sits on 0.
    add_osc (the_params_detail::centred ("osc$_p6", "INHARM", "OSC$ Inharm", "ROZO$", -0.3f, 1.0f,
                      "This transformer adds inharmonics."));
    add_osc (transformer ("osc$_p7", "SYNC", "OSC$ Sync", 0.2f,
                          "This transformer modifies the timbre similar to classical oscillator sync."));
    add_osc (
        transformer ("osc$_p8", "STRING", "OSC$ String", 0.05f,
                     "This transformer modifies the timbre by mangling the phase and produces a string like "
                     "timbre."));
    // Shares the `make_pan` preset with `osc$_pan`, so a change to that preset moves the playback
    // position's range as well as the panning's.
    add_osc (ParamDef ("osc$_pos", "POS", "OSC$ Pos")
                 .with_section ("ROZO$")
                 .make_pan()
                 .with_mod_scale (0.5f)
                 .with_tooltip ("The position of playback on the ROZO."));
    add_osc (
        transformer ("osc$_pA", "PURE", "OSC$ Pure", 0.5f,
                     "This transformer purifies the signal like in a wind instrument towards a sine wave."));
    // The one `transformer` row with a default of its own: the later call replaces the resting
    // position, so the spread starts at its maximum.
    add_osc (
        transformer ("osc$_pB", "SPREAD", "OSC$ Spread", 0.5f, "This transformer widens the stereo image.")
            .with_default_01 (1.0f));
    // The centre 0.35 is the exact middle of 0..0.7, so the control is linear. If the upper limit
    // changes, the centre must become half of it to stay so.
    add_osc (ParamDef ("osc$_brass", "BRASS", "OSC$ Brass")
                 .with_section ("ROZO$")
                 .with_range (0.0f, 0.7f)
                 .with_centre (0.35f)
                 .with_tooltip ("This transformer modifies the timbre like in a brass instrument."));
    // The range leaves out 0.125 at both ends, and the centre 0.5 is its exact middle, so the
    // control reaches 0.375 either way from its default.
    add_osc (ParamDef ("osc$_wtf", "WTF", "OSC$ WTF")
                 .with_section ("ROZO$")
                 .with_range (0.125f, 0.875f)
                 .with_centre (0.5f)
                 .with_default_01 (0.5f)
                 .as_bipolar()
                 .with_tooltip ("This allows to suppress timbral / temporal layers in the ROZO."));
    // The default 0.7 is a position on the range that `make_decibel` sets, not a gain in dB or a
    // factor.
    add_osc (ParamDef ("osc$_gain", "GAIN", "OSC$ Gain")
                 .with_section ("ROZO$")
                 .make_decibel()
                 .with_default_01 (0.7f)
                 .with_tooltip ("The gain of the ROZO."));
    add_osc (ParamDef ("osc$_pan", "PAN", "OSC$ Pan")
                 .with_section ("ROZO$")
                 .make_pan()
                 .with_tooltip ("The panning between left and right of the ROZO."));
    add_osc (transformer ("osc$_smooth", "SMOOTH", "OSC$ Smooth", 0.5f,
                          "This transformer smoothes the temporal layers of the ROZO."));
    add_osc (the_params_detail::centred ("z05_rozo$_coarse", "COARSE", "ROZO$ Coarse", "PRESET", -6.0f, 6.0f,
                      "Coarse tuning for the ROZO (+-6 semitones) - w/o impacting the OSC section.")
                 .with_unit ("ST"));
    // 100 cents are one semitone, so the full travel here equals one semitone of the coarse
    // control either way.
    add_osc (the_params_detail::centred ("z05_rozo$_fine", "FINE", "ROZO$ Fine", "PRESET", -100.0f, 100.0f,
                      "Fine tuning for the ROZO (+-100 cents) - w/o impacting the OSC section.")
                 .with_unit ("C"));
    add_osc (the_params_detail::centred ("z07_rozo$_oct", "OCT", "ROZO$ Oct", "PRESET", -2.0f, 2.0f,
                      "Octave tuning for the ROZO (+-2 octs) - w/o impacting the OSC section.")
                 .with_unit ("OCT"));
    add_osc (ParamDef ("z08_rozo$_i2_mode", "MODE", "ROZO$ Mode")
                 .with_section ("ROZO$")
                 .as_choice ({ "WAVE", "SOFT", "GRAIN", "FLAT" }, 0));
}

namespace the_params_detail
{
namespace
{

// The seven rows of an envelope; the main one and the numbered ones differ in their ids, names,
// the sustain's centre and the amount's id.
struct EnvelopeNames
{
    // May contain a `$`, which stays in the id until `add_multiple` replaces it.
    const char* id_prefix;
    const char* daw_prefix;
    // Kept apart because the amount's id does not follow one pattern: `z00_main_adsr_amt` but
    // `z01_ADSR_01_adsr_amt`.
    const char* amount_suffix;
    float sustain_centre;
};

// `add` decides how a finished row is registered, once or for several numbers, so both kinds of
// envelope get the same seven rows. It is called once per row before this function returns.
void add_envelope (const EnvelopeNames& names, const std::function<void (const ParamDef&)>& add)
{
    const auto row = [&] (const char* suffix, const char* short_name, const char* daw_suffix, float min,
                          float max, float centre, float default_01, const char* tooltip)
    {
        // The prefixes are plain C strings, so they are wrapped in `juce::String` to make `+` join
        // text: "z00_main_adsr_" and "A" give `z00_main_adsr_A`.
        add (ParamDef (juce::String (names.id_prefix) + suffix, short_name,
                       juce::String (names.daw_prefix) + daw_suffix)
                 .with_section ("MOD")
                 .with_range (min, max)
                 .with_centre (centre)
                 .with_default_01 (default_01)
                 .with_tooltip (tooltip));
    };

    row ("A", "A", "Attack", 0.0f, 10.0f, 2.0f, 0.4f, "The ATTACK time of the envelope.");
    // Decay and release stop short of 0, at 0.001 and 0.01, while the attack may be 0.
    row ("D", "D", "Decay", 0.001f, 10.0f, 3.0f, 0.4f, "The DECAY time of the envelope.");
    row ("S", "S", "Sustain", 0.0f, 1.0f, names.sustain_centre, 0.5f, "The SUSTAIN level of the envelope.");
    row ("R", "R", "Release", 0.01f, 20.0f, 2.0f, 0.4f, "The RELEASE time of the envelope.");
    row ("ratio_a", "SLEW A", "Slope A", 0.0001f, 100.0f, 1.0f, 0.4f, "The slope of the attack curve.");
    // The default is the top of the range, 100, whereas the attack's slope starts at position 0.4,
    // below its centre of 1.
    row ("ratio_dr", "SLEW D", "Slope DR", 0.0001f, 100.0f, 1.0f, 1.0f,
         "The slope of the decay and release curve.");
    row (names.amount_suffix, "AMT", "AMT", 0.0f, 1.0f, 0.5f, 1.0f, "The AMOUNT of the envelope signal.");
}

} // namespace
} // namespace the_params_detail

void TheParams::add_main_adsr()
{
    // With a sustain centre of 0.2 the default position 0.5 means a level of 0.2 here; the
    // numbered envelopes start at 0.5 from the same row.
    the_params_detail::add_envelope ({ "z00_main_adsr_", "Main Adsr ", "amt", 0.2f },
                  [] (const ParamDef& d) { ParamDef::add (d); });
}

void TheParams::add_adsrs (int count)
{
    // Family by family, each for every number before the next family.
    the_params_detail::add_envelope ({ "z01_ADSR_$_", "Adsr $ ", "adsr_amt", 0.5f },
                  [count] (const ParamDef& d) { ParamDef::add_multiple (count, 2, d); });
}

} // namespace tlvn
