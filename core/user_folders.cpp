#include "core/user_folders.h"

#include <cstdlib>

namespace tlvn
{

namespace user_folders_detail
{
namespace
{
juce::File from_environment (const char* variable, const char* default_below_home)
{
    // Relative values are invalid by the XDG rules and are ignored.
    if (const char* value = std::getenv (variable); value != nullptr && value[0] == '/')
        return juce::File (juce::String (juce::CharPointer_UTF8 (value)));

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (default_below_home);
}
} // namespace
} // namespace user_folders_detail

juce::File UserFolders::data_home()
{
    return user_folders_detail::from_environment ("XDG_DATA_HOME", ".local/share");
}

juce::File UserFolders::state_home()
{
    return user_folders_detail::from_environment ("XDG_STATE_HOME", ".local/state");
}

} // namespace tlvn
