#pragma once

#include "support/page_test_layout.h"
#include "support/product_script.h"

#include <juce_core/juce_core.h>

namespace tlvn::test
{

/** The product's layout script with its main window replaced by the pages' test window (see
    `page_test_layout`), so the sections the modulation page builds from (the strip items, the
    setup items, the source pages) are the product's own. The modulation tab "mod_tab" holds only
    the matrix page "NOSRC" with "mod_matrix"; a row above the main tabs holds the source strip
    "mod_strip" (dragging allowed, as the shipped layout does not), the expression items "exp1" to
    "exp3", the selected-parameter labels and two sliders: "attack_slider" bound to the main
    envelope's attack and the unbound "free_slider". The page "fx1_tab" holds "away_slider",
    bound to "fx1_wet", and the unbound "step_slider", both off screen while another main tab
    shows. Read the first time it is asked for: ask before an editor fixture serves a script of
    its own. */
inline const char* mod_page_layout()
{
    static const juce::String script = [] {
        juce::String main_window = page_test_layout();
        main_window = main_window.replace ("                    VL = NOSRC\n"
                                           "                    VL = lfo_page\n",
                                           "                    VL = NOSRC\n"
                                           "                        mod_matrix\n");
        main_window = main_window.replace ("                VL = fx1_tab\n",
                                           "                VL = fx1_tab\n"
                                           "                    Slider = away_slider sync_to=\"fx1_wet\"\n"
                                           "                    Slider = step_slider\n");
        main_window = main_window.replace ("            TL = main_tabs H=0.6\n",
                                           "            HL = mod_row H=0.3\n"
                                           "                ModStrip = mod_strip W=2 allow_drag=1\n"
                                           "                VL = setup_items\n"
                                           "                    exp1\n"
                                           "                    exp2\n"
                                           "                    exp3\n"
                                           "                Label = crt_slider_label\n"
                                           "                Label = crt_slider_name\n"
                                           "                Slider = attack_slider sync_to=\"z00_main_adsr_A\"\n"
                                           "                Slider = free_slider\n"
                                           "            TL = main_tabs H=0.6\n");

        return product_script_with_main_window (main_window);
    }();
    return script.toRawUTF8();
}

} // namespace tlvn::test
