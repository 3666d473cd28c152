// Usage counters: the key of an undo step, the stored total and its merge when an instance ends.

#include "the_plugin/user_stats.h"
#include "support/log_capture.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace user_stats_test
{

// Counts go in through add, so a key listed twice is summed here, unlike a key repeated in stored
// JSON, where the later count wins.
UserStats stats_of (std::initializer_list<std::pair<const char*, int>> entries)
{
    UserStats stats;
    for (const auto& [key, count] : entries)
        stats.add (key, count);
    return stats;
}

/** The log texts from the first "User Stats: " line on. */
juce::StringArray stats_lines (const test::LogCapture& capture)
{
    auto texts = capture.texts();
    juce::StringArray found;
    bool started = false;
    for (const auto& t : texts)
    {
        // The flag latches at the first matching line: whatever was logged before is skipped, and
        // everything after is kept, so an unexpected extra line breaks the comparison with the
        // expected list.
        started = started || t.startsWith ("User Stats: ") || t.startsWith ("Cant read");
        if (started)
            found.add (t);
    }
    return found;
}

// The two tokens are joined by one space even when the second is empty, which is why a one-word
// name keeps a trailing space. Space, tab, CR and LF each separate, so "\r\n" leaves an empty
// token between its halves. Quotes do not hold a token together: `"Quoted` and `name"` are the two
// tokens and `here` is dropped.
TEST (UserStats, TheKeyIsTheUndoStepsFirstTwoTokens)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Change Param osc1_p3", "Change Param" },
        { "re-synthesis", "re-synthesis " },
        { "", " " },
        { "Add  Module", "Add " }, // adjacent separators give an empty token
        { "Switch\tSound\nnow", "Switch Sound" },
        { "Line\r\nend", "Line " },
        { "\"Quoted name\" here", "\"Quoted name\"" },
    };
    for (const auto& [name, key] : cases)
        EXPECT_EQ (UserStats::key_for_transaction (name), juce::String (key)) << name;

    // Both parameter steps fall on one key because the parameter's name is the third token, so
    // three steps leave two entries.
    UserStats stats;
    stats.count_transaction ("Change Param osc1_p3");
    stats.count_transaction ("Change Param fil_cutoff");
    stats.count_transaction ("re-synthesis");
    EXPECT_EQ (stats.get ("Change Param"), 2);
    EXPECT_EQ (stats.get ("re-synthesis "), 1);
    EXPECT_EQ (stats.size(), 2);
}

TEST (UserStats, AddingSumsPerKeyInCharacterCodeOrderAndSaturates)
{
    auto total = stats_of ({ { "b", 2 }, { "Change Param", 5 } });
    total.add (stats_of ({ { "Change Param", 1 }, { "a", 4 }, { "Z", 1 } }));

    // Change Param becomes 5 + 1 = 6. Order goes by character code, with capitals before small
    // letters, so "Z" comes ahead of "a".
    const auto v = total.to_var();
    EXPECT_EQ (juce::JSON::toString (v, true), "[6327822, [\"Change Param\", \"Z\", \"a\", \"b\"], [6, 1, 4, 2]]");

    // The count of b is already 2, so a plain int sum would overflow; it stays at the maximum
    // instead.
    total.add ("b", std::numeric_limits<int>::max());
    EXPECT_EQ (total.get ("b"), std::numeric_limits<int>::max());
}

TEST (UserStats, ReadingAcceptsOnlyTheStoredForm)
{
    struct Case
    {
        const char* json;
        bool valid;
        std::vector<std::pair<const char*, int>> entries;
    };
    // The accepted form has exactly three elements: the mark, an array of keys and an array of
    // counts of the same length. A count too large for an int, such as 1e30, is clamped and does
    // not make the whole invalid.
    const Case cases[] = {
        { "[6327822, [\"Add Module\", \"Change Param\"], [3, 12]]", true, { { "Add Module", 3 }, { "Change Param", 12 } } },
        { "[6327822, [], []]", true, {} },
        { "[6327822.0, [\"x\"], [3.0]]", true, { { "x", 3 } } }, // counts stored as 3.0 read as 3
        { "[6327822, [\"x\", \"x\"], [1, 7]]", true, { { "x", 7 } } }, // the later count wins
        { "[6327823, [\"x\"], [1]]", false, {} },
        { "[6327822, [\"x\", \"y\"], [1]]", false, {} },
        { "[6327822, \"x\", [1]]", false, {} },
        { "[6327822, [\"x\"], [1], 4]", false, {} },
        { "{\"a\": 1}", false, {} },
        { "[6327822, [\"x\"], [1e30]]", true, { { "x", std::numeric_limits<int>::max() } } },
    };
    for (const auto& c : cases)
    {
        juce::var parsed;
        // Every text here is well-formed JSON, so a rejection below comes from from_var and not
        // from the parser.
        ASSERT_TRUE (juce::JSON::parse (c.json, parsed).wasOk()) << c.json;
        const auto stats = UserStats::from_var (parsed);
        EXPECT_EQ (stats.is_valid(), c.valid) << c.json;
        // For the rejected forms this demands zero entries: nothing read before the mismatch may
        // remain.
        EXPECT_EQ (stats.size(), (int) c.entries.size()) << c.json;
        for (const auto& [key, count] : c.entries)
            EXPECT_EQ (stats.get (key), count) << c.json << " " << key;
    }
}

