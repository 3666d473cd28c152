/*
 * Runs the file helpers against real entries in temporary folders and compares names, contents,
 * permissions and leftovers. Most tests are tables: each case gives an input and the exact result,
 * so a new rule usually means a new row. The listing and stepping tests build a small folder tree
 * first and then check both which entries come back and in what order. The writing tests also look
 * at what stays behind after a success or a failure, and the last one lets several threads compete
 * for the same name.
 */
#include "core/file_helper.h"

#include "support/forked_child.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>
#include <sys/socket.h>
#include <sys/un.h>

namespace tlvn
{
namespace file_helper_test
{

// Drops the folder part, which differs from run to run, and keeps the order, so comparing the
// result also checks the sorting.
juce::StringArray names_of (const juce::Array<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& file : files)
        names.add (file.getFileName());
    return names;
}

// Creates an empty file along with any missing parent folders. A failed ASSERT leaves just this
// function, not the calling test, and it needs a void return type to compile.
void touch (const juce::File& file)
{
    ASSERT_TRUE (file.create().wasOk()) << file.getFullPathName();
}

TEST (FileHelper, ValidateFilename)
{
    struct Case
    {
        juce::String name, fallback, expected;
    };

    // The order of the steps shows in two rows. 39 blanks and an "x" make 40 characters, which fit
    // and are then trimmed to "x". With 40 blanks the "x" is the 41st character and is cut off, so
    // nothing but blanks remains and the fallback is used. The fallback is trimmed too, as "
    // UNKNOWN HERO " shows.
    const std::vector<Case> cases {
        { "  My:Patch?  ", "PRESET", "MyPatch" },
        { "???", "PRESET", "PRESET" },
        { juce::String::repeatedString ("a", 50), "PRESET", juce::String::repeatedString ("a", 40) },
        { juce::String::repeatedString (" ", 39) + "x", "PRESET", "x" },
        { juce::String::repeatedString (" ", 40) + "x", "PRESET", "PRESET" },
        { "\"#@,;:<>*^|?\\/", " UNKNOWN HERO ", "UNKNOWN HERO" },
        { "../../etc/passwd", "PRESET", "etcpasswd" },
        // Nothing may hide the file, name a folder or split a one-path-per-line list.
        { ".x", "PRESET", "x" },
        { " . .hidden ", "PRESET", "hidden" },
        { ".", "PRESET", "PRESET" },
        { "..", "PRESET", "PRESET" },
        { "a\nb", "PRESET", "ab" },
        { "\t\r\x01tab\x7f", "PRESET", "tab" },
        { juce::String (juce::CharPointer_UTF8 ("x\xc2\x85y")), "PRESET", "xy" },
        { "\n\n", "PRESET", "PRESET" },
        { "v1.2.", "PRESET", "v1.2." },
        { juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9 ")), "PRESET", juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9")) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (FileHelper::validate_filename (c.name, c.fallback, 40, false), c.expected) << c.name;

    // Characters, not bytes, are counted.
    const auto accents = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 45);
    // The 45 accented letters take 90 bytes. A limit counted in bytes would leave 20 of them, not
    // 40.
    EXPECT_EQ (FileHelper::validate_filename (accents, "PRESET").length(), 40);
}

TEST (FileHelper, AudioExtensionsMatchTheEndOfThePathInAnyCase)
{
    EXPECT_EQ (FileHelper::audio_format_extensions(),
               juce::StringArray ({ ".wav", ".aiff", ".aif", ".flac", ".ogg", ".mp3" }));

    // The dot belongs to the extension, so a file called just "wav" doesn't match, and ".wave" is
    // not taken for ".wav". The paths needn't exist, since the name alone decides.
    const std::vector<std::pair<const char*, bool>> cases {
        { "/s/kick.WAV", true }, { "/s/pad.Aiff", true }, { "/s/a.mp3", true },
        { "/s/loop.wave", false }, { "/s/wav", false }, { "/s/notes.txt", false },
    };

    for (const auto& [path, expected] : cases)
        EXPECT_EQ (FileHelper::has_audio_format_extension (juce::File (path)), expected) << path;
}

