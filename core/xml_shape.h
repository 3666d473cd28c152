#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace tlvn
{

/** The shape of an XML text, measured before the framework's XML parser is given it: the parser
    recurses once per nested element, so a deep enough file overflows the stack of whatever thread
    reads it, and it builds a node per element whatever the count. Every reader of stored or
    outside XML passes its text through here first. */
struct XmlShape
{
    struct Limits
    {
        int max_depth = 64;        // elements open at once
        int max_elements = 10000;  // elements of the document, empty ones included
    };

    /** True when the parser may be given the text: it holds no document type declaration (whose
        entities the parser expands without bound), its document element nests at most
        `max_depth` elements deep and holds at most `max_elements` in all, and every tag up to the
        end of the document element is complete. Comments, processing instructions and CDATA are
        skipped the way the parser skips them; nothing after the document element counts, since
        the parser reads nothing there. False, with `why` saying what and at which byte, when not. */
    static bool is_within (const char* text, size_t num_bytes, const Limits& limits, juce::String& why);
};

} // namespace tlvn
