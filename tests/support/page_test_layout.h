#pragma once

#include <juce_core/juce_core.h>

namespace tlvn::test
{

/** A main window with everything the editor's pages use, for tests and benchmarks of the pages:
    the six main tab buttons ("browse", "midi", "osc1", "fil", "fx1", "mod"), each with its
    indicator, connector and background, over the tabbed area "main_tabs" whose pages are the
    tabs' pages; the modulation tab "mod_tab" is itself tabbed, with the matrix page "NOSRC" and a
    source page "lfo_page". Beside them the modules' power buttons, the oscillator's strip and mix,
    "browse_top", and a row of probes: a slider bound to "master_gain", one bound to the rate of
    LFO 1 (in cycles per bar), an unbound slider, a label and a toggle button. */
inline const char* page_test_layout()
{
    static const juce::String script = [] {
        juce::String text = "NL=plugin_ui\n"
                            "ASPECT_RATIO 1.6\n"
                            "    NL=ogl_master\n"
                            "        VL = rows\n"
                            "            HL = tab_row H=0.12\n"
                            "                HL = browse_top\n";

        for (const juce::String tab : { "browse", "midi", "osc1", "fil", "fx1", "mod" })
            text << "                VL = " << tab << "_btn_back\n"
                 << "                    TextButton = " << tab << "_btn\n"
                 << "                    HL = " << tab << "_btn_indicator H=0.2\n"
                 << "                    HL = " << tab << "_btn_con H=0.2\n";

        text << "            HL = module_row H=0.08\n";
        for (const juce::String module : { "midi", "osc1", "fil", "fx1" })
            text << "                TextButton = " << module << "_on\n";
        text << "                HL = osc1_strip\n"
                "                HL = osc1_mix_lo\n";

        text << "            TL = main_tabs H=0.6\n";
        for (const juce::String tab : { "browse", "midi", "osc1", "fil", "fx1" })
            text << "                VL = " << tab << "_tab\n";
        text << "                TL = mod_tab\n"
                "                    VL = NOSRC\n"
                "                    VL = lfo_page\n";

        text << "            HL = probe_row H=0.2\n"
                "                Slider = gain_slider sync_to=\"master_gain\"\n"
                "                Slider = rate_slider sync_to=\"cfo1_RATE\"\n"
                "                NonSelectableSlider = unbound_slider\n"
                "                Label = probe_label\n"
                "                TextButton = probe_toggle\n";
        return text;
    }();
    return script.toRawUTF8();
}

} // namespace tlvn::test
