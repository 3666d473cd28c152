#pragma once

#include "core/binary_image.h"

#include <juce_core/juce_core.h>

namespace tlvn::test
{

/** The product's layout script with its main window "plugin_ui" replaced by `main_window`, so
    every other section (block panels, source pages, strip items, dialogs) is the product's own. */
inline juce::String product_script_with_main_window (const juce::String& main_window)
{
    int size = 0;
    const char* data = BinaryResources::get_named_resource ("editor_layout_txt", size);
    const juce::String product (juce::CharPointer_UTF8 (data), (size_t) size);

    // The main window runs from its section line to the next ruler of the script.
    const int start = product.indexOf ("\nNL=plugin_ui") + 1;
    const int end = product.indexOf (start, "\n#=====") + 1;
    jassert (start > 0 && end > start);
    return product.substring (0, start) + main_window + product.substring (end);
}

/** The product's script with a main window that places nothing but the master layout's two empty
    rows: for tests that build panels or pages themselves and must not meet the ones the shipped
    pages build for the same blocks and sources. Read the first time it is asked for. */
inline const char* product_script_with_bare_window()
{
    static const juce::String script = product_script_with_main_window ("NL=plugin_ui\n"
                                                                         "ASPECT_RATIO 1.6\n"
                                                                         "    NL=ogl_master\n"
                                                                         "        VL = rows\n"
                                                                         "            HL = top_row H=0.5\n"
                                                                         "            HL = bottom_row H=0.5\n");
    return script.toRawUTF8();
}

} // namespace tlvn::test
