#pragma once

#include <juce_core/juce_core.h>

namespace tlvn
{

/** Writes a crash report for the fatal signal whose number arrives as a pointer-sized integer,
    as the installed handler does, and returns: "Kelb crashed: " with the signal's description,
    then the stack trace, into "crashlogs/crashlog_<time>.txt" of the product's user folder, and
    the trace into the log. A fault whose stack never passed through this module (the host's
    own) gets the one line "host fault: " with the description instead, in the file and the log.

    The signal may arrive while the crashing thread holds the heap's lock or any other (a
    corrupted heap aborts from inside malloc), so nothing here needs the heap or takes a lock of
    the process: the file and the log lines are built in fixed buffers from what was prepared at
    install time and written with open(2), write(2) and backtrace_symbols_fd, the log line
    straight into the log's file (only when that exists). Should a system call still
    hang, the report is given up after `time_limit_seconds`, by a timer that signals the
    reporting thread alone; the handler never ends the process by it. */
void crash_handler (void* signal_nbr);

/** Prepares everything the handler would otherwise allocate for (the report folder and its
    path, the log file's path, the signals' descriptions, the unwinder behind backtrace(), the time-zone data, where
    this module's code lies), then installs the handler for SIGFPE, SIGILL, SIGSEGV, SIGBUS,
    SIGABRT and SIGSYS, keeping each signal's previous action. Once per process: later calls,
    from any instance, change nothing.

    The plug-in lives in the host's process, so after its report the handler hands the signal
    on: it puts the previous action back and lets the signal arrive there again (a fault by
    running the faulting instruction again, a sent signal by sending it again), so the host's
    handler, crash reporter or core dump does what it would have done without us. Only when the
    signal was ignored before does the handler end the process itself, with SIGKILL. */
void install_crash_handler();

/** The parts of a crash report, kept apart so each can be checked without a crash. */
struct CrashLog
{
    /** The signal's description from the system, "Unknown error type" when it has none. */
    static juce::String error_type (int signal_nbr);

    /** The calling thread's back-trace: at most 128 frames, one line each, every line ending
        with CR LF. */
    static juce::String stack_trace();

    /** "crashlogs" in the product's user folder. */
    static juce::File get_folder();

    /** "crashlog_" + the 24-hour local time with every ":" turned into "-" + ".txt", for
        example "crashlog_5 Mar 2024 9-04-07.txt". */
    static juce::String file_name_for (juce::Time time);

    /** Creates the folder when missing and appends the report of `signal_nbr` to the file of
        `time` in it, as two appends: the "Kelb crashed: " line, then the trace. Whatever
        cannot be created or opened is skipped; the trace goes to the log either way. */
    static void write (int signal_nbr, const juce::File& folder, juce::Time time);

    /** What install_crash_handler() prepares; the handler calls it itself when nothing was
        prepared yet (a direct call). */
    static void prepare();

    static constexpr const char* heading = "Kelb crashed: ";
    static constexpr const char* host_fault_heading = "host fault: ";
    static constexpr int max_frames = 128;
    static constexpr unsigned time_limit_seconds = 2;
};

} // namespace tlvn
