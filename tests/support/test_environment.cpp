/*
 * Gives the test process a throw-away home and pumps the JUCE message loop for tests.
 * isolate_home() stores the new folder's path in a function-local string that the clean-up and the
 * temp folders read, so it has to run before them. The off-thread runner waits through the polling
 * loop, so messages keep being dispatched while its worker runs.
 */
#include "support/test_environment.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

namespace tlvn::test
{

namespace
{
std::string& home_path()
{
    static std::string path;
    return path;
}
} // namespace

void isolate_home()
{
    const char* tmp = std::getenv ("TMPDIR");
    std::string pattern = std::string (tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/tlvn-test-XXXXXX";

    // mkdtemp replaces the six X characters in place, so from here on `pattern` holds the path of
    // the folder it created.
    if (::mkdtemp (pattern.data()) == nullptr)
    {
        std::perror ("mkdtemp");
        std::abort();
    }

    home_path() = pattern;

    const std::string data = pattern + "/.local/share";
    const std::string state = pattern + "/.local/state";
    const std::string config = pattern + "/.config";
    const std::string cache = pattern + "/.cache";

    ::setenv ("HOME", pattern.c_str(), 1);
    ::setenv ("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv ("XDG_STATE_HOME", state.c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv ("XDG_CACHE_HOME", cache.c_str(), 1);
}

void remove_isolated_home()
{
    // The path stays empty until isolate_home() has succeeded, and then there is nothing to
    // delete.
    if (! home_path().empty())
        juce::File (home_path()).deleteRecursively();
}

juce::File isolated_home()
{
    return juce::File (home_path());
}

TempFolder::TempFolder()
    : _folder (isolated_home().getChildFile ("tmp").getNonexistentChildFile ("folder", {}, false))
{
    _folder.createDirectory();
}

TempFolder::~TempFolder()
{
    _folder.deleteRecursively();
}

void run_message_loop_for (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool run_message_loop_until (const std::function<bool()>& done, int timeout_milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + juce::uint32 (timeout_milliseconds);

    // Dispatches in slices of 5 ms and checks `done` between them; a state that already holds
    // dispatches nothing.
    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    // Asked once more, so a state reached during the last slice still counts.
    return done();
}

bool run_off_message_thread (const std::function<void()>& work, int timeout_ms)
{
    std::atomic<bool> done { false };
    std::thread worker (
        [&]
        {
            work();
            done = true;
        });

    if (! run_message_loop_until ([&] { return done.load(); }, timeout_ms))
    {
        // A worker stuck in the plug-in cannot be joined; the test fails and the process ends.
        worker.detach();
        return false;
    }
    worker.join();
    return true;
}

} // namespace tlvn::test
