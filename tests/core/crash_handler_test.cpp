// The handler is only ever called directly in the test process; every installed handler lives in
// a forked child, so the tests also run together in one process. Each test starts without a
// report folder.

#include "core/crash_handler.h"

#include "core/the_log.h"
#include "support/forked_child.h"
#include "support/log_capture.h"
#include "support/sanitizers.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <glob.h>
#include <malloc.h>
#include <pthread.h>
#include <regex>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace tlvn
{
namespace crash_handler_test
{

void* as_argument (int signal_nbr)
{
    return reinterpret_cast<void*> (juce::pointer_sized_int (signal_nbr));
}

juce::Array<juce::File> crash_files()
{
    return CrashLog::get_folder().findChildFiles (juce::File::findFiles, false, "*");
}

// The report's lines without their CR LF; fails the test on a line that does not end so.
juce::StringArray lines_of (const juce::String& text)
{
    EXPECT_TRUE (text.endsWith ("\r\n"));

    juce::StringArray lines;
    lines.addTokens (text, "\n", {});
    lines.removeString ({});
    for (auto& line : lines)
    {
        EXPECT_TRUE (line.endsWithChar ('\r')) << line;
        line = line.dropLastCharacters (1);
    }
    return lines;
}

// Deep enough to give more frames than a report keeps; the work after the call keeps the
// compiler from turning the recursion into a loop.
[[gnu::noinline]] juce::String trace_at_depth (int depth)
{
    static volatile int guard = 0;
    auto trace = depth == 0 ? CrashLog::stack_trace() : trace_at_depth (depth - 1);
    guard = guard + 1;
    return trace;
}

/** Every test starts without a report folder (or whatever stood in its place). */
class CrashLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto folder = CrashLog::get_folder();
        folder.deleteRecursively();
        folder.deleteFile();
    }
};
using CrashHandlerTest = CrashLogTest;

TEST (CrashLog, FileNameIsTheTwentyFourHourTimeWithDashes)
{
    struct Case
    {
        int year, month, day, hours, minutes, seconds;
        const char* expected;
    };
    const Case cases[] = {
        { 2024, 2, 5, 9, 4, 7, "crashlog_5 Mar 2024 9-04-07.txt" },
        { 2023, 11, 31, 23, 59, 59, "crashlog_31 Dec 2023 23-59-59.txt" },
        { 2025, 0, 1, 0, 0, 0, "crashlog_1 Jan 2025 0-00-00.txt" },
        { 2026, 6, 14, 12, 30, 5, "crashlog_14 Jul 2026 12-30-05.txt" },
    };

    for (const auto& c : cases)
    {
        const juce::Time time (c.year, c.month, c.day, c.hours, c.minutes, c.seconds, 987);
        EXPECT_EQ (CrashLog::file_name_for (time), c.expected);
    }
}

// First of the report tests: the log, once made, stays for the rest of the process.
TEST_F (CrashLogTest, WithoutALogOnlyTheFileIsWritten)
{
    crash_handler (as_argument (SIGFPE));

    EXPECT_EQ (crash_files().size(), 1);
    EXPECT_FALSE (TheLog::get_log_file().exists());
}

TEST_F (CrashLogTest, HandlerCreatesTheFolderAndWritesTheReport)
{
    test::LogCapture log;
    ASSERT_FALSE (CrashLog::get_folder().exists());

    const auto before = juce::Time::getCurrentTime();
    crash_handler (as_argument (SIGSEGV));
    const auto after = juce::Time::getCurrentTime();

    ASSERT_TRUE (CrashLog::get_folder().isDirectory());
    const auto files = crash_files();
    ASSERT_EQ (files.size(), 1);

    const auto name = files[0].getFileName();
    const std::regex pattern (R"(crashlog_\d{1,2} [A-Z][a-z]{2} \d{4} \d{1,2}-\d{2}-\d{2}\.txt)");
    EXPECT_TRUE (std::regex_match (name.toStdString(), pattern)) << name;
    // The handler reads the system's seconds clock (std::time, a coarse clock), the test the
    // framework's precise one: near a second boundary the two may name neighbouring seconds.
    juce::StringArray names;
    for (auto t = before - juce::RelativeTime::seconds (1.0); t <= after + juce::RelativeTime::seconds (1.0);
         t += juce::RelativeTime::seconds (1.0))
        names.add (CrashLog::file_name_for (t));
    EXPECT_TRUE (names.contains (name)) << name;

    const auto lines = lines_of (files[0].loadFileAsString());
    ASSERT_GE (lines.size(), 2);
    EXPECT_EQ (lines[0], "Kelb crashed: " + juce::String (::strsignal (SIGSEGV)));
    EXPECT_LE (lines.size() - 1, CrashLog::max_frames);

    // The trace goes to the log as one process-wide entry, its first frame on the stamped line.
    const auto logged = log.new_lines();
    ASSERT_FALSE (logged.isEmpty());
    EXPECT_TRUE (logged[0].endsWith (" [ STATIC ] (-) " + lines[1])) << logged[0];
    EXPECT_TRUE (logged.contains (lines[lines.size() - 1]));
}

