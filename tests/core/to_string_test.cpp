/*
 * Pins down, character by character, the texts made from values, trees and vars. Several values
 * are joined on one line with a blank between them, while a tree or a var given alone is dumped in
 * lines ending with CR LF. Trees show their array properties in the same form as an array var, so
 * a change to that form affects the expected texts of both. The last test covers the error line
 * written through LogHelper.
 */
#include "core/to_string.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <limits>

namespace tlvn
{
namespace to_string_test
{

TEST (ToString, JoinsTheTextsOfAnyValues)
{
    // The variable names count: SHOW puts the name before the value, so renaming pi would change
    // the expected "pi=3.14".
    const float pi = 3.14f;
    const juce::var name ("osc");

    // Nothing is trimmed, so a text ending with a blank is followed by two blanks. The single byte
    // e9 is read as Latin-1 and must equal the two-byte UTF-8 form. A var among other values adds
    // just its text, without the line break it gets when dumped alone.
    const std::vector<std::pair<juce::String, juce::String>> cases {
        { to_string (0.1f), "0.1" },
        { to_string (1111), "1111" },
        { to_string ("a string"), "a string" },
        { to_string (1.1f, 2, juce::String (3.14, 10)), "1.1 2 3.1400000000" },
        { to_string ("ends with a blank ", 3), "ends with a blank  3" },
        { to_string (juce::Identifier ("PARTS"), name, -5ll, 2.5), "PARTS osc -5 2.5" },
        { to_string(), "" },
        { to_string ("caf\xe9"), juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")) },
        { to_string_wo_space ("a", 1, "b", 0.5f), "a1b0.5" },
        { SHOW (pi), "pi=3.14" },
        { SHOW (name), "name=osc" },
    };

    for (const auto& [actual, expected] : cases)
        EXPECT_EQ (actual, expected);
}

TEST (ToString, DumpsATreeWithIndentedPropertiesAndChildren)
{
    juce::ValueTree root ("ROOT");
    root.setProperty ("a", 1, nullptr);
    juce::ValueTree child ("CHILD");
    child.setProperty ("c", "x", nullptr);
    root.appendChild (child, nullptr);

    // Properties come before children, and each level is indented by two more blanks.
    EXPECT_EQ (to_string (root), "ROOT:\r\n"
                                 "  a = 1\r\n"
                                 "  CHILD:\r\n"
                                 "    c = x\r\n");

    EXPECT_EQ (to_string (juce::ValueTree()), "<Invalid Child>\r\n");

    juce::String out;
    // Called directly, the helper takes the starting indent, here four blanks.
    to_string_helper (juce::ValueTree(), out, "    ");
    EXPECT_EQ (out, "    <Invalid Child>\r\n");
}

TEST (ToString, DumpsVars)
{
    const auto array = [] (std::initializer_list<juce::var> items) { return juce::var (juce::Array<juce::var> (items)); };

    // The content does not matter, since only the size is dumped.
    juce::MemoryBlock bytes (12);

    struct Case
    {
        juce::var value;
        juce::String indent;
        juce::String dump;
    };

    // An element line is the indent, the index, then the indent again plus two blanks before the
    // value, so an indent of two puts four blanks after the colon. Of seven elements the first
    // five are shown, then the total. An array starting with "AGGREGATE" in capitals is read as
    // name and value pairs: "gain", 0.5 gives "gain = 0.5", and a last name without a value gets
    // an empty one. In lower case it stays a plain array.
    const std::vector<Case> cases {
        { 3, "", "3\r\n" },
        { juce::var(), "", "\r\n" },
        { std::numeric_limits<double>::quiet_NaN(), "", "nan\r\n" },
        { -std::numeric_limits<double>::infinity(), "", "-inf\r\n" },
        { juce::var (bytes), "", "Binary Data: 12 bytes\r\n" },
        { array ({}), "  ", "Array\r\n" },
        { array ({ 1, 2 }), "  ", "Array\r\n"
                                  "  [ 0 ]:    1\r\n"
                                  "  [ 1 ]:    2\r\n" },
        { array ({ 1, 2, 3, 4, 5, 6, 7 }), "", "Array\r\n"
                                               "[ 0 ]:  1\r\n"
                                               "[ 1 ]:  2\r\n"
                                               "[ 2 ]:  3\r\n"
                                               "[ 3 ]:  4\r\n"
                                               "[ 4 ]:  5\r\n"
                                               " ... (in total 7 elements." },
        { array ({ "AGGREGATE", "gain", 0.5, "name" }), "I", "Aggregate:\r\n"
                                                             "I  gain = 0.5\r\n"
                                                             "I  name = \r\n" },
        { array ({ "aggregate", "gain" }), "", "Array\r\n"
                                               "[ 0 ]:  aggregate\r\n"
                                               "[ 1 ]:  gain\r\n" },
        { array ({ "AGGREGATE", "inner", array ({ 1 }) }), "", "Aggregate:\r\n"
                                                               "  inner = Array\r\n"
                                                               "    [ 0 ]:      1\r\n" },
    };

    for (const auto& c : cases)
    {
        juce::String out;
        to_string_helper (c.value, out, c.indent);
        EXPECT_EQ (out, c.dump) << c.dump;
    }

    EXPECT_EQ (to_string (juce::var (3)), "3\r\n") << "a var alone is dumped";
}

TEST (ToString, ArrayPropertyOfATree)
{
    juce::ValueTree tree ("T");
    tree.setProperty ("b", juce::Array<juce::var> { 1, 2 }, nullptr);
    tree.setProperty ("c", 3, nullptr);

    // The shortened array ends without a line break, so the next property continues its line.
    juce::Array<juce::var> seven;
    for (int i = 0; i < 7; ++i)
        seven.add (i);
    tree.setProperty ("d", seven, nullptr);
    tree.setProperty ("e", "x", nullptr);

    // The elements of an array stand at the indent of their property, not one level deeper as they
    // do inside an aggregate.
    EXPECT_EQ (to_string (tree), "T:\r\n"
                                 "  b = Array\r\n"
                                 "  [ 0 ]:    1\r\n"
                                 "  [ 1 ]:    2\r\n"
                                 "  c = 3\r\n"
                                 "  d = Array\r\n"
                                 "  [ 0 ]:    0\r\n"
                                 "  [ 1 ]:    1\r\n"
                                 "  [ 2 ]:    2\r\n"
                                 "  [ 3 ]:    3\r\n"
                                 "  [ 4 ]:    4\r\n"
                                 " ... (in total 7 elements.  e = x\r\n");
}

TEST (LogHelper, WritesAProcessWideErrorLine)
{
    // The capture has to exist before the line is logged.
    const test::LogCapture log;
    LogHelper::log_err ("it broke");
    // The captured text is the bare message, without the tag, the "ERROR:" and the hashes of the
    // log file.
    EXPECT_EQ (log.static_errors(), juce::StringArray ({ "it broke" }));
}

} // namespace
} // namespace tlvn
