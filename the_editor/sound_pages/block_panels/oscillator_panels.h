#pragma once

#include <juce_core/juce_core.h>

namespace tlvn
{

class TheUixBase;
class VoiceBlock;

/** Enters the panel code of the oscillator chain's block types, each unless the type has hooks
    already: FM's frequency dial shows its value while moved; AM, RM and ORBIT offer a menu of
    ratios on their Ratio dial; the wave generator greys the dials that have no effect with its
    unison and waveform settings; the transpose block shows its values. Message thread; the
    product editor calls it whenever one is built. */
void add_oscillator_panel_hooks();

namespace oscillator_panels
{

/** The Ratio dial's menu, in menu order: octave settings of the modulator, not frequency
    multiples; the positive ones first, then the same with a minus sign. */
struct RatioMenu
{
    juce::StringArray labels;
    juce::Array<float> values;
};
const RatioMenu& ratio_menu();

/** Greys the wave generator's Detune, Spread and UniOct ("p_1", "p_2", "s_2") while Unison is
    off, and PM ("p_3") for the waveform SAW, the only one that ignores it; shows them normally
    otherwise. */
void update_wave_gen_ui (TheUixBase& uix, const VoiceBlock& block);

} // namespace oscillator_panels
} // namespace tlvn
