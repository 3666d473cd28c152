#include "core/crash_handler.h"

#include "core/the_log.h"
#include "core/the_vst.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace tlvn
{

namespace
{
// One append: opened at the end and closed again, as a single write where the system allows it.
// O_APPEND keeps two processes that crash in the same second from writing over each other.
void append_to (const juce::File& file, const juce::String& text)
{
    const int fd =
        ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;

    const char* data = text.toRawUTF8();
    auto remaining = std::strlen (data);

    while (remaining > 0)
    {
        const auto written = ::write (fd, data, remaining);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;

        data += written;
        remaining -= size_t (written);
    }

    ::close (fd);
}
} // namespace

void crash_handler (void* signal_nbr)
{
    CrashLog::write (int (reinterpret_cast<juce::pointer_sized_int> (signal_nbr)), CrashLog::get_folder(),
                     juce::Time::getCurrentTime());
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
    const auto type = error_type (signal_nbr);
    const auto trace = stack_trace();

    // A folder that cannot be made leaves both appends to fail on their own; the log line and
    // the end of the process must still happen.
    folder.createDirectory();
    const auto file = folder.getChildFile (file_name_for (time));

    append_to (file, "Kelb crashed: " + type + "\r\n");
    append_to (file, trace);

    TheLog::log_static_msg (trace);
}

} // namespace tlvn
