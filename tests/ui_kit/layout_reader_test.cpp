/*
 * Checks the preprocessing step of LayoutReader, which turns the raw script into clean, numbered
 * and tokenised lines before any component is built. The helper preprocess() runs a script through
 * a new reader, and texts() takes out the resulting lines for comparison. Most cases concern text
 * macros (SET) and function macros (DEF to END), whose results depend on the order in which they
 * are defined and replaced. The rest cover indentation, error reports, size limits and running the
 * same reader twice.
 */
#include "ui_kit/layout_reader.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <vector>

namespace tlvn
{
namespace layout_reader_test
{

// Given to every reader here; it comes back as "(7)" in front of the error text in the raw log
// lines.
constexpr int level = 7;

/** A reader that has preprocessed `script`. */
std::unique_ptr<LayoutReader> preprocess (const juce::String& script)
{
    // A new reader for each script keeps the macros and lines of one case out of the next. The
    // stream uses the string's own bytes, which stay valid until the function returns.
    auto reader = std::make_unique<LayoutReader> (level);
    juce::MemoryInputStream in (script.toRawUTF8(), script.getNumBytesAsUTF8(), false);
    reader->_preprocess (in);
    return reader;
}

juce::StringArray texts (const LayoutReader& reader)
{
    juce::StringArray result;
    for (const auto& line : reader._lines)
        result.add (line.text);
    return result;
}

juce::StringArray script_lines (std::initializer_list<const char*> lines)
{
    juce::StringArray result;
    for (auto* line : lines)
        result.add (line);
    return result;
}

void separate_log_lines()
{
    TheLog::log_static_msg ("test " + juce::Uuid().toString());
}

TEST (LayoutReader, PreprocessorFixtures)
{
    // A text macro needs to stand as a whole word somewhere in a line; then it is replaced
    // everywhere in that line. With SET N 5, "LBL N x=N_1" becomes "LBL 5 x=5_1", but "LBL N_1"
    // stays. A SET value is expanded when it is defined, so B made from "A A" remains "1 1" after
    // A changes to 2.
    struct Case
    {
        const char* what;
        const char* script;
        juce::StringArray expected;
    };

    // Lines are joined before comments are cut, so a && inside a comment pulls in the next line
    // and loses it. Parameters are replaced in the order listed with no regard to word ends: $A
    // turns "$AB" into "xB" before $AB gets its turn. Calls inside a body expand only if the macro
    // called was defined earlier; a call to a later one, or to itself, stays as text. The blanks
    // before a call are added to each body line, so 8 plus 4 gives 12.
    const Case cases[] = {
        { "a continuation keeps the next line's indentation and loses every &", "VL W=1&&\n   H=2\nHL\n",
          script_lines ({ "VL W=1   H=2", "HL" }) },
        { "a lone & goes in a continued line only", "LBL a&b &&\n c&&\nd\nLBL x&y\n",
          script_lines ({ "LBL ab  cd", "LBL x&y" }) },
        { "carriage returns end lines too", "VL\r\n    HL\rLL\n", script_lines ({ "VL", "    HL", "LL" }) },
        { "a comment with && swallows the next line", "VL # see below &&\nHL\nLL\n", script_lines ({ "VL ", "LL" }) },
        { "comments cut inside quotes too", "LBL text=\"a#b\"\nLBL url=\"http://x\"\n",
          script_lines ({ "LBL text=\"a", "LBL url=\"http:" }) },
        { "blank and comment-only lines go", "\n   \n# all\n// comment\n\t\nVL\n", script_lines ({ "VL" }) },
        { "a text macro defined on the last line applies to the first", "VL W=WIDE\nSET WIDE 3",
          script_lines ({ "VL W=3" }) },
        { "a text macro replaces inside longer words once it is a word somewhere",
          "SET N 5\nLBL N x=N_1\nLBL N_1\n", script_lines ({ "LBL 5 x=5_1", "LBL N_1" }) },
        { "each word test", "SET Q 9\nA Q B\nA=Q\nQ=A\nA Q\nQ\nQ A\nAQB\n",
          script_lines ({ "A 9 B", "A=9", "9=A", "A 9", "9", "9 A", "AQB" }) },
        { "a later SET wins and values expand earlier macros", "SET A 1\nSET B A A\nSET A 2\nX B\n",
          script_lines ({ "X 1 1" }) },
        { "SET lines inside a DEF body are definitions", "DEF f()\nSET K 4\nLBL K\nEND\nf()\n",
          script_lines ({ "LBL 4" }) },
        { "a parameter that starts another's name", "DEF f($A, $AB)\nLBL a=$A b=$AB\nEND\nf(x, y)\n",
          script_lines ({ "LBL a=x b=xB" }) },
        { "an indented call indents the body; text around the call goes",
          "DEF f($N)\nLBL $N\n    SL\nEND\nVL\n    HL\n        junk f(k) tail\n",
          script_lines ({ "VL", "    HL", "        LBL k", "            SL" }) },
        { "quotes keep commas; missing arguments are empty; extra ones are ignored",
          "DEF f($1 $2, $3 ,$4)\nA $1|$2|$3|$4\nEND\nf(\"a,b\", 'c,d', , e, extra)\nf(z)\nf()\n",
          script_lines ({ "A \"a,b\"|'c,d'||e", "A z|||", "A |||" }) },
        { "a call of a macro defined later is not expanded again",
          "DEF a()\nb()\nEND\nDEF b()\nLBL b\nEND\na()\nb()\n", script_lines ({ "b()", "LBL b" }) },
        { "a macro calling itself expands once", "DEF f()\nLBL f\nf()\nEND\nf()\n", script_lines ({ "LBL f", "f()" }) },
        { "a DEF without END takes the rest", "VL\nDEF f($X)\nLBL $X\nHL\n", script_lines ({ "VL" }) },
        { "a name without parenthesis is no call", "DEF f()\nLBL\nEND\nf\nf x\n  f ( )\n",
          script_lines ({ "f", "f x", "  LBL" }) },
        { "a call names its macro as a whole word, not the end of a longer name",
          "DEF tab($X)\nLBL t$X\nEND\nDEF power_tab($X)\nLBL p$X\nEND\npower_tab(a)\ntab(b)\n",
          script_lines ({ "LBL pa", "LBL tb" }) },
        { "an empty script", "", juce::StringArray() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto reader = preprocess (c.script);
        EXPECT_EQ (texts (*reader), c.expected);
        // Numbers count the lines that remain, from 1, not those of the source. After a swallowed
        // or blank line the two differ.
        for (int i = 0; i < reader->_lines.size(); ++i)
            EXPECT_EQ (reader->_lines[i].line_nr, i + 1);
    }
}

TEST (LayoutReader, TextMacrosApplyInTheTablesOrder)
{
    // Whether "L0" is also replaced inside "L0_AND_1" depends on which of the two the table
    // walks first; the table is JUCE's hash map, so its order is found the same way here.
    juce::HashMap<juce::String, juce::String> mirror;
    // The mirror must hold the same names as the SET lines of the script below, or the order found
    // here says nothing about the reader's table.
    mirror.set ("L0", "W=2.3");
    mirror.set ("L0_AND_1", "W=12.3");
    juce::HashMap<juce::String, juce::String>::Iterator it (mirror);
    ASSERT_TRUE (it.next());
    const bool short_first = it.getKey() == "L0";

    const auto reader = preprocess ("SET L0 W=2.3\nSET L0_AND_1 W=12.3\nVL L0_AND_1\nVL L0 L0_AND_1\nVL L0\n");
    // If L0 goes first, it also eats the start of the longer name: "L0 L0_AND_1" becomes "W=2.3
    // W=2.3_AND_1" and the second macro finds nothing. The line with L0_AND_1 alone is the same in
    // both orders, because L0 is not a word of its own there.
    EXPECT_EQ (texts (*reader), script_lines ({ "VL W=12.3", short_first ? "VL W=2.3 W=2.3_AND_1" : "VL W=2.3 W=12.3",
                                               "VL W=2.3" }));
}

TEST (LayoutReader, TokensCarryTheDepthAndSplitAtEquals)
{
    const auto reader = preprocess ("    VL W=1\nLBL text = \"a b\" A= 0.5 =B\n        HL\n");
    ASSERT_EQ (reader->_lines.size(), 3);
    // The first token encodes the depth as underscores, one more than the number of levels: none
    // gives "_", four blanks "__", eight "___". Real words therefore start at index 1.
    EXPECT_EQ (reader->_lines[0].tokens, script_lines ({ "__", "VL", "W", "=", "1" }));
    EXPECT_EQ (reader->_lines[0].text, "    VL W=1");
    EXPECT_EQ (reader->_lines[1].tokens,
               script_lines ({ "_", "LBL", "text", "=", "\"a b\"", "A", "=", "0.5", "=", "B" }));
    EXPECT_EQ (reader->_lines[2].tokens, script_lines ({ "___", "HL" }));

    // Only the first "=" of a token splits it: the quoted value keeps its own.
    const auto quoted = preprocess ("LBL text=\"a=b\"\n");
    EXPECT_EQ (quoted->_lines[0].tokens, script_lines ({ "_", "LBL", "text", "=", "\"a=b\"" }));
}

// Depth is rounded down to whole steps of four: six blanks count as one level, and a leading tab
// as none. The line is kept with that depth after the report, so its content is not lost.
TEST (LayoutReader, BadIndentationIsReportedAndTheLineStays)
{
    separate_log_lines();
    test::LogCapture capture;
    const auto reader = preprocess ("VL\n\tHL\n      LL\n    SL\n");

    ASSERT_EQ (reader->_lines.size(), 4);
    EXPECT_EQ (reader->_lines[1].tokens, script_lines ({ "_", "HL" }));
    EXPECT_EQ (reader->_lines[2].tokens, script_lines ({ "__", "LL" }));
    EXPECT_EQ (reader->_lines[3].tokens, script_lines ({ "__", "SL" }));
    EXPECT_EQ (capture.texts(),
               script_lines ({ "ERROR: while parsing dynamic layout <line 2 > invalid indentation", "   '\tHL'",
                               "ERROR: while parsing dynamic layout <line 3 > invalid indentation", "   '      LL'" }));
    // texts() leaves out what stands before the message, so the level number has to be checked on
    // the raw line.
    EXPECT_TRUE (capture.new_lines()[0].contains ("(" + juce::String (level) + ") ERROR: while parsing"));
}

TEST (LayoutReader, ErrorReportNamesTheCurrentLine)
{
    LayoutReader reader (level);
    separate_log_lines();
    test::LogCapture capture;
    // The report takes number and text from these two members, not from the list of lines, so they
    // can be set directly without a script.
    reader._cur_line_nr = 12;
    reader._cur_line = "    HL W=x";
    reader._output_error_msg ("bad number");
    EXPECT_EQ (capture.texts(), script_lines ({ "ERROR: while parsing dynamic layout <line 12 > bad number",
                                                "   '    HL W=x'" }));
}

TEST (LayoutReader, RunawayInputIsBounded)
{
    test::LogCapture capture;

    // A megabyte line of macro words: expanding them all would make it too long.
    const auto words = juce::String::repeatedString (" M", 500000);
    auto reader = preprocess ("SET M a_much_longer_value\nVL" + words + "\nHL M\n");
    ASSERT_EQ (reader->_lines.size(), 2);
    // One depth token, VL and 500000 words; the count is the same whether or not words were
    // replaced.
    EXPECT_EQ (reader->_lines[0].tokens.size(), 500002);
    EXPECT_EQ (reader->_lines[1].text, "HL a_much_longer_value");
    EXPECT_TRUE (capture.texts().contains ("ERROR: while parsing dynamic layout <line 0 > macro expansion too long"));

    // A megabyte argument used many times in a body.
    const juce::String big = juce::String::repeatedString ("x", 1 << 20);
    // Five copies of 1048576 characters would pass the limit. The call is then left as written
    // instead of being cut short.
    reader = preprocess ("DEF f($X)\nLBL $X $X $X $X $X\nEND\nf(" + big + ")\n");
    ASSERT_EQ (reader->_lines.size(), 1);
    EXPECT_TRUE (reader->_lines[0].text.startsWith ("f("));

    // Each macro calling the one before twice would double the script with every definition.
    juce::String doubling = "DEF f0()\nLBL x\nEND\n";
    // f1 yields 2 lines, f10 yields 1024, and f40 would yield 2 to the power of 40.
    for (int k = 1; k <= 40; ++k)
        doubling << "DEF f" << k << "()\nf" << (k - 1) << "()\nf" << (k - 1) << "()\nEND\n";
    doubling << "f40()\n";
    reader = preprocess (doubling);
    EXPECT_LE (reader->_lines.size(), LayoutReader::max_expanded_lines);
    EXPECT_TRUE (capture.texts().contains (
        "ERROR: while parsing dynamic layout <line 0 > function macros expand too far; the calls past the limit stay as written"));

    // A megabyte line with nothing to expand passes whole.
    reader = preprocess ("LBL text=" + big + "\n");
    // Index 4 is the value, after the depth, LBL, text and "=".
    ASSERT_EQ (reader->_lines.size(), 1);
    EXPECT_EQ (reader->_lines[0].tokens[4].length(), 1 << 20);
}

TEST (LayoutReader, DefinitionsWithoutANameAreReported)
{
    separate_log_lines();
    test::LogCapture capture;
    // The name must follow SET after a single blank, so the two blanks here make it invalid; X
    // stays undefined and "VL X" is unchanged. The nameless DEF still takes its lines up to END
    // out of the script, so "LBL a" is not left behind.
    const auto reader = preprocess ("SET  X 1\nDEF (a)\nLBL a\nEND\nVL X\n");
    EXPECT_EQ (texts (*reader), script_lines ({ "VL X" }));
    EXPECT_EQ (capture.texts(), script_lines ({ "ERROR: while parsing dynamic layout <line 0 > SET without a name right after it",
                                                "   'SET  X 1'", "ERROR: while parsing dynamic layout <line 0 > DEF without a name",
                                                "   'DEF (a)'" }));
}

TEST (LayoutReader, ASecondRunReplacesTheLines)
{
    LayoutReader reader (level);
    const juce::String first = "VL\nHL\n", second = "LL\n";
    juce::MemoryInputStream a (first.toRawUTF8(), first.getNumBytesAsUTF8(), false);
    reader._preprocess (a);
    juce::MemoryInputStream b (second.toRawUTF8(), second.getNumBytesAsUTF8(), false);
    // Appending instead of replacing would give VL, HL, LL here. Tests that rebuild a kit with the
    // same reader depend on this.
    reader._preprocess (b);
    EXPECT_EQ (texts (reader), script_lines ({ "LL" }));
}

TEST (LayoutReader, SubstituteFunctionsExpandsCallsOnly)
{
    LayoutReader::FunctionMacro macro;
    macro.name = "pair";
    macro.params = script_lines ({ "$L", "$R" });
    macro.body = script_lines ({ "LBL $L", "    LBL $R" });
    juce::Array<LayoutReader::FunctionMacro> macros;
    macros.add (macro);

    // Starts as true so that the check for false below proves the function wrote to it.
    bool overflowed = true;
    // Called as a static function, without a reader or a stream. A blank is allowed between name
    // and parenthesis, the comma inside the quotes does not split the argument, and the text after
    // the call is dropped with it. "repair" only ends in the macro's name and passes unchanged.
    const auto out = LayoutReader::substitute_functions (
        macros, script_lines ({ "VL", "    pair (a, \"b, c\") # rest", "repair" }), &overflowed);
    EXPECT_EQ (out, script_lines ({ "VL", "    LBL a", "        LBL \"b, c\"", "repair" }));
    EXPECT_FALSE (overflowed);
}

} // namespace layout_reader_test
} // namespace tlvn
