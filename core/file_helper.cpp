#include "core/file_helper.h"

#include "core/file_reason.h"
#include "core/sort_helper.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <regex>
#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <utility>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace tlvn
{

namespace file_helper_detail
{
namespace
{
/** fsync() of a file or folder by path; false, with errno set, when it cannot be done. */
bool sync_path (const juce::String& path, int flags)
{
    const int fd = ::open (path.toRawUTF8(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;

    const bool synced = ::fsync (fd) == 0;
    const int saved = errno;
    ::close (fd);
    errno = saved;
    return synced;
}
/** Folders deeper than this below a listed folder are not entered. */
constexpr size_t max_listing_depth = 128;

/** Appends the regular files of the open folder `fd` (named `path`, taken over and closed),
    through links, hidden names skipped, and with `recursive` those of its sub-folders. The entry
    types that reading the folder gives save a stat per file: a library of ten thousand presets
    is listed at every opening of a menu. `ancestors` are the folders being listed around this
    one: a link back to one of them is not followed. A FIFO, socket or device is no file to load,
    and one named like a preset would hang a reader. */
void list_regular_files (int fd, const juce::String& path, bool recursive, std::vector<std::pair<dev_t, ino_t>>& ancestors,
                         juce::Array<juce::File>& out)
{
    struct stat own = {};
    if (::fstat (fd, &own) != 0)
    {
        ::close (fd);
        return;
    }
    DIR* dir = ::fdopendir (fd);
    if (dir == nullptr)
    {
        ::close (fd);
        return;
    }
    ancestors.emplace_back (own.st_dev, own.st_ino);

    while (const auto* entry = ::readdir (dir))
    {
        const char* name = entry->d_name;
        if (name[0] == '.')
            continue;

        bool is_file = entry->d_type == DT_REG;
        bool is_dir = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
        {
            struct stat info = {};
            if (::fstatat (::dirfd (dir), name, &info, 0) != 0)
                continue;
            is_file = S_ISREG (info.st_mode);
            is_dir = S_ISDIR (info.st_mode);
        }

        const auto child = path + "/" + juce::String::fromUTF8 (name);
        if (is_file)
        {
            out.add (juce::File::createFileWithoutCheckingPath (child));
            continue;
        }
        if (! is_dir || ! recursive || ancestors.size() >= max_listing_depth)
            continue;

        const int sub = ::openat (::dirfd (dir), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (sub < 0)
            continue;
        struct stat sub_info = {};
        const bool is_ancestor = ::fstat (sub, &sub_info) != 0
                                 || std::find (ancestors.begin(), ancestors.end(), std::make_pair (sub_info.st_dev, sub_info.st_ino))
                                        != ancestors.end();
        if (is_ancestor)
            ::close (sub);
        else
            list_regular_files (sub, child, true, ancestors, out);
    }

    ancestors.pop_back();
    ::closedir (dir);
}

} // namespace
} // namespace file_helper_detail

juce::String FileHelper::validate_filename (juce::String name, juce::String fallback, int max_length, bool)
{
    name = name.removeCharacters ("\"#@,;:<>*^|?\\/");

    // Control characters (C0, DEL and C1) break the one-path-per-line collection files and
    // cannot be typed back by a user.
    juce::String printable;
    printable.preallocateBytes (name.getNumBytesAsUTF8());
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c >= 0x20 && ! (c >= 0x7f && c < 0xa0))
            printable << juce::String::charToString (c);
    }
    name = printable;

    if (max_length >= 0 && name.length() > max_length)
        name = name.substring (0, max_length);

    // A leading dot hides the file (the patch looks lost), and "." or ".." name a folder.
    name = name.trim();
    while (name.startsWithChar ('.'))
        name = name.substring (1).trimStart();

    if (name.isEmpty())
        return fallback.trim();

    return name;
}

bool FileHelper::is_regular_file (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return false;

    struct stat info = {};
    return ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

juce::StringArray FileHelper::audio_format_extensions()
{
    return { ".wav", ".aiff", ".aif", ".flac", ".ogg", ".mp3" };
}

bool FileHelper::has_audio_format_extension (const juce::File& file)
{
    const auto path = file.getFullPathName().toUpperCase();

    for (const auto& extension : audio_format_extensions())
        if (path.endsWith (extension.toUpperCase()))
            return true;

    return false;
}

juce::Array<juce::File> FileHelper::find_child_files (const juce::File& folder, bool recursive, bool sorted)
{
    if (! folder.isDirectory())
        return {};

    juce::Array<juce::File> files;
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::vector<std::pair<dev_t, ino_t>> ancestors;
    file_helper_detail::list_regular_files (fd, folder.getFullPathName(), recursive, ancestors, files);

    if (sorted)
        SortHelper::sort (files);

    return files;
}

juce::Array<juce::File> FileHelper::find_child_dirs (const juce::File& folder, bool, bool sorted)
{
    if (! folder.isDirectory())
        return {};

    auto dirs = folder.findChildFiles (juce::File::findDirectories | juce::File::ignoreHiddenFiles, false, "*",
                                       juce::File::FollowSymlinks::noCycles);
    if (sorted)
    {
        std::stable_sort (dirs.begin(), dirs.end(), [] (const juce::File& a, const juce::File& b) {
            return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
        });
    }

    return dirs;
}

juce::Array<juce::File> FileHelper::find_all_files_in_dir_matching_extensions (const juce::File& folder,
                                                                              bool recursive,
                                                                              juce::StringArray patterns)
{
    return filter_with_wildcards (find_child_files (folder, recursive, true), patterns);
}

juce::Array<juce::File> FileHelper::filter_with_wildcards (const juce::Array<juce::File, juce::DummyCriticalSection, 0>& files,
                                                           juce::StringArray patterns)
{
    if (patterns.isEmpty())
        patterns.add ("*.*");

    // Upper-cased once; "*.*" stands for everything.
    juce::StringArray endings;
    for (const auto& pattern : patterns)
    {
        if (pattern == "*.*")
            return files;

        endings.add ((pattern.startsWithChar ('*') ? pattern.substring (1) : pattern).toUpperCase());
    }

    juce::Array<juce::File> result;
    for (const auto& file : files)
    {
        const auto path = file.getFullPathName().toUpperCase();

        for (const auto& ending : endings)
        {
            if (path.endsWith (ending))
            {
                result.add (file);
                break;
            }
        }
    }

    return result;
}

juce::String FileHelper::_find_file_relative_to_existing (juce::String path, bool, juce::StringArray patterns, int offset)
{
    const auto folder_part = path.upToLastOccurrenceOf (juce::File::getSeparatorString(), false, false);
    if (folder_part.isEmpty() || ! path.contains (juce::File::getSeparatorString()))
        return path;

    // Relative paths are taken from the working folder, as any file API would.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto folder = cwd.getChildFile (folder_part);
    if (! folder.isDirectory())
        return path;

    const auto files = find_all_files_in_dir_matching_extensions (folder, false, patterns);
    const juce::int64 n = files.size();
    if (n == 0)
        return path;

    const auto absolute = cwd.getChildFile (path).getFullPathName();
    juce::int64 index = -juce::int64 (offset);
    for (int i = 0; i < files.size(); ++i)
    {
        if (files.getReference (i).getFullPathName().equalsIgnoreCase (absolute))
        {
            index = i;
            break;
        }
    }

    const juce::int64 position = juce::int64 (offset) + n + index;
    if (position < 0)
        return {};

    return files.getReference (int (position % n)).getFullPathName();
}

juce::File FileHelper::get_non_existing_sibeling (const juce::File& file)
{
    const auto base = file.getFileNameWithoutExtension();
    const auto extension = file.getFileExtension();
    const auto folder = file.getParentDirectory();

    // The trailing run of ASCII digits, if its value fits a 64-bit counter; longer runs stay part
    // of the name and get a number appended like any other name.
    const std::string utf8 = base.toStdString();
    std::smatch match;
    static const std::regex trailing_digits ("\\d+$", std::regex::ECMAScript);

    juce::String stem = base + " ";
    juce::int64 counter = 2;

    if (std::regex_search (utf8, match, trailing_digits) && match.length (0) <= 18)
    {
        stem = juce::String (juce::CharPointer_UTF8 (utf8.substr (0, size_t (match.position (0))).c_str()));
        counter = juce::String (match.str (0)).getLargeIntValue();
    }

    for (;; ++counter)
    {
        const auto candidate = folder.getChildFile (stem + juce::String (counter) + extension);
        if (! candidate.exists())
            return candidate;
    }
}

namespace file_helper_detail
{
namespace
{
FileHelper::WriteFault write_fault;

/** Fills in a failed step and records it; false, for the caller to return. */
bool fail (const juce::File& target, const char* step, int error_number, const juce::String& system_text,
           juce::String& failed_step, juce::String& error)
{
    failed_step = step;
    error = system_text;
    FileFailure::record (target, step, error_number != 0 ? error_number : FileReason::errno_for_text (system_text),
                         system_text);
    return false;
}

/** The error number the test seam puts in place of a step, 0 for none. */
int injected (const juce::File& target, const char* step)
{
    return write_fault ? write_fault (target, step) : 0;
}

/** Fills the temporary file through `write` and puts it on the disk: after a power cut the file
    it becomes is complete, never empty. Failures are reported for `target`. */
bool fill_temporary (const juce::File& target, const juce::File& temporary,
                     const std::function<void (juce::OutputStream&)>& write, juce::String& failed_step,
                     juce::String& error)
{
    {
        juce::FileOutputStream out (temporary, 16384);

        if (out.failedToOpen())
            return fail (target, "open", 0, out.getStatus().getErrorMessage(), failed_step, error);

        // A temporary file left by an earlier try is written over from its start.
        out.setPosition (0);
        out.truncate();
        write (out);
        out.flush();

        if (out.getStatus().failed())
            return fail (target, "write", 0, out.getStatus().getErrorMessage(), failed_step, error);
        if (const int e = injected (target, "write"))
            return fail (target, "write", e, std::strerror (e), failed_step, error);
    }

    if (! sync_path (temporary.getFullPathName(), O_RDONLY))
    {
        const int e = errno;
        return fail (target, "write", e, std::strerror (e), failed_step, error);
    }
    return true;
}

/** A hidden file beside `target` whose name no other writer uses: the process id and a count
    of this process's temporary files tell them apart. The framework's random names repeat in
    processes forked from one parent, and two writers sharing one temporary file would each
    rename the other's data into place. */
juce::File temporary_beside (const juce::File& target)
{
    static std::atomic<juce::uint32> count { 0 };
    const auto name = "." + target.getFileNameWithoutExtension() + "_temp" + juce::String ((int) ::getpid()) + "_"
                      + juce::String (count.fetch_add (1)) + target.getFileExtension();
    return target.getSiblingFile (name);
}

/** Gives the file `from` the name `to` only while nothing holds that name, in one step; 0, or
    the errno (EEXIST when the name is taken). */
int claim_name (const char* from, const char* to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    // Only a file system without the flag falls back; every other answer is final.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
#endif
    // A second link refuses an existing name too.
    if (::link (from, to) != 0)
        return errno;
    ::unlink (from);
    return 0;
}
} // namespace
} // namespace file_helper_detail

FileHelper::WriteFault FileHelper::set_write_fault (WriteFault fault)
{
    return std::exchange (file_helper_detail::write_fault, std::move (fault));
}

bool FileHelper::write_replacing (const juce::File& target,
                                  const std::function<void (juce::OutputStream&)>& write,
                                  juce::String& failed_step, juce::String& error)
{
    using file_helper_detail::fail;
    using file_helper_detail::injected;

    if (const int e = injected (target, "open"))
        return fail (target, "open", e, std::strerror (e), failed_step, error);

    // In the target's folder, so the final rename stays on one file system and is atomic.
    juce::TemporaryFile temporary (target, file_helper_detail::temporary_beside (target));
    if (! file_helper_detail::fill_temporary (target, temporary.getFile(), write, failed_step, error))
        return false;

    const auto temporary_path = temporary.getFile().getFullPathName();
    const auto target_path = target.getFullPathName();

    // The replaced file's permissions stay (a file its owner made private stays private).
    struct stat replaced;
    if (::stat (target_path.toRawUTF8(), &replaced) == 0 && S_ISREG (replaced.st_mode))
        ::chmod (temporary_path.toRawUTF8(), replaced.st_mode & 07777);

    // rename() replaces the target in one step: readers see the old file or the new one.
    if (const int e = injected (target, "replace"))
        return fail (target, "replace", e, std::strerror (e), failed_step, error);
    if (std::rename (temporary_path.toRawUTF8(), target_path.toRawUTF8()) != 0)
    {
        const int e = errno;
        return fail (target, "replace", e, std::strerror (e), failed_step, error);
    }

    // The rename itself reaches the disk with the folder; the new file is in place either way.
    file_helper_detail::sync_path (target.getParentDirectory().getFullPathName(), O_RDONLY | O_DIRECTORY);
    return true;
}

bool FileHelper::write_new (const juce::File& target,
                            const std::function<void (juce::OutputStream&, const juce::File&)>& write,
                            juce::File& written, juce::String& failed_step, juce::String& error)
{
    using file_helper_detail::fail;
    using file_helper_detail::injected;

    if (const int e = injected (target, "open"))
        return fail (target, "open", e, std::strerror (e), failed_step, error);

    juce::TemporaryFile temporary (target, file_helper_detail::temporary_beside (target));
    const auto temporary_path = temporary.getFile().getFullPathName();

    auto candidate = target;
    for (int attempt = 0; attempt < max_claims; ++attempt)
    {
        // The data may name the file it goes to: written anew for each name tried.
        const auto fill = [&write, &candidate] (juce::OutputStream& out) { write (out, candidate); };
        if (! file_helper_detail::fill_temporary (candidate, temporary.getFile(), fill, failed_step, error))
            return false;

        if (const int e = injected (candidate, "replace"))
            return fail (candidate, "replace", e, std::strerror (e), failed_step, error);
        const int refused = file_helper_detail::claim_name (temporary_path.toRawUTF8(),
                                                            candidate.getFullPathName().toRawUTF8());
        if (refused == 0)
        {
            file_helper_detail::sync_path (target.getParentDirectory().getFullPathName(), O_RDONLY | O_DIRECTORY);
            written = candidate;
            return true;
        }

        if (refused != EEXIST)
            return fail (candidate, "replace", refused, std::strerror (refused), failed_step, error);

        // Taken since the name was chosen, by this process or another: the next free one.
        candidate = get_non_existing_sibeling (candidate);
    }

    return fail (target, "replace", EEXIST, "no free name beside " + target.getFileName(), failed_step, error);
}

} // namespace tlvn
