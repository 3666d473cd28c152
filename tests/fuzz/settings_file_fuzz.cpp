// The user's settings file as an instance reads it at start and at every reload: whatever the file
// holds, reading ends, and a key either reads from the file or falls back to its default.

#include "fuzz/own_data_home.h"
#include "state/ids.h"
#include "state/settings_file.h"

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static tlvn::fuzz::OwnDataHome home ("settings_fuzz");

    const auto file = tlvn::SettingsFile::get_file();
    if (! tlvn::fuzz::write_input (file, data, size))
        return 0;

    tlvn::SettingsFile settings;
    settings.reload();

    if (settings.getAllProperties().size() > int (size))
        __builtin_trap();

    // Reading never writes: a file it cannot read is only set aside, as it was.
    const auto aside = file.getSiblingFile (file.getFileName() + tlvn::SettingsFile::unreadable_suffix);
    const auto kept = file.existsAsFile() ? file : aside;
    if (settings.needs_to_be_saved() || kept.getSize() != juce::int64 (size) || (file.existsAsFile() && aside.exists()))
        __builtin_trap();
    aside.deleteFile();

    (void) settings.get_bool (tlvn::ID::HIGH_CONTRAST_MODE);
    (void) settings.get_double (tlvn::ID::DEFAULT_UI_SCALE);
    (void) settings.get_text (tlvn::ID::LAST_TUTORIAL);
    return 0;
}
