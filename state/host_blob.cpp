/*
 * Turns a state tree into its two byte forms and takes the XML form back. Both writers empty the
 * destination first, so nothing of an earlier state remains. The reader runs its cheap checks
 * before its costly ones: header, stored length, size, encoding and nesting, and builds elements
 * only from text that passed them all.
 */
#include "state/host_blob.h"

#include "core/xml_shape.h"

#include <cstring>

namespace tlvn
{

namespace host_blob_detail
{
namespace
{

void store_le32 (void* at, uint32_t value)
{
    const auto le = juce::ByteOrder::swapIfBigEndian (value);
    std::memcpy (at, &le, sizeof (le));
}

uint32_t load_le32 (const void* at)
{
    uint32_t value = 0;
    std::memcpy (&value, at, sizeof (value));
    return juce::ByteOrder::swapIfBigEndian (value);
}

} // namespace
} // namespace host_blob_detail

void HostBlob::write_binary (const juce::ValueTree& tree, juce::MemoryBlock& dest)
{
    dest.reset();
    juce::MemoryOutputStream out (dest, false);
    tree.writeToStream (out);
}

void HostBlob::write_xml (const juce::ValueTree& tree, juce::MemoryBlock& dest)
{
    dest.reset();

    {
        juce::MemoryOutputStream out (dest, false);
        out.writeInt (static_cast<int> (xml_magic));
        out.writeInt (0); // the length, once it is known

        if (auto xml = tree.createXml())
            xml->writeTo (out, juce::XmlElement::TextFormat().singleLine());

        out.writeByte (0);
    }

    // Leaving the inner scope ended the stream, which trims the block to the bytes written, so
    // getSize() is exact only from here on. The 9 are the magic, the length and the closing 0: a
    // text of 100 bytes makes a block of 109 and stores 100.
    host_blob_detail::store_le32 (static_cast<char*> (dest.getData()) + 4, static_cast<uint32_t> (dest.getSize() - 9));
}

std::unique_ptr<juce::XmlElement> HostBlob::read_xml (const void* data, size_t num_bytes, juce::String& why)
{
    if (data == nullptr || num_bytes < 9)
    {
        why = "fewer than 9 bytes";
        return {};
    }

    const auto* bytes = static_cast<const char*> (data);

    if (host_blob_detail::load_le32 (bytes) != xml_magic)
    {
        why = "no VC2! magic";
        return {};
    }

    // Read as signed, so that 0xFFFFFFFF becomes -1 and is refused below instead of passing as a
    // huge length.
    const auto stored_length = static_cast<int32_t> (host_blob_detail::load_le32 (bytes + 4));
    if (stored_length <= 0)
    {
        why = "stored length " + juce::String (stored_length);
        return {};
    }

    // The text ends at the stored length, at the end of the bytes or at a 0 byte, whichever
    // comes first.
    const auto* text = bytes + 8;
    // At least 9 bytes are present, so the subtraction cannot wrap. A blob of 50 bytes that claims
    // 100 gives 42 here, and 41 once the closing 0 is found at the end.
    auto length = juce::jmin (num_bytes - 8, static_cast<size_t> (stored_length));
    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, length)))
        length = static_cast<size_t> (zero - text);

    if (length > max_xml_bytes)
    {
        why = "text of " + juce::String (static_cast<juce::int64> (length)) + " bytes";
        return {};
    }

    if (! juce::CharPointer_UTF8::isValidString (text, static_cast<int> (length)))
    {
        why = "text is not UTF-8";
        return {};
    }

    if (! XmlShape::is_within (text, length, xml_limits, why))
        return {};

    auto xml = juce::parseXML (juce::String::fromUTF8 (text, static_cast<int> (length)));
    if (xml == nullptr)
        why = "no XML document";

    return xml;
}

} // namespace tlvn
