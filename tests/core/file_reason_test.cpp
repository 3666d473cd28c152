/*
 * Follows a file failure from its error number to the sentence a user reads. FileReason turns an
 * errno, or the system's text for it, into words, and can also judge a path by looking at the
 * disk. FileHelper::write_replacing leaves the failure in FileFailure, where it is looked up by
 * file afterwards. That record outlives the call, so a test clears it before each write it wants
 * to judge. The last test takes finished messages and shortens the quoted names until a caller's
 * predicate accepts the length.
 */
#include "core/file_helper.h"
#include "core/file_reason.h"

#include "support/scoped_conditions.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace tlvn
{
namespace file_reason_test
{

TEST (FileReason, SystemErrorsGetAUsersWordsAndTheSystemTextFindsItsNumber)
{
    // The flag changes the words for ENOENT: with reading true the file itself is missing, with
    // false it is the folder that should have held it.
    struct Case
    {
        int error_number;
        bool reading;
        const char* words;
    };
    const Case cases[] = {
        { EROFS, false, "the folder is read-only" },
        { ENOSPC, false, "the disk is full" },
        { EDQUOT, false, "the disk is full" },
        { EACCES, false, "permission denied" },
        { EPERM, true, "permission denied" },
        { ENOENT, true, "the file is missing" },
        { ENOENT, false, "the folder is missing" },
        { ENOTDIR, false, "a file is in the way of a folder" },
        { EISDIR, false, "a folder is in the way" },
        { ENAMETOOLONG, false, "the name is too long" },
        { EIO, true, "the disk reported an error" },
        { EXDEV, false, "invalid cross-device link" }, // no words of its own: the system's, lower case
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::strerror (c.error_number));
        EXPECT_EQ (FileReason::for_errno (c.error_number, c.reading), c.words);
        // The text comes from strerror at run time, so the lookup has to match the wording of the
        // C library in use and not a fixed list of strings.
        EXPECT_EQ (FileReason::errno_for_text (std::strerror (c.error_number)), c.error_number);
        // The "?" is the fallback for unrecognised text, so a failed lookup would show up here as
        // a wrong answer.
        EXPECT_EQ (FileReason::for_system_text (std::strerror (c.error_number), c.reading, "?"), c.words);
    }
    // Zero means no error and gives no words. In the other direction it also stands for text that
    // matches no error number.
    EXPECT_EQ (FileReason::for_errno (0), "");
    EXPECT_EQ (FileReason::errno_for_text ("Something else entirely"), 0);
    EXPECT_EQ (FileReason::for_system_text ("", false, "fallback"), "fallback");
}

TEST (FileReason, AFileThatCannotBeReadSaysWhatIsWrongWithIt)
{
    test::TempFolder folder;
    folder.file ("empty.gravok").create();
    folder.file ("folder.gravok").createDirectory();
    folder.file ("noise.gravok").replaceWithText ("random bytes");
    // The first three reasons come from the state of the path. The noise file exists, has content
    // and can be opened, so the caller's own reason is handed back.
    const std::pair<const char*, const char*> cases[] = {
        { "missing.gravok", "the file is missing" },
        { "empty.gravok", "the file is empty" },
        { "folder.gravok", "it is a folder, not a file" },
        { "noise.gravok", "not a preset" },
    };
    for (const auto& [name, reason] : cases)
        EXPECT_EQ (FileReason::for_reading (folder.file (name), "not a preset"), reason) << name;
}

TEST (FileReason, WithoutAHomeAFolderThatCannotBeMadeSaysSo)
{
    test::TempFolder folder;
    const auto blocker = folder.file ("blocker");
    blocker.replaceWithText ("in the way");
    // A path below a plain file cannot be created whatever rights the user has, so this failure
    // does not depend on permissions.
    const auto below = blocker.getChildFile ("USER PRESETS");
    // The message names the parent that blocks the way, not the folder that was asked for.
    EXPECT_EQ (FileReason::for_folder (below, below.createDirectory()), "\"blocker\" is a file, not a folder");

    const test::ScopedVariable home ("HOME", nullptr);
    // A relative XDG_DATA_HOME does not count as a home, so home_is_set stays false even though
    // the variable has a value.
    const test::ScopedVariable data ("XDG_DATA_HOME", "relative/ignored");
    EXPECT_FALSE (FileReason::home_is_set());
    // The blocker is still there, yet the missing home is reported: it takes precedence over both
    // the blocked path and the text in the Result.
    EXPECT_EQ (FileReason::for_folder (below, juce::Result::fail ("whatever")), "no home folder is set");
}

TEST (FileReason, AWriteThatFailsIsRecordedWithItsReasonAndTheSeamFailsAnyStep)
{
    test::TempFolder folder;
    const auto target = folder.file ("Lead.gravok");
    // The old content is what shows, after each failed write, that the target was left alone.
    target.replaceWithText ("old");

    for (const auto* step : { "open", "write", "replace" })
    {
        SCOPED_TRACE (step);
        // Without this the record left by the previous step, which has the same target and number,
        // could satisfy the checks below.
        FileFailure::clear();
        juce::String failed_step, error;
        {
            // The fault is confined to the inner block, so the checks after it run once the fault
            // object is gone.
            const test::ScopedWriteFault full_disk (step, ENOSPC);
            EXPECT_FALSE (FileHelper::write_replacing (target, [] (juce::OutputStream& out) { out << "new"; }, failed_step, error));
        }

        EXPECT_EQ (failed_step, step);
        // The error keeps the system's own text, while the recorded failure's reason() gives the
        // user's words for the same number.
        EXPECT_EQ (error, std::strerror (ENOSPC));
        const auto failure = FileFailure::last_for (target);
        EXPECT_EQ (failure.error_number, ENOSPC);
        EXPECT_EQ (failure.reason(), "the disk is full");
        // The record belongs to one path: asking about another file gives 0, not the latest
        // failure.
        EXPECT_EQ (FileFailure::last_for (folder.file ("Other.gravok")).error_number, 0);
        EXPECT_EQ (target.loadFileAsString(), "old");
        // Visible and dot files are counted separately and added, so a hidden temporary would
        // raise the sum above the one target file.
        EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*")
                       + folder.get().getNumberOfChildFiles (juce::File::findFiles, ".*"),
                   1)
            << "no temporary file is left";
    }

    // A real failure is recorded as well: a folder where the file would go.
    const auto in_the_way = folder.file ("Taken.gravok");
    // Creating the child also creates its parent, which turns Taken.gravok into a folder with
    // something in it.
    in_the_way.getChildFile ("inside").create();
    FileFailure::clear();
    juce::String failed_step, error;
    EXPECT_FALSE (FileHelper::write_replacing (in_the_way, [] (juce::OutputStream& out) { out << "x"; }, failed_step, error));
    // The returned text and the recorded number must lead to the same words, whichever number the
    // system gave.
    EXPECT_EQ (FileFailure::last_for (in_the_way).reason(), FileReason::for_system_text (error, false, "?"));
    EXPECT_NE (FileFailure::last_for (in_the_way).error_number, 0);
}

