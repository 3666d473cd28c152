#include "core/crash_handler.h"

#include "core/the_log.h"
#include "core/the_vst.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tlvn
{

namespace
{
// Everything below the heap-free line works on fixed buffers: a report path never needs more.
constexpr size_t max_path = 4096;

const int hooked_signals[] = { SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT, SIGSYS };
constexpr size_t nbr_hooked = sizeof (hooked_signals) / sizeof (hooked_signals[0]);

// Filled once by CrashLog::prepare() before the hook is installed, read by the handler only.
struct Prepared
{
    char folder[max_path] = {};
    char descriptions[nbr_hooked][128] = {};
};
Prepared prepared;
std::atomic<bool> is_prepared { false };

// A text being built in a fixed buffer; what does not fit is cut off.
struct FixedText
{
    char* data;
    size_t capacity;
    size_t length = 0;

    FixedText (char* buffer, size_t size)
        : data (buffer)
        , capacity (size)
    {
        data[0] = 0;
    }

    FixedText& operator<< (const char* text)
    {
        while (*text != 0 && length + 1 < capacity)
            data[length++] = *text++;
        data[length] = 0;
        return *this;
    }

    FixedText& operator<< (int value)
    {
        char digits[16];
        int n = 0;
        unsigned v = value < 0 ? 0u - unsigned (value) : unsigned (value);
        do
        {
            digits[n++] = char ('0' + v % 10);
            v /= 10;
        } while (v != 0);

        if (value < 0)
            *this << "-";

        char reversed[17];
        for (int i = 0; i < n; ++i)
            reversed[i] = digits[n - 1 - i];
        reversed[n] = 0;
        return *this << reversed;
    }

    FixedText& two_digits (int value)
    {
        if (value < 10)
            *this << "0";
        return *this << value;
    }
};

void copy_text (char* to, size_t size, const char* from)
{
    FixedText (to, size) << from;
}

bool write_all (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;

        data += written;
        size -= size_t (written);
    }
    return true;
}

// The folder with its missing parents, as "mkdir -p" makes it.
void make_folders (const char* path)
{
    char partial[max_path];
    copy_text (partial, sizeof (partial), path);

    for (char* p = partial + 1; *p != 0; ++p)
    {
        if (*p != '/')
            continue;
        *p = 0;
        ::mkdir (partial, 0755);
        *p = '/';
    }
    ::mkdir (partial, 0755);
}

// The same text as CrashLog::file_name_for: JUCE's 24-hour form with every ":" as "-".
void file_name_for (const std::tm& local, FixedText& out)
{
    static const char* const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    out << "crashlog_" << local.tm_mday << " " << months[(local.tm_mon % 12 + 12) % 12] << " " << local.tm_year + 1900
        << " " << local.tm_hour << "-";
    out.two_digits (local.tm_min) << "-";
    out.two_digits (local.tm_sec) << ".txt";
}

const char* description_of (int signal_nbr)
{
    if (is_prepared.load())
        for (size_t i = 0; i < nbr_hooked; ++i)
            if (hooked_signals[i] == signal_nbr && prepared.descriptions[i][0] != 0)
                return prepared.descriptions[i];

    // The untranslated text needs no locale data and no buffer.
    const char* text = ::sigdescr_np (signal_nbr);
    return text != nullptr && *text != 0 ? text : "Unknown error type";
}

// One append: opened at the end and closed again. O_APPEND keeps two processes that crash in
// the same second from writing over each other.
int open_for_append (const char* path)
{
    return ::open (path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

// Hands the whole content of the file to `consume` in pieces of up to 1 KB, from its start;
// stops when `consume` returns false.
template <typename Consume>
void for_each_piece (int fd, Consume&& consume)
{
    char piece[1024];

    ::lseek (fd, 0, SEEK_SET);
    for (;;)
    {
        const auto n = ::read (fd, piece, sizeof (piece));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || ! consume (piece, size_t (n)))
            return;
    }
}

// Copies the trace in `from` (LF line ends, as backtrace_symbols_fd writes it) to `to` with
// CR LF line ends.
void copy_with_crlf (int from, int to)
{
    for_each_piece (from,
                    [to] (const char* in, size_t n)
                    {
                        char out[2 * 1024];
                        size_t length = 0;
                        for (size_t i = 0; i < n; ++i)
                        {
                            if (in[i] == '\n')
                                out[length++] = '\r';
                            out[length++] = in[i];
                        }
                        return write_all (to, out, length);
                    });
}

// The trace file's text for the log; the only part of a report that needs the heap.
juce::String read_trace (int fd)
{
    juce::MemoryOutputStream text;
    for_each_piece (fd, [&text] (const char* piece, size_t n) { return text.write (piece, n); });
    return text.toUTF8().replace ("\n", "\r\n");
}

// Writes the report without the heap, then logs the trace (with it).
void write_report (int signal_nbr, const char* folder, const std::tm& local)
{
    char path_buffer[max_path];
    FixedText path (path_buffer, sizeof (path_buffer));
    path << folder << "/";
    file_name_for (local, path);

    // A folder that cannot be made leaves both appends to fail on their own; the log line and
    // the end of the process must still happen.
    make_folders (folder);

    char heading_buffer[256];
    FixedText heading (heading_buffer, sizeof (heading_buffer));
    heading << "Kelb crashed: " << description_of (signal_nbr) << "\r\n";

    if (const int fd = open_for_append (path_buffer); fd >= 0)
    {
        write_all (fd, heading.data, heading.length);
        ::close (fd);
    }

    // The symbols go to a memory file first: the report wants CR LF where the system writes LF,
    // and the log wants the same text again.
    void* frames[CrashLog::max_frames];
    const int nbr_frames = ::backtrace (frames, CrashLog::max_frames);
    const int trace_fd = ::memfd_create ("crash trace", MFD_CLOEXEC);

    if (const int fd = open_for_append (path_buffer); fd >= 0)
    {
        if (trace_fd >= 0)
        {
            ::backtrace_symbols_fd (frames, nbr_frames, trace_fd);
            copy_with_crlf (trace_fd, fd);
        }
        else
        {
            ::backtrace_symbols_fd (frames, nbr_frames, fd);
        }
        ::close (fd);
    }

    if (trace_fd >= 0)
    {
        TheLog::log_static_msg (read_trace (trace_fd));
        ::close (trace_fd);
    }
}

std::tm local_time_of (std::time_t seconds)
{
    std::tm local {};
    ::localtime_r (&seconds, &local);
    return local;
}
} // namespace

void crash_handler (void* signal_nbr)
{
    // First: whatever follows may hang on a lock the crashing thread holds, and the host must
    // see the process end rather than freeze.
    struct sigaction default_alarm
    {
    };
    struct sigaction previous_alarm
    {
    };
    default_alarm.sa_handler = SIG_DFL;
    sigemptyset (&default_alarm.sa_mask);
    ::sigaction (SIGALRM, &default_alarm, &previous_alarm);

    sigset_t alarm_only, previous_mask;
    sigemptyset (&alarm_only);
    sigaddset (&alarm_only, SIGALRM);
    ::pthread_sigmask (SIG_UNBLOCK, &alarm_only, &previous_mask);
    const unsigned previous_alarm_seconds = ::alarm (CrashLog::alarm_seconds);

    if (! is_prepared.load())
        CrashLog::prepare();

    write_report (int (reinterpret_cast<juce::pointer_sized_int> (signal_nbr)), prepared.folder,
                  local_time_of (std::time (nullptr)));

    // Reached only when the report did not hang: the hook's SIGKILL follows at once. A direct
    // call gets its process's alarm back.
    ::alarm (previous_alarm_seconds);
    ::sigaction (SIGALRM, &previous_alarm, nullptr);
    ::pthread_sigmask (SIG_SETMASK, &previous_mask, nullptr);
}

void install_crash_handler()
{
    CrashLog::prepare();
    juce::SystemStats::setApplicationCrashHandler (crash_handler);
}

void CrashLog::prepare()
{
    const auto folder = get_folder();
    copy_text (prepared.folder, sizeof (prepared.folder), folder.getFullPathName().toRawUTF8());
    folder.createDirectory();

    for (size_t i = 0; i < nbr_hooked; ++i)
        copy_text (prepared.descriptions[i], sizeof (prepared.descriptions[i]),
                   error_type (hooked_signals[i]).toRawUTF8());

    // The first backtrace() loads the unwinder library, which allocates; the first
    // localtime_r() reads the time-zone data.
    void* frames[4];
    ::backtrace (frames, 4);
    local_time_of (std::time (nullptr));

    is_prepared.store (true);
}

juce::String CrashLog::error_type (int signal_nbr)
{
    const char* description = ::strsignal (signal_nbr);
    if (description == nullptr || *description == 0)
        return "Unknown error type";

    return juce::String::fromUTF8 (description);
}

juce::String CrashLog::stack_trace()
{
    void* frames[max_frames];
    const int nbr_frames = ::backtrace (frames, max_frames);

    juce::String trace;
    if (char** symbols = ::backtrace_symbols (frames, nbr_frames))
    {
        for (int i = 0; i < nbr_frames; ++i)
            trace << juce::String::fromUTF8 (symbols[i]) << "\r\n";

        std::free (symbols);
    }

    return trace;
}

juce::File CrashLog::get_folder()
{
    return TheVST::get_plugin_user_dir().getChildFile ("crashlogs");
}

juce::String CrashLog::file_name_for (juce::Time time)
{
    return "crashlog_" + time.toString (true, true, true, true).replace (":", "-") + ".txt";
}

void CrashLog::write (int signal_nbr, const juce::File& folder, juce::Time time)
{
    write_report (signal_nbr, folder.getFullPathName().toRawUTF8(),
                  local_time_of (std::time_t (time.toMilliseconds() / 1000)));
}

} // namespace tlvn
