#include "core/crash_handler.h"

#include "core/descriptor_write.h"
#include "core/the_log.h"
#include "core/the_vst.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cstdint>
#include <execinfo.h>
#include <link.h>
#include <fcntl.h>
#include <pthread.h>
#include <setjmp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/ucontext.h>
#include <unistd.h>

namespace tlvn
{

namespace crash_handler_detail
{
namespace
{
// Everything below the heap-free line works on fixed buffers: a report path never needs more.
constexpr size_t max_path = 4096;

const int hooked_signals[] = { SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT, SIGSYS };
constexpr size_t nbr_hooked = sizeof (hooked_signals) / sizeof (hooked_signals[0]);

// The executable segments of the module this code lives in (the bundle, or a test executable).
struct CodeRange
{
    std::uintptr_t start = 0, end = 0;
};
constexpr size_t max_code_ranges = 16;

// Filled once by CrashLog::prepare() before the hook is installed, read by the handler only.
struct Prepared
{
    char folder[max_path] = {};
    char log_file[max_path] = {};
    char descriptions[nbr_hooked][128] = {};
    CodeRange code[max_code_ranges] = {};
    size_t nbr_code_ranges = 0;
};
Prepared prepared;
std::atomic<bool> is_prepared { false };

// What each hooked signal did before ours took it over; read by the handler to hand it on.
struct sigaction previous_actions[nbr_hooked];
std::atomic<bool> is_installed { false };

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

    FixedText& three_digits (int value)
    {
        if (value < 100)
            *this << "0";
        return two_digits (value);
    }
};

// A moment as the report needs it: the local calendar time and the milliseconds.
struct Moment
{
    std::tm local {};
    int milliseconds = 0;
};

void copy_text (char* to, size_t size, const char* from)
{
    FixedText (to, size) << from;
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

// JUCE's 24-hour text of a moment, "5 Mar 2024 9:04:07", with `separator` in place of ":".
void time_text (const std::tm& local, const char* separator, FixedText& out)
{
    static const char* const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    out << local.tm_mday << " " << months[(local.tm_mon % 12 + 12) % 12] << " " << local.tm_year + 1900 << " "
        << local.tm_hour << separator;
    out.two_digits (local.tm_min) << separator;
    out.two_digits (local.tm_sec);
}

// The same text as CrashLog::file_name_for: JUCE's 24-hour form with every ":" as "-".
void file_name_for (const std::tm& local, FixedText& out)
{
    out << "crashlog_";
    time_text (local, "-", out);
    out << ".txt";
}

// The start of a process-wide line of the log, as TheLog writes it: its time stamp (see
// TheLog::time_stamp) and the tag of lines of no instance.
void log_line_head (const Moment& moment, FixedText& out)
{
    time_text (moment.local, ":", out);
    out << ".";
    out.three_digits (moment.milliseconds) << " [ STATIC ] (-) ";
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

int index_of (int signal_nbr)
{
    for (size_t i = 0; i < nbr_hooked; ++i)
        if (hooked_signals[i] == signal_nbr)
            return int (i);
    return -1;
}

bool is_our_code (const void* address)
{
    const auto a = reinterpret_cast<std::uintptr_t> (address);
    for (size_t i = 0; i < prepared.nbr_code_ranges; ++i)
        if (a >= prepared.code[i].start && a < prepared.code[i].end)
            return true;
    return false;
}

// Records the executable segments of the module that holds `marker`.
int find_own_module (dl_phdr_info* info, size_t, void* marker)
{
    const auto address = reinterpret_cast<std::uintptr_t> (marker);
    bool holds_marker = false;
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const auto& segment = info->dlpi_phdr[i];
        const auto start = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && address >= start && address < start + segment.p_memsz)
            holds_marker = true;
    }
    if (! holds_marker)
        return 0;

    prepared.nbr_code_ranges = 0;
    for (int i = 0; i < info->dlpi_phnum && prepared.nbr_code_ranges < max_code_ranges; ++i)
    {
        const auto& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0)
        {
            const auto start = info->dlpi_addr + segment.p_vaddr;
            prepared.code[prepared.nbr_code_ranges++] = { start, start + segment.p_memsz };
        }
    }
    return 1;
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
                        return write_all_to_descriptor (to, out, length);
                    });
}

// Appends to the log's file itself, past the log's object and its lock: `head`, then the text of
// `trace_fd` when there is one. Only where the file exists: the handler never starts a log. The
// log's object writes each line through to the file at once, so nothing of its own is lost.
void append_to_log (const FixedText& head, int trace_fd)
{
    if (prepared.log_file[0] == 0)
        return;

    if (const int fd = ::open (prepared.log_file, O_WRONLY | O_APPEND | O_CLOEXEC); fd >= 0)
    {
        write_all_to_descriptor (fd, head.data, head.length);
        if (trace_fd >= 0)
            copy_with_crlf (trace_fd, fd);
        ::close (fd);
    }
}

