/*
 * Loads a small XML file in two steps: read fetches the bytes and checks them, and parse builds
 * the element tree. The checks run in a fixed order: file kind before opening, size before
 * loading, plain text before element shape. parse repeats none of them, so it must be given only
 * what read returned. An absent file yields an empty block and a refused one nullopt, so a caller
 * can tell them apart.
 */
#include "core/plain_xml_file.h"

#include "core/file_helper.h"
#include "core/the_log.h"

#include <cstring>
#include <string_view>

namespace tlvn
{

bool PlainXmlFile::is_plain_text (const char* text, size_t size)
{
    if (size == 0)
        return true;

    // isValidString stops at the first NUL and would leave the bytes after it unchecked, so memchr
    // rules out a NUL first.
    if (std::memchr (text, 0, size) != nullptr || ! juce::CharPointer_UTF8::isValidString (text, int (size)))
        return false;

    const std::string_view all (text, size);

    // XML begins with its first tag; the binary forms begin with a magic number.
    const auto first = all.find_first_not_of (" \t\r\n");
    if (first == std::string_view::npos || all[first] != '<')
        return false;

    // The declaration the framework writes first is the only "<?" there is.
    if (all.find ("<!") != std::string_view::npos || all.find ("<?", first + 1) != std::string_view::npos)
        return false;

    for (auto amp = all.find ('&'); amp != std::string_view::npos; amp = all.find ('&', amp + 1))
    {
        const auto rest = all.substr (amp + 1);

        bool named = false;
        // The semicolon is part of each match, so "&ampx" is not taken for an escape.
        for (const auto* escape : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            named = named || rest.starts_with (escape);
        if (named)
            continue;

        if (! rest.starts_with ("#"))
            return false;

        const bool hex = rest.starts_with ("#x") || rest.starts_with ("#X");
        size_t i = hex ? 2 : 1;
        long code = 0;

        for (; i < rest.size() && i < 10; ++i)
        {
            const int digit = hex ? juce::CharacterFunctions::getHexDigitValue (juce::juce_wchar (rest[i]))
                                  : (rest[i] >= '0' && rest[i] <= '9' ? rest[i] - '0' : -1);
            if (digit < 0)
                break;
            code = code * (hex ? 16 : 10) + digit;
        }

        const size_t first_digit = hex ? 2 : 1;
        // For "&#65;" the loop stops at index 3, on the semicolon, with code 65, and the reference
        // passes. "&#;" stops at first_digit without a digit and fails, as does a reference cut
        // off by the end of the text.
        if (i == first_digit || i >= rest.size() || rest[i] != ';' || code > 0x10ffff)
            return false;
    }

    return true;
}

std::optional<juce::MemoryBlock> PlainXmlFile::read (const juce::File& file, juce::int64 max_size,
                                                     const juce::String& what, const XmlShape::Limits& limits)
{
    // A missing file is an ordinary case, so nothing is logged.
    if (! file.exists())
        return juce::MemoryBlock();

    const auto ignored = [&] (const juce::String& why) -> std::optional<juce::MemoryBlock>
    {
        TheLog::log_static_error (what + ": ignored " + file.getFullPathName() + ", " + why);
        return std::nullopt;
    };

    // Opening a FIFO would wait for a writer for ever.
    if (! FileHelper::is_regular_file (file))
        return ignored ("it is not a regular file");

    if (file.getSize() > max_size)
        return ignored ("it is too big");

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return ignored ("it cannot be read");

    // The file may have grown between the size test and the read.
    if (juce::int64 (bytes.getSize()) > max_size)
        return ignored ("it is too big");

    const auto* text = static_cast<const char*> (bytes.getData());
    if (! is_plain_text (text, bytes.getSize()))
        return ignored ("it is not plain XML text");

    // The framework's parser recurses per nested element: a deep file would overflow the stack.
    juce::String why;
    if (! XmlShape::is_within (text, bytes.getSize(), limits, why))
        return ignored ("its elements are out of bounds (" + why + ")");

    return bytes;
}

std::unique_ptr<juce::XmlElement> PlainXmlFile::parse (const juce::MemoryBlock& bytes, juce::StringRef root_tag)
{
    // The empty block that read gives for an absent file ends here as null, without a parse.
    if (bytes.isEmpty())
        return nullptr;

    auto xml = juce::parseXML (bytes.toString());
    if (xml == nullptr || ! xml->hasTagName (root_tag))
        return nullptr;

    return xml;
}

} // namespace tlvn