TEST (CrashLog, TraceKeepsAtMost128Frames)
{
    const auto lines = lines_of (trace_at_depth (200));
    EXPECT_EQ (lines.size(), CrashLog::max_frames);
}

TEST_F (CrashLogTest, TwoReportsInOneSecondShareAFile)
{
    const auto folder = CrashLog::get_folder();
    const juce::Time crash_time (2024, 2, 5, 9, 4, 7, 100);

    CrashLog::write (SIGSEGV, folder, crash_time);
    CrashLog::write (SIGABRT, folder, crash_time + juce::RelativeTime::milliseconds (800));

    const auto files = crash_files();
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0].getFileName(), "crashlog_5 Mar 2024 9-04-07.txt");

    juce::StringArray headings;
    for (const auto& line : lines_of (files[0].loadFileAsString()))
        if (line.startsWith ("Kelb crashed: "))
            headings.add (line);

    EXPECT_EQ (headings, juce::StringArray ("Kelb crashed: " + juce::String (::strsignal (SIGSEGV)),
                                            "Kelb crashed: " + juce::String (::strsignal (SIGABRT))));
}

TEST_F (CrashLogTest, ReportFileNamesMatchTheTimesText)
{
    // The handler builds the name without the heap; it must agree with the JUCE text form.
    const auto folder = CrashLog::get_folder();
    const juce::Time times[] = { juce::Time (2024, 2, 5, 9, 4, 7, 0), juce::Time (2023, 11, 31, 23, 59, 59, 999),
                                 juce::Time (2025, 0, 1, 0, 0, 0, 0), juce::Time (2026, 9, 10, 10, 10, 10, 500) };

    for (const auto& time : times)
    {
        CrashLog::write (SIGSEGV, folder, time);
        EXPECT_TRUE (folder.getChildFile (CrashLog::file_name_for (time)).existsAsFile())
            << CrashLog::file_name_for (time);
    }
    EXPECT_EQ (crash_files().size(), 4);
}

TEST_F (CrashLogTest, FolderThatCannotBeMadeSkipsTheReportButStillLogs)
{
    test::LogCapture log;

    // A plain file where the folder belongs.
    const auto blocked = CrashLog::get_folder();
    ASSERT_TRUE (blocked.getParentDirectory().createDirectory());
    ASSERT_TRUE (blocked.replaceWithText ("not a folder"));

    crash_handler (as_argument (SIGBUS));

    EXPECT_TRUE (blocked.existsAsFile());
    EXPECT_EQ (blocked.loadFileAsString(), "not a folder");
    EXPECT_TRUE (log.new_lines().joinIntoString ("\n").contains (" [ STATIC ] (-) "));
}

// A stand-in for the host: the handler it had installed before the plug-in came. It notes the
// signal (and, when it asks for the details, whether the system raised it for a faulting
// instruction or it was sent), then ends the process with its own exit code.
constexpr int host_exit_code = 42;
char host_marker_path[1024];

void note_and_exit (const char* text, int length)
{
    if (const int fd = ::open (host_marker_path, O_WRONLY | O_CREAT | O_APPEND, 0644); fd >= 0)
    {
        [[maybe_unused]] const auto written = ::write (fd, text, size_t (length));
        ::close (fd);
    }
    ::_exit (host_exit_code);
}

void host_handler_with_info (int signal_nbr, siginfo_t* info, void*)
{
    char text[64];
    note_and_exit (text, std::snprintf (text, sizeof (text), "%d %s", signal_nbr, info->si_code > 0 ? "fault" : "sent"));
}

