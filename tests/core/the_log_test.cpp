// Each test runs in its own process with its own home folder, so each one meets the log before
// the process has created it.

#include "core/the_log.h"

#include "support/forked_child.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace the_log_test
{

// A logged error line ends with one blank and this run of 52 hashes, so the expected error lines
// below are built as message, blank, hashes.
const juce::String hashes = juce::String::repeatedString ("#", 52);

juce::String read_log()
{
    return TheLog::get_log_file().loadFileAsString();
}

// The lines of the log, split at CR LF; fails the test on any other line end.
juce::StringArray log_lines()
{
    const auto text = read_log();
    juce::StringArray lines;
    // The empty quote set matters: with quote characters given, addTokens would not split at a
    // line break that stands between two quotes.
    lines.addTokens (text, "\n", {});

    EXPECT_TRUE (text.endsWith ("\r\n"));
    // This has to come before the CR is cut off. A blank log line is still "\r" here and stays;
    // once cut it would be removed too, and the fixed indexes used by the tests, such as lines[4],
    // would shift.
    lines.removeString ({}); // after the final line end
    for (auto& line : lines)
    {
        EXPECT_TRUE (line.endsWithChar ('\r')) << line;
        line = line.dropLastCharacters (1);
        // After the one CR of the line end is gone, another one means a line end was converted
        // twice ("\r\r\n") or a CR stands inside the text.
        EXPECT_FALSE (line.containsChar ('\r')) << line;
    }
    return lines;
}

// Cuts at the first dot, which is the one before the milliseconds, then drops three digits and a
// blank: "9:04:07.012 [] x" becomes "012 [] x" and then "[] x". This holds as long as the stamp
// has no earlier dot.
juce::String after_time_stamp (const juce::String& line)
{
    // "5 Mar 2024 9:04:07.012" is four fields separated by blanks.
    return line.fromFirstOccurrenceOf (".", false, false).substring (4);
}

// Counted as it grows: String::length() walks the whole text, which made this quadratic.
juce::String log_text_with (int size)
{
    juce::MemoryOutputStream text;
    // The loop stops at or just past the wanted size and the substring below cuts to it, so the
    // last line may be a partial one. The text is plain ASCII, so characters and bytes count the
    // same.
    for (int i = 0; text.getDataSize() < size_t (size); ++i)
        text << "old line " << i << "\r\n";
    return text.toString().substring (0, size);
}

// The parameter is the size in bytes of the log file that already exists when the process makes
// its log object.
class LogTrimming : public ::testing::TestWithParam<int>
{
};

TEST_P (LogTrimming, KeepsTheLastHundredThousandBytesFromALineBreak)
{
    const int size = GetParam();
    const auto old_text = log_text_with (size);
    ASSERT_TRUE (TheLog::get_log_file().getParentDirectory().createDirectory());
    // The nullptr for the line ending has the text written unchanged, so the file holds exactly
    // the wanted number of bytes. With conversion the sizes next to the limit would no longer hit
    // it.
    ASSERT_TRUE (TheLog::get_log_file().replaceWithText (old_text, false, false, nullptr));

    // The first call makes the log object, which trims the old file and appends the welcome block.
    // The old file must be in place before this line.
    Logging::the_log();
    const auto text = read_log();
    // The welcome block opens with an empty line and a row of asterisks, so everything before this
    // match is what was kept of the old text.
    const auto welcome = text.indexOf ("\r\n*****");
    ASSERT_GE (welcome, 0);
    const auto kept = text.substring (0, welcome);

    if (size <= TheLog::max_initial_size)
    {
        EXPECT_EQ (kept, old_text);
    }
    else
    {
        const auto cut = old_text.indexOfAnyOf ("\r\n", size - int (TheLog::max_initial_size));
        EXPECT_EQ (kept, old_text.substring (cut));
        EXPECT_LE (kept.length(), TheLog::max_initial_size);
    }
}

INSTANTIATE_TEST_SUITE_P (Sizes, LogTrimming, ::testing::Values (150000, 100000, 100001));

TEST (TheLog, WelcomeBlockAndHeaderThenInstanceLines)
{
    Logging processor;
    processor.register_instance();
    processor.log ("hello");
    // This temporary never registers, so the expected lines below show neither a load nor a close
    // line for it.
    Logging (0).log ("level zero");
    // An instance number of -1 leaves out the bracketed number, while 0 is printed as "(0)".
    Logging::the_log().log_msg ("no instance", -1);
    processor.log_error ("broken");
    TheLog::log_static_msg ("static");
    TheLog::log_static_error ("bad");

    const auto lines = log_lines();
    // Five welcome lines, ten header lines and seven logged ones. The check also protects the
    // pointer arithmetic for rest, which needs at least 15 lines.
    ASSERT_GE (lines.size(), 5 + 10 + 7);

    EXPECT_EQ (lines[0], "");
    EXPECT_EQ (lines[1], juce::String::repeatedString ("*", 58));
    EXPECT_EQ (lines[2], "Logfile for the audio plugin Gravok by https://www.tolvane.example");
    EXPECT_TRUE (lines[3].startsWith ("Log started: ")) << lines[3];
    EXPECT_TRUE (lines[3].endsWith ("am") || lines[3].endsWith ("pm")) << lines[3];
    EXPECT_EQ (lines[4], "");

    // Only the starts are compared, since the remainder of several lines depends on the machine
    // and the build.
    const char* header[] = { "Juce   : JUCE v", "Version: Gravok 1.05", "Build  : Release", "System : ",
                             "CPU    : ",       "Memory : ",            "SIMD   : Plugin variant expects CPU with SSE using 4 floats per instruction. ",
                             "SIMD   : CPU supports SIMD with ", "SIMD   : CPU is compatible with the plugin variant.",
                             "Host   : Unknown referred to as 523E442A" };
    for (int i = 0; i < 10; ++i)
    {
        const auto& line = lines[5 + i];
        // Header lines have empty brackets where the later lines carry the host tag.
        EXPECT_TRUE (line.contains (" [] ")) << line;
        EXPECT_TRUE (after_time_stamp (line).startsWith (juce::String ("[] ") + header[i])) << line;
    }
    // The core count and the clock stand in the System line, index 3 of the header, not in the CPU
    // line after it.
    EXPECT_TRUE (lines[5 + 3].contains (" cores running at ") && lines[5 + 3].endsWith (" Mhz"));
    EXPECT_TRUE (lines[5 + 5].endsWith (" Megabyte"));

    const juce::StringArray rest (lines.begin() + 15, lines.size() - 15);
    const juce::StringArray expected {
        "[523E442A] Load instance (1) ... now 1 plugin(s) open in Unknown",
        "[523E442A] (1) hello",
        "[523E442A] (0) level zero",
        "[523E442A] no instance",
        "[523E442A] (1) ERROR - broken " + hashes,
        "[ STATIC ] (-) static",
        "[ STATIC ] (-) ERROR: bad " + hashes,
    };
    ASSERT_EQ (rest.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (after_time_stamp (rest[i]), expected[i]) << rest[i];
}

TEST (TheLog, TimeStampHasMillisecondsAndNoLeadingZeroOnDayOrHour)
{
    // juce::Time counts months from 0, so 2 is March and 11 is December. The last argument makes
    // it local time, as the stamp is, so the result does not depend on the time zone of the
    // machine.
    EXPECT_EQ (TheLog::time_stamp (juce::Time (2024, 2, 5, 9, 4, 7, 12, true)), "5 Mar 2024 9:04:07.012");
    EXPECT_EQ (TheLog::time_stamp (juce::Time (2025, 11, 15, 15, 30, 0, 7, true)), "15 Dec 2025 15:30:00.007");
    EXPECT_EQ (TheLog::time_stamp (juce::Time (2025, 0, 1, 0, 0, 59, 999, true)), "1 Jan 2025 0:00:59.999");
}

TEST (TheLog, HostTagIsTheUpperCaseHexOfTheStringHash)
{
    // This is the tag in the expected lines of the other tests, where the host is "Unknown". The
    // tag is not padded with zeroes to eight digits.
    EXPECT_EQ (TheLog::host_tag_for ("Unknown"), "523E442A");
    EXPECT_EQ (TheLog::host_tag_for (""), "0");
}

TEST (TheLog, StaticLinesNeverCreateOrTouchTheLog)
{
    TheLog::log_static_msg ("before any log");
    TheLog::log_static_error ("before any log");
    EXPECT_FALSE (TheLog::get_log_file().exists());

    // An existing file makes no difference: static lines are written only once the process has a
    // log object, and nothing here has made one.
    ASSERT_TRUE (TheLog::get_log_file().create().wasOk());
    ASSERT_TRUE (TheLog::get_log_file().replaceWithText ("kept\r\n"));
    TheLog::log_static_msg ("still no log object");
    EXPECT_EQ (read_log(), "kept\r\n");
}

TEST (TheLog, InstancesAreNumberedByLoadsAndCountedByCloses)
{
    auto first = std::make_unique<Logging>();
    first->register_instance();
    Logging second;
    second.register_instance();
    EXPECT_EQ (first->get_instance_nbr(), 1);
    EXPECT_EQ (second.get_instance_nbr(), 2);

    // Closing logs a line with the count after the close. The next load still gets number 3,
    // because numbers are not reused, while the open count goes from 2 to 1 and back to 2.
    first.reset();
    Logging third;
    third.register_instance();
    EXPECT_EQ (third.get_instance_nbr(), 3);

    const auto lines = log_lines();
    juce::StringArray counting;
    for (const auto& line : lines)
        if (line.contains ("instance"))
            counting.add (after_time_stamp (line));

    EXPECT_EQ (counting, juce::StringArray ({
                             "[523E442A] Load instance (1) ... now 1 plugin(s) open in Unknown",
                             "[523E442A] Load instance (2) ... now 2 plugin(s) open in Unknown",
                             "[523E442A] (1) Close instance ... now 1 plugin(s) open in Unknown",
                             "[523E442A] Load instance (3) ... now 2 plugin(s) open in Unknown",
                         }));
    EXPECT_EQ (Logging::the_log().get_nbr_open_instances(), 2);
}

TEST (TheLog, ALogThatCannotBeOpenedLosesItsLinesQuietly)
{
    // A folder where the file should be: nothing can be appended.
    ASSERT_TRUE (TheLog::get_log_file().createDirectory());

    Logging processor;
    processor.register_instance();
    processor.log ("lost");
    processor.log_error ("lost too");
    TheLog::log_static_msg ("lost as well");

    // The log must neither remove the folder to make room for its file nor put anything into it.
    EXPECT_TRUE (TheLog::get_log_file().isDirectory());
    EXPECT_EQ (TheLog::get_log_file().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

} // namespace
} // namespace tlvn

namespace tlvn
{
namespace the_log_test
{

TEST (TheLog, KeepsToItsCapWhileRunningAndKeepsItsOpeningBlock)
{
    Logging processor;
    processor.register_instance();
    // Indexes 0 to 14 are the welcome and header lines, which trimming must keep. Index 15 is the
    // load line, which is not part of the kept block.
    const auto opening = log_lines();
    ASSERT_GE (opening.size(), 15);

    // Three times the running cap in distinct lines of about 100 bytes.
    const auto filler = juce::String::repeatedString ("x", 70);
    juce::int64 largest = 0;
    for (int i = 0; i < 30000; ++i)
    {
        // The running number keeps neighbouring lines different. Equal ones would be folded into a
        // repeat count and the file would hardly grow.
        processor.log ("line " + juce::String (i) + " " + filler);
        // Sampling every 97th line keeps this to 310 size queries for the 30000 lines.
        if (i % 97 == 0)
            largest = juce::jmax (largest, TheLog::get_log_file().getSize());
    }

    // The slack of 200 bytes has room for one whole line, which takes at most 123 bytes here with
    // stamp, tags and CR LF.
    EXPECT_LE (largest, TheLog::max_running_size + 200);
    EXPECT_LE (TheLog::get_log_file().getSize(), TheLog::max_running_size + 200);

    const auto lines = log_lines();
    // The opening block first (welcome and header lines, verbatim), then the note, then whole
    // lines up to the newest one.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ (lines[i], opening[i]) << i;
    EXPECT_TRUE (lines[15].endsWith (TheLog::trimmed_note)) << lines[15];
    EXPECT_TRUE (after_time_stamp (lines[16]).startsWith ("[523E442A] (1) line ")) << lines[16];
    EXPECT_TRUE (lines[lines.size() - 1].endsWith ("line 29999 " + filler));
    // Each further line must be a filler line, so a note left behind by an earlier cut fails here
    // as well.
    for (int i = 17; i < lines.size(); ++i)
        ASSERT_TRUE (lines[i].endsWith (filler)) << lines[i];

    // The opening block appears once.
    int headers = 0;
    for (const auto& line : lines)
        headers += line.contains ("Juce   : JUCE v") ? 1 : 0;
    EXPECT_EQ (headers, 1);
}

TEST (TheLog, RepeatedLinesAreCounted)
{
    Logging processor;
    processor.register_instance();
    for (int i = 0; i < 5; ++i)
        processor.log ("same");
    processor.log ("other");
    processor.log ("other");
    // The same text from another instance is not a repeat. It ends the run of instance 1, whose
    // count is written first.
    Logging (2).log ("other");
    TheLog::log_static_msg ("static");
    TheLog::log_static_msg ("static");
    // A count is written only when a different line arrives, so this line brings out the one for
    // "static".
    TheLog::log_static_msg ("end");

    juce::StringArray rest;
    // Keeps lines with an instance number or the static tag. The load line has its number after
    // the words and so drops out, as do the header lines.
    for (const auto& line : log_lines())
        if (const auto text = after_time_stamp (line); text.startsWith ("[523E442A] (") || text.startsWith ("[ STATIC ]"))
            rest.add (text);

    EXPECT_EQ (rest.joinIntoString ("\n"), juce::StringArray ({
                         "[523E442A] (1) same",
                         "[ STATIC ] (-) last line repeated 4 more times",
                         "[523E442A] (1) other",
                         "[ STATIC ] (-) last line repeated 1 more time",
                         "[523E442A] (2) other",
                         "[ STATIC ] (-) static",
                         "[ STATIC ] (-) last line repeated 1 more time",
                         "[ STATIC ] (-) end",
                     }).joinIntoString ("\n"));
}

} // namespace
} // namespace tlvn

namespace tlvn
{
namespace the_log_test
{

// The descriptors of this process that lead to the log's file.
int open_descriptors_of_log()
{
    // Entries in /proc/self/fd are links to the open files. Once a file is deleted, Linux adds "
    // (deleted)" to the link's target, so a descriptor to a removed log does not count.
    const auto target = TheLog::get_log_file().getFullPathName();
    int count = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/fd"), false, "*",
                                                            juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
        if (entry.getFile().getLinkedTarget().getFullPathName() == target)
            ++count;
    return count;
}

TEST (TheLog, KeepsItsFileOpenBetweenLinesAndEachLineIsInTheFileAtOnce)
{
    Logging processor;
    processor.register_instance();
    EXPECT_EQ (open_descriptors_of_log(), 1);

    // A child that dies without unwinding right after its lines: no buffer may hold any of them.
    const auto child = test::run_in_child (
        [&]
        {
            for (int i = 0; i < 50; ++i)
                processor.log ("before the end " + juce::String (i));
            ::raise (SIGKILL);
            return 0;
        },
        test::child_time_limit_ms);
    ASSERT_TRUE (child.ended);
    EXPECT_EQ (child.signal, SIGKILL);

    const auto lines = log_lines();
    ASSERT_GE (lines.size(), 50);
    // The parent writes nothing after the fork, so the last 50 lines are the child's, in order.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ (after_time_stamp (lines[lines.size() - 50 + i]), "[523E442A] (1) before the end " + juce::String (i));
    EXPECT_EQ (open_descriptors_of_log(), 1);
}

// Whatever took the log's place under its path since the last line, the next line goes to the
// file that stands there, or is dropped without waiting when no regular file can stand there.
TEST (TheLog, WritesToTheFileThatNowStandsUnderItsPath)
{
    const auto log_file = TheLog::get_log_file();
    struct Case
    {
        const char* what;
        std::function<bool()> change;
        const char* then_starts; // nullptr: the line is dropped
    };
    // The cases run in this order on one log path, and each has to leave a state from which the
    // next can start.
    const Case cases[] = {
        { "deleted", [&] { return log_file.deleteFile(); }, "" },
        { "replaced by another process's cut",
          [&]
          {
              const auto other = log_file.getSiblingFile ("cut.tmp");
              // The log still holds the old file open, while the path now leads to a different
              // one.
              return other.replaceWithText ("cut by another\r\n", false, false, "\r\n") && other.moveFileTo (log_file);
          },
          "cut by another\r\n" },
        { "a FIFO nobody reads", [&] { return log_file.deleteFile() && test::make_fifo (log_file); }, nullptr },
    };

    Logging processor;
    processor.register_instance();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Has the parent write to the file now under the path before it is changed. Any reopening
        // in the previous round took place in the child and did not reach the parent's log object.
        processor.log (juce::String ("before: ") + c.what);
        ASSERT_TRUE (c.change());

        // A child, so a writer that blocks on the FIFO shows as a hang instead of freezing the run.
        const auto child = test::run_in_child (
            [&]
            {
                processor.log (juce::String ("after: ") + c.what);
                return 0;
            },
            test::child_time_limit_ms);
        ASSERT_TRUE (child.exited_with (0)) << "signal " << child.signal << " after " << child.seconds << " s";

        if (c.then_starts == nullptr)
        {
            // The FIFO must still be there to delete. The round ends before read_log(), because
            // opening a FIFO that has no writer would block.
            EXPECT_TRUE (log_file.deleteFile());
            continue;
        }
        const auto text = read_log();
        EXPECT_TRUE (text.startsWith (c.then_starts)) << text;
        EXPECT_TRUE (text.endsWith (juce::String (" [523E442A] (1) after: ") + c.what + "\r\n")) << text;
        // The earlier line belongs to the file that was removed or replaced, so its text must not
        // be carried over to the new one.
        EXPECT_FALSE (text.contains ("before: ")) << text;
    }
}

} // namespace the_log_test
} // namespace tlvn
