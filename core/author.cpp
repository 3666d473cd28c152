#include "core/author.h"

#include "core/file_helper.h"
#include "core/the_log.h"
#include "core/the_vst.h"

#include <cstring>
#include <string_view>

namespace tlvn
{

namespace
{
juce::PropertiesFile::Options author_file_options()
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 3000;
    return options;
}

juce::String account_name()
{
    auto name = juce::SystemStats::getLogonName();

    if (name.isEmpty())
        name = juce::SystemStats::getFullUserName();

    return name.isEmpty() ? juce::String (Author::fallback_name) : name;
}

/** Text as the framework's property files write it: UTF-8 without NUL, no "<!" (declarations,
    comments, CDATA), "<?" only for the leading XML declaration, and "&" only in the five named
    escapes and in numeric ones. Nothing else reaches the framework's XML reader, which runs past
    the end of malformed UTF-8, never returns from some malformed escapes and from processing
    instructions between text, and follows document type declarations to other files. */
bool is_plain_xml_text (const char* text, size_t size)
{
    if (size == 0)
        return true;

    if (std::memchr (text, 0, size) != nullptr || ! juce::CharPointer_UTF8::isValidString (text, int (size)))
        return false;

    // The declaration the framework writes first is the only "<?" there is.
    const std::string_view all (text, size);
    if (all.find ("<!") != std::string_view::npos || all.find ("<?", 1) != std::string_view::npos)
        return false;

    for (auto amp = all.find ('&'); amp != std::string_view::npos; amp = all.find ('&', amp + 1))
    {
        const auto rest = all.substr (amp + 1);

        bool named = false;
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
        if (i == first_digit || i >= rest.size() || rest[i] != ';' || code > 0x10ffff)
            return false;
    }

    return true;
}
} // namespace

juce::File Author::get_file()
{
    return TheVST::get_plugin_user_dir().getChildFile (file_name);
}

bool Author::is_readable (const juce::File& file)
{
    if (! file.existsAsFile())
        return true; // nothing to read: every entry is missing

    // Opening a FIFO would wait for a writer for ever.
    if (! FileHelper::is_regular_file (file))
    {
        TheLog::log_static_error ("Author: ignored " + file.getFullPathName() + ", it is not a regular file");
        return false;
    }

    // The framework reads the whole file whenever it loads it.
    if (file.getSize() > max_file_size)
    {
        TheLog::log_static_error ("Author: ignored " + file.getFullPathName() + ", it is too big to be an author file");
        return false;
    }

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return false;

    if (! is_plain_xml_text (static_cast<const char*> (bytes.getData()), bytes.getSize()))
    {
        TheLog::log_static_error ("Author: ignored " + file.getFullPathName() + ", it is not an author file");
        return false;
    }

    return true;
}

juce::PropertiesFile& Author::get_properties()
{
    if (_properties == nullptr)
        _properties = std::make_unique<juce::PropertiesFile> (get_file(), author_file_options());

    return *_properties;
}

juce::PropertiesFile* Author::reload()
{
    const auto file = get_file();
    if (! is_readable (file))
        return nullptr;

    if (_properties == nullptr)
        return &get_properties(); // which has just read the file

    // A change the author page made but the timer has not saved yet must not be lost.
    _properties->saveIfNeeded();

    // The framework's reload only adds what the file holds: an entry removed from the file would
    // live on here.
    _properties->getAllProperties().clear();
    _properties->reload();
    return _properties.get();
}

juce::String Author::get_name()
{
    const auto fallback = account_name();
    const auto* properties = reload();
    return _validated_name (properties != nullptr ? properties->getValue (name_key, fallback) : fallback);
}

juce::String Author::_validated_name (juce::String name)
{
    return FileHelper::validate_filename (name, fallback_name);
}

} // namespace tlvn
