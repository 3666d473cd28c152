/*
 * Installs pack archives and builds them from folders of presets. Installing first reads the
 * archive's end record and checks its figures against the limits, then lets juce::ZipFile open it,
 * picks the entries, compares their real sizes with the stated ones, unpacks into a hidden folder
 * and renames the files into place. The pack folder stays untouched until that last stage, so an
 * earlier failure leaves it as it was. Building copies the presets into a working folder, zips
 * that and deletes it.
 */
#include "presets/the_presets.h"

#include "core/file_helper.h"
#include "core/file_reason.h"
#include "core/the_log.h"
#include "core/the_vst.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace tlvn
{

namespace the_presets_packs_detail
{
namespace
{
// Both marks are compared after a little-endian read, so in the file the first one appears as the
// bytes 50 4b 05 06.
constexpr juce::uint32 end_of_directory_mark = 0x06054b50;
constexpr juce::uint32 directory_entry_mark = 0x02014b50;

// The ZIP reader looks this far back from the end for the end of the directory.
constexpr juce::int64 directory_search_bytes = 1048576;

juce::uint32 read_u32 (const char* p)
{
    return juce::ByteOrder::littleEndianInt (p);
}

juce::uint16 read_u16 (const char* p)
{
    return juce::ByteOrder::littleEndianShort (p);
}

/** Where the framework's ZIP reader will find the archive's directory, found the way it finds
    it, so that its cost is known before it runs: the reader takes everything from the directory
    to the end of the file into memory, and a damaged or hostile end record can point that start
    anywhere. */
struct DirectoryEnd
{
    // The other two fields mean something only when this is true. The start is as the record
    // states it, less four bytes where the step back applied, and may still lie beyond the file,
    // so the caller checks its range.
    bool found = false;
    int stated_entries = 0;
    juce::int64 directory_start = 0;
};

// Searches backwards, so the windows nearest the end are looked at first, and returns at the first
// mark it meets. It moves the stream's position and leaves it wherever the last read ended.
DirectoryEnd find_directory_end (juce::FileInputStream& in)
{
    DirectoryEnd result;
    const auto total = in.getTotalLength();
    const auto lowest = juce::jmax (juce::int64 (0), total - directory_search_bytes);

    // The reader's walk: 22 bytes at a time from the end, each window also looking 4 bytes into
    // the window after it, through a buffer that keeps what a short read left in it.
    char buffer[32] = {};
    auto read_at = [&in, total] (juce::int64 at, char* into, int count) {
        // A stated offset can be any 32-bit value. Clamped to the file's end it yields a short
        // read, which the callers below treat as no mark.
        at = juce::jlimit (juce::int64 (0), total, at);
        in.setPosition (at);
        return in.read (into, count);
    };

    auto pos = total;
    while (pos > lowest)
    {
        pos = juce::jlimit (juce::int64 (0), total, pos - 22);
        // Keeps the first four bytes of the window just searched behind the new one, so a mark
        // across the border is seen: one that starts at offset 20 has its last two bytes at 22 and
        // 23. In the first pass these are zeros.
        std::memcpy (buffer + 22, buffer, 4);
        // A file shorter than 22 bytes ends here, as it cannot hold a whole end record.
        if (read_at (pos, buffer, 22) != 22)
            return result;

        for (int i = 0; i < 22; ++i)
        {
            if (read_u32 (buffer + i) != end_of_directory_mark)
                continue;

            // Reads again from the mark itself, so that the record's fields lie at fixed offsets:
            // the entry count in the two bytes at 10, the directory's start in the four bytes at
            // 16.
            read_at (pos + i, buffer, 22);
            result.found = true;
            result.stated_entries = read_u16 (buffer + 10);
            auto start = juce::int64 (read_u32 (buffer + 16));

            // Some writers point just past the directory's first mark; the reader steps back.
            if (start >= 4)
            {
                char mark[4] = {};
                // The step back needs both proofs: no entry mark at the stated start and one four
                // bytes before it. With 1004 stated and the mark at 1000 the result is 1000; with
                // no mark at either place the stated value stays.
                if (read_at (start, mark, 4) != 4 || read_u32 (mark) != directory_entry_mark)
                    if (read_at (start - 4, mark, 4) == 4 && read_u32 (mark) == directory_entry_mark)
                        start -= 4;
            }
            result.directory_start = start;
            return result;
        }
    }
    return result;
}

/** The bytes the entry's stream gives, read up to one more than `expected`: a stream that gives
    more than its entry states stops there. */
juce::int64 count_entry_bytes (juce::ZipFile& zip, int index, juce::int64 expected)
{
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));
    // -1 differs from any stated size of zero or more, so the caller's comparison fails for a
    // stream that cannot be made.
    if (in == nullptr)
        return -1;

    std::vector<char> chunk (65536);
    juce::int64 count = 0;
    while (count <= expected)
    {
        // The extra byte is what tells a full entry from an overlong one. With 100 expected, a
        // stream of 100 ends at 100, while a longer one stops at 101; an entry stated as empty is
        // still asked for one byte.
        const auto wanted = (int) juce::jmin (juce::int64 (chunk.size()), expected + 1 - count);
        const auto got = in->read (chunk.data(), wanted);
        if (got <= 0)
            break;
        count += got;
    }
    return count;
}

bool leads_through_link (const juce::File& root, const juce::File& folder)
{
    // Climbs from the folder towards root and tests each level on the way, stopping at root
    // without testing root itself. Called with root as the folder, it gives false at once.
    for (auto p = folder; p != root && p.isAChildOf (root); p = p.getParentDirectory())
        if (p.isSymbolicLink())
            return true;
    return false;
}

bool sync_file (const juce::File& file)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The result is taken before the descriptor is closed, so closing happens whether or not the
    // sync worked.
    const bool synced = ::fsync (fd) == 0;
    ::close (fd);
    return synced;
}

