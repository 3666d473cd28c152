#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tlvn
{

/** File work shared by the preset library, the save dialogs, the sample sources and the state:
    safe file names, audio files, stable listings, wildcard filters, stepping through a folder and
    free sibling names. No state, no errors: missing folders give empty listings. */
struct FileHelper
{
    /** The name without the characters file names may not hold and without control
        characters, cut to `max_length` characters, trimmed and without leading dots (a name
        never hides its file, nor is it "." or ".."); `fallback` (trimmed) when nothing is left.
        The flag has no effect. */
    static juce::String validate_filename (juce::String name, juce::String fallback,
                                           int max_length = 40, bool flag = false);

    /** True for a regular file, also through a symbolic link. FIFOs, sockets and devices are
        not: opening a FIFO for reading blocks until some other process writes to it. */
    static bool is_regular_file (const juce::File& file);

    /** ".wav", ".aiff", ".aif", ".flac", ".ogg", ".mp3". */
    static juce::StringArray audio_format_extensions();

    /** True when the full path ends with one of the audio extensions, in any letter case. */
    static bool has_audio_format_extension (const juce::File& file);

    /** The regular files of the folder (and of its sub-folders when `recursive`), hidden ones
        left out; in natural name order when `sorted`. */
    static juce::Array<juce::File> find_child_files (const juce::File& folder, bool recursive, bool sorted);

    /** The sub-folders of the folder, one level deep, hidden ones left out; by full path
        compared without case when `sorted`. The recursion flag has no effect. */
    static juce::Array<juce::File> find_child_dirs (const juce::File& folder, bool recursive, bool sorted);

    /** The folder's files in natural name order, filtered by the patterns. */
    static juce::Array<juce::File> find_all_files_in_dir_matching_extensions (const juce::File& folder,
                                                                             bool recursive,
                                                                             juce::StringArray patterns);

    /** The files that match at least one pattern, in their order. Only a leading "*" is
        special: the rest of the pattern must end the full path, in any letter case. "*.*" and an
        empty list match everything. */
    static juce::Array<juce::File> filter_with_wildcards (const juce::Array<juce::File, juce::DummyCriticalSection, 0>& files,
                                                          juce::StringArray patterns);

    /** The full path of the matching file `offset` places after `path` in its folder, wrapping
        around; the first file when `path` is not among them, `path` itself when the folder
        does not exist or holds no matching file. The flag has no effect. */
    static juce::String _find_file_relative_to_existing (juce::String path, bool flag,
                                                         juce::StringArray patterns, int offset);

    /** A file beside `file` whose name is free: a trailing number counts up from its value
        ("Take07" tries "Take7" first), a name without one gets " 2", " 3" and so on. */
    static juce::File get_non_existing_sibeling (const juce::File& file);

    /** Writes a file safely: `write` fills a temporary file in the target's folder, which
        replaces the target only after a complete write that has reached the disk, keeping the
        replaced file's permissions; the folder is synced after the rename. On failure the old
        file stays,
        the temporary file is removed, `failed_step` is "open", "write" or "replace", `error`
        says why in the system's words, and the failure is recorded as the thread's last
        (`FileFailure`) for callers that tell the user why. */
    static bool write_replacing (const juce::File& target,
                                 const std::function<void (juce::OutputStream&)>& write,
                                 juce::String& failed_step, juce::String& error);

    /** Makes `write_replacing` and `write_new` fail as the system would: called with the target and each step
        ("open", "write", "replace") before it runs, a non-zero error number fails that step with
        it (a full disk or a read-only folder, which a test cannot make). Returns the one
        replaced; empty, the default, fails nothing. Tests only. */
    using WriteFault = std::function<int (const juce::File& target, const juce::String& step)>;
    static WriteFault set_write_fault (WriteFault fault);

    /** Writes a file under a name no file holds, as safely as write_replacing, but the complete
        temporary file takes its name only while the name is free: a rename that never replaces,
        so writers racing for one name, in one process or in several, each keep their own file.
        When `target` is taken by then, the next free numbered name beside it is tried
        (get_non_existing_sibeling), `write` filling the file anew for the name it is handed;
        `written` is the file that holds the data. Fails as write_replacing does, "replace" also
        after `max_claims` names taken one after another. */
    static bool write_new (const juce::File& target,
                           const std::function<void (juce::OutputStream&, const juce::File& name)>& write,
                           juce::File& written, juce::String& failed_step, juce::String& error);

    /** The names write_new tries before it gives up. */
    static constexpr int max_claims = 1000;
};

} // namespace tlvn
