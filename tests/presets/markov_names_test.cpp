#include "presets/markov_names.h"

#include <gtest/gtest.h>

#include <deque>

namespace tlvn
{
namespace markov_names_test
{

/** Hands out the given 32-bit numbers in order, then 0 for ever; counts the draws. */
struct ScriptedDraws
{
    std::deque<juce::uint32> values;
    int draws = 0;

    MarkovNames::Generator generator()
    {
        return [this] {
            ++draws;
            if (values.empty())
                return (juce::uint32) 0;
            const auto v = values.front();
            values.pop_front();
            return v;
        };
    }
};

MarkovNames trained (const juce::StringArray& phrases, MarkovNames::Generator generator = {})
{
    MarkovNames names (std::move (generator));
    names.train_raw (phrases);
    return names;
}

/** Whether every character is A-Z, 0-9 or a blank. */
bool only_alphabet (const juce::String& text)
{
    return text.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ");
}

TEST (MarkovNames, AlphabetIndicesFollowTheCharacterString)
{
    const juce::String chars (MarkovAlphabet::chars);
    ASSERT_EQ (chars.length(), MarkovAlphabet::size);
    EXPECT_EQ (juce::String (MarkovAlphabet::chars_wo_end), chars.dropLastCharacters (1));
    for (int i = 0; i < chars.length(); ++i)
        EXPECT_EQ (MarkovAlphabet::index_of (chars[i]), i) << i;
    for (auto other : { 'a', '-', '\'', '\t', '.' })
        EXPECT_EQ (MarkovAlphabet::index_of (other), -1) << other;
}

TEST (MarkovNames, TrainingCleansEachPhraseAndCountsItsRuns)
{
    struct Case
    {
        const char* phrase;
        juce::StringArray starts;
        std::vector<std::tuple<const char*, char, int>> transitions; // context, follower, count
    };
    const Case cases[] {
        // Two characters and the end mark: a start, nothing to follow.
        { "ab", { "AB#" }, {} },
        // Only the end mark is left: dropped.
        { "!!", {}, {} },
        // One character and the end mark: kept, but too short for a start.
        { "a", {}, {} },
        // The hyphen goes, the blank stays; the end mark follows the last three.
        { "a-b c", { "AB " }, { { "AB ", 'C', 1 }, { "B C", '#', 1 } } },
        // Blanks at the ends are trimmed after the removal, not before it.
        { "  .x y!  ", { "X Y" }, { { "X Y", '#', 1 } } },
        // Upper case, digits kept, every run counted.
        { "aaaa", { "AAA" }, { { "AAA", 'A', 1 }, { "AAA", '#', 1 } } },
        { "Rs-7'9", { "RS7" }, { { "RS7", '9', 1 }, { "S79", '#', 1 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.phrase);
        const auto names = trained ({ c.phrase });
        EXPECT_EQ (names.get_starts(), c.starts);

        std::map<juce::String, int> totals;
        for (const auto& [context, follower, count] : c.transitions)
        {
            const auto found = names.get_next().find (context);
            ASSERT_NE (found, names.get_next().end()) << context;
            EXPECT_EQ (found->second.counts[(size_t) MarkovAlphabet::index_of (follower)], count) << context;
            totals[context] += count;
        }
        EXPECT_EQ (names.get_next().size(), totals.size());
        for (const auto& [context, next] : names.get_next())
            EXPECT_EQ (next.total, totals[context]) << context;
    }
}

TEST (MarkovNames, RepeatedOpeningsStayInTheStartsAndCountsAddUp)
{
    const auto names = trained ({ "abcd", "abce", "abcd", "xy" });

    EXPECT_EQ (names.get_starts(), juce::StringArray ({ "ABC", "ABC", "ABC", "XY#" }));
    const auto& abc = names.get_next().at ("ABC");
    EXPECT_EQ (abc.counts[(size_t) MarkovAlphabet::index_of ('D')], 2);
    EXPECT_EQ (abc.counts[(size_t) MarkovAlphabet::index_of ('E')], 1);
    EXPECT_EQ (abc.total, 3);
    EXPECT_EQ (names.get_next().at ("BCD").total, 2);
}

TEST (MarkovNames, NothingLearnedGivesError)
{
    for (const juce::StringArray& phrases : { juce::StringArray(), juce::StringArray ({ "!!" }),
                                              juce::StringArray ({ "a" }), juce::StringArray ({ "", " ", "?" }) })
    {
        auto names = trained (phrases);
        EXPECT_EQ (names.generate_one_word(), "ERROR") << phrases.joinIntoString ("|");
        // Five characters is short, so a second part is added.
        EXPECT_EQ (names.generate_one_double_word(), "ERROR ERROR");
    }
}

TEST (MarkovNames, SinglePhrasesAreSpelledBack)
{
    // With one phrase of distinct runs every context has one follower: the walk is fixed.
    const std::pair<const char*, const char*> cases[] {
        { "ab", "AB" },
        { "a-b c", "AB C" },
        { "Night's Owl 9", "NIGHTS OWL 9" },
    };
    for (const auto& [phrase, expected] : cases)
    {
        auto names = trained ({ phrase });
        EXPECT_EQ (names.generate_one_word(), expected) << phrase;
    }
}

TEST (MarkovNames, SecondWordOnlyAfterAShortFirst)
{
    const std::pair<const char*, const char*> cases[] {
        { "abcdef", "ABCDEF ABCDEF" }, // six characters: a second part
        { "abcdefg", "ABCDEFG" },      // seven: alone
        { "abcde fghi", "ABCDE FGHI" }, // the blank counts: ten characters
        // Three characters: the shortest start that is a word of its own.
        { "abc", "ABC ABC" },
    };
    for (const auto& [phrase, expected] : cases)
    {
        auto names = trained ({ phrase });
        EXPECT_EQ (names.generate_one_double_word(), expected) << phrase;
    }

    // A short first part and a long second one without blanks: the joined name is too long and
    // is cut back at the joining blank. ABC is followed by D (first draw 0) or the end mark
    // (the highest draw); the long phrase has a single follower everywhere else.
    ScriptedDraws draws;
    draws.values = { 0u, 0xFFFFFFFFu };
    auto long_second = trained ({ "abc", "abcdefghijklmnopqrstuvwxyz0123456789" }, draws.generator());
    EXPECT_EQ (long_second.generate_one_double_word(), "ABC");
}

TEST (MarkovNames, PossiblyShortenCutsAtBlanksOnly)
{
    const std::tuple<const char*, int, const char*> cases[] {
        { "ABCD EFGH IJKL", 10, "ABCD EFGH" },
        { "ABCDEFGHIJKLMNOP", 10, "ABCDEFGHIJKLMNOP" },
        { "ABCD EFGH", 9, "ABCD EFGH" },
        { "ABCD EFGH", 8, "ABCD" },
        { "AB CD EF GH", 2, "AB" },
        { "ABCDEFGH IJ", 4, "ABCDEFGH" },
        { " ABC", 2, "" },
        { "", 0, "" },
    };
    for (const auto& [text, max_len, expected] : cases)
        EXPECT_EQ (MarkovNames::possibly_shorten (text, max_len), expected) << text << " " << max_len;
}

TEST (MarkovNames, DrawsWeighFollowersByTheirCounts)
{
    // Start draw, then one draw per character: ABC is followed by D or E (one each), then the
    // end mark. A draw of half the range lands exactly on the first sum, which must not take it.
    const std::pair<juce::uint32, const char*> cases[] {
        { 0u, "ABCD" },
        { 0x7FFFFF00u, "ABCD" }, // just below half
        { 0x7FFFFFFFu, "ABCE" }, // rounds to half as a float
        { 0x80000000u, "ABCE" },
        { 0xFFFFFFFFu, "ABCE" }, // held below 1, so it still picks a follower
    };
    for (const auto& [draw, expected] : cases)
    {
        ScriptedDraws draws;
        draws.values = { 0u, draw, 0u };
        auto names = trained ({ "abcd", "abce" }, draws.generator());
        EXPECT_EQ (names.generate_one_word(), expected) << draw;
        EXPECT_EQ (draws.draws, 3);
    }
}

TEST (MarkovNames, StartsAreDrawnByIndex)
{
    ScriptedDraws draws;
    // Three starts: the framework's integer draw maps the top third of the range to the last.
    draws.values = { 0xFFFFFFFFu };
    auto names = trained ({ "ab", "cd", "ef" }, draws.generator());
    EXPECT_EQ (names.generate_one_word(), "EF");

    draws.values = { 0x55555556u };
    EXPECT_EQ (names.generate_one_word(), "CD");
}

TEST (MarkovNames, AGeneratorStuckInACycleStillEnds)
{
    // Always the first follower: A after AAA for ever. The walk is cut at its limit.
    ScriptedDraws draws;
    auto names = trained ({ "aaaab" }, draws.generator());
    const auto word = names.generate_one_word();
    EXPECT_EQ (word, juce::String::repeatedString ("A", MarkovNames::max_walk_length));
}

TEST (MarkovNames, ProductPhrasesGiveCleanNames)
{
    const auto& phrases = MarkovNames::training_phrases();
    ASSERT_GT (phrases.size(), 2000);

    int total_chars = 0;
    for (const auto& p : phrases)
    {
        EXPECT_GE (p.length(), 2) << p;
        EXPECT_LE (p.length(), 88) << p;
        total_chars += p.length();
    }
    EXPECT_GT (total_chars, 30000);

    juce::Random random (1234);
    auto names = trained (phrases, [&random] { return (juce::uint32) random.nextInt(); });
    EXPECT_EQ (names.get_starts().size(), phrases.size());

    for (int i = 0; i < 500; ++i)
    {
        const auto word = names.generate_one_word();
        const auto name = names.generate_one_double_word();
        for (const auto& text : { word, name })
        {
            EXPECT_TRUE (only_alphabet (text)) << text;
            // Only a name without a blank can stay longer than 30 characters.
            EXPECT_TRUE (text.length() <= 30 || ! text.containsChar (' ')) << text;
        }
        EXPECT_FALSE (word.startsWithChar (' ') || word.endsWithChar (' ')) << word;
        EXPECT_TRUE (word.isEmpty() || word.length() >= 2) << word;
    }
}

TEST (MarkovNames, ParsePhrasesSkipsBlankLines)
{
    EXPECT_EQ (MarkovNames::parse_phrases ("One\r\nTwo Three\n\n  \nFour\n"),
               juce::StringArray ({ "One", "Two Three", "Four" }));
    EXPECT_TRUE (MarkovNames::parse_phrases ("").isEmpty());
}

} // namespace markov_names_test
} // namespace tlvn
