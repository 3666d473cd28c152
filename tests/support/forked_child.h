#pragma once

// Runs code that may hang or crash the process in a forked child, so a fault shows as a failed
// test instead of a frozen or dead test run.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tlvn::test
{

struct ChildResult
{
    bool ended = false; // false: still running at the time limit, then killed
    bool exited = false;
    int exit_code = -1;
    int signal = 0; // the signal that ended the child, 0 when it exited
    double seconds = 0.0;

    bool exited_with (int code) const { return ended && exited && exit_code == code; }
};

/** What a child may take before it counts as hung: a guard against a hang, not a measure of
    speed. Sanitizer builds on a loaded machine take seconds to build an instance. */
constexpr int child_time_limit_ms = 30000;

/** Forks; the child runs `body` and exits with its result, without running any destructor or
    atexit handler of the test process. The parent waits at most `timeout_ms` and kills a child
    that is still alive then. Only the calling thread exists in the child: `body` must not
    wait for any other thread of the test process. */
inline ChildResult run_in_child (const std::function<int()>& body, int timeout_ms)
{
    ChildResult result;
    const auto start = juce::Time::getMillisecondCounterHiRes();

    const pid_t pid = ::fork();
    if (pid < 0)
        return result;

    if (pid == 0)
    {
        // A child must never report through the parent's gtest or reach its exit handlers.
        const int code = body();
        ::_exit (code);
    }

    int status = 0;
    for (;;)
    {
        const pid_t done = ::waitpid (pid, &status, WNOHANG);
        if (done == pid)
        {
            result.ended = true;
            break;
        }
        if (done < 0 || juce::Time::getMillisecondCounterHiRes() - start > timeout_ms)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
            break;
        }
        ::usleep (5000);
    }

    result.seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    result.exited = WIFEXITED (status);
    result.exit_code = result.exited ? WEXITSTATUS (status) : -1;
    result.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    return result;
}

/** Success when `check` returns true in a forked child within `timeout_ms`; a child that
    hangs is killed and reported. */
inline ::testing::AssertionResult passes_in_child (const std::function<bool()>& check, int timeout_ms = 3000)
{
    const auto child = run_in_child ([&] { return check() ? 0 : 1; }, timeout_ms);

    if (! child.ended)
        return ::testing::AssertionFailure() << "still running after " << child.seconds << " s";
    if (! child.exited_with (0))
        return ::testing::AssertionFailure()
               << "the check failed (exit " << child.exit_code << ", signal " << child.signal << ")";
    return ::testing::AssertionSuccess();
}

/** Makes a FIFO at `file`: opening it for reading blocks until a writer comes. */
inline bool make_fifo (const juce::File& file)
{
    return ::mkfifo (file.getFullPathName().toRawUTF8(), 0644) == 0;
}

} // namespace tlvn::test
