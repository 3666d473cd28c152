/*
 * Checks what gets opened, revealed or trashed, both with real child processes and with launches
 * that are merely recorded. Two of the tests put a fake xdg-open on the PATH, start it through
 * DesktopActions and then wait for the record it writes or the exit code it leaves, because a
 * launch returns before the program has ended. The tests of which targets are accepted use a
 * DesktopRecorder, whose list of targets shows what would have been started. The trash tests work
 * in the one folder that trash_folder() names, so each empties it before and after.
 */
#include "core/desktop_actions.h"

#include "support/desktop_recorder.h"
#include "support/log_capture.h"
#include "support/stand_in_xdg_open.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tlvn
{
namespace desktop_actions_test
{

using test::PathPrefix;

// Gives a child process time to write its file: up to 600 sleeps of 50 ms, so about 30 s, ending
// early once the file is there.
bool wait_for (const juce::File& file)
{
    for (int i = 0; i < 600 && ! file.existsAsFile(); ++i)
        juce::Thread::sleep (50);
    // Asks once more, so a file that appears during the last sleep still counts.
    return file.existsAsFile();
}

// The recorded arguments are compared as a whole list, so an argument split in two fails just as a
// changed one does. The double blank in the first name would also show blanks being collapsed.
TEST (DesktopActions, AStartedProgramGetsTheTargetAsOneUntouchedArgument)
{
    test::TempFolder temp;
    const auto bin = temp.file ("bin");
    ASSERT_TRUE (bin.createDirectory().wasOk());
    const auto recorded = test::write_stand_in_xdg_open (bin);
    PathPrefix path (bin);

    // Each name would run or split something if any shell read it.
    const char* const names[] = { "two  blanks and 'quotes' \"both\"", "$(touch pwned)", "`touch pwned`; touch pwned",
                                  "-starts with a dash", "Ä雨 %20 $HOME" };
    for (const auto* name : names)
    {
        SCOPED_TRACE (name);
        const auto file = temp.file ("files").getChildFile (juce::String::fromUTF8 (name));
        ASSERT_TRUE (file.create().wasOk());
        // Without this, wait_for would return at once on the record of the previous name, and the
        // comparison would read old arguments.
        recorded.deleteFile();

        ASSERT_TRUE (DesktopActions::open_file (file));
        ASSERT_TRUE (wait_for (recorded));
        EXPECT_EQ (test::read_stand_in_arguments (recorded), juce::StringArray { file.getFullPathName() });
    }

    recorded.deleteFile();
    ASSERT_TRUE (DesktopActions::open_url ("https://example.org/a?b=$(x)&c='d'"));
    ASSERT_TRUE (wait_for (recorded));
    EXPECT_EQ (test::read_stand_in_arguments (recorded), juce::StringArray { "https://example.org/a?b=$(x)&c='d'" });

    // A relative "touch pwned" run by a shell would land in the working directory the child
    // inherits, so that folder is checked as well as the temporary one.
    EXPECT_FALSE (temp.file ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
}

TEST (DesktopActions, WithoutXdgOpenOnThePathNothingCountsAsStartedAndTheLogSaysWhy)
{
    // A PATH of one empty folder: the program is nowhere, though a child process would still fork.
    test::TempFolder empty;
    const auto old = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", empty.get().getFullPathName().toRawUTF8(), 1);
    test::LogCapture log;
    // Both results are kept and checked after PATH is back. An ASSERT between the two setenv calls
    // could leave the test early and pass the one-folder PATH on to later tests.
    const bool opened = DesktopActions::open_url ("https://example.org/");
    // The target exists, so a refusal here comes from the missing program and not from the path.
    const bool revealed = DesktopActions::reveal (empty.get());
    ::setenv ("PATH", old.toRawUTF8(), 1);

    EXPECT_FALSE (opened);
    EXPECT_FALSE (revealed);
    EXPECT_TRUE (log.static_errors().joinIntoString ("\n").contains ("Can't start xdg-open: it is not installed"))
        << log.static_errors().joinIntoString ("\n");
}

// Starts two programs for each exit code in the table, then runs the message loop until neither is
// watched any more. A null reason in the table marks an exit code that must be neither told nor
// logged.
TEST (DesktopActions, AnXdgOpenThatStartsAndFailsIsToldWithItsExitCodeOnTheMessageThread)
{
    test::TempFolder temp;
    const auto bin = temp.file ("bin");
    PathPrefix path (bin);

    for (const auto& c : test::xdg_open_exits())
    {
        SCOPED_TRACE (c.exit_code);
        const auto recorded = test::write_stand_in_xdg_open (bin, c.exit_code);
        recorded.deleteFile();
        test::LogCapture log;

        std::vector<int> told;
        bool told_on_message_thread = true;
        // Refers to variables of this round, so the round has to outlast both programs; the wait
        // for num_watched() to reach 0 sees to that. The flag is combined with &&, so one call on
        // another thread keeps it false.
        const auto on_failed = [&] (int code) {
            told.push_back (code);
            told_on_message_thread = told_on_message_thread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        };
        ASSERT_TRUE (DesktopActions::open_url ("https://example.org/", on_failed));
        ASSERT_TRUE (DesktopActions::reveal (temp.get(), on_failed));
        // The call returned before the program ended: it did not wait for it.
        EXPECT_TRUE (told.empty());

        ASSERT_TRUE (test::run_message_loop_until ([] { return DesktopActions::num_watched() == 0; }));
        EXPECT_TRUE (recorded.existsAsFile());
        if (c.reason == nullptr)
        {
            EXPECT_TRUE (told.empty());
            EXPECT_TRUE (log.static_errors().isEmpty()) << log.static_errors().joinIntoString ("\n");
            continue;
        }
        // One entry for each of the two launches. The extra parentheses keep the preprocessor from
        // splitting the macro's argument at the comma inside the braces.
        EXPECT_EQ (told, (std::vector<int> { c.exit_code, c.exit_code }));
        EXPECT_TRUE (told_on_message_thread);
        EXPECT_EQ (DesktopActions::reason_for_exit_code (c.exit_code), c.reason);
        const auto logged = log.static_errors().joinIntoString ("\n");
        EXPECT_TRUE (logged.contains ("xdg-open https://example.org/ ended with exit code " + juce::String (c.exit_code)))
            << logged;
        EXPECT_TRUE (logged.contains ("xdg-open " + temp.get().getFullPathName() + " ended with exit code")) << logged;
    }
}

// A folder is shown itself and a file through its parent. A file that is gone still shows its
// parent, as long as that folder exists.
TEST (DesktopActions, RevealShowsTheFolderOfAFileAndRefusesWhatIsNotThere)
{
    test::TempFolder temp;
    const auto folder = temp.file ("USER PRESETS");
    const auto preset = folder.getChildFile ("LEAD.gravok");
    ASSERT_TRUE (preset.create().wasOk());

    test::DesktopRecorder desktop;
    EXPECT_TRUE (DesktopActions::reveal (folder));
    EXPECT_TRUE (DesktopActions::reveal (preset));
    EXPECT_TRUE (DesktopActions::reveal (folder.getChildFile ("GONE.gravok")));
    EXPECT_EQ (desktop.targets(), (juce::StringArray { folder.getFullPathName(), folder.getFullPathName(),
                                                       folder.getFullPathName() }));
    EXPECT_EQ (desktop.launches.front()[0], "xdg-open");

    test::LogCapture log;
    EXPECT_FALSE (DesktopActions::reveal (temp.file ("no/such/folder/x.gravok")));
    EXPECT_FALSE (DesktopActions::reveal (juce::File()));
    EXPECT_FALSE (DesktopActions::open_file (folder.getChildFile ("GONE.gravok")));
    // Still the three launches from the reveals above: the refusals started nothing.
    EXPECT_EQ (desktop.launches.size(), 3u);
    EXPECT_EQ (log.new_lines().size(), 2);

    // From here the recorder reports each start as failed, so the existing preset gets past the
    // file check and fails at the launch.
    desktop.starts = false;
    EXPECT_FALSE (DesktopActions::open_file (preset));
    EXPECT_TRUE (log.texts().joinIntoString ("\n").contains ("Can't start xdg-open for " + preset.getFullPathName()));
}

TEST (DesktopActions, OnlyWebAndMailAddressesOpen)
{
    struct Case
    {
        const char* url;
        bool opens;
    };
    const Case cases[] = {
        { "https://example.org/", true },     { "HTTP://example.org", true },       { "mailto:a@example.org", true },
        { "file:///etc/passwd", false },      { "javascript:alert(1)", false },    { "/usr/bin/xterm", false },
        { "-e", false },                      { "", false },                        { "https://", false },
        { "https://a b.org", false },         { "https://a.org/\nx", false },       { "smb://server/share", false },
    };

    test::DesktopRecorder desktop;
    juce::StringArray opened;
    for (const auto& c : cases)
    {
        EXPECT_EQ (DesktopActions::open_url (c.url), c.opens) << c.url;
        if (c.opens)
            opened.add (c.url);
    }
    // Comparing the whole list shows that no refused address reached the launcher and that
    // accepted ones arrive unchanged, with "HTTP" still in capitals.
    EXPECT_EQ (desktop.targets(), opened);
}

// Reads a .trashinfo file into key and value pairs. Each line is cut at its first "=", so a value
// may hold further ones. A missing file loads as empty text and lines[0] is then an empty string,
// which fails the header check without a crash.
juce::StringPairArray read_record (const juce::File& info)
{
    juce::StringPairArray values;
    juce::StringArray lines;
    lines.addLines (info.loadFileAsString());
    EXPECT_EQ (lines[0], "[Trash Info]");
    for (const auto& line : lines)
        if (line.contains ("="))
            values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
    return values;
}

TEST (DesktopActions, TrashedFilesKeepARecordAndNeverShareAName)
{
    test::TempFolder temp;
    const auto trash = DesktopActions::trash_folder();
    // Starts from an empty Trash, as a leftover of the same name would push the first file on to a
    // numbered one.
    trash.deleteRecursively();
    const auto files = trash.getChildFile ("files");
    const auto info = trash.getChildFile ("info");

    const auto first = temp.file ("a/BASS 50% $X.gravok");
    const auto second = temp.file ("b/BASS 50% $X.gravok");
    const auto folder = temp.file ("c/PADS");
    for (const auto& file : { first, second, folder.getChildFile ("P.gravok") })
        ASSERT_TRUE (file.create().wasOk());
    // Different contents tell the two files apart once the Trash has renamed one of them.
    first.replaceWithText ("first");
    second.replaceWithText ("second");

    // The record holds whole seconds, so a time read back can lie almost a second before the real
    // one. The 2 s margin covers that.
    const auto before = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (2);
    for (const auto& file : { first, second, folder })
    {
        EXPECT_TRUE (DesktopActions::move_to_trash (file).wasOk()) << file.getFullPathName();
        EXPECT_FALSE (file.exists());
    }

    EXPECT_EQ (files.getChildFile ("BASS 50% $X.gravok").loadFileAsString(), "first");
    // The second file of the same name gets its number before the extension, and its record below
    // carries the same number.
    EXPECT_EQ (files.getChildFile ("BASS 50% $X.2.gravok").loadFileAsString(), "second");
    EXPECT_TRUE (files.getChildFile ("PADS/P.gravok").existsAsFile());

    const auto record = read_record (info.getChildFile ("BASS 50% $X.2.gravok.trashinfo"));
    EXPECT_EQ (record["Path"], DesktopActions::encode_trash_path (second.getFullPathName()));
    // Blank, "%" and "$" become %20, %25 and %24, while the slashes stay.
    EXPECT_TRUE (record["Path"].endsWith ("/b/BASS%2050%25%20%24X.gravok")) << record["Path"];
    const auto date = record["DeletionDate"];
    ASSERT_EQ (date.length(), 19) << date;
    // Cuts up a date of the form 2024-05-06T07:08:09 by position, which is why its length is
    // asserted first. juce::Time counts months from 0, hence the -1, and takes the fields as local
    // time.
    const auto when = juce::Time (date.substring (0, 4).getIntValue(), date.substring (5, 7).getIntValue() - 1,
                                  date.substring (8, 10).getIntValue(), date.substring (11, 13).getIntValue(),
                                  date.substring (14, 16).getIntValue(), date.substring (17, 19).getIntValue());
    EXPECT_GE (when, before);
    EXPECT_LE (when, juce::Time::getCurrentTime() + juce::RelativeTime::seconds (2));
    EXPECT_TRUE (info.getChildFile ("PADS.trashinfo").existsAsFile());
    // Encoding goes by UTF-8 bytes: "Ä" gives two escapes and "雨" three.
    EXPECT_EQ (DesktopActions::encode_trash_path (juce::String::fromUTF8 ("/x/Ä雨")), "/x/%C3%84%E9%9B%A8");

    trash.deleteRecursively();
}

TEST (DesktopActions, AFailedTrashingLeavesTheFileWhereItWas)
{
    test::TempFolder temp;
    const auto trash = DesktopActions::trash_folder();
    trash.deleteRecursively();
    const auto preset = temp.file ("LEAD.gravok");
    preset.replaceWithText ("kept");

    test::LogCapture log;
    EXPECT_FALSE (DesktopActions::move_to_trash (temp.file ("GONE.gravok")).wasOk());

    // A plain file where the Trash's folder should be.
    ASSERT_TRUE (trash.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (trash.replaceWithText ("not a folder"));
    const auto result = DesktopActions::move_to_trash (preset);
    EXPECT_FALSE (result.wasOk());
    EXPECT_TRUE (result.getErrorMessage().startsWith ("Can't move " + preset.getFullPathName() + " to the Trash: "));
    EXPECT_EQ (preset.loadFileAsString(), "kept");
    // The plain file has to go before a folder can be made under the same path.
    trash.deleteFile();

    // The Trash itself, or a folder holding it, is never moved into it.
    ASSERT_TRUE (trash.getChildFile ("files").createDirectory().wasOk());
    EXPECT_FALSE (DesktopActions::move_to_trash (trash).wasOk());
    EXPECT_FALSE (DesktopActions::move_to_trash (trash.getParentDirectory()).wasOk());
    EXPECT_TRUE (trash.isDirectory());
    // One line for each refused move: the missing file, the blocked Trash, the Trash itself and
    // its parent.
    EXPECT_EQ (log.new_lines().size(), 4);
    trash.deleteRecursively();
}

} // namespace desktop_actions_test
} // namespace tlvn
