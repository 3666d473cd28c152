#pragma once

// Processor time, for tests whose bound is the behaviour itself (a cancel that must come soon, a
// call that must not wait): a loaded machine stretches the wall clock of every thread, but not the
// processor time a thread spends or the time it spends waiting for something rather than for a core.

#include <chrono>
#include <ctime>
#include <fstream>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

namespace tlvn::test
{

/** The processor time the calling thread has used, in milliseconds. */
inline double thread_cpu_ms()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return double (now.tv_sec) * 1000.0 + double (now.tv_nsec) / 1.0e6;
}

/** The processor time every thread of this process has used, ended threads included, in ms. */
inline double process_cpu_ms()
{
    timespec now {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return double (now.tv_sec) * 1000.0 + double (now.tv_nsec) / 1.0e6;
}

/** Where the calling thread's time went: on a core, or ready but waiting for one (the scheduler's
    figures). What remains of the wall clock between two readings is time the thread waited for
    something else: a sleep, a lock, another thread. */
struct ThreadTimes
{
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double running_ms = 0.0;
    double queued_ms = 0.0;
    bool known = false;

    static ThreadTimes now()
    {
        ThreadTimes times;
        std::ifstream stat ("/proc/thread-self/schedstat");
        long long running_ns = 0, queued_ns = 0;
        if (stat >> running_ns >> queued_ns)
        {
            times.running_ms = double (running_ns) / 1.0e6;
            times.queued_ms = double (queued_ns) / 1.0e6;
            times.known = true;
        }
        times.wall = std::chrono::steady_clock::now();
        return times;
    }

    /** Milliseconds since `earlier` that the thread was neither running nor ready to run. */
    double waited_ms_since (const ThreadTimes& earlier) const
    {
        const double wall_ms = std::chrono::duration<double, std::milli> (wall - earlier.wall).count();
        return wall_ms - (running_ms - earlier.running_ms) - (queued_ms - earlier.queued_ms);
    }
};

/** The kernel's number of the calling thread, for `thread_is_waiting` from another thread. */
inline long this_thread_number()
{
    return (long) syscall (SYS_gettid);
}

/** True when the thread of this process with that number sleeps waiting for something (a lock,
    an event, a sleep), as opposed to running, standing ready for a core, reading a disk or being
    gone. */
inline bool thread_is_waiting (long thread_number)
{
    std::ifstream stat ("/proc/self/task/" + std::to_string (thread_number) + "/stat");
    std::string line;
    if (! std::getline (stat, line))
        return false;
    // The name in brackets may hold spaces; the state letter follows the closing one.
    const auto close = line.rfind (')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

} // namespace tlvn::test
