// The handler is only ever called directly here: installing it would turn any later failure of
// the test process into a silent SIGKILL. The one end-to-end run happens in a forked child.

#include "core/crash_handler.h"

#include "core/the_log.h"
#include "support/forked_child.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <regex>
#include <thread>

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

TEST (CrashLog, HandlerCreatesTheFolderAndWritesTheReport)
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
    EXPECT_TRUE (name == CrashLog::file_name_for (before) || name == CrashLog::file_name_for (after)) << name;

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

TEST (CrashLog, TwoReportsInOneSecondShareAFile)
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

TEST (CrashLog, ReportFileNamesMatchTheTimesText)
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

TEST (CrashLog, WithoutALogOnlyTheFileIsWritten)
{
    crash_handler (as_argument (SIGFPE));

    EXPECT_EQ (crash_files().size(), 1);
    EXPECT_FALSE (TheLog::get_log_file().exists());
}

TEST (CrashLog, FolderThatCannotBeMadeSkipsTheReportButStillLogs)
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

TEST (CrashHandlerDeathTest, InstalledHookWritesTheReportAndKillsTheProcess)
{
    // "fast" forks without running main again, so the child writes into this test's home.
    GTEST_FLAG_SET (death_test_style, "fast");

    EXPECT_EXIT (
        {
            juce::SystemStats::setApplicationCrashHandler (crash_handler);
            std::raise (SIGILL);
        },
        ::testing::KilledBySignal (SIGKILL), "");

    const auto files = crash_files();
    ASSERT_EQ (files.size(), 1);
    const auto heading = "Kelb crashed: " + juce::String (::strsignal (SIGILL)) + "\r\n";
    EXPECT_TRUE (files[0].loadFileAsString().startsWith (heading));
}

// The hooked process must end within three seconds, whatever the crashing thread held.
void expect_ended_with_report (const test::ChildResult& child, int signal_nbr)
{
    EXPECT_TRUE (child.ended) << "still running after " << child.seconds << " s";
    EXPECT_LT (child.seconds, 3.0);
    EXPECT_TRUE (child.signal == SIGKILL || child.signal == SIGALRM) << "signal " << child.signal;

    const auto files = crash_files();
    ASSERT_EQ (files.size(), 1);
    const auto heading = "Kelb crashed: " + juce::String (::strsignal (signal_nbr)) + "\r\n";
    EXPECT_TRUE (files[0].loadFileAsString().startsWith (heading));
}

TEST (CrashHandler, InstalledHandlerPreparesTheFolder)
{
    EXPECT_TRUE (test::passes_in_child (
        []
        {
            install_crash_handler();
            return CrashLog::get_folder().isDirectory();
        }));
}

TEST (CrashHandler, ProcessEndsAfterAPlainCrash)
{
    const auto child = test::run_in_child (
        []
        {
            install_crash_handler();
            std::raise (SIGSEGV);
            return 0;
        },
        3000);

    expect_ended_with_report (child, SIGSEGV);
}

TEST (CrashHandler, ProcessEndsWhenTheCrashingThreadHoldsTheHeapLock)
{
    const auto child = test::run_in_child (
        []() -> int
        {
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
        3000);

    expect_ended_with_report (child, SIGSEGV);
}

} // namespace
} // namespace tlvn