void host_handler (int signal_nbr)
{
    char text[64];
    note_and_exit (text, std::snprintf (text, sizeof (text), "%d", signal_nbr));
}

enum class Before
{
    host_handler,
    host_handler_with_info,
    default_action,
    ignored
};

/** Sets what the host had for the signal before the plug-in installs its handler; no core file
    is written by this process. */
void set_host_action (int signal_nbr, Before before, const juce::File& marker)
{
    std::snprintf (host_marker_path, sizeof (host_marker_path), "%s", marker.getFullPathName().toRawUTF8());

    const rlimit no_core { 0, 0 };
    ::setrlimit (RLIMIT_CORE, &no_core);

    struct sigaction action
    {
    };
    sigemptyset (&action.sa_mask);
    switch (before)
    {
        case Before::host_handler: action.sa_handler = host_handler; break;
        case Before::host_handler_with_info:
            action.sa_sigaction = host_handler_with_info;
            action.sa_flags = SA_SIGINFO;
            break;
        case Before::default_action: action.sa_handler = SIG_DFL; break;
        case Before::ignored: action.sa_handler = SIG_IGN; break;
    }
    ::sigaction (signal_nbr, &action, nullptr);
}

// A store to a page nobody may touch: the processor's fault, without undefined behaviour of the
// language for the sanitizers to stop first.
[[gnu::noinline]] void write_to_nowhere()
{
    void* page = ::mmap (nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*> (page) = 1;
}

[[gnu::noinline]] void send_floating_point_error() { std::raise (SIGFPE); }

[[gnu::noinline]] void trap() { __builtin_trap(); }

[[gnu::noinline]] void send_bus_error() { std::raise (SIGBUS); }

[[gnu::noinline]] void abort_now() { std::abort(); }

juce::String report_text()
{
    const auto files = crash_files();
    return files.size() == 1 ? files[0].loadFileAsString() : juce::String();
}

juce::String heading_of (int signal_nbr)
{
    return juce::String (CrashLog::heading) + juce::String (::strsignal (signal_nbr)) + "\r\n";
}

TEST_F (CrashHandlerTest, AfterItsReportTheSignalGoesOnToWhatTheHostHadBefore)
{
    struct Case
    {
        const char* what;
        int signal_nbr;
        void (*crash)();
        Before before;
        int exit_code; // -1: ended by `end_signal`
        int end_signal;
        const char* host_saw; // after the signal's number
        bool log_hangs = false;
    };
    const Case cases[] = {
        { "write to a page nobody may touch, host handler with details", SIGSEGV, write_to_nowhere, Before::host_handler_with_info, host_exit_code, 0, "fault" },
        { "floating-point error sent, plain host handler", SIGFPE, send_floating_point_error, Before::host_handler, host_exit_code, 0, "" },
        { "illegal instruction, host handler with details", SIGILL, trap, Before::host_handler_with_info, host_exit_code, 0, "fault" },
        { "abort, host handler with details", SIGABRT, abort_now, Before::host_handler_with_info, host_exit_code, 0, "sent" },
        { "bus error sent, plain host handler", SIGBUS, send_bus_error, Before::host_handler, host_exit_code, 0, "" },
        { "write to a page nobody may touch, default action", SIGSEGV, write_to_nowhere, Before::default_action, -1, SIGSEGV, nullptr },
        { "abort, default action", SIGABRT, abort_now, Before::default_action, -1, SIGABRT, nullptr },
        { "bus error sent while ignored", SIGBUS, send_bus_error, Before::ignored, -1, SIGKILL, nullptr },
        { "write to a page nobody may touch while ignored", SIGSEGV, write_to_nowhere, Before::ignored, -1, SIGKILL, nullptr },
        // The log's file is a FIFO nobody reads: opening it waits for ever. The report is given up
        // at its time limit, and the signal still reaches what the host had; never the limit's own.
        { "abort while the log hangs, host handler", SIGABRT, abort_now, Before::host_handler, host_exit_code, 0, "", true },
        { "abort while the log hangs, default action", SIGABRT, abort_now, Before::default_action, -1, SIGABRT, nullptr, true },
    };

    const test::TempFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CrashLog::get_folder().deleteRecursively();
        const auto marker = folder.file ("host_handler_ran");
        marker.deleteFile();

        const auto child = test::run_in_child (
            [&]
            {
                if (c.log_hangs)
                {
                    Logging::the_log();
                    if (! TheLog::get_log_file().deleteFile() || ! test::make_fifo (TheLog::get_log_file()))
                        return 3;
                }
                set_host_action (c.signal_nbr, c.before, marker);
                install_crash_handler();
                c.crash();
                return 0;
            },
            test::child_time_limit_ms);
        if (c.log_hangs)
            TheLog::get_log_file().deleteFile();

        ASSERT_TRUE (child.ended) << "still running after " << child.seconds << " s";
        if (c.exit_code >= 0)
        {
            EXPECT_TRUE (child.exited_with (c.exit_code)) << "exit " << child.exit_code << ", signal " << child.signal;
            EXPECT_EQ (marker.loadFileAsString(), (juce::String (c.signal_nbr) + " " + c.host_saw).trimEnd());
        }
        else
        {
            EXPECT_EQ (child.signal, c.end_signal);
            EXPECT_FALSE (marker.exists());
        }

        // The host's handler ran after the report: it ends the process, so the report was there.
        const auto report = report_text();
        EXPECT_TRUE (report.startsWith (heading_of (c.signal_nbr))) << report;
        EXPECT_EQ (report.indexOf (CrashLog::heading), report.lastIndexOf (CrashLog::heading)) << "reported twice";
    }
}

