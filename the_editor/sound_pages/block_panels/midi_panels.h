#pragma once

#include <juce_core/juce_core.h>

namespace tlvn
{

class BlockWidget;
class PluginParam;
class TheUixBase;

/** Enters the panel code of the MIDI chain's block types, each unless the type has hooks
    already: the chord block shows its six intervals and greys the idle dials after the first,
    the MIDI transpose block shows its values, the scale block names its twelve switches, and
    the arpeggiator shows its octaves, restart length, pattern name, step time and tempo, with
    the rate and tempo menus on its labels.
    Message thread; the product editor calls it whenever one is built. */
void add_midi_panel_hooks();

namespace midi_panels
{

/** What the restart dial shows: "STPS n" for n above 3 (n the setting to the nearest whole
    number), "OFF" below. */
juce::String restart_text (float steps);

/** Whether a chord interval adds nothing of its own: it rounds to 0 semitones and nothing
    modulates it. Reads the modulations under the parameter's lock. */
bool is_idle_interval (const PluginParam& interval);

/** The chord panel's tick: greys every idle dial after the first idle one, which stays lit
    since it plays the untransposed note. */
void update_chord_dials (TheUixBase& uix, const BlockWidget& panel);

/** What an arpeggiator panel shows now, so that a tick writes only what changed. */
struct ArpShown
{
    float tempo = -1.0f;
    float rate = -1.0f;
    juce::String pattern;
};

/** The arpeggiator panel's tick: tempo and rate labels, the step time as the rate label's
    tooltip, the pattern's name (with its modulation) as the pattern dial's caption, and the
    restart dial and label greyed while the setting is OFF. */
void update_arp_panel (TheUixBase& uix, const BlockWidget& panel, ArpShown& shown);

} // namespace midi_panels
} // namespace tlvn
