#pragma once

#include <juce_core/juce_core.h>

namespace tlvn::test
{

/** A main window with every widget of the setup page, for its tests and benchmarks: the setup
    files burger and caption, the name field (12 characters), the captions and values of master
    tune, glide range, bend range and CPU mode, and the three expression items "exp1" to "exp3"
    with their input labels. */
inline const char* setup_page_layout()
{
    return "NL=plugin_ui\n"
           "ASPECT_RATIO 1.6\n"
           "    NL=ogl_master\n"
           "        VL = rows\n"
           "            HL = setup_row H=0.1\n"
           "                Burger = setup_burger\n"
           "                Label = setup_label text=\"SETUP\"\n"
           "                TextEditor = setup_name W=2 only_uppercase=1 max_len=12\n"
           "                Label = master_label text=\"TUNE\"\n"
           "                Label = master_pitch\n"
           "                Label = glide_label text=\"GLIDE\"\n"
           "                Label = glide_range\n"
           "                Label = pb_label text=\"BEND\"\n"
           "                Label = pb_range\n"
           "                Label = cpu_label text=\"CPU\"\n"
           "                Label = cpu_value\n"
           "            HL = exp_row H=0.2\n"
           "                exp1\n"
           "                exp2\n"
           "                exp3\n"
           "            HL = rest H=0.7\n"
           // The expression items' own kit, as the product's script has it.
           "NL=setup_mod_item\n"
           "    ATV W=0.3\n"
           "    NL=svl\n"
           "        HL = name_row H=0.6\n"
           "            label W=0.4\n"
           "            Label = source\n"
           "        value H=0.06\n"
           "        HL = under_value H=0.1\n";
}

} // namespace tlvn::test
