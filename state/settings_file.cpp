/*
 * Keeps the settings in memory as text by key and mirrors them to one XML file. Loading runs from
 * the bytes through a check of the root tag into the property set; a change runs the other way,
 * from propertyChanged through save, which writes the whole set. A flag marks a change that has
 * not reached the disk: it goes up before a write and comes down only after a complete one, so
 * save_if_needed, and with it the destructor, can try again. Missing keys are answered by the
 * default functions and are not stored.
 */
#include "state/settings_file.h"

#include "core/file_helper.h"
#include "core/plain_xml_file.h"
#include "core/the_log.h"
#include "core/the_vst.h"
#include "state/ids.h"

#include <sys/stat.h>

namespace tlvn
{

namespace settings_file_detail
{
namespace
{
// The framework's XML property form, which the file keeps.
constexpr const char* file_tag = "PROPERTIES";
constexpr const char* value_tag = "VALUE";
constexpr const char* name_attribute = "name";
constexpr const char* value_attribute = "val";

// Ignores case because the property set does too; otherwise a key in another spelling would find
// its stored value but not its default.
bool is_key (juce::StringRef key, const juce::Identifier& id)
{
    return juce::String (key).equalsIgnoreCase (id.toString());
}
} // namespace
} // namespace settings_file_detail

SettingsFile::SettingsFile()
    : juce::PropertySet (true)
{
    reload();
}

SettingsFile::~SettingsFile()
{
    save_if_needed();
}

juce::File SettingsFile::get_file()
{
    return TheVST::get_plugin_user_dir().getChildFile (TheVST::_plugin_name + file_suffix);
}

void SettingsFile::reload()
{
    const auto file = get_file();
    const auto bytes = PlainXmlFile::read (file, max_file_size, "Settings");
    // Bytes that are present but empty are no error: the settings stay as they are and the file is
    // not moved. Only a failed read or a failed parse goes on to set_aside_unreadable.
    if (bytes.has_value() && bytes->isEmpty())
        return;

    const auto xml = bytes.has_value() ? PlainXmlFile::parse (*bytes, settings_file_detail::file_tag) : nullptr;
    if (xml == nullptr)
    {
        if (bytes.has_value())
            TheLog::log_static_error ("Settings: ignored " + file.getFullPathName() + ", it is not a settings file");
        set_aside_unreadable (file);
        return;
    }

    // Set directly, not through setValue: reading is no change to write back.
    const juce::ScopedLock sl (getLock());
    for (auto* entry : xml->getChildWithTagNameIterator (settings_file_detail::value_tag))
    {
        const auto name = entry->getStringAttribute (settings_file_detail::name_attribute);
        if (name.isEmpty())
            continue;

        // The framework's writer keeps a value that is itself XML as a child element.
        const auto value = entry->getFirstChildElement() != nullptr
                               ? entry->getFirstChildElement()->toString (
                                   juce::XmlElement::TextFormat().singleLine().withoutHeader())
                               : entry->getStringAttribute (settings_file_detail::value_attribute);
        // A key already held is replaced, so when the file lists a name twice, even in different
        // case, the later entry wins.
        getAllProperties().set (name, value);
    }
}

void SettingsFile::set_aside_unreadable (const juce::File& file)
{
    // Only a file: the next write would replace it with the defaults and lose what it held. A
    // folder or anything else in the way makes that write fail instead.
    struct stat status;
    // stat follows links, so a link to a regular file counts as one. When stat fails, as it does
    // for a missing file, nothing is moved.
    if (::stat (file.getFullPathName().toRawUTF8(), &status) != 0 || ! S_ISREG (status.st_mode))
        return;

    // Takes the first free name, so a file set aside earlier is not overwritten.
    const auto aside = file.getSiblingFile (file.getFileName() + unreadable_suffix).getNonexistentSibling (false);
    if (file.moveFileTo (aside))
        TheLog::log_static_error ("Settings: set aside the unreadable " + file.getFullPathName() + " as "
                                  + aside.getFileName());
    else
        TheLog::log_static_error ("Settings: could not set aside the unreadable " + file.getFullPathName());
}

bool SettingsFile::default_bool (juce::StringRef key)
{
    return settings_file_detail::is_key (key, ID::DISABLE_OPEN_GL) || settings_file_detail::is_key (key, ID::REMEMBER_UI_DIMENSIONS)
           || settings_file_detail::is_key (key, ID::SHOW_TOOLTIPS);
}

double SettingsFile::default_double (juce::StringRef key)
{
    return settings_file_detail::is_key (key, ID::DEFAULT_UI_SCALE) ? 1.0 : 0.0;
}

juce::String SettingsFile::default_text (juce::StringRef key)
{
    if (settings_file_detail::is_key (key, ID::INIT_PATCH))
        return TheVST::get_init_patch_file().getFullPathName();
    if (settings_file_detail::is_key (key, ID::LAST_AUDIO_IMPORT_DIR))
        return TheVST::get_plugin_factory_dir().getChildFile ("SAMPLES").getFullPathName();
    if (settings_file_detail::is_key (key, ID::USER_PATCH_SAVE_DIR))
        return TheVST::get_user_presets_dir().getFullPathName();
    return {};
}

bool SettingsFile::get_bool (juce::StringRef key) const
{
    return getBoolValue (key, default_bool (key));
}

// The default stands in for a missing key only, not for bad text: DEFAULT_UI_SCALE reads 1.0 when
// missing, 1.25 when stored as "1.25", and 0 when its text holds no number.
double SettingsFile::get_double (juce::StringRef key) const
{
    return getDoubleValue (key, default_double (key));
}

juce::String SettingsFile::get_text (juce::StringRef key) const
{
    // The default may build a folder path: only for a missing key.
    return containsKey (key) ? getValue (key) : default_text (key);
}

// The property set calls this from its setters when a value really changed; setting the same text
// again writes nothing. The flag is raised first, so that a failed save leaves the change pending.
void SettingsFile::propertyChanged()
{
    _needs_writing = true;
    save();
}

bool SettingsFile::save()
{
    juce::XmlElement doc (settings_file_detail::file_tag);
    {
        // Covers the copy into the document only; this scope ends before the disk is touched. A
        // setter that led here already holds this lock, which works because it is recursive.
        const juce::ScopedLock sl (getLock());
        const auto& all = getAllProperties();
        for (int i = 0; i < all.size(); ++i)
        {
            auto* entry = doc.createNewChildElement (settings_file_detail::value_tag);
            entry->setAttribute (settings_file_detail::name_attribute, all.getAllKeys()[i]);
            // A value that is itself XML is also written as attribute text, with its markup
            // escaped. The entry then has no child element, so reload takes the value from the
            // attribute.
            entry->setAttribute (settings_file_detail::value_attribute, all.getAllValues()[i]);
        }
    }

    const auto file = get_file();
    juce::String failed_step, error;
    // The folder comes first: if it cannot be created, the write is not tried.
    const bool written = file.getParentDirectory().createDirectory().wasOk()
                         && FileHelper::write_replacing (
                             file, [&doc] (juce::OutputStream& out) { doc.writeTo (out); }, failed_step, error);

    if (! written)
    {
        TheLog::log_static_error ("Settings: could not write " + file.getFullPathName() + " (" + failed_step + ": "
                                  + error + ")");
        return false;
    }

    _needs_writing = false;
    return true;
}

} // namespace tlvn
