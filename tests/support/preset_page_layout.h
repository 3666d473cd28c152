#pragma once

#include <juce_core/juce_core.h>

namespace tlvn::test
{

/** A main window with every widget of the preset browser page, for its tests and benchmarks: the
    tab button "browse_btn", the star "fav_icon" and the button "init" in a bar; the list
    "preset_list" (20 rows) with its count "preset_cnt" beside the browse tab, which holds four
    framed filter columns, the search area with its field, cross and four switches, the four sort
    switches and the favourites-only star with its caption. */
inline const char* preset_page_layout()
{
    static const juce::String script = [] {
        juce::String text = "NL=plugin_ui\n"
                            "ASPECT_RATIO 1.6\n"
                            "    NL=ogl_master\n"
                            "        VL = rows\n"
                            "            HL = bar_row H=0.08\n"
                            "                Label = browse_btn text=\"BROWSE\"\n"
                            "                fav_icon W=0.3\n"
                            "                TextActionBtn = init text=\"INIT\"\n"
                            "            HL = body_row H=0.92\n"
                            "                VL = side_column W=0.3\n"
                            "                    preset_list H=0.9 n_rows=20 normal_clr=\"shade6\" sel_clr=\"acc_1\" "
                            "hoover_clr=\"acc_2\"\n"
                            "                    Label = preset_cnt H=0.1\n"
                            "                VL = browse_tab W=0.7\n"
                            "                    HL = columns H=0.6\n";

        for (int n = 0; n < 4; ++n)
            text << "                        VL = browse_frame_" << n << " frame_type=\"flat\"\n"
                 << "                            Label = browse_label_" << n << " H=0.15 text=\"NONE\"\n"
                 << "                            browse_col_" << n << " H=0.85 n_rows=13 sel_clr=\"acc_2\"\n";

        text << "                    VL = search_field_area H=0.2\n"
                "                        HL = search_word_frame frame_type=\"flat\"\n"
                "                            TextEditor = search_word W=0.8 only_uppercase=1 max_len=16\n"
                "                            RemoveBtn = clear_search_word W=0.2\n"
                "                        HL = search_switches\n"
                "                            Label = use_name_switch text=\"NAME\"\n"
                "                            Label = use_notes_switch text=\"NOTES\"\n"
                "                            Label = use_author_switch text=\"AUTHOR\"\n"
                "                            Label = use_tags_switch text=\"TAGS\"\n"
                "                    HL = sort_row H=0.2\n"
                "                        Label = sort_by_fav text=\"FAV\"\n"
                "                        Label = sort_by_pack text=\"PACK\"\n"
                "                        Label = sort_by_subfolder text=\"DIR\"\n"
                "                        Label = sort_by_name text=\"NAME\"\n"
                "                        fav_only\n"
                "                        Label = fav_only_label text=\"ONLY\"\n";
        return text;
    }();
    return script.toRawUTF8();
}

} // namespace tlvn::test
