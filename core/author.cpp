#include "core/author.h"

#include "core/file_helper.h"
#include "core/the_log.h"
#include "the_plugin/the_vst.h"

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
} // namespace

Author::Author()
    : _properties (TheVST::get_plugin_user_dir().getChildFile (file_name), author_file_options())
{
}

void Author::reload()
{
    // A change the author page made but the timer has not saved yet must not be lost.
    _properties.saveIfNeeded();

    // The framework's reload only adds what the file holds: an entry removed from the file would
    // live on here.
    _properties.getAllProperties().clear();

    const auto file = _properties.getFile();
    if (file.getSize() > max_file_size)
    {
        TheLog::log_static_error ("Author: ignored " + file.getFullPathName() + ", it is too big to be an author file");
        return;
    }

    _properties.reload();
}

juce::String Author::get_name()
{
    const auto fallback = account_name();
    reload();
    return _validated_name (_properties.getValue (name_key, fallback));
}

juce::String Author::_validated_name (juce::String name)
{
    return FileHelper::validate_filename (name, fallback_name);
}

} // namespace tlvn
