/*
 * Starts xdg-open for folders, files and web addresses, and moves files to the Trash. Each opening
 * request is checked first, then goes through one replaceable launcher, whose default looks the
 * program up, starts it and hands the child process to a timer-driven watch. The watch is a
 * process-wide object that reaps finished children and reports bad exit codes later, so a true
 * result means only that a program started. Trashing runs apart from this: it reserves a name by
 * writing the record, then moves the item there, and takes the record back if the move fails.
 */
#include "core/desktop_actions.h"

#include "core/the_log.h"
#include "core/user_folders.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace tlvn
{

namespace desktop_actions_detail
{
namespace
{

/** Whether `program` is an executable file in one of the folders of PATH. A child process whose
    program is missing still starts (the fork works, only its exec fails), so the missing
    program is looked for first. */
bool on_path (const juce::String& program)
{
    // A name with a slash is taken as a path by itself, and PATH is not searched for it.
    if (program.containsChar ('/'))
        return ::access (program.toRawUTF8(), X_OK) == 0;
    const char* path = std::getenv ("PATH");
    // An unset PATH is treated as an empty one, so nothing is found. Empty entries, as in
    // "/bin::/usr/bin", are skipped.
    for (const auto& folder : juce::StringArray::fromTokens (path != nullptr ? path : "", ":", ""))
        if (folder.isNotEmpty() && ::access ((folder + "/" + program).toRawUTF8(), X_OK) == 0)
            return true;
    return false;
}

/** The programs started and not yet reaped, checked on the message thread a few times a second
    while there are any. A check never waits (the framework asks the system without blocking),
    and checking a finished process reaps it, so no zombie piles up in the host's process. It
    goes with the framework's other objects when the framework shuts down. */
class ProcessWatch
    : public juce::Timer
    , public juce::DeletedAtShutdown
{
public:
    ~ProcessWatch() override
    {
        stopTimer();
        clearSingletonInstance();
    }

    void add (std::unique_ptr<juce::ChildProcess> process, const juce::String& what, DesktopActions::Failed on_failed)
    {
        // The start time is stamped here, and the timer is started only when idle: starting it
        // again would restart its countdown and put off the check of programs already watched.
        _watched.push_back ({ std::move (process), what, std::move (on_failed), juce::Time::getMillisecondCounter() });
        if (! isTimerRunning())
            startTimer (poll_ms);
    }

    int size() const { return static_cast<int> (_watched.size()); }

    void timerCallback() override
    {
        // Told after the list is settled: a slot may start another program.
        std::vector<std::pair<DesktopActions::Failed, int>> failures;
        const auto now = juce::Time::getMillisecondCounter();
        // The loop header has no increment because each branch advances by itself: a running
        // process steps on, a finished one is erased and erase() gives the next entry.
        for (auto i = _watched.begin(); i != _watched.end();)
        {
            if (i->process->isRunning())
            {
                // Unsigned subtraction stays right when the millisecond counter wraps: started at
                // 0xFFFFFF00 and checked at 0x00000100, the difference is 512. Past the limit only
                // the callback is dropped; the entry stays, so the process is still reaped when it
                // ends.
                if (i->on_failed != nullptr && now - i->started > (juce::uint32) DesktopActions::watch_ms)
                    i->on_failed = nullptr;
                ++i;
                continue;
            }
            const auto code = static_cast<int> (i->process->getExitCode());
            if (code != 0)
            {
                TheLog::log_static_error (i->what + " ended with exit code " + juce::String (code));
                // The callback is moved out because the erase below destroys the entry holding it.
                // An entry without one, never given or dropped after the time limit, only gets its
                // log line.
                if (i->on_failed != nullptr)
                    failures.emplace_back (std::move (i->on_failed), code);
            }
            i = _watched.erase (i);
        }
        if (_watched.empty())
            stopTimer();
        for (auto& [told, code] : failures)
            told (code);
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ProcessWatch)

private:
    static constexpr int poll_ms = 50;

    struct Watched
    {
        std::unique_ptr<juce::ChildProcess> process;
        juce::String what;
        DesktopActions::Failed on_failed;
        juce::uint32 started;
    };
    std::vector<Watched> _watched;
};

bool start_process (const juce::StringArray& arguments, DesktopActions::Failed on_failed)
{
    // The empty list is tested first, so the PATH search never runs on a missing program name.
    if (arguments.isEmpty() || ! on_path (arguments[0]))
    {
        TheLog::log_static_error ("Can't start " + arguments[0] + ": it is not installed (not found on PATH)");
        return false;
    }

    auto process = std::make_unique<juce::ChildProcess>();
    // Flags of 0 ask for neither output stream, so there is no child output that this process
    // would have to read.
    if (! process->start (arguments, 0))
        return false;
    // The watch takes ownership of the process and is created here on first use. The joined
    // command line serves only as text for the log.
    ProcessWatch::getInstance()->add (std::move (process), arguments.joinIntoString (" "), std::move (on_failed));
    return true;
}

DesktopActions::Launcher& launcher()
{
    // Handed out by reference, so set_launcher() can swap the stored function in place.
    static DesktopActions::Launcher current = start_process;
    return current;
}

bool launch_xdg_open (const juce::String& target, DesktopActions::Failed on_failed)
{
    const auto started = launcher() (juce::StringArray { "xdg-open", target }, std::move (on_failed));
    if (! started)
        TheLog::log_static_error ("Can't start xdg-open for " + target);
    return started;
}

/** Claims a name in the Trash by creating its record exclusively, so two trashings at once
    (another plug-in instance, the file manager) never share one name. */
juce::File claim_trash_name (const juce::File& files, const juce::File& info, const juce::File& file,
                             const juce::String& record)
{
    // A folder's name is kept whole, dots included, so a second "my.songs" becomes "my.songs.2",
    // while a second file "a.wav" becomes "a.2.wav".
    const auto stem = file.isDirectory() ? file.getFileName() : file.getFileNameWithoutExtension();
    const auto extension = file.isDirectory() ? juce::String() : file.getFileExtension();

    for (int number = 1; number < 10000; ++number)
    {
        const auto name = number == 1 ? stem + extension : stem + "." + juce::String (number) + extension;
        // Catches an item lying in the Trash without a record, which creating the record alone
        // would not notice and a rename could replace.
        if (files.getChildFile (name).exists())
            continue;

        const auto info_file = info.getChildFile (name + ".trashinfo");
        const int fd = ::open (info_file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            // Only a taken name is worth another try; any other error ends the search, and the
            // empty file returned tells the caller so.
            if (errno == EEXIST)
                continue;
            return {};
        }

        const auto bytes = record.toStdString();
        const auto written = ::write (fd, bytes.data(), bytes.size());
        const auto closed = ::close (fd);
        if (written != static_cast<ssize_t> (bytes.size()) || closed != 0)
        {
            // An incomplete record is removed, otherwise it would keep the name claimed with no
            // item behind it.
            info_file.deleteFile();
            return {};
        }
        return files.getChildFile (name);
    }
    return {};
}

bool move_across (const juce::File& file, const juce::File& target)
{
    if (std::rename (file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;
    // Any error but "different file system" is final, and errno is left as rename() set it for the
    // caller's message.
    if (errno != EXDEV)
        return false;

    // Another file system: copy, and remove the original only once the copy is whole.
    const auto copied = file.isDirectory() ? file.copyDirectoryTo (target) : file.copyFileTo (target);
    if (! copied)
    {
        // Clears away a partial copy; the original has not been touched at this point.
        target.deleteRecursively();
        return false;
    }
    return file.deleteRecursively();
}

} // namespace

JUCE_IMPLEMENT_SINGLETON (ProcessWatch)

} // namespace desktop_actions_detail


bool DesktopActions::reveal (const juce::File& target, Failed on_failed)
{
    if (target == juce::File())
        return false;
    // For "/a/b/gone.wav" this gives "/a/b", whether or not the file exists.
    auto folder = target.isDirectory() ? target : target.getParentDirectory();
    if (! folder.isDirectory())
    {
        TheLog::log_static_error ("Can't reveal " + target.getFullPathName() + ": no such folder");
        return false;
    }
    return desktop_actions_detail::launch_xdg_open (folder.getFullPathName(), std::move (on_failed));
}

bool DesktopActions::open_file (const juce::File& file, Failed on_failed)
{
    if (file == juce::File() || ! file.exists())
    {
        TheLog::log_static_error ("Can't open " + file.getFullPathName() + ": no such file");
        return false;
    }
    return desktop_actions_detail::launch_xdg_open (file.getFullPathName(), std::move (on_failed));
}

bool DesktopActions::is_openable_url (const juce::String& url)
{
    // Refuses the space, everything below it and DEL before looking at the scheme; characters
    // beyond ASCII pass.
    for (auto c : url)
        if (c <= ' ' || c == 0x7f)
            return false;
    const auto lower = url.toLowerCase();
    return (lower.startsWith ("https://") && url.length() > 8) || (lower.startsWith ("http://") && url.length() > 7)
           || (lower.startsWith ("mailto:") && url.length() > 7);
}

bool DesktopActions::open_url (const juce::String& url, Failed on_failed)
{
    if (! is_openable_url (url))
    {
        TheLog::log_static_error ("Refused to open the address " + url.quoted());
        return false;
    }
    return desktop_actions_detail::launch_xdg_open (url, std::move (on_failed));
}

juce::String DesktopActions::reason_for_exit_code (int exit_code)
{
    // The exit codes xdg-open documents. Short: the message line shows the reason whole beside
    // the name of what did not open; the log keeps the command and its code.
    switch (exit_code)
    {
        case 2: return "it is missing";
        case 3: return "no program to open it";
        default: return "xdg-open failed";
    }
}

int DesktopActions::num_watched()
{
    // Asking for the count must not create the watch; without one, nothing has been started.
    auto* watch = desktop_actions_detail::ProcessWatch::getInstanceWithoutCreating();
    return watch != nullptr ? watch->size() : 0;
}

juce::File DesktopActions::trash_folder()
{
    return UserFolders::data_home().getChildFile ("Trash");
}

juce::String DesktopActions::encode_trash_path (const juce::String& full_path)
{
    juce::String encoded;
    const auto utf8 = full_path.toStdString();
    // Works on unsigned bytes, so those above 0x7F stay positive for the hex conversion: "é" is C3
    // A9 in UTF-8 and becomes "%C3%A9".
    for (unsigned char byte : utf8)
    {
        const bool keep = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
                          || byte == '-' || byte == '_' || byte == '.' || byte == '~' || byte == '/';
        if (keep)
            encoded << static_cast<char> (byte);
        else
            encoded << "%" << juce::String::toHexString (static_cast<int> (byte)).paddedLeft ('0', 2).toUpperCase();
    }
    return encoded;
}

juce::Result DesktopActions::move_to_trash (const juce::File& file)
{
    auto fail = [&file] (const juce::String& why) {
        const auto text = "Can't move " + file.getFullPathName() + " to the Trash: " + why;
        TheLog::log_static_error (text);
        return juce::Result::fail (text);
    };

    if (file == juce::File() || ! file.exists())
        return fail ("no such file");

    const auto trash = trash_folder();
    // The last test covers a folder that contains the Trash, such as the home folder, which cannot
    // be moved into a part of itself.
    if (file == trash || file.isAChildOf (trash) || trash.isAChildOf (file))
        return fail ("it holds or is inside the Trash");

    const auto files = trash.getChildFile ("files");
    const auto info = trash.getChildFile ("info");
    for (const auto& folder : { trash, files, info })
        if (! folder.isDirectory() && ! folder.createDirectory())
            return fail ("can't create " + folder.getFullPathName());

    // The record is line-based; encoding the path keeps a line break in a file name from starting
    // a new line. The date is local time, such as "2024-03-05T09:04:07".
    const auto record = juce::String ("[Trash Info]\nPath=") + encode_trash_path (file.getFullPathName())
                        + "\nDeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";

    const auto target = desktop_actions_detail::claim_trash_name (files, info, file, record);
    if (target == juce::File())
        return fail ("can't write its record in " + info.getFullPathName());

    if (! desktop_actions_detail::move_across (file, target))
    {
        // The error text is taken before the record is deleted, since that deletion may change
        // errno.
        const auto why = juce::String (std::strerror (errno));
        info.getChildFile (target.getFileName() + ".trashinfo").deleteFile();
        return fail (why);
    }
    return juce::Result::ok();
}

DesktopActions::Launcher DesktopActions::set_launcher (Launcher replacement)
{
    auto previous = std::move (desktop_actions_detail::launcher());
    // An empty replacement brings the default launcher back. The assignment also gives the stored
    // function a definite value again after it was moved from.
    desktop_actions_detail::launcher() = replacement ? std::move (replacement) : Launcher (desktop_actions_detail::start_process);
    return previous;
}

} // namespace tlvn