juce::String entry_word (int count)
{
    return count == 1 ? "entry" : "entries";
}

juce::String megabytes (juce::int64 bytes)
{
    constexpr juce::int64 mb = 1024 * 1024;
    // Whole megabytes are shortened, so 134217728 reads "128 MB"; other figures stay exact, as in
    // "1500 bytes".
    return bytes % mb == 0 ? juce::String (bytes / mb) + " MB" : juce::String (bytes) + " bytes";
}

/** Removes the hidden unpacking folder whatever way the installation ends. */
struct Staging
{
    // Only picks the name; install_pack creates the folder later. It lies in the packs folder
    // itself, next to the pack folder, because the final rename works only within one file system.
    // The fresh Uuid keeps installations from sharing a folder.
    explicit Staging (const juce::File& packs_dir)
        : folder (packs_dir.getChildFile (".unpacking-" + juce::Uuid().toString()))
    {
    }
    ~Staging() { folder.deleteRecursively(); }

    juce::File folder;
};

/** The user's message names the pack and why; the log has its path and the system's text. */
PackInstall finish (PackInstall result, const juce::File& pack, const juce::String& reason,
                    const juce::String& system_text = {})
{
    // The result comes in by value and goes out again, so the folder, the skipped entries and the
    // number of files already in place survive into the failed result.
    result.outcome = PackInstall::Outcome::failed;
    result.message = FileReason::message ("Can't install pack", pack, reason);
    TheLog::log_static_error ("Can't install pack " + pack.getFullPathName() + ": " + reason
                              + (system_text.isNotEmpty() ? " (" + system_text + ")" : juce::String()));
    return result;
}

/** The name of the top-level sub-folder of `folder` that holds `file`; empty for a file
    directly in it. */