// Whether the fault's stack runs through this module: the frames from the one the signal
// interrupted (`fault_pc`) on; the handler's own frames come before it. Without that frame among
// them (a direct call, a cut trace), the whole trace counts.
bool passes_through_our_code (void* const* frames, int nbr_frames, const void* fault_pc)
{
    // Nothing known of where our code lies (a report written without preparing): ours.
    if (prepared.nbr_code_ranges == 0)
        return true;

    int first = 0;
    if (fault_pc != nullptr)
        for (int i = 0; i < nbr_frames; ++i)
            if (frames[i] == fault_pc)
            {
                first = i;
                break;
            }

    for (int i = first; i < nbr_frames; ++i)
        if (is_our_code (frames[i]))
            return true;
    return false;
}

// Appends one text to the report file at `path`; skipped when the file cannot be opened.
void append_text (const char* path, const FixedText& text)
{
    if (const int fd = open_for_append (path); fd >= 0)
    {
        write_all_to_descriptor (fd, text.data, text.length);
        ::close (fd);
    }
}

// Writes the report and its log lines without the heap and without any lock of the process:
// the crashing thread may hold the heap's lock (a host that aborts on its own corrupted heap
// does), and whatever waits for it would wait for ever. A fault whose stack never ran through
// our code is the host's: one line says so, in the file and in the log.
void write_report (int signal_nbr, const char* folder, const Moment& moment, const void* fault_pc)
{
    char path_buffer[max_path];
    FixedText path (path_buffer, sizeof (path_buffer));
    path << folder << "/";
    file_name_for (moment.local, path);

    char log_buffer[256];
    FixedText log_line (log_buffer, sizeof (log_buffer));
    log_line_head (moment, log_line);

    // A folder that cannot be made leaves both appends to fail on their own; the log line and
    // the end of the process must still happen.
    make_folders (folder);

    void* frames[CrashLog::max_frames];
    const int nbr_frames = ::backtrace (frames, CrashLog::max_frames);

    if (! passes_through_our_code (frames, nbr_frames, fault_pc))
    {
        char line_buffer[256];
        FixedText line (line_buffer, sizeof (line_buffer));
        line << CrashLog::host_fault_heading << description_of (signal_nbr) << "\r\n";
        append_text (path_buffer, line);
        log_line << line.data;
        append_to_log (log_line, -1);
        return;
    }

    char heading_buffer[256];
    FixedText heading (heading_buffer, sizeof (heading_buffer));
    heading << CrashLog::heading << description_of (signal_nbr) << "\r\n";
    append_text (path_buffer, heading);

    // The symbols go to a memory file first: the report wants CR LF where the system writes LF,
    // and the log wants the same text again.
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

    // The trace goes to the log as one entry, its first frame on the stamped line.
    if (trace_fd >= 0)
    {
        append_to_log (log_line, trace_fd);
        ::close (trace_fd);
    }
}

std::tm local_time_of (std::time_t seconds)
{
    std::tm local {};
    ::localtime_r (&seconds, &local);
    return local;
}

Moment moment_now()
{
    timespec now {};
    ::clock_gettime (CLOCK_REALTIME, &now);
    return { local_time_of (now.tv_sec), int (now.tv_nsec / 1000000) };
}

// The time limit of a report. The report itself waits for nothing, but the system's own calls
// may (a file on a stalled network share, the time-zone lock held by the crashing thread): past
// the limit the report is given up, and the signal goes on to the host all the same. Nothing
// here ends the process: the host's handler or the signal's default action does.
sigjmp_buf give_up_jump;
std::atomic<pid_t> reporting_thread { 0 };

pid_t thread_id()
{
    return pid_t (::syscall (SYS_gettid));
}

void on_time_limit (int, siginfo_t*, void*)
{
    // Only the reporting thread leaves its report; the timer is aimed at it alone.
    if (reporting_thread.load() == thread_id())
        ::siglongjmp (give_up_jump, 1);
}

