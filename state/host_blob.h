#pragma once

#include "core/xml_shape.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tlvn
{

/** The two byte forms of the state a host stores with its project.

    Binary: the tree as juce::ValueTree::writeToStream writes it, nothing else.
    XML: "VC2!" (0x21324356, little-endian), the length of the text that follows (little-endian,
    total size minus 9), the tree as single-line UTF-8 XML with its declaration, and one 0 byte.
    Reading the XML form is for hosts and older instances that wrote it; this product writes the
    binary form. */
struct HostBlob
{
    static constexpr uint32_t xml_magic = 0x21324356;

    /** Larger XML texts are not states; the same bound as for binary trees. */
    static constexpr size_t max_xml_bytes = size_t (256) * 1024 * 1024;

    /** Elements nested deeper than this, or more of them, are not states either: JUCE's parser
        recurses per level and builds a node per element. The same bounds as for binary trees. */
    static constexpr XmlShape::Limits xml_limits { 256, 1 << 19 };

    /** Replaces the content of `dest` with the tree in the binary form. */
    static void write_binary (const juce::ValueTree& tree, juce::MemoryBlock& dest);

    /** Replaces the content of `dest` with the tree in the XML form. */
    static void write_xml (const juce::ValueTree& tree, juce::MemoryBlock& dest);

    /** The document element of an XML blob, or nothing with `why` set: the bytes are too few,
        the magic or the stored length is wrong, or the text is not an XML document that is safe
        to parse (valid UTF-8 within XmlShape's bounds `xml_limits`). */
    static std::unique_ptr<juce::XmlElement> read_xml (const void* data, size_t num_bytes, juce::String& why);
};

} // namespace tlvn
