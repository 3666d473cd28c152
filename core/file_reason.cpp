/*
 * Turns system error numbers, system error texts and fresh looks at the file system into short
 * reasons a user can read, and builds and shortens the messages that carry them. The wording of
 * error numbers sits in one switch; texts from JUCE results are first mapped back to a number, and
 * file checks feed their errno into the same switch. Folder failures are explained by walking up
 * the path before the system's text is consulted. One record per thread keeps the latest failure,
 * which is overwritten by the next, so a caller has to read it on the thread that recorded it. The
 * message builder and the shortener depend on the same quote, colon and blank sequence.
 */
#include "core/file_reason.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace tlvn
{

namespace file_reason_detail
{
namespace
{
// An unset, empty or relative value gives false, since the first character must be a slash.
bool is_absolute_variable (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr && value[0] == '/';
}

/** Quoted parts of a text: [start, end) of each part's characters, quotes left out. */
juce::Array<juce::Range<int>> quoted_parts (const juce::String& text)
{
    // Quotes pair up from left to right: a "b" c gives [3, 4). A last quote without a partner adds
    // no part.
    juce::Array<juce::Range<int>> parts;
    int open = -1;
    for (int i = 0; i < text.length(); ++i)
    {
        if (text[i] != '"')
            continue;
        if (open < 0)
        {
            open = i + 1;
        }
        else
        {
            parts.add ({ open, i });
            open = -1;
        }
    }
    // Some of the product's own texts close with a name in apostrophes ("... as 'NAME.gravok'").
    // A name may hold an apostrophe itself, so only the closing one at the very end and the
    // opening one after the last blank before it mark such a name.
    if (text.endsWithChar ('\'') && text.length() >= 3)
    {
        // The closing apostrophe is left out of the search so it can't be taken for the opening
        // one. In "Saved as 'A'" the blank is at 8, so the name is [10, 11). Without a match
        // `opening` is -1, which the test below rejects.
        const int opening = text.substring (0, text.length() - 1).lastIndexOf (" '");
        const juce::Range<int> name (opening + 2, text.length() - 1);
        bool inside_double_quotes = false;
        // Apostrophes within a double-quoted name belong to that name; adding them as well would
        // give overlapping parts.
        for (const auto& part : parts)
            inside_double_quotes = inside_double_quotes || part.intersects (name) || part.contains (opening);
        if (opening >= 0 && ! inside_double_quotes && ! name.isEmpty())
            parts.add (name);
    }
    return parts;
}

// Thread-local, so saves running on different threads can't overwrite each other's failure and no
// lock is needed.
thread_local FileFailure last_failure;
} // namespace
} // namespace file_reason_detail

juce::String FileReason::for_errno (int error_number, bool reading)
{
    switch (error_number)
    {
    case 0: return {};
    case EROFS: return "the folder is read-only";
    case ENOSPC:
    case EDQUOT: return "the disk is full";
    case EACCES:
    case EPERM: return "permission denied";
    // A write may create its file, so a missing path then points to the folder; for a read it is
    // the file itself.
    case ENOENT: return reading ? "the file is missing" : "the folder is missing";
    case ENOTDIR: return "a file is in the way of a folder";
    case EISDIR: return "a folder is in the way";
    case ENAMETOOLONG: return "the name is too long";
    case EMFILE:
    case ENFILE: return "too many files are open";
    case EIO: return "the disk reported an error";
    case EFBIG: return "the file is too large";
    case EBUSY:
    case ETXTBSY: return "the file is in use";
    case ELOOP: return "its links go round in a circle";
    default: break;
    }
    return juce::String (std::strerror (error_number)).toLowerCase();
}

// Works by comparing the trimmed text with strerror of each number in turn, so the match must be
// exact, letter case included.
int FileReason::errno_for_text (const juce::String& system_text)
{
    const auto text = system_text.trim();
    if (text.isEmpty())
        return 0;
    // Numbers beyond Linux's largest errno name no error.
    for (int e = 1; e < 140; ++e)
        if (text == juce::String (std::strerror (e)))
            return e;
    return 0;
}

juce::String FileReason::for_system_text (const juce::String& system_text, bool reading, const juce::String& fallback)
{
    const int e = errno_for_text (system_text);
    return e != 0 ? for_errno (e, reading) : fallback;
}

// The checks run from general to specific, and the first that applies gives the reason. The file
// is never opened to find its type, and stat follows links, so a link to nothing counts as
// missing.
juce::String FileReason::for_reading (const juce::File& file, const juce::String& unreadable_content)
{
    const auto path = file.getFullPathName();
    struct stat info;
    // An empty path skips stat, which leaves errno without meaning, so ENOENT is given instead.
    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0)
        return for_errno (path.isEmpty() ? ENOENT : errno, true);
    if (S_ISDIR (info.st_mode))
        return "it is a folder, not a file";
    if (! S_ISREG (info.st_mode))
        return "it is not a regular file";
    if (! file.hasReadAccess())
        return for_errno (EACCES, true);
    if (info.st_size == 0)
        return "the file is empty";
    return unreadable_content;
}