juce::String top_level_sub_folder (const juce::File& file, const juce::File& folder)
{
    const auto root = folder.getFullPathName();
    auto p = file.getParentDirectory();
    for (int level = 0; level < 100; ++level)
    {
        const auto parent = p.getParentDirectory();
        // Ends the climb when the file lies directly in the folder, or when the top of the file
        // system is reached, where a directory is its own parent.
        if (p.getFullPathName().equalsIgnoreCase (root) || parent == p)
            return {};
        // For a folder "Set" and the file "Set/Keys/Soft/a", the climb goes from "Soft" to "Keys",
        // whose parent is "Set", and returns "Keys".
        if (parent.getFullPathName().equalsIgnoreCase (root))
            return p.getFileName();
        p = parent;
    }
    return {};
}
} // namespace
} // namespace the_presets_packs_detail

bool ThePresets::is_pack (const juce::StringArray& paths)
{
    if (paths.isEmpty() || ! juce::File::isAbsolutePath (paths[0]))
        return false;

    const juce::File file (paths[0]);
    return FileHelper::is_regular_file (file) && file.getFileExtension() == TheVST::_pack_identifier;
}

juce::File ThePresets::pack_folder_for (const juce::File& pack, const juce::File& packs_dir)
{
    if (pack.getFullPathName().isEmpty() || pack.getFileExtension() != TheVST::_pack_identifier)
        return {};

    const auto name = pack.getFileNameWithoutExtension();
    if (name.trim().isEmpty() || name.containsOnly (".") || name.startsWithChar ('.'))
        return {};

    const auto folder = packs_dir.getChildFile (name.toUpperCase());
    // The folder must be a direct child of packs_dir. "Deep Bass.GravokPack" gives the folder
    // "DEEP BASS" there.
    return folder.getParentDirectory() == packs_dir ? folder : juce::File();
}

