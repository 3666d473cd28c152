#include "core/author.h"
#include "core/user_folders.h"
#include "support/forked_child.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tlvn
{
namespace author_test
{

juce::File author_file()
{
    return Author::get_file();
}

TEST (Author, TheFileLivesInThePluginsUserFolder)
{
    EXPECT_EQ (Author::get_file(), UserFolders::data_home().getChildFile ("Tolvane/Gravok/AUTHOR.prop"));
}

// The file as the framework's property files store it in their XML form.
void write_author_file (const juce::String& name)
{
    juce::XmlElement doc ("PROPERTIES");
    auto* entry = doc.createNewChildElement ("VALUE");
    entry->setAttribute ("name", "NAME");
    entry->setAttribute ("val", name);
    ASSERT_TRUE (author_file().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (doc.writeTo (author_file()));
}

TEST (Author, ProposesTheStoredNameElseTheAccountNameAndRereadsTheFileEveryTime)
{
    // Each test is a process of its own: the account name can be set for it alone.
    ASSERT_EQ (setenv ("USER", "ada: lovelace?", 1), 0);

    Author author; // opened before the file exists: every read must go back to the disk
    EXPECT_EQ (author.get_name(), "ada lovelace") << "no file: the account name, made safe";

    struct Case
    {
        const char* stored;
        const char* expected;
    };
    const Case cases[] {
        { "Grace/Hopper", "GraceHopper" },
        { "  Mary Somerville  ", "Mary Somerville" },
        { "\"#@,;:<>*^|?\\/", "UNKNOWN HERO" }, // nothing left that a file name may hold
        { "", "UNKNOWN HERO" },
        { "Ada & Co", "Ada & Co" },  // escaped in the file
        { "Ida\x01", "Ida" },    // read back through its numeric escape, then cleaned
    };

    for (const auto& c : cases)
    {
        write_author_file (c.stored);
        EXPECT_EQ (author.get_name(), c.expected) << c.stored;
    }

    // An entry that left the file no longer counts.
    ASSERT_TRUE (author_file().replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES/>"));
    EXPECT_EQ (author.get_name(), "ada lovelace");
    ASSERT_TRUE (author_file().deleteFile());
    EXPECT_EQ (author.get_name(), "ada lovelace");
}

TEST (Author, ANameSetButNotSavedYetSurvivesTheNextRead)
{
    Author author;
    author.get_properties().setValue ("NAME", "Emmy Noether");

    EXPECT_EQ (author.get_name(), "Emmy Noether");
    EXPECT_TRUE (author_file().loadFileAsString().contains ("Emmy Noether")) << "saved on the way";
}

TEST (Author, AFifoInPlaceOfTheFileIsNotOpened)
{
    ASSERT_EQ (setenv ("USER", "hypatia", 1), 0);
    ASSERT_TRUE (author_file().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (test::make_fifo (author_file()));

    EXPECT_TRUE (test::passes_in_child ([] { return Author().get_name() == "hypatia"; }));
}

TEST (Author, UnreadableFilesGiveTheAccountName)
{
    ASSERT_EQ (setenv ("USER", "hypatia", 1), 0);
    Author author;

    const juce::String bad_files[] {
        "not xml at all",
        "<?xml version=\"1.0\"?><OTHER><VALUE name=\"NAME\" val=\"Wrong\"/></OTHER>",
        "<PROPERTIES><VALUE name=\"NAME\" val=\"Cut",
        // Declarations are not followed: the framework would read the name from here.
        "<!DOCTYPE PROPERTIES [<!ENTITY who \"Mallory\">]><PROPERTIES><VALUE name=\"NAME\" val=\"&who;\"/></PROPERTIES>",
        "<PROPERTIES><VALUE name=\"NAME\" val=\"&#99999999;\"/></PROPERTIES>",
        // The framework's binary form with a count it would loop over for minutes.
        "PROP\x7f\x7f\x7f\x7fNAME",
    };

    for (const auto& text : bad_files)
    {
        ASSERT_TRUE (author_file().getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (author_file().replaceWithText (text));
        EXPECT_EQ (author.get_name(), "hypatia") << text;
    }

    // Not text: the framework's XML reader would run past the end of it.
    const char not_utf8[] = "<PROPERTIES><VALUE name=\"NAME\" val=\"x\xff\xff\xff\xff\xff";
    ASSERT_TRUE (author_file().replaceWithData (not_utf8, sizeof (not_utf8) - 1));
    EXPECT_EQ (author.get_name(), "hypatia");

    // Far bigger than one entry: not read at all, also by an author that never read the file,
    // and said so each time (the log counts the second, equal line).
    test::LogCapture log;
    write_author_file (juce::String::repeatedString ("x", int (Author::max_file_size)));
    EXPECT_EQ (author.get_name(), "hypatia");
    Author fresh;
    EXPECT_EQ (fresh.get_name(), "hypatia");
    TheLog::log_static_msg ("done");
    ASSERT_EQ (log.static_errors().size(), 1);
    EXPECT_TRUE (log.static_errors()[0].contains ("AUTHOR.prop")) << log.static_errors()[0];
    EXPECT_TRUE (log.texts().contains ("last line repeated 1 more time")) << log.texts().joinIntoString ("\n");
}

} // namespace
} // namespace tlvn