TEST_F (CrashHandlerTest, ASecondInstallChangesNothing)
{
    const test::TempFolder folder;
    const auto marker = folder.file ("host_handler_ran");

    const auto child = test::run_in_child (
        [&]() -> int
        {
            set_host_action (SIGABRT, Before::host_handler, marker);
            install_crash_handler();
            struct sigaction first {};
            ::sigaction (SIGABRT, nullptr, &first);

            // Another instance in the same process.
            install_crash_handler();
            struct sigaction second {};
            ::sigaction (SIGABRT, nullptr, &second);
            if (second.sa_sigaction != first.sa_sigaction || second.sa_flags != first.sa_flags)
                return 3;

            std::abort();
        },
        test::child_time_limit_ms);

    // Had the second install taken our own handler for the host's, the signal would go round
    // between the two and the process would never end.
    ASSERT_TRUE (child.ended) << "still running after " << child.seconds << " s";
    EXPECT_TRUE (child.exited_with (host_exit_code)) << "exit " << child.exit_code << " (3: the action changed), signal "
                                                      << child.signal;
    EXPECT_EQ (marker.loadFileAsString(), juce::String (SIGABRT));
    EXPECT_EQ (report_text().indexOf (CrashLog::heading), report_text().lastIndexOf (CrashLog::heading));
}

TEST_F (CrashHandlerTest, AFaultOutsideOurCodeIsOneHostFaultLine)
{
    const test::TempFolder folder;
    const auto marker = folder.file ("host_handler_ran");

    // A thread of the host's: the system library starts it and aborts in it, no frame of ours
    // in between.
    const auto child = test::run_in_child (
        [&]() -> int
        {
            Logging::the_log();
            set_host_action (SIGABRT, Before::host_handler, marker);
            install_crash_handler();

            pthread_t thread;
            const auto host_routine = reinterpret_cast<void* (*) (void*)> (reinterpret_cast<void (*)()> (&::abort));
            if (::pthread_create (&thread, nullptr, host_routine, nullptr) != 0)
                return 3;
            ::pthread_join (thread, nullptr);
            return 4;
        },
        test::child_time_limit_ms);

    ASSERT_TRUE (child.ended) << "still running after " << child.seconds << " s";
    EXPECT_TRUE (child.exited_with (host_exit_code)) << "exit " << child.exit_code << ", signal " << child.signal;
    const auto line = juce::String (CrashLog::host_fault_heading) + juce::String (::strsignal (SIGABRT));
    EXPECT_EQ (report_text(), line + "\r\n");

    juce::StringArray logged;
    logged.addLines (TheLog::get_log_file().loadFileAsString());
    logged.removeEmptyStrings();
    EXPECT_TRUE (logged[logged.size() - 1].endsWith (" [ STATIC ] (-) " + line)) << logged.joinIntoString ("\n");
}

TEST_F (CrashHandlerTest, InstalledHandlerPreparesTheFolder)
{
    EXPECT_TRUE (test::passes_in_child (
        []
        {
            install_crash_handler();
            return CrashLog::get_folder().isDirectory();
        }));
}