PackInstall ThePresets::install_pack (const juce::File& pack, const juce::File& packs_dir, const PackLimits& limits)
{
    using namespace the_presets_packs_detail;

    PackInstall result;
    const auto folder = pack_folder_for (pack, packs_dir);
    // The result still has its default outcome here, so this return reports refused, while the
    // failures from here on go through finish and report failed.
    if (! FileHelper::is_regular_file (pack) || folder == juce::File())
    {
        result.message = "The file '" + pack.getFileName() + "' is not a pack file.";
        TheLog::log_static_error ("Not a pack file: " + pack.getFullPathName());
        return result;
    }
    // Set before the first call of finish, so failed results name the folder too.
    result.folder = folder;
    TheLog::log_static_msg ("Install pack " + pack.getFullPathName() + " into " + folder.getFullPathName());

    // ---- What the archive costs, before the ZIP reader sees it.
    {
        // The block closes this stream before the ZIP reader opens the same file.
        juce::FileInputStream in (pack);
        if (in.failedToOpen())
            return finish (result, pack, "the file cannot be read.");

        const auto total = in.getTotalLength();
        // A first bound on the file as it lies on disk: with the default limits, 2048 MB of
        // content plus 16 MB of directory.
        if (total > limits.max_total_bytes + limits.max_directory_bytes)
            return finish (result, pack, "the file is larger than " + megabytes (limits.max_total_bytes) + ".");

        const auto end = find_directory_end (in);
        if (! end.found || end.directory_start < 0 || end.directory_start >= total)
            return finish (result, pack, "the file is not a readable ZIP archive.");
        // Counts from the directory's start to the end of the file, not the size the record gives,
        // because that whole stretch is what the reader loads.
        if (total - end.directory_start > limits.max_directory_bytes)
            return finish (result, pack, "its directory is larger than " + megabytes (limits.max_directory_bytes) + ".");
        if (end.stated_entries > limits.max_entries)
            return finish (result, pack, "it holds more than " + juce::String (limits.max_entries) + " entries.");
        if (end.stated_entries == 0)
            return finish (result, pack, "it holds no files.");
    }

    juce::ZipFile zip (pack);
    // The end record stated at least one entry, so none here means that the reader could not make
    // sense of the directory.
    if (zip.getNumEntries() == 0)
        return finish (result, pack, "the file is not a readable ZIP archive.");

    // The packs folder, and the factory folder above it, are made by the first installation.
    if (! packs_dir.isDirectory())
    {
        const auto made = packs_dir.createDirectory();
        if (made.failed() || ! packs_dir.isDirectory())
            return finish (result, pack, "the folder \"" + packs_dir.getFileName() + "\" cannot be made: "
                                             + FileReason::for_folder (packs_dir, made) + ".");
    }

    // ---- Which entries are unpacked, and what they cost.
    Staging staging (packs_dir);
    // Holds entry indexes, folder entries included, while files counts only the entries that are
    // files; an archive of nothing but folders is therefore refused below.
    juce::Array<int> wanted;
    juce::int64 stated_total = 0;
    int files = 0;

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        // Backslashes count as separators in the tests below, so a name written with them is
        // judged by the same path parts.
        const auto name = entry->filename.replaceCharacter ('\\', '/');
        if (name.isEmpty() || name.upToFirstOccurrenceOf ("/", false, false) == "__MACOSX")
            continue;

        juce::String why;
        // The first test that applies gives the reason. For the last one, "../a" resolves to a
        // place beside the hidden folder and is left out, while "x/../a" resolves to a file inside
        // it and is kept.
        if (entry->isSymbolicLink)
            why = "is a symbolic link";
        else if (juce::File::isAbsolutePath (name))
            why = "is an absolute path";
        else if (! staging.folder.getChildFile (name).isAChildOf (staging.folder))
            why = "leads outside the pack folder";

        if (why.isNotEmpty())
        {
            result.skipped.add (name + " " + why);
            TheLog::log_static_error ("Pack entry left out: " + name + " " + why);
            continue;
        }

        wanted.add (i);
        // Folder entries are unpacked but have no size to add. Only files are moved into place
        // later, so an empty folder does not reach the pack folder.
        if (name.endsWithChar ('/'))
            continue;

        ++files;
        if (entry->uncompressedSize > limits.max_entry_bytes)
            return finish (result, pack, "entry " + name + " unpacks to more than " + megabytes (limits.max_entry_bytes) + ".");
        // The entry was checked by itself first, so each step adds at most max_entry_bytes to a
        // sum still within the limit. By default, sixteen entries of 128 MB make exactly 2048 MB
        // and pass; one more byte fails.
        stated_total += entry->uncompressedSize;
        if (stated_total > limits.max_total_bytes)
            return finish (result, pack, "it unpacks to more than " + megabytes (limits.max_total_bytes) + ".");
    }

    if (files == 0)
        return finish (result, pack, result.skipped.isEmpty() ? juce::String ("it holds no files.")
                                                                : "entry " + result.skipped[0] + ".");

    // The stated sizes bound nothing by themselves: a deflated stream may give far more than its
    // entry states. Each stream is read once up to one byte past its stated size first.
    for (const auto i : wanted)
    {
        const auto* entry = zip.getEntry (i);
        // Tests the name as stored, where either separator may end a folder entry, since the
        // converted name belongs to the loop above.
        if (entry->filename.endsWithChar ('/') || entry->filename.endsWithChar ('\\'))
            continue;
        // Both directions count as damage: a stream that ends early gives fewer bytes, an overlong
        // one gives one more. This pass writes nothing to disk.
        if (count_entry_bytes (zip, i, entry->uncompressedSize) != entry->uncompressedSize)
            return finish (result, pack, "entry " + entry->filename + " is damaged.");
    }

    // ---- Unpacking, into the hidden folder beside the pack folder.
    if (! staging.folder.createDirectory())
        return finish (result, pack, "can't create the folder \"" + staging.folder.getFileName() + "\"");

    for (const auto i : wanted)
    {
        // Entries go in archive order, so of two with the same name the later one remains.
        const auto done = zip.uncompressEntry (i, staging.folder, juce::ZipFile::OverwriteFiles::yes,
                                               juce::ZipFile::FollowSymlinks::no);
        // Returning here leaves the pack folder as it was, and the Staging object deletes what was
        // unpacked so far.
        if (done.failed())
            return finish (result, pack, FileReason::for_system_text (done.getErrorMessage(), false, "unpacking failed"),
                           done.getErrorMessage());
    }

    // ---- Into place, each file replacing its namesake in one step.
    if (folder.exists() && ! folder.isDirectory())
        return finish (result, pack, "\"" + folder.getFileName() + "\" is not a folder.");

    // The list is complete before the first file moves, because renaming files out of a folder
    // while iterating over it could upset the walk. Sorting makes the order independent of the
    // file system.
    juce::Array<juce::File> unpacked;
    for (const auto& entry : juce::RangedDirectoryIterator (staging.folder, true, "*", juce::File::findFiles,
                                                                     juce::File::FollowSymlinks::no))
        unpacked.add (entry.getFile());
    unpacked.sort();

    for (const auto& file : unpacked)
    {
        // The path below the hidden folder is kept: "Keys/Warm.gravok" there becomes
        // "Keys/Warm.gravok" in the pack folder.
        const auto relative = file.getRelativePathFrom (staging.folder);
        const auto target = folder.getChildFile (relative);
        const auto target_folder = target.getParentDirectory();

        if (! target_folder.createDirectory())
            return finish (result, pack, "can't create " + target_folder.getFullPathName());

        // Looks at folders that already stood in the pack folder, which the checks on entry names
        // could not know about. The file is skipped and the installation goes on.
        if (leads_through_link (folder, target_folder))
        {
            result.skipped.add (relative + " leads through a symbolic link");
            TheLog::log_static_error ("Pack entry left out: " + relative + " leads through a symbolic link");
            continue;
        }

        // A rename cannot put a file in place of a folder, so this case gets its own message.
        if (target.isDirectory())
            return finish (result, pack, target.getFullPathName() + " is a folder.");

        // Asks for the contents to reach the disk before the name points at them. It is a best
        // effort: a failed sync does not stop the installation.
        sync_file (file);
        // On one file system the rename swaps the file in whole, so a reader finds either the old
        // or the new one. If it fails midway, the files moved before stay, and files_installed
        // says how many.
        if (std::rename (file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
            return finish (result, pack, "can't write " + target.getFullPathName() + ": " + juce::String (std::strerror (errno)));
        ++result.files_installed;
    }

    // Entries under this name were passed over above, so a folder found here was in the pack
    // folder before.
    const auto mac_folder = folder.getChildFile ("__MACOSX");
    if (mac_folder.isDirectory())
        mac_folder.deleteRecursively();

    // Each unpacked file was either moved or noted as skipped, so with none moved the first note
    // gives the reason.
    if (result.files_installed == 0)
        return finish (result, pack, "entry " + result.skipped[0] + ".");

    TheLog::log_static_msg ("Installed pack " + pack.getFullPathName() + ": " + juce::String (result.files_installed)
                            + " files");

    if (result.skipped.isEmpty())
    {
        result.outcome = PackInstall::Outcome::installed;
        result.message = "Installed pack - access via main patch menu.";
    }
    else
    {
        // PackInstall::is_error is true for this outcome although files were installed. With two
        // entries left out the text reads "without 2 unsafe entries" and gives the first one's
        // reason.
        result.outcome = PackInstall::Outcome::partly;
        result.message = "Installed pack without " + juce::String (result.skipped.size()) + " unsafe "
                         + entry_word (result.skipped.size()) + ": " + result.skipped[0] + ".";
    }
    return result;
}

std::pair<juce::File, juce::String> ThePresets::_create_pack_or_tut_from_folder_of_presets (juce::File folder, bool)
{
    using namespace the_presets_packs_detail;

    const juce::String kind = "Pack";
    auto step = [&kind] (const juce::String& text) { TheLog::log_static_msg ("Create " + kind + text); };

    if (! folder.isDirectory())
        return { {}, "This is not a directory of presets." };

    step (": collect presets...");
    const auto presets = FileHelper::find_all_files_in_dir_matching_extensions (folder, true,
                                                                                TheVST::_valid_load_preset_suffixes);
    if (presets.isEmpty())
        return { {}, "The directory does not contain any preset." };

    // A fresh folder of its own: never the source, nor one that holds it, nor the user's files.
    step (": create temp dir for the " + kind + "...");
    // The leading dot hides the working folder, and the Uuid gives each run its own.
    const auto rendered = TheVST::get_rendered_sounds_dir();
    const auto working = rendered.getChildFile (".packing-" + juce::Uuid().toString());
    working.createDirectory();
    if (! working.isDirectory())
        return { {}, "Can't create the directory for the " + kind + ": " + working.getFullPathName() };

    // Error returns after the working folder exists go through here, so that it is removed; the
    // earlier ones have nothing to clean up.
    auto fail = [&working] (const juce::String& error) -> std::pair<juce::File, juce::String> {
        working.deleteRecursively();
        return { {}, error };
    };

    step (": iterate presets ...");
    for (const auto& preset : presets)
    {
        // Deeper levels are flattened: "Keys/Soft/a" and "Keys/b" both land in "Keys".
        const auto sub = top_level_sub_folder (preset, folder);
        const auto destination = sub.isEmpty() ? working : working.getChildFile (sub);
        if (! destination.isDirectory())
            destination.createDirectory();
        if (! destination.isDirectory())
            return fail ("Can't create the sub-directory for the " + kind + ": " + destination.getFullPathName());

        const auto copy = destination.getChildFile (preset.getFileName());
        // Flattening can bring two files of one name together, such as "Keys/Soft/a" and
        // "Keys/Hard/a". That stops the run instead of letting one replace the other.
        if (copy.exists())
            return fail ("Duplicate preset file name: " + copy.getFullPathName());
        if (! preset.copyFileTo (copy))
            return fail ("Can't copy " + preset.getFullPathName());
        // Gives the copy the source's time, which the builder then takes over for the archive
        // entry.
        copy.setLastModificationTime (preset.getLastModificationTime());
    }

    step (": create zipfile ...");
    // addFile only notes the files; their contents are read during writeToStream, so the working
    // folder must stay until the archive is written.
    juce::ZipFile::Builder builder;
    for (const auto& file : FileHelper::find_child_files (working, true, false))
        builder.addFile (file, 7, file.getRelativePathFrom (working).replaceCharacter ('\\', '/'));

    step (": write zipfile ...");
    const auto name = FileHelper::validate_filename (folder.getFileName(), kind, 200);
    const auto pack = rendered.getChildFile (name + TheVST::_pack_identifier);

    // Set inside the callback, because write_replacing reports on the file as a whole and the
    // builder's own result would be lost.
    bool zipped = false;
    juce::String failed_step, error;
    const bool written = FileHelper::write_replacing (
        pack, [&builder, &zipped] (juce::OutputStream& out) { zipped = builder.writeToStream (out, nullptr); },
        failed_step, error);

    if (! written)
        TheLog::log_static_error ("Can't write " + pack.getFullPathName() + " (" + failed_step + "): " + error);
    const auto reason = FileReason::for_system_text (error, false, {});
    if (! written && failed_step == "open")
        return fail (FileReason::message ("Can't save", pack, reason));
    if (! written || ! zipped)
    {
        // The file was written but the builder reported failure, so the incomplete archive is
        // deleted rather than left under the pack's name.
        if (written)
            pack.deleteFile();
        return fail (FileReason::message ("Can't zip", pack, reason));
    }

    step (": cleanup ...");
    working.deleteRecursively();
    return { pack, {} };
}

} // namespace tlvn
