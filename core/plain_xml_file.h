#pragma once

#include "core/xml_shape.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace tlvn
{

/** The gate in front of the framework's XML reader for the small property files the product
    keeps in the user's folders (settings, author, last save). The framework's reader runs past
    the end of malformed UTF-8, never returns from some malformed escapes and from processing
    instructions between text, and follows document type declarations to other files; its
    property files also read a binary form whose stored count can keep them looping for minutes.
    Only text as the framework's XML writer makes it passes. */
struct PlainXmlFile
{
    /** UTF-8 without NUL that starts with "<" (after white space), with no "<!" (declarations,
        comments, CDATA), "<?" only at the very start, and "&" only in the five named escapes and
        in numeric ones. Empty text passes. */
    static bool is_plain_text (const char* text, size_t size);

    /** The whole file when it is a regular file of at most `max_size` bytes holding plain text
        within the XML shape bounds `limits`; an empty block when there is no file; nothing, with
        a log line naming `what`, when the file is something else (too big, not regular,
        unreadable, not plain text, nested too deep or of too many elements). */
    static std::optional<juce::MemoryBlock> read (const juce::File& file, juce::int64 max_size,
                                                   const juce::String& what, const XmlShape::Limits& limits = {});

    /** The root element of a file `read` accepted, when it is named `root_tag`; else null. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::MemoryBlock& bytes, juce::StringRef root_tag);
};

} // namespace tlvn