TEST (FileReason, AMessageIsShortenedInTheQuotedNamesMiddleNeverInTheReason)
{
    // The whole message has 63 characters, 27 of them in the name. To fit 58 the name must shrink
    // to 22: 10 from the front, three dots and 9 from the end.
    const auto message = FileReason::message ("Can't load file", juce::File ("/a/b/THE GRAVOK SEVENTEEN.gravok"),
                                              "the disk is full");
    EXPECT_EQ (message, "Can't load file \"THE GRAVOK SEVENTEEN.gravok\": the disk is full");
    // An empty reason drops the colon too.
    EXPECT_EQ (FileReason::message ("Can't load file", juce::File ("/a/x.gravok"), {}), "Can't load file \"x.gravok\"");

    // The limit is a predicate, so the caller decides how text is measured. Counting characters
    // makes the expected cuts exact.
    const auto fits_in = [] (int characters) {
        return [characters] (const juce::String& text) { return text.length() <= characters; };
    };

    EXPECT_EQ (FileReason::shorten_to_fit (message, fits_in (200)), message);

    // Cut in the middle of the name, the rest whole.
    EXPECT_EQ (FileReason::shorten_to_fit (message, fits_in (58)), "Can't load file \"THE GRAVOK...EN.gravok\": the disk is full");

    // Nothing fits: the name keeps a few characters each side, the reason stays whole.
    const auto shortest = FileReason::shorten_to_fit (message, fits_in (5));
    // Three characters on each side is the floor. The result still has 45 characters against a
    // limit of 5, so callers must be ready for text that does not fit.
    EXPECT_EQ (shortest, "Can't load file \"THE...vok\": the disk is full");

    // A name quoted in the reason stays whole; after a "; " names may be cut again.
    const auto in_reason = juce::String ("Can't save \"AB CD.gravok\": \"USER PRESETS\" is a file; it stays in \"/a/b/c/d\"");
    EXPECT_EQ (FileReason::shorten_to_fit (in_reason, fits_in (10)),
               "Can't save \"AB ...vok\": \"USER PRESETS\" is a file; it stays in \"/a/...c/d\"");

    // The longer of two quoted names goes first.
    const auto two = juce::String ("Can't copy \"ab.zip\" to \"A VERY LONG FOLDER NAME INDEED\": permission denied");
    // All ten characters can come out of the 30-character folder name, so "ab.zip" is not touched.
    const auto cut = FileReason::shorten_to_fit (two, fits_in (two.length() - 10));
    EXPECT_TRUE (cut.startsWith ("Can't copy \"ab.zip\" to \"A VERY")) << cut;
    EXPECT_TRUE (cut.endsWith ("\": permission denied")) << cut;

    // A closing name in apostrophes is cut in its middle too; an apostrophe inside it is text.
    const auto saved = juce::String ("Successfully wrote current state as 'DON'T STOP THE GRAVOK.gravok'");
    // The text has 66 characters and must lose 8, so the 28-character name becomes 9 + 3 + 8 = 20.
    // The apostrophe in DON'T does not end the name.
    EXPECT_EQ (FileReason::shorten_to_fit (saved, fits_in (58)),
               "Successfully wrote current state as 'DON'T STO...K.gravok'");
    EXPECT_EQ (FileReason::shorten_to_fit ("It's 'x'", fits_in (3)), "It's 'x'") << "nothing to cut";
}

} // namespace file_reason_test
} // namespace tlvn