// Our own fault on a thread that may be inside malloc or free, holding the heap's lock: the report
// needs neither, so the signal reaches the default action.
TEST_F (CrashHandlerTest, OurFaultWhileTheHeapIsBusyEndsByItsOwnSignal)
{
    const test::TempFolder folder;
    const auto child = test::run_in_child (
        [&]() -> int
        {
            Logging::the_log();
            set_host_action (SIGSEGV, Before::default_action, folder.file ("unused"));
            install_crash_handler();

            // Blocks below the size that gets its own mapping, so every call takes the arena's
            // lock; the signal lands inside malloc or free most of the time.
            std::atomic<bool> started { false };
            std::thread churn (
                [&]
                {
                    started = true;
                    for (;;)
                    {
                        auto* block = static_cast<volatile char*> (std::malloc (48 * 1024));
                        block[0] = 1;
                        std::free (const_cast<char*> (block));
                    }
                });

            while (! started)
                std::this_thread::yield();
            ::usleep (20 * 1000);

            ::pthread_kill (churn.native_handle(), SIGSEGV);
            for (;;)
                ::pause();
        },
        test::child_time_limit_ms);

    ASSERT_TRUE (child.ended) << "still running after " << child.seconds << " s";
    EXPECT_EQ (child.signal, SIGSEGV);
    EXPECT_TRUE (report_text().startsWith (heading_of (SIGSEGV)));
}

// Two blocks too big for the thread caches, the second right after the first; the first.
void* block_with_neighbour_in_use()
{
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        auto* block = static_cast<char*> (std::malloc (4000));
        auto* neighbour = static_cast<char*> (std::malloc (4000));
        if (neighbour == block + ::malloc_usable_size (block) + sizeof (size_t))
            return block;
    }
    return nullptr;
}

// A host that aborts on its own corrupted heap from inside free (the C library finds a block
// freed twice and aborts). The handler allocates nothing, so the host's abort reaches its default
// action and the "host fault" line is in the log. The aborting thread does not yet allocate from
// the arena whose lock the abort holds, so a handler that allocated would pass here too: this
// guards the path to the host's own abort, not the lock itself.
TEST_F (CrashHandlerTest, AHostAbortingWhileItHoldsTheHeapsLockEndsByItsOwnAbort)
{
#if TLVN_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer's heap finds the double free itself, without the C library's lock";
#else
    const test::TempFolder folder;
    const auto child = test::run_in_child (
        [&]() -> int
        {
            Logging::the_log();
            set_host_action (SIGABRT, Before::default_action, folder.file ("unused"));
            install_crash_handler();

            // A block of an arena of its own (beyond the thread caches) with a neighbour in use, so
            // that it is not merged with what follows, made on a thread that then ends: its arena
            // is the next a new thread takes.
            static void* twice[2] = {};
            std::thread ([] { twice[0] = twice[1] = block_with_neighbour_in_use(); }).join();
            if (twice[0] == nullptr)
                return 5;

            // The host's thread frees it twice: its first free attaches it to the block's arena,
            // the second finds the block already free while it holds that arena's lock, and aborts.
            static glob_t paths {};
            paths.gl_pathc = 2;
            paths.gl_pathv = reinterpret_cast<char**> (twice);

            // Started by the system library on its own routine: no frame of ours on that stack.
            pthread_t thread;
            const auto host_routine = reinterpret_cast<void* (*) (void*)> (reinterpret_cast<void (*)()> (&::globfree));
            if (::pthread_create (&thread, nullptr, host_routine, &paths) != 0)
                return 3;
            ::pthread_join (thread, nullptr);
            return 4;
        },
        test::child_time_limit_ms);

    ASSERT_TRUE (child.ended) << "still running after " << child.seconds << " s";
    EXPECT_EQ (child.signal, SIGABRT) << "exit " << child.exit_code;

    const auto line = juce::String (CrashLog::host_fault_heading) + juce::String (::strsignal (SIGABRT));
    EXPECT_EQ (report_text(), line + "\r\n");
    juce::StringArray logged;
    logged.addLines (TheLog::get_log_file().loadFileAsString());
    logged.removeEmptyStrings();
    EXPECT_TRUE (logged[logged.size() - 1].endsWith (" [ STATIC ] (-) " + line)) << logged.joinIntoString ("\n");
#endif
}

} // namespace
} // namespace tlvn