// A timer of the kernel's that signals the calling thread only, made by system call: the C
// library's timer_create allocates in some versions. -1 when there is none.
int start_time_limit()
{
    sigevent event {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGALRM;
    event._sigev_un._tid = thread_id();

    int timer = -1;
    if (::syscall (SYS_timer_create, CLOCK_MONOTONIC, &event, &timer) != 0)
        return -1;

    itimerspec limit {};
    limit.it_value.tv_sec = CrashLog::time_limit_seconds;
    ::syscall (SYS_timer_settime, timer, 0, &limit, nullptr);
    return timer;
}

// The report within its time limit. The action of SIGALRM and the signal mask are the
// process's own again afterwards; the process's alarm is never touched.
void report_within_time_limit (int signal_nbr, const void* fault_pc)
{
    struct sigaction give_up
    {
    };
    struct sigaction previous_action
    {
    };
    give_up.sa_sigaction = on_time_limit;
    give_up.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset (&give_up.sa_mask);
    ::sigaction (SIGALRM, &give_up, &previous_action);

    sigset_t alarm_only, previous_mask;
    sigemptyset (&alarm_only);
    sigaddset (&alarm_only, SIGALRM);
    ::pthread_sigmask (SIG_UNBLOCK, &alarm_only, &previous_mask);

    reporting_thread = thread_id();
    const int timer = start_time_limit();

    if (sigsetjmp (give_up_jump, 1) == 0)
    {
        if (! is_prepared.load())
            CrashLog::prepare();

        write_report (signal_nbr, prepared.folder, moment_now(), fault_pc);
    }

    // A timer's signal that is already on its way arrives by the end of this call, while the
    // thread is no longer the reporting one: it changes nothing.
    reporting_thread = 0;
    if (timer >= 0)
        ::syscall (SYS_timer_delete, timer);

    ::sigaction (SIGALRM, &previous_action, nullptr);
    ::pthread_sigmask (SIG_SETMASK, &previous_mask, nullptr);
}

const void* fault_pc_of (void* context)
{
    if (context == nullptr)
        return nullptr;
    const auto& machine = static_cast<const ucontext_t*> (context)->uc_mcontext;
#if defined(__x86_64__)
    return reinterpret_cast<const void*> (machine.gregs[REG_RIP]);
#elif defined(__i386__)
    return reinterpret_cast<const void*> (machine.gregs[REG_EIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<const void*> (machine.pc);
#else
    juce::ignoreUnused (machine);
    return nullptr;
#endif
}

bool has_handler (const struct sigaction& action)
{
    if ((action.sa_flags & SA_SIGINFO) != 0)
        return action.sa_sigaction != nullptr;
    return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

// After the report the signal goes on to whoever had it before us: the host's handler, crash
// reporter or the default action with its core dump. A fault the processor raised comes back
// by itself when the handler returns and the instruction runs again, with the system's own
// details for the next handler; a signal that was sent (abort, raise, kill) or a blocked system
// call (SIGSYS) has to be sent again, and arrives once this handler returns.
void hand_on (int signal_nbr, const siginfo_t* info)
{
    const int index = index_of (signal_nbr);
    if (index < 0)
        return;

    const auto& previous = previous_actions[index];
    ::sigaction (signal_nbr, &previous, nullptr);

    // Every hooked signal ends the process by default; only an ignored one would let a broken
    // process run on.
    if (! has_handler (previous) && previous.sa_handler != SIG_DFL)
    {
        ::kill (::getpid(), SIGKILL);
        return;
    }

    if (info == nullptr || info->si_code <= 0 || signal_nbr == SIGSYS)
        ::pthread_kill (::pthread_self(), signal_nbr);
}

void on_fatal_signal (int signal_nbr, siginfo_t* info, void* context)
{
    const int saved_errno = errno;
    report_within_time_limit (signal_nbr, fault_pc_of (context));
    hand_on (signal_nbr, info);
    errno = saved_errno;
}
} // namespace
} // namespace crash_handler_detail

void crash_handler (void* signal_nbr)
{
    crash_handler_detail::report_within_time_limit (int (reinterpret_cast<juce::pointer_sized_int> (signal_nbr)), nullptr);
}

void install_crash_handler()
{
    // Once per process: a second install would take our own handler for the one to hand on to.
    if (crash_handler_detail::is_installed.exchange (true))
        return;

    CrashLog::prepare();

    struct sigaction ours
    {
    };
    ours.sa_sigaction = crash_handler_detail::on_fatal_signal;
    // No SA_RESTART: a system call the signal interrupts fails instead of starting over. On the
    // thread's alternate stack when it has one, so a stack overflow is still reported.
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset (&ours.sa_mask);

    for (size_t i = 0; i < crash_handler_detail::nbr_hooked; ++i)
        ::sigaction (crash_handler_detail::hooked_signals[i], &ours, &crash_handler_detail::previous_actions[i]);
}

void CrashLog::prepare()
{
    const auto folder = get_folder();
    crash_handler_detail::copy_text (crash_handler_detail::prepared.folder, sizeof (crash_handler_detail::prepared.folder), folder.getFullPathName().toRawUTF8());
    folder.createDirectory();
    crash_handler_detail::copy_text (crash_handler_detail::prepared.log_file, sizeof (crash_handler_detail::prepared.log_file),
                                     TheLog::get_log_file().getFullPathName().toRawUTF8());

    for (size_t i = 0; i < crash_handler_detail::nbr_hooked; ++i)
        crash_handler_detail::copy_text (crash_handler_detail::prepared.descriptions[i], sizeof (crash_handler_detail::prepared.descriptions[i]),
                   error_type (crash_handler_detail::hooked_signals[i]).toRawUTF8());

    // The first backtrace() loads the unwinder library, which allocates; the first
    // localtime_r() reads the time-zone data.
    void* frames[4];
    ::backtrace (frames, 4);
    crash_handler_detail::local_time_of (std::time (nullptr));

    ::dl_iterate_phdr (crash_handler_detail::find_own_module, reinterpret_cast<void*> (&crash_handler));

    crash_handler_detail::is_prepared.store (true);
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
    if (! crash_handler_detail::is_prepared.load())
        prepare();

    const crash_handler_detail::Moment moment { crash_handler_detail::local_time_of (std::time_t (time.toMilliseconds() / 1000)),
                                                time.getMilliseconds() };
    crash_handler_detail::write_report (signal_nbr, folder.getFullPathName().toRawUTF8(), moment, nullptr);
}

} // namespace tlvn
