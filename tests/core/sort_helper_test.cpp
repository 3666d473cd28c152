#include "core/sort_helper.h"
#include "core/string_utils.h"

#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tlvn
{
namespace sort_helper_test
{

TEST (SortHelper, NaturalOrderOfNames)
{
    struct Pair
    {
        const char* first;
        const char* second;
        bool first_before; // compare_names (first, second)
        bool second_before; // compare_names (second, first)
    };

    const std::vector<Pair> pairs {
        { "Syn", "Syn ", false, false },          // blanks around do not count
        { "Syn", "syn", false, false },           // nor does case
        { "Syn(2)", "Syn3", true, false },        // brackets vanish
        { "Syn(2)", "Syn2", false, false },
        { "Syn", "Syn 1", true, false },          // no number before a number
        { "Syn", "Syn1", true, false },
        { "Syn", "Syn   1", true, false },
        { "Syn1", "Syn 2", true, false },         // blanks before the number do not count when numbers differ
        { "Syn  1", "Syn2", true, false },
        { "Syn2", "Syn 3", true, false },
        { "Syn 1", "Syn1", true, false },         // equal numbers: whole text, blank before digit
        { "Syn 2", "Syn 11", true, false },
        { "Syn 2", "Syn String 1", true, false }, // prefixes decide before numbers
        { "Arper 1", "BBBBB", true, false },
        { "Sxn", "Syn", true, false },
        { "Syn 01", "Syn 1", true, false },       // a leading zero sorts first
    };

    for (const auto& p : pairs)
    {
        EXPECT_EQ (SortHelper::compare_names (p.first, p.second), p.first_before) << p.first << " < " << p.second;
        EXPECT_EQ (SortHelper::compare_names (p.second, p.first), p.second_before) << p.second << " < " << p.first;
    }
}

TEST (SortHelper, SortsFilesByNameWithoutExtension)
{
    test::TempFolder folder;
    juce::Array<juce::File> files { folder.file ("Syn 11.wav"), folder.file ("Syn 2.gravok"), folder.file ("Arper 1.zzz") };

    SortHelper::sort (files);

    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFileNameWithoutExtension());
    EXPECT_EQ (names, juce::StringArray ({ "Arper 1", "Syn 2", "Syn 11" }));
}

TEST (SortHelper, SortEndsAndKeepsEveryElementWhenTheOrderHasCycles)
{
    // A1 < A2 (same stem), A2 < A01 (stem "A" before "A0"), A01 < A1 (same number, "0" before "1").
    ASSERT_TRUE (SortHelper::compare_names ("A1", "A2"));
    ASSERT_TRUE (SortHelper::compare_names ("A2", "A01"));
    ASSERT_TRUE (SortHelper::compare_names ("A01", "A1"));

    // Every round varies the names with a suffix that keeps the cycles: a number, a leading
    // zero, a blank or nothing.
    const char* const suffixes[] = { "", "0", "1", "01", " 1", "a", " 01" };
    juce::Array<juce::String> names;
    for (int round = 0; round < 200; ++round)
        for (const char* n : { "A1", "A2", "A01", "A001", "A10", "A0", "A 1", "B1a2", "B01a2" })
            names.add (n + juce::String (suffixes[round % 7]) + (round % 3 == 0 ? juce::String (round) : juce::String()));

    auto sorted = names;
    SortHelper::sort<juce::String> (sorted, [] (const juce::String& s) { return s; });

    ASSERT_EQ (sorted.size(), names.size());
    auto a = names, b = sorted;
    std::sort (a.begin(), a.end());
    std::sort (b.begin(), b.end());
    EXPECT_EQ (a, b);
}

TEST (StringUtils, WithTrailingZeroesPadsInFront)
{
    EXPECT_EQ (StringUtils::with_trailing_zeroes (1, 2), "01");
    EXPECT_EQ (StringUtils::with_trailing_zeroes (7, 3), "007");
    EXPECT_EQ (StringUtils::with_trailing_zeroes (123, 2), "123");
    EXPECT_EQ (StringUtils::with_trailing_zeroes (5, 0), "5");
    EXPECT_EQ (StringUtils::with_trailing_zeroes (5, -3), "5");
}

} // namespace
} // namespace tlvn
