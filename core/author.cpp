#include "core/author.h"

#include "core/file_helper.h"
#include "core/plain_xml_file.h"
#include "core/the_log.h"
#include "core/the_vst.h"


namespace tlvn
{

namespace author_detail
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
} // namespace
} // namespace author_detail

juce::File Author::get_file()
{
    return TheVST::get_plugin_user_dir().getChildFile (file_name);
}

bool Author::is_readable (const juce::File& file)
{
    return PlainXmlFile::read (file, max_file_size, "Author").has_value();
}

juce::PropertiesFile& Author::get_properties()
{
    if (_properties == nullptr)
        _properties = std::make_unique<juce::PropertiesFile> (get_file(), author_detail::author_file_options());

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
    const auto fallback = author_detail::account_name();
    const auto* properties = reload();
    return _validated_name (properties != nullptr ? properties->getValue (name_key, fallback) : fallback);
}

bool Author::store_name (const juce::String& name)
{
    auto* properties = reload();
    if (properties == nullptr)
        return false;
    properties->setValue (name_key, _validated_name (name));
    return properties->save();
}

juce::String Author::_validated_name (juce::String name)
{
    return FileHelper::validate_filename (name, fallback_name);
}

} // namespace tlvn
