#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tlvn
{

/** What the editor asks of the desktop: show a folder, open a file or a web address with the
    user's default application, move a file to the Trash.

    Folders, files and addresses are started through `xdg-open` with the target as an argument of
    its own, never through a shell, so a name holding blanks, quotes or "$(...)" is only ever a
    name. JUCE's own helpers for this build a shell command line on Linux. Message thread only.

    An `xdg-open` that starts and then fails says so only by its exit code. The started program
    is watched from the message thread without waiting for it (a check that does not block, a
    few times a second, for at most `watch_ms`), and a failure is told to `on_failed` there, with
    the exit code, after the call has returned true. */
struct DesktopActions
{
    /** Told on the message thread when a started program ended with an exit code other than 0. */
    using Failed = std::function<void (int exit_code)>;

    /** Shows a folder in the file manager; for a file, the folder holding it. A missing target
        shows its folder when that exists. False when nothing could be shown or started. */
    static bool reveal (const juce::File& target, Failed on_failed = {});

    /** Opens an existing file or folder with the default application. */
    static bool open_file (const juce::File& file, Failed on_failed = {});

    /** Opens an http, https or mailto address in the default application. Any other scheme, and
        an address holding blanks or control characters, is refused: a web link must not become a
        way to start a local program. */
    static bool open_url (const juce::String& url, Failed on_failed = {});

    /** Why `xdg-open` failed, in a user's words, from its exit code. */
    static juce::String reason_for_exit_code (int exit_code);

    /** How long a started program is watched for its exit code. A desktop without a file
        manager or browser of its own may run the program it starts in `xdg-open`'s place until
        the user closes it; past this time it counts as opened, and is only reaped. */
    static constexpr int watch_ms = 30000;

    /** How many started programs are watched or waiting to be reaped now. */
    static int num_watched();

    /** True for the addresses `open_url` accepts. */
    static bool is_openable_url (const juce::String& url);

    /** Moves a file or folder to the user's Trash ($XDG_DATA_HOME/Trash), with the ".trashinfo"
        record file managers need to list and restore it. A clash with an earlier trashed item of
        the same name gets a numbered name. On failure the file stays where it was and the result
        says why. */
    static juce::Result move_to_trash (const juce::File& file);

    /** The Trash folder `move_to_trash` uses. */
    static juce::File trash_folder();

    /** Starts a process from its argument list (the program first); a started one that fails
        later tells `on_failed`. Tests replace it to record what would start; returns the one
        replaced. */
    using Launcher = std::function<bool (const juce::StringArray& arguments, Failed on_failed)>;
    static Launcher set_launcher (Launcher launcher);

    /** The percent-encoded path a ".trashinfo" file stores, and a "file://" address holds: every
        byte of the UTF-8 path except unreserved characters and "/" as "%XX". */
    static juce::String encode_trash_path (const juce::String& full_path);
};

} // namespace tlvn
