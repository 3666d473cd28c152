// Pack files as a user downloads and drops them: any bytes under the pack suffix. Whatever the
// archive holds, the installation writes only into the pack's own folder, never through a link,
// and leaves the presets installed before it untouched.

#include "core/the_log.h"
#include "core/the_vst.h"
#include "fuzz/own_data_home.h"
#include "presets/the_presets.h"

#include <cstdint>

namespace tlvn
{
namespace pack_install_fuzz
{

bool everything_in_place (const juce::File& home, const juce::File& folder, const juce::File& kept, const juce::File& pack)
{
    for (const auto& entry : juce::RangedDirectoryIterator (home, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto file = entry.getFile();
        const bool inside = file.isAChildOf (folder);
        if (inside && file.isSymbolicLink())
            return false;
        if (entry.isDirectory())
            continue;
        if (! inside && file != kept && file != pack && file != TheLog::get_log_file())
            return false;
    }

    // No unpacking folder stays behind.
    for (const auto& child : TheVST::get_packs_dir().findChildFiles (juce::File::findFilesAndDirectories, false))
        if (child.getFileName().startsWithChar ('.'))
            return false;
    return true;
}

} // namespace pack_install_fuzz
} // namespace tlvn

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tlvn;
    static fuzz::OwnDataHome home ("pack_install_fuzz");

    const auto packs = TheVST::get_packs_dir();
    const auto kept = packs.getChildFile ("KEPT/Kept.gravok");
    static const juce::String kept_text = "installed before";
    if (! kept.existsAsFile() || kept.loadFileAsString() != kept_text)
    {
        kept.getParentDirectory().createDirectory();
        kept.replaceWithText (kept_text);
    }

    const auto pack = home.folder.getChildFile ("downloads/Fuzz.GravokPack");
    if (! fuzz::write_input (pack, data, size))
        return 0;

    // Small enough for many runs a second; the checks are the same at any size.
    PackLimits limits;
    limits.max_entries = 64;
    limits.max_entry_bytes = 256 * 1024;
    limits.max_total_bytes = 1024 * 1024;
    limits.max_directory_bytes = 64 * 1024;

    const auto result = ThePresets::install_pack (pack, packs, limits);
    const auto folder = packs.getChildFile ("FUZZ");

    if (result.folder != folder || result.message.isEmpty())
        __builtin_trap();
    if (result.outcome == PackInstall::Outcome::refused)
        __builtin_trap();
    if (result.outcome == PackInstall::Outcome::partly && (result.files_installed == 0 || result.skipped.isEmpty()))
        __builtin_trap();
    if (result.outcome == PackInstall::Outcome::installed && (result.files_installed == 0 || ! result.skipped.isEmpty()))
        __builtin_trap();
    if (result.files_installed > limits.max_entries)
        __builtin_trap();
    if (! pack_install_fuzz::everything_in_place (home.folder, folder, kept, pack))
        __builtin_trap();
    if (kept.loadFileAsString() != kept_text)
        __builtin_trap();

    folder.deleteRecursively();
    return 0;
}