TEST (FileHelper, FilterWithWildcards)
{
    // The last name holds a real asterisk, to tell a literal "*" in a file name from one in a
    // pattern.
    const juce::Array<juce::File> files { juce::File ("/s/a.wav"), juce::File ("/s/b.WAV"), juce::File ("/s/c.txt"),
                                          juce::File ("/s/d*wav") };

    struct Case
    {
        juce::StringArray patterns;
        const char* kept;
    };

    // No patterns at all keeps everything. A file matched by two patterns is still listed once,
    // and the result follows the order of the files, not of the patterns. "wav" without a dot
    // matches the end of the name, so it also keeps "d*wav", which "*.wav" leaves out.
    const std::vector<Case> cases {
        { {}, "a.wav b.WAV c.txt d*wav" },
        { { "*" }, "a.wav b.WAV c.txt d*wav" },
        { { "*.*" }, "a.wav b.WAV c.txt d*wav" },
        { { "*.wav" }, "a.wav b.WAV" },
        { { "*.wav", "*.WAV" }, "a.wav b.WAV" },
        { { "wav" }, "a.wav b.WAV d*wav" },
        { { "*wav" }, "a.wav b.WAV d*wav" },
        { { "d*wav" }, "d*wav" },
        { { "*.txt", "*.wav" }, "a.wav b.WAV c.txt" },
        { { ".mp3" }, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (names_of (FileHelper::filter_with_wildcards (files, c.patterns)).joinIntoString (" "), c.kept)
            << c.patterns.joinIntoString (",");
}

TEST (FileHelper, ListingsAreStableAndSkipHiddenEntries)
{
    test::TempFolder temp;
    for (const char* dir : { "gamma", "Beta", "alpha", ".hidden_dir" })
        ASSERT_TRUE (temp.file (dir).createDirectory().wasOk());
    for (const char* file : { "Take 10.wav", "Take 2.wav", "take 3.aif", ".hidden.wav", "alpha/inner.wav",
                              ".hidden_dir/secret.wav" })
        touch (temp.file (file));

    // "Beta" between "alpha" and "gamma" shows that case is ignored; a plain byte order would put
    // the capital first.
    EXPECT_EQ (names_of (FileHelper::find_child_dirs (temp.get(), false, true)),
               juce::StringArray ({ "alpha", "Beta", "gamma" }));
    EXPECT_EQ (names_of (FileHelper::find_child_dirs (temp.get(), true, false)).size(), 3) << "one level only";

    // Numbers are compared by value: 2, 3, 10. Compared as text, "Take 10" would come before "Take
    // 2".
    EXPECT_EQ (names_of (FileHelper::find_child_files (temp.get(), false, true)),
               juce::StringArray ({ "Take 2.wav", "take 3.aif", "Take 10.wav" }));
    // The recursive listing finds alpha/inner.wav but not .hidden_dir/secret.wav: a visible file
    // inside a hidden folder stays out as well.
    EXPECT_EQ (names_of (FileHelper::find_child_files (temp.get(), true, true)),
               juce::StringArray ({ "inner.wav", "Take 2.wav", "take 3.aif", "Take 10.wav" }));

    EXPECT_EQ (names_of (FileHelper::find_all_files_in_dir_matching_extensions (temp.get(), true, { "*.wav" })),
               juce::StringArray ({ "inner.wav", "Take 2.wav", "Take 10.wav" }));

    const auto missing = temp.file ("missing");
    EXPECT_TRUE (FileHelper::find_child_files (missing, true, true).isEmpty());
    EXPECT_TRUE (FileHelper::find_child_dirs (missing, false, true).isEmpty());
    // A file given in place of a folder yields an empty list, just as a missing folder does.
    EXPECT_TRUE (FileHelper::find_child_files (temp.file ("Take 2.wav"), false, true).isEmpty());
}

// sub/loop points back to the folder that holds sub, so following it blindly would go round again
// and again through sub/loop/sub/loop.
TEST (FileHelper, RecursiveListingSurvivesALinkLoop)
{
    test::TempFolder temp;
    touch (temp.file ("sub/a.wav"));
    ASSERT_TRUE (temp.get().createSymbolicLink (temp.file ("sub/loop"), true));

    const auto names = names_of (FileHelper::find_child_files (temp.get(), true, true));
    EXPECT_EQ (names.indexOf ("a.wav"), 0);
    // Leaves room for a.wav to turn up a few times through the link; what matters is that the walk
    // ends soon.
    EXPECT_LT (names.size(), 5);
}

// Opening a FIFO for reading can block until something writes to it, so a listing that lets one
// through could hang its caller. Links are judged by what they point to: one to a file is listed,
// while one to a FIFO or to nothing is not.
TEST (FileHelper, OnlyRegularFilesAreListedAlsoThroughLinks)
{
    test::TempFolder temp;
    touch (temp.file ("a.gravok"));
    touch (temp.file ("sub/b.gravok"));
    ASSERT_TRUE (test::make_fifo (temp.file ("fifo.gravok")));
    ASSERT_TRUE (test::make_fifo (temp.file ("sub/deep fifo.gravok")));
    ASSERT_TRUE (temp.file ("a.gravok").createSymbolicLink (temp.file ("link.gravok"), true));
    ASSERT_TRUE (temp.file ("fifo.gravok").createSymbolicLink (temp.file ("link to fifo.gravok"), true));
    ASSERT_TRUE (temp.file ("gone.gravok").createSymbolicLink (temp.file ("dangling.gravok"), true));

    const int sock = ::socket (AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE (sock, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto socket_path = temp.file ("socket.gravok").getFullPathName();
    // The byte count leaves out the closing zero, so it must be strictly smaller than the array
    // for strcpy to fit.
    ASSERT_LT (size_t (socket_path.getNumBytesAsUTF8()), sizeof (address.sun_path));
    std::strcpy (address.sun_path, socket_path.toRawUTF8());
    // Binding is what creates the socket's entry in the folder.
    ASSERT_EQ (::bind (sock, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);

    // b.gravok comes before link.gravok although its path, sub/b.gravok, would sort after it: the
    // order goes by file name, not by path.
    EXPECT_EQ (names_of (FileHelper::find_child_files (temp.get(), true, true)),
               juce::StringArray ({ "a.gravok", "b.gravok", "link.gravok" }));
    EXPECT_EQ (names_of (FileHelper::find_all_files_in_dir_matching_extensions (temp.get(), false, { "*.gravok" })),
               juce::StringArray ({ "a.gravok", "link.gravok" }));

    EXPECT_TRUE (FileHelper::is_regular_file (temp.file ("link.gravok")));
    for (const char* name : { "fifo.gravok", "link to fifo.gravok", "dangling.gravok", "socket.gravok", "sub", "" })
        EXPECT_FALSE (FileHelper::is_regular_file (temp.file (name))) << name;
    EXPECT_FALSE (FileHelper::is_regular_file (juce::File ("/dev/null")));
    EXPECT_FALSE (FileHelper::is_regular_file (juce::File()));

    ::close (sock);
}

TEST (FileHelper, StepsThroughTheFolderWrappingAround)
{
    test::TempFolder temp;
    for (const char* file : { "A.wav", "B.wav", "C.wav", "notes.txt" })
        touch (temp.file (file));
    ASSERT_TRUE (temp.file ("empty").createDirectory().wasOk());

    const auto path = [&] (const char* name) { return temp.file (name).getFullPathName(); };
    const juce::StringArray wav { "*.wav" };

    struct Case
    {
        juce::String from;
        int offset;
        juce::String expected;
    };

    // With three matching files, +4 from A.wav goes once round and one further, to B.wav. "b.WAV"
    // is found as B.wav, as case is ignored. notes.txt isn't among the matches, so either
    // direction lands on the first one. Where there is nothing to step through, the given path
    // comes back unchanged.
    const std::vector<Case> cases {
        { path ("B.wav"), +1, path ("C.wav") },
        { path ("C.wav"), +1, path ("A.wav") },
        { path ("A.wav"), -1, path ("C.wav") },
        { path ("b.WAV"), +1, path ("C.wav") },
        { path ("notes.txt"), +1, path ("A.wav") },
        { path ("notes.txt"), -1, path ("A.wav") },
        { path ("A.wav"), +4, path ("B.wav") },
        { path ("A.wav"), -4, "" },
        { path ("empty/x.wav"), +1, path ("empty/x.wav") },
        { path ("missing/x.wav"), +1, path ("missing/x.wav") },
        { "x.wav", +1, "x.wav" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (FileHelper::_find_file_relative_to_existing (c.from, false, wav, c.offset), c.expected)
            << c.from << " " << c.offset;
}

TEST (FileHelper, NonExistingSiblingCountsOnFromTrailingDigits)
{
    struct Case
    {
        juce::StringArray existing;
        juce::String from, expected;
    };

    // A name without a number goes on to 2 even when it is free itself. With a number, counting
    // starts at that number: "Bass 3" stays if free, and "Bass 2" with 2 and 3 taken gives 4.
    // Leading zeros are lost, so "Take07" is followed by "Take7". The 20-digit number is larger
    // than a signed 64-bit integer can hold and is kept as text, with " 2" added.
    const std::vector<Case> cases {
        { { "Bass.gravok" }, "Bass.gravok", "Bass 2.gravok" },
        { {}, "Bass.gravok", "Bass 2.gravok" },
        { { "Bass 2.gravok", "Bass 3.gravok" }, "Bass 2.gravok", "Bass 4.gravok" },
        { {}, "Bass 3.gravok", "Bass 3.gravok" },
        { { "Take07.gravok" }, "Take07.gravok", "Take7.gravok" },
        { { "Take07.gravok", "Take7.gravok" }, "Take07.gravok", "Take8.gravok" },
        { { "Lead" }, "Lead", "Lead 2" },
        { { "v1.2.gravok" }, "v1.2.gravok", "v1.3.gravok" },
        { { "x12345678901234567890.gravok" }, "x12345678901234567890.gravok", "x12345678901234567890 2.gravok" },
    };

    for (const auto& c : cases)
    {
        test::TempFolder temp;
        for (const auto& name : c.existing)
            touch (temp.file (name));

        const auto sibling = FileHelper::get_non_existing_sibeling (temp.file (c.from));
        EXPECT_EQ (sibling, temp.file (c.expected)) << c.from;
    }
}

TEST (FileHelper, WriteReplacingKeepsTheOldFileWhenTheWriteCannotComplete)
{
    test::TempFolder temp;
    const auto target = temp.file ("state.bin");
    // The old text is longer than the new one, so writing over it in place without shortening the
    // file would leave a visible tail.
    ASSERT_TRUE (target.replaceWithText ("old content that is longer"));

    juce::String step, error;
    EXPECT_TRUE (FileHelper::write_replacing (target, [] (juce::OutputStream& out) { out << "new"; }, step, error));
    EXPECT_EQ (target.loadFileAsString(), "new");

    // A folder in the target's place cannot be replaced by a file.
    const auto folder_target = temp.file ("taken");
    touch (folder_target.getChildFile ("keep.txt"));
    EXPECT_FALSE (FileHelper::write_replacing (folder_target, [] (juce::OutputStream& out) { out << "x"; }, step, error));
    // The step names where it failed: here the new content could be written and just the final
    // swap was refused, while the missing folder below already fails at "open".
    EXPECT_EQ (step, "replace");
    EXPECT_TRUE (error.isNotEmpty());
    EXPECT_TRUE (folder_target.getChildFile ("keep.txt").existsAsFile());

    EXPECT_FALSE (FileHelper::write_replacing (temp.file ("missing/state.bin"),
                                               [] (juce::OutputStream& out) { out << "x"; }, step, error));
    EXPECT_EQ (step, "open");

    // Nothing but the two targets is left behind, not even hidden temporary files.
    EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
}

TEST (FileHelper, WriteReplacingKeepsTheReplacedFilesPermissions)
{
    test::TempFolder temp;

    // 0444 shows that a read-only file can be replaced too: a rename needs write access to the
    // folder, not to the file.
    for (const auto mode : { 0600, 0640, 0755, 0444 })
    {
        SCOPED_TRACE (mode);
        // The mode goes into the name in decimal, so 0600 gives preset384.gravok. A file of its
        // own for each mode keeps the rounds apart.
        const auto target = temp.file ("preset" + juce::String (mode) + ".gravok");
        ASSERT_TRUE (target.replaceWithText ("old"));
        // Set after the first write, which a mode of 0444 could refuse, and with chmod because the
        // umask doesn't limit it.
        ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), mode_t (mode)), 0);

        juce::String step, error;
        ASSERT_TRUE (FileHelper::write_replacing (target, [] (juce::OutputStream& out) { out << "new"; }, step,
                                                  error))
            << step << ": " << error;
        EXPECT_EQ (target.loadFileAsString(), "new");

        struct stat after;
        ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &after), 0);
        // The mask drops the file type from st_mode and keeps the permission bits with setuid,
        // setgid and sticky.
        EXPECT_EQ (after.st_mode & 07777, mode_t (mode));
    }
}

TEST (FileHelper, WriteNewNeverReplacesAFileAndTakesTheNextFreeName)
{
    test::TempFolder temp;
    // Writes the name it is handed into the file, so the content shows whether the writer was told
    // the name finally taken or just the one asked for.
    const auto content = [] (juce::OutputStream& out, const juce::File& name) { out << "for " << name.getFileName(); };

    struct Case
    {
        const char* what;
        // A name ending in "/" is made as a folder, others as files. The cases share one temporary
        // folder, so a new row must not depend on a name an earlier one has used up.
        juce::StringArray existing;
        const char* target;
        const char* written;
    };
    const Case cases[] = {
        { "a free name", {}, "Lead.gravok", "Lead.gravok" },
        { "a taken one", { "Pad.gravok" }, "Pad.gravok", "Pad 2.gravok" },
        { "its number counts on", { "Pad 7.gravok", "Pad 8.gravok" }, "Pad 7.gravok", "Pad 9.gravok" },
        { "a folder holds the name", { "Bass.gravok/" }, "Bass.gravok", "Bass 2.gravok" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (const auto& name : c.existing)
            ASSERT_TRUE (name.endsWith ("/") ? temp.file (name).createDirectory().wasOk()
                                             : temp.file (name).replaceWithText ("old " + name));

        juce::File written;
        juce::String step, error;
        ASSERT_TRUE (FileHelper::write_new (temp.file (c.target), content, written, step, error)) << step << ": " << error;
        EXPECT_EQ (written, temp.file (c.written));
        EXPECT_EQ (written.loadFileAsString(), juce::String ("for ") + c.written) << "written for the name it got";
        for (const auto& name : c.existing)
            if (! name.endsWith ("/"))
                EXPECT_EQ (temp.file (name).loadFileAsString(), "old " + name);
    }
    EXPECT_TRUE (temp.file ("Bass.gravok").isDirectory());

    // Nothing temporary stays behind, hidden or not.
    EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles),
               temp.get().getNumberOfChildFiles (juce::File::findFiles));

    // A folder it cannot write into: nothing claimed.
    juce::File written;
    juce::String step, error;
    EXPECT_FALSE (FileHelper::write_new (temp.file ("missing/Lead.gravok"), content, written, step, error));
    EXPECT_EQ (step, "open");
    // The missing parent folder must not be created along the way.
    EXPECT_FALSE (temp.file ("missing").exists());
}

// Writers racing for one name from threads of their own, as instances in one host do: each
// keeps its own file, whoever comes second takes the next free name.
TEST (FileHelper, WritersRacingForOneNameEachKeepTheirFile)
{
    test::TempFolder temp;
    constexpr int writers = 4;
    constexpr int rounds = 25;
    ASSERT_TRUE (temp.file ("Take.gravok").replaceWithText ("first"));

    // Serves as two meeting points for each round and is never reset. With 4 writers, round 0
    // waits for 4 and then 8, round 1 for 12 and then 16.
    std::atomic<int> arrived { 0 };
    // Sized before the threads start, and each thread touches just its own element, so no lock is
    // needed.
    std::vector<juce::StringArray> names ((size_t) writers);
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
    {
        threads.emplace_back ([&, w] {
            for (int r = 0; r < rounds; ++r)
            {
                // Every writer picks the same free name, then all write at once.
                const auto chosen = FileHelper::get_non_existing_sibeling (temp.file ("Take.gravok"));
                arrived.fetch_add (1);
                // Nobody writes until all have chosen, which forces the clash. An ASSERT or early
                // return anywhere in this loop would leave the count short and the other threads
                // spinning forever.
                while (arrived.load() < (2 * r + 1) * writers)
                    std::this_thread::yield();

                juce::File written;
                juce::String step, error;
                const auto mark = "writer " + juce::String (w) + " round " + juce::String (r);
                // A failure is noted in place of a name, so each writer still has one entry per
                // round and the check after the join shows the reason.
                if (FileHelper::write_new (chosen, [&mark] (juce::OutputStream& out, const juce::File&) { out << mark; },
                                           written, step, error))
                    names[(size_t) w].add (written.getFileName());
                else
                    names[(size_t) w].add ("failed: " + step + " " + error);

                // All have written before anyone picks the next name.
                arrived.fetch_add (1);
                // If a writer chose while others were still writing, it could see a later free
                // name and the next round would no longer be a race for one name.
                while (arrived.load() < (2 * r + 2) * writers)
                    std::this_thread::yield();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();

    // The first Take.gravok and 4 × 25 written files make 101. A lost race that replaced a file
    // would lower the count.
    EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFiles), 1 + writers * rounds) << "no file lost";
    // Reading each mark back under the name its writer was given also catches two writers being
    // told the same name.
    for (int w = 0; w < writers; ++w)
        for (int r = 0; r < rounds; ++r)
            EXPECT_EQ (temp.file (names[(size_t) w][r]).loadFileAsString(),
                       "writer " + juce::String (w) + " round " + juce::String (r))
                << names[(size_t) w][r];
}

} // namespace
} // namespace tlvn
