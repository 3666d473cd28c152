#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace tlvn
{

/** The product's log: one text file that every process appends to, written through one object
    per process. Lines read: time with milliseconds, " [host tag] ", "(instance) " and the text.

    The file stays small while a process runs: past `max_running_size` it is cut to its last
    `max_initial_size` bytes (from a line start), with this process's opening block put back at
    its top. A line equal to the one before it (all but the time) is counted instead of written,
    and the count is written when another line follows. Any thread but the audio thread.

    The file stays open between lines and every line goes to it through one write(2), unbuffered,
    so a crash right after a line still leaves it in the file. Each line first checks that the
    path still names the open file: another process may have cut the log by replacing it, or a
    user may have deleted it, and the line then goes to the file that stands there now. */
class TheLog
{
public:
    TheLog();
    ~TheLog();

    TheLog (const TheLog&) = delete;
    TheLog& operator= (const TheLog&) = delete;

    /** One line at the given instance number; −1 stands for no instance and prints none. */
    void log_msg (const juce::String& text, int level);

    /** A line of no instance. Dropped while no log exists: these never create the log. */
    static void log_static_msg (const juce::String& text);
    static void log_static_error (const juce::String& text);

    /** Where the log lives: $XDG_STATE_HOME/Tolvane/Gravok_logfile.txt. */
    static juce::File get_log_file();

    /** "5 Mar 2024 9:04:07.012" for the given moment. */
    static juce::String time_stamp (juce::Time time);

    /** The upper-case hex of JUCE's string hash of a host description. */
    static juce::String host_tag_for (const juce::String& host_description);

    const juce::String& get_host_description() const { return _host_description; }
    const juce::String& get_host_tag() const { return _host_tag; }
    int get_nbr_open_instances() const { return _nbr_open_instances; }
    int get_nbr_loaded_instances() const { return _nbr_loaded_instances; }

    /** The literal that ends every error line: one blank and 52 "#". */
    static const char* const error_tail;

    /** Files bigger than this are cut to their last this many bytes when a process opens the log. */
    static constexpr juce::int64 max_initial_size = 100000;

    /** While a process runs, a file that grows past this is cut back as described above. */
    static constexpr juce::int64 max_running_size = 1000000;

    /** The line that stands where earlier lines were cut away while running. */
    static const char* const trimmed_note;

private:
    friend class Logging;

    void write_header();

    /** Writes time stamp, blank and `rest`, unless `rest` repeats the line before. */
    void write (const juce::String& rest);
    void write_repeat_count_locked();
    void keep_to_cap_locked();

    class OpenFile;
    std::atomic<OpenFile*> _file { nullptr };
    juce::CriticalSection _write_lock;
    juce::String _last_rest;
    int _repeats = 0;
    /** This process's opening block, as it stands in the file. */
    juce::String _opening;
    juce::String _host_description;
    juce::String _host_tag;
    int _nbr_open_instances = 0;
    int _nbr_loaded_instances = 0;

    static std::atomic<TheLog*> _the_log;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TheLog)
};

/** The mixin that gives an instance's objects their log calls, all carrying the instance number. */
class Logging
{
public:
    Logging() = default;
    explicit Logging (int instance_nbr)
        : _instance_nbr (instance_nbr)
    {
    }
    ~Logging();

    /** The process-wide log, built by the first call. */
    static TheLog& the_log();

    void log (const juce::String& text) const;
    void log_error (const juce::String& text) const;
    static void log_static_msg (const juce::String& text);

    /** Called once by the processor's constructor: counts the instance and takes its number. */
    void register_instance();

    int get_instance_nbr() const { return _instance_nbr; }

protected:
    int _instance_nbr = 0;
    bool _counts_instance = false;
};

} // namespace tlvn
