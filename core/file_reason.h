#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tlvn
{

/** Why a file operation failed, in the words of a user rather than the system's: the message
    line and the dialogs say "the disk is full" where the log keeps "No space left on device"
    and the whole path. Also the one form of such messages: the action's own text, the file's
    name (never its path) in quotes, then the reason ("Can't load file "BASS.gravok": the file
    is missing"), which the message line shortens in the quoted name, never in the reason. */
struct FileReason
{
    /** The user's words for a system error number (errno) of a write, or of a read when
        `reading`: "the folder is read-only", "the disk is full", "permission denied", "the file
        is missing"... The system's own text in lower case for a number without words of its
        own; empty for 0. */
    static juce::String for_errno (int error_number, bool reading = false);

    /** The error number whose system text this is, as JUCE's results carry it (the text of
        strerror); 0 for a text that is none of them. */
    static int errno_for_text (const juce::String& system_text);

    /** `for_errno` of the number the system text names; `fallback` when it names none. */
    static juce::String for_system_text (const juce::String& system_text, bool reading,
                                         const juce::String& fallback);

    /** Why a file cannot be read, from what the file system says of it now: missing, a folder,
        no regular file, no permission, empty; `unreadable_content` ("not a preset this
        plug-in can read") when it is there and readable, so its content is what failed. */
    static juce::String for_reading (const juce::File& file, const juce::String& unreadable_content);

    /** Why a folder could not be made: "no home folder is set" while neither HOME nor
        XDG_DATA_HOME gives one, a file in the way, or the reason the system gave. */
    static juce::String for_folder (const juce::File& folder, const juce::Result& made);

    /** True while HOME or XDG_DATA_HOME is an absolute path: the user's data has a home. */
    static bool home_is_set();

    /** `what` + " \"" + the file's name + "\": " + `reason` (no colon part for an empty
        reason). */
    static juce::String message (const juce::String& what, const juce::File& file, const juce::String& reason);

    /** The text shortened until `fits` says it fits: first the longest quoted part loses
        characters in its middle (shown as "..."), down to a few on either side, then the next
        one. The text outside quotes and the reason (from the first name's closing quote and
        colon to a "; " or the end, quoted folder names in it included) are never cut; the
        shortest form is returned when nothing fits. */
    static juce::String shorten_to_fit (const juce::String& text, const std::function<bool (const juce::String&)>& fits);

    static constexpr const char* no_home = "no home folder is set";
};

/** The last failed write on this thread, as `FileHelper::write_replacing` records it, so a caller
    several layers up can say why a save it asked for failed. */
struct FileFailure
{
    juce::File file;
    juce::String step;
    int error_number = 0;
    juce::String system_text;

    /** The user's words for it, `fallback` when there is no error number. */
    juce::String reason (const juce::String& fallback = {}) const;

    static void record (const juce::File& file, const juce::String& step, int error_number,
                        const juce::String& system_text);
    /** The last one on this thread; an empty one (no file) after `clear`. */
    static FileFailure last();
    static void clear();

    /** The failure recorded for `file` since the last `clear`, if any. */
    static FileFailure last_for (const juce::File& file);
};

} // namespace tlvn