// All tests of this fixture share one path on disk, so each first puts the file into the state it
// needs and does not rely on the order they run in.
class UserStatsFile : public ::testing::Test
{
protected:
    juce::File file = UserStats::get_file();

    // Reads the disk anew at each call. A parse failure is recorded without ending the test, which
    // then goes on with whatever was parsed.
    juce::var stored() const
    {
        juce::var parsed;
        EXPECT_TRUE (juce::JSON::parse (file.loadFileAsString(), parsed).wasOk());
        return parsed;
    }
};

TEST_F (UserStatsFile, TheFileLivesInTheProductsUserFolderAndIsWrittenWithCrLf)
{
    file.deleteFile();
    ASSERT_FALSE (file.existsAsFile());

    test::LogCapture capture;
    UserStats::merge_into_file (file, stats_of ({ { "Change Param", 3 } }));

    EXPECT_EQ (file.getFileName(), "use_stats.txt");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "Gravok");
    const auto text = file.loadFileAsString();
    EXPECT_EQ (text, juce::JSON::toString (stats_of ({ { "Change Param", 3 } }).to_var()));
    EXPECT_TRUE (text.contains ("\r\n"));
    // With each CRLF pair removed, any line feed still there would be one written without its
    // carriage return.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_TRUE (text.startsWithChar ('['));
    EXPECT_EQ (juce::JSON::toString (stored(), true), "[6327822, [\"Change Param\"], [3]]");

    // A missing file is not of the stored form: only the session's counts are kept.
    const juce::StringArray expected { "User Stats: session", "Change Param: 3", "-----------",
                                       "Cant read global user stats, save session stats." };
    EXPECT_EQ (stats_lines (capture), expected);
}

TEST_F (UserStatsFile, MergingAddsTheSessionToTheStoredTotal)
{
    // The folder may not exist yet when this test runs first or alone, and the text could not be
    // written without it.
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("[6327822, [\"Change Param\"], [2]]");

    test::LogCapture capture;
    UserStats::merge_into_file (file, stats_of ({ { "Change Param", 1 }, { "Add Module", 4 } }));

    // 2 stored + 1 from the session = 3, while a key new to the file enters with its session
    // count.
    EXPECT_EQ (juce::JSON::toString (stored(), true), "[6327822, [\"Add Module\", \"Change Param\"], [4, 3]]");
    const juce::StringArray expected { "User Stats: session", "Add Module: 4", "Change Param: 1", "-----------",
                                       "User Stats: global", "Add Module: 4", "Change Param: 3", "-----------" };
    EXPECT_EQ (stats_lines (capture), expected);

    // Two more instances end one after the other; one counted nothing and still rewrites.
    UserStats::merge_into_file (file, stats_of ({ { "Change Param", 2 } }));
    UserStats::merge_into_file (file, UserStats());
    // 3 + 2 + 0 = 5: the total carries over through the file alone, as each call gets fresh
    // counters.
    EXPECT_EQ (juce::JSON::toString (stored(), true), "[6327822, [\"Add Module\", \"Change Param\"], [4, 5]]");
}

TEST_F (UserStatsFile, AForeignOrBrokenFileIsReplacedByTheSessionsCounts)
{
    // A parser that recurses once per bracket would go 200000 levels deep on this; the merge has
    // to come through it and treat the file as unreadable.
    const juce::String deep = juce::String::repeatedString ("[", 200000);
    // The old count of 9 must never reach the result, even where part of the content could be
    // read. The oversized text is valid apart from its length, since trailing spaces are legal
    // JSON, so only its size rules it out.
    const std::pair<const char*, juce::String> cases[] = {
        { "empty", "" },
        { "garbage", "not json at all {" },
        { "wrong mark", "[6327821, [\"Old\"], [9]]" },
        { "arrays differ", "[6327822, [\"Old\", \"Older\"], [9]]" },
        { "truncated", "[6327822, [\"Old\"], [9" },
        { "deeply nested", deep },
        { "oversized", "[6327822, [\"Old\"], [9]]" + juce::String::repeatedString (" ", 5 * 1024 * 1024) },
    };
    for (const auto& [name, content] : cases)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (content)) << name;

        test::LogCapture capture;
        UserStats::merge_into_file (file, stats_of ({ { "Add Module", 1 } }));

        EXPECT_EQ (juce::JSON::toString (stored(), true), "[6327822, [\"Add Module\"], [1]]") << name;
        EXPECT_TRUE (capture.texts().contains ("Cant read global user stats, save session stats.")) << name;
    }
}

TEST_F (UserStatsFile, AFolderInTheFilesPlaceIsLeftAndLogged)
{
    // An earlier test may have left a plain file at this path, which would keep the folder from
    // being created.
    file.deleteRecursively();
    ASSERT_TRUE (file.createDirectory());

    test::LogCapture capture;
    UserStats::merge_into_file (file, stats_of ({ { "Add Module", 1 } }));

    // The merge must not clear the folder away to make room for its file; the failure shows only
    // in the log.
    EXPECT_TRUE (file.isDirectory());
    EXPECT_FALSE (capture.static_errors().isEmpty());
    // Left behind, the folder would block the next test that writes the file.
    file.deleteRecursively();
}

} // namespace
} // namespace tlvn
