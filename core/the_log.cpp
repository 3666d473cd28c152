/*
 * Funnels the log lines of a process into one shared file. log_msg() and the static calls hand a
 * formatted line to write(), which under _write_lock folds repeats, appends through OpenFile and
 * then cuts the file if it grew too large. The constructor opens the file, writes the opening
 * block and reads it back, because later cuts put that block on top again. Static calls reach the
 * log through _the_log and so never build it, while per-instance calls go through the_log(), which
 * builds it on first use.
 */
#include "core/the_log.h"

#include "core/descriptor_write.h"
#include "core/file_helper.h"
#include "core/the_vst.h"
#include "core/user_folders.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tlvn
{

std::atomic<TheLog*> TheLog::_the_log { nullptr };

const char* const TheLog::error_tail = " ####################################################";
const char* const TheLog::trimmed_note = "[ STATIC ] (-) ... earlier lines were removed to keep the log small ...";

namespace the_log_detail
{
namespace
{
juce::String best_simd_standard()
{
    using S = juce::SystemStats;

    // The order matters because the loop takes the first match: a CPU with AVX, SSE42 and SSE2 but
    // no AVX2 yields "AVX".
    const std::pair<bool, const char*> standards[] = {
        { S::hasNeon(), "NEON" },   { S::hasAVX2(), "AVX2" },   { S::hasAVX(), "AVX" },
        { S::hasSSE42(), "SSE42" }, { S::hasSSE41(), "SSE41" }, { S::hasSSSE3(), "SSSE3" },
        { S::hasSSE3(), "SSE3" },   { S::hasSSE2(), "SSE2" },   { S::hasSSE(), "SSE" },
    };

    for (const auto& [supported, name] : standards)
        if (supported)
            return name;

    return "unknown";
}

juce::String product_version()
{
#ifdef JucePlugin_VersionString
    return JucePlugin_VersionString;
#else
    return "1.05";
#endif
}
} // namespace
} // namespace the_log_detail

/** The log's file, held open. Opened for appending, so lines of other processes and of the crash
    handler, which append to the same file, land whole after each other. */
class TheLog::OpenFile
{
public:
    explicit OpenFile (const juce::File& file)
        : _path (file.getFullPathName().toStdString())
    {
    }

    ~OpenFile() { close(); }

    OpenFile (const OpenFile&) = delete;
    OpenFile& operator= (const OpenFile&) = delete;

    /** Appends the text through to the file; false when no file could take it. */
    bool append (const juce::String& text)
    {
        if (! is_current() && ! reopen())
            return false;

        return write_all_to_descriptor (_fd, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    /** The open file's size, -1 when none is open. */
    juce::int64 size() const
    {
        struct stat info {};
        return _fd >= 0 && ::fstat (_fd, &info) == 0 ? juce::int64 (info.st_size) : -1;
    }

private:
    // Whether the path still names the file held open: a file replaced under the path (another
    // process cut the log, or this one did) or deleted leaves the held one writing to nowhere.
    bool is_current() const
    {
        if (_fd < 0)
            return false;
        struct stat at_path {};
        // Device and inode together identify a file, so a new file under the same name fails the
        // comparison even though the path exists.
        return ::stat (_path.c_str(), &at_path) == 0 && at_path.st_dev == _dev && at_path.st_ino == _ino;
    }

    // Without blocking: a FIFO or device under the path must never hold the writing thread.
    bool reopen()
    {
        close();
        // O_APPEND puts each write at the current end even when other processes have added lines
        // since. O_NONBLOCK makes opening a FIFO without a reader fail at once instead of waiting.
        const int fd = ::open (_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
        if (fd < 0)
            return false;

        struct stat info {};
        // A FIFO that has a reader, or a device, can still open, so the type is checked before _fd
        // is set; a rejected file leaves _fd at -1.
        if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        {
            ::close (fd);
            return false;
        }
        _fd = fd;
        _dev = info.st_dev;
        _ino = info.st_ino;
        return true;
    }

    void close()
    {
        if (_fd >= 0)
            ::close (_fd);
        _fd = -1;
    }

    const std::string _path;
    int _fd = -1;
    dev_t _dev = 0;
    ino_t _ino = 0;
};

TheLog::TheLog()
{
    _the_log = this;

    const auto welcome = "Logfile for the audio plugin " + TheVST::_plugin_name + " by " + TheVST::_company_url;

    // A large file is cut at a line break to its last bytes; a file that cannot be opened just
    // loses its lines.
    const auto file = get_log_file();
    juce::FileLogger::trimFileSize (file, max_initial_size);
    if (! file.exists())
        file.create(); // makes the folders

    _file = new OpenFile (file);
    {
        const juce::ScopedLock lock (_write_lock);
        _file.load()->append (juce::String ("\r\n") + juce::String::repeatedString ("*", 58) + "\r\n" + welcome
                              + "\r\nLog started: " + juce::Time::getCurrentTime().toString (true, true) + "\r\n\r\n");
    }

    // Has to run before the read below, so that the system and host lines become part of _opening.
    write_header();

    // The opening block is the file's tail now: from the blank line before the stars on.
    const auto text = get_log_file().loadFileAsString();
    // The last match is wanted because earlier runs left blocks of their own; with no match
    // _opening stays empty and later cuts go without it.
    const auto start = text.lastIndexOf ("\r\n" + juce::String::repeatedString ("*", 58));
    if (start >= 0)
        _opening = text.substring (start);
}

TheLog::~TheLog()
{
    log_msg ("Detach from " + _host_description, -1);

    {
        const juce::ScopedLock lock (_write_lock);
        if (_file.load() != nullptr)
            write_repeat_count_locked();
    }

    // Emptying the pointer makes a later write() return early; clearing _the_log then keeps static
    // calls from reaching this object.
    delete _file.exchange (nullptr);
    _the_log = nullptr;
    masterReference.clear();
}

void TheLog::write_header()
{
    using S = juce::SystemStats;

    auto device = S::getDeviceDescription().trim();
    if (device.isEmpty())
        device = "unknown device";

    log_msg ("Juce   : " + S::getJUCEVersion(), -1);
    log_msg ("Version: " + TheVST::_plugin_name + " " + the_log_detail::product_version(), -1);
    log_msg ("Build  : Release", -1);
    log_msg ("System : " + S::getOperatingSystemName() + " " + device + " with " + juce::String (S::getNumCpus())
                 + " cores running at " + juce::String (S::getCpuSpeedInMegahertz()) + " Mhz",
             -1);
    log_msg ("CPU    : " + S::getCpuModel() + " " + S::getCpuVendor(), -1);
    log_msg ("Memory : " + juce::String (S::getMemorySizeInMegabytes()) + " Megabyte", -1);
    log_msg ("SIMD   : Plugin variant expects CPU with SSE using 4 floats per instruction. ", -1);
    log_msg ("SIMD   : CPU supports SIMD with " + the_log_detail::best_simd_standard() + " standard.", -1);
    log_msg (S::hasSSE() ? "SIMD   : CPU is compatible with the plugin variant."
                         : "SIMD   : ERROR - CPU does not support the SIMD standard of the plugin variant.",
             -1);

    _host_description = juce::PluginHostType().getHostDescription();
    const auto tag = host_tag_for (_host_description);
    log_msg ("Host   : " + _host_description + " referred to as " + tag, -1);
    // Set only after the Host line, so the header lines carry the empty tag "[]" and later lines
    // the real one.
    _host_tag = tag;
}

void TheLog::write (const juce::String& rest)
{
    auto* file = _file.load();
    if (file == nullptr)
        return;

    const juce::ScopedLock lock (_write_lock);

    // Three equal lines in a row write the first and leave _repeats at 2; the next different line
    // then comes after "last line repeated 2 more times". The instance number is part of the
    // comparison, so the same text logged under two numbers is not folded.
    if (rest == _last_rest)
    {
        ++_repeats;
        return;
    }

    write_repeat_count_locked();
    _last_rest = rest;
    file->append (time_stamp (juce::Time::getCurrentTime()) + " " + rest + "\r\n");
    keep_to_cap_locked();
}

// Needs _write_lock held and _file set, as it checks neither.
void TheLog::write_repeat_count_locked()
{
    if (_repeats == 0)
        return;

    _file.load()->append (time_stamp (juce::Time::getCurrentTime()) + " [ STATIC ] (-) last line repeated "
                          + juce::String (_repeats) + " more time" + (_repeats == 1 ? "" : "s") + "\r\n");
    _repeats = 0;
}

void TheLog::keep_to_cap_locked()
{
    if (_file.load()->size() <= max_running_size)
        return;

    const auto file = get_log_file();

    juce::MemoryBlock content;
    if (! file.loadFileAsData (content))
        return;

    const auto note = time_stamp (juce::Time::getCurrentTime()) + " " + trimmed_note + "\r\n";
    const auto fixed = juce::int64 (_opening.getNumBytesAsUTF8() + note.getNumBytesAsUTF8());
    // The opening block and the note count towards the limit: if they take 2000 bytes together,
    // 98000 are left for the tail. The clamp to 0 covers an opening block larger than the limit.
    const auto keep = juce::jmax (juce::int64 (0), max_initial_size - fixed);

    // The tail starts right after a line end, so no line is cut in half.
    const auto* bytes = static_cast<const char*> (content.getData());
    // Content of 1000500 bytes with keep at 98000 starts at 902500, then moves forward until the
    // byte before it is a line feed. Start 0 needs no search; if no line feed follows, the tail is
    // empty.
    auto start = size_t (juce::jmax (juce::int64 (0), juce::int64 (content.getSize()) - keep));
    while (start < content.getSize() && start > 0 && bytes[start - 1] != '\n')
        ++start;

    juce::String failed_step, error;
    // The outcome is not examined: a file still past the cap is tried again after the next line
    // that is written.
    FileHelper::write_replacing (
        file,
        [&] (juce::OutputStream& out) {
            out.writeText (_opening, false, false, nullptr);
            out.writeText (note, false, false, nullptr);
            out.write (bytes + start, content.getSize() - start);
        },
        failed_step, error);
}

void TheLog::log_msg (const juce::String& text, int level)
{
    // With tag "1A2B", level 3 gives "[1A2B] (3) text" and level -1 gives "[1A2B] text".
    juce::String rest = "[" + _host_tag + "] ";
    if (level != -1)
        rest << "(" << level << ") ";
    rest << text;

    write (rest);
}

void TheLog::log_static_msg (const juce::String& text)
{
    if (auto* log = _the_log.load())
        log->write ("[ STATIC ] (-) " + text);
}

void TheLog::log_static_error (const juce::String& text)
{
    if (auto* log = _the_log.load())
        log->write ("[ STATIC ] (-) ERROR: " + text + error_tail);
}

juce::File TheLog::get_log_file()
{
    return UserFolders::state_home().getChildFile (TheVST::_logfile_subfolder).getChildFile (TheVST::_log_file_name);
}

juce::String TheLog::time_stamp (juce::Time time)
{
    // Padding keeps the fraction right: 12 ms becomes ".012", where ".12" would read as 120 ms.
    return time.toString (true, true, true, true) + "."
           + juce::String (time.getMilliseconds()).paddedLeft ('0', 3);
}

juce::String TheLog::host_tag_for (const juce::String& host_description)
{
    return juce::String::toHexString (host_description.hashCode()).toUpperCase();
}

//==============================================================================
TheLog& Logging::the_log()
{
    static TheLog log;
    return log;
}

Logging::~Logging()
{
    // Only an object that went through register_instance() was counted; one that merely carries a
    // number must not lower the count.
    if (! _counts_instance)
        return;

    auto& log = the_log();
    // The text is built before the decrement, hence the - 1: closing one of three reports 2 open.
    log.log_msg ("Close instance ... now " + juce::String (log._nbr_open_instances - 1) + " plugin(s) open in "
                     + log._host_description,
                 _instance_nbr);
    --log._nbr_open_instances;
}

void Logging::log (const juce::String& text) const
{
    the_log().log_msg (text, _instance_nbr);
}

void Logging::log_error (const juce::String& text) const
{
    the_log().log_msg ("ERROR - " + text + TheLog::error_tail, _instance_nbr);
}

void Logging::log_static_msg (const juce::String& text)
{
    TheLog::log_static_msg (text);
}

void Logging::register_instance()
{
    auto& log = the_log();
    ++log._nbr_open_instances;
    ++log._nbr_loaded_instances;

    log.log_msg ("Load instance (" + juce::String (log._nbr_loaded_instances) + ") ... now "
                     + juce::String (log._nbr_open_instances) + " plugin(s) open in " + log._host_description,
                 -1);

    // The loaded count never falls, so numbers are not reused: load, load, close, load gives the
    // last instance number 3 with 2 open.
    _instance_nbr = log._nbr_loaded_instances;
    _counts_instance = true;
}

} // namespace tlvn
