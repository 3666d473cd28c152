#include "state/host_blob.h"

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

// Where `what` starts at or after `from`, or `n` when it does not.
size_t find (const char* s, size_t n, size_t from, const char* what)
{
    const auto len = std::strlen (what);
    for (size_t i = from; i + len <= n; ++i)
        if (std::memcmp (s + i, what, len) == 0)
            return i;
    return n;
}

bool starts_with (const char* s, size_t n, size_t at, const char* what)
{
    const auto len = std::strlen (what);
    return at + len <= n && std::memcmp (s + at, what, len) == 0;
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

    const auto stored_length = static_cast<int32_t> (host_blob_detail::load_le32 (bytes + 4));
    if (stored_length <= 0)
    {
        why = "stored length " + juce::String (stored_length);
        return {};
    }

    // The text ends at the stored length, at the end of the bytes or at a 0 byte, whichever
    // comes first.
    const auto* text = bytes + 8;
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

    if (! is_safe_xml_text (text, length, max_xml_depth, why))
        return {};

    auto xml = juce::parseXML (juce::String::fromUTF8 (text, static_cast<int> (length)));
    if (xml == nullptr)
        why = "no XML document";

    return xml;
}

bool HostBlob::is_safe_xml_text (const char* s, size_t n, int max_depth, juce::String& why)
{
    int depth = 0;

    const auto fail = [&why] (const juce::String& what, size_t at)
    {
        why = what + " at byte " + juce::String (static_cast<juce::int64> (at));
        return false;
    };

    for (size_t i = 0; i < n;)
    {
        if (s[i] != '<')
        {
            ++i;
            continue;
        }

        // What the parser skips wherever it meets it.
        if (host_blob_detail::starts_with (s, n, i, "<!--") || host_blob_detail::starts_with (s, n, i, "<![CDATA[") || host_blob_detail::starts_with (s, n, i, "<?"))
        {
            const char* end = s[i + 1] == '?' ? "?>" : (s[i + 2] == '-' ? "-->" : "]]>");
            const auto at = host_blob_detail::find (s, n, i + 2, end);
            if (at == n)
                return fail ("unterminated section", i);
            i = at + std::strlen (end);
            continue;
        }

        if (host_blob_detail::starts_with (s, n, i, "<!"))
            return fail ("declaration", i);

        if (host_blob_detail::starts_with (s, n, i, "</"))
        {
            const auto at = host_blob_detail::find (s, n, i, ">");
            if (at == n)
                return fail ("unterminated end tag", i);
            if (depth == 0)
                return fail ("end tag outside the document element", i);

            // The parser reads nothing after the document element.
            if (--depth == 0)
                return true;

            i = at + 1;
            continue;
        }

        // A start tag: up to its unquoted '>'. The parser would skip comments inside a tag,
        // which could hide a '/' from this count: a '<' there is refused instead.
        size_t j = i + 1;
        char quote = 0;

        for (; j < n; ++j)
        {
            const char c = s[j];

            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '<')
                return fail ("'<' inside a tag", j);
            else if (c == '>')
                break;
        }

        if (j == n)
            return fail ("unterminated tag", i);

        if (s[j - 1] == '/')
        {
            if (depth == 0)
                return true; // an empty document element
        }
        else if (++depth > max_depth)
        {
            return fail ("elements nested deeper than " + juce::String (max_depth), i);
        }

        i = j + 1;
    }

    return true;
}

} // namespace tlvn