juce::String FileReason::for_folder (const juce::File& folder, const juce::Result& made)
{
    if (! home_is_set())
        return no_home;
    // Climbs to the nearest thing that exists. For /a/b/c with b a file, c is not there and b is
    // named as the obstacle; a directory ends the climb, because nothing above it can be in the
    // way.
    for (auto above = folder; above.getFullPathName().isNotEmpty() && ! above.isRoot(); above = above.getParentDirectory())
    {
        if (above.existsAsFile())
            return "\"" + above.getFileName() + "\" is a file, not a folder";
        if (above.isDirectory())
            break;
    }
    return for_system_text (made.getErrorMessage(), false, "the system refused it");
}

bool FileReason::home_is_set()
{
    return file_reason_detail::is_absolute_variable ("HOME") || file_reason_detail::is_absolute_variable ("XDG_DATA_HOME");
}

// Keep the quote, colon and blank as they are: shorten_to_fit searches for them to find where the
// reason begins.
juce::String FileReason::message (const juce::String& what, const juce::File& file, const juce::String& reason)
{
    auto text = what + " \"" + file.getFileName() + "\"";
    if (reason.isNotEmpty())
        text << ": " << reason;
    return text;
}

// Takes one character per pass and asks `fits` again. Parts and reason are located anew each time
// because every cut shifts the positions behind it.
juce::String FileReason::shorten_to_fit (const juce::String& text, const std::function<bool (const juce::String&)>& fits)
{
    // Kept on either side of the cut: enough to tell the name and its extension.
    constexpr int kept_each_side = 3;
    const juce::String cut_mark ("...");

    auto shortened = text;
    while (! fits (shortened))
    {
        // The longest quoted part outside the reason that can still lose a character. The reason
        // runs from the first name's closing quote and colon to a "; " or the end.
        const auto parts = file_reason_detail::quoted_parts (shortened);
        const int reason_start = shortened.indexOf ("\": ");
        const int reason_end = reason_start < 0 ? -1 : shortened.indexOf (reason_start, "; ");
        // Starts at the colon, so the first name's own part, which ends before its closing quote,
        // stays open to cutting. Without a reason the range is empty and intersects no part.
        const juce::Range<int> reason (reason_start < 0 ? 0 : reason_start + 1,
                                       reason_start < 0 ? 0 : (reason_end < 0 ? shortened.length() : reason_end));
        juce::Range<int> longest;
        for (const auto& part : parts)
        {
            if (reason.intersects (part))
                continue;
            const auto inner = shortened.substring (part.getStart(), part.getEnd());
            const int cut = inner.indexOf (cut_mark);
            // The mark doesn't count as kept text: "ABC...HIJ" keeps 6, which is not above 2 * 3,
            // so that part is finished.
            const int kept = cut < 0 ? inner.length() : inner.length() - cut_mark.length();
            if (kept > 2 * kept_each_side && part.getLength() > longest.getLength())
                longest = part;
        }
        // No part can lose more, so the loop must end here even though the text still doesn't fit.
        if (longest.isEmpty())
            return shortened;

        auto inner = shortened.substring (longest.getStart(), longest.getEnd());
        int cut = inner.indexOf (cut_mark);
        juce::String head, tail;
        if (cut < 0)
        {
            // An uncut name is split in the middle: "ABCDEFGHIJ" becomes "ABCDE" and "FGHIJ", then
            // "ABCDE...GHIJ", and on the next pass "ABCD...GHIJ".
            const int half = inner.length() / 2;
            head = inner.substring (0, half);
            tail = inner.substring (half);
        }
        else
        {
            head = inner.substring (0, cut);
            tail = inner.substring (cut + cut_mark.length());
        }
        // One character less, from the longer side, so the cut stays in the middle.
        if (head.length() > tail.length())
            head = head.dropLastCharacters (1);
        else
            tail = tail.substring (1);

        shortened = shortened.substring (0, longest.getStart()) + head + cut_mark + tail
                    + shortened.substring (longest.getEnd());
    }
    return shortened;
}

juce::String FileFailure::reason (const juce::String& fallback) const
{
    // The step name picks the wording: "read" selects the reading form, any other step the writing
    // form.
    return error_number != 0 ? FileReason::for_errno (error_number, step == "read") : fallback;
}

void FileFailure::record (const juce::File& file, const juce::String& step, int error_number, const juce::String& system_text)
{
    file_reason_detail::last_failure = FileFailure { file, step, error_number, system_text };
}

FileFailure FileFailure::last() { return file_reason_detail::last_failure; }

void FileFailure::clear() { file_reason_detail::last_failure = {}; }

// With one record per thread, a later failure of another file hides this one, and the result is
// then an empty failure with error number 0.
FileFailure FileFailure::last_for (const juce::File& file)
{
    const auto& recorded = file_reason_detail::last_failure;
    return recorded.file == file ? recorded : FileFailure {};
}

} // namespace tlvn
