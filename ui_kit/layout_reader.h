#pragma once

#include "core/the_log.h"

#include <juce_core/juce_core.h>

namespace tlvn
{

/** Turns the layout script into components. Preprocessing reads the whole script once, when the
    editor is built: it joins continued lines, strips comments, expands the text and function
    macros, and keeps the result as numbered, tokenised lines. Parsing then builds one named
    section of those lines into a kit each time a kit is handed over.

    Script problems never stop the editor: each is written to the log as a two-line report with
    the line's number and text, and the work goes on. Message thread only. */
class LayoutReader : public Logging
{
public:
    /** One preprocessed line. */
    struct Line
    {
        /** After all macro expansion, with its leading whitespace; error reports show it. */
        juce::String text;

        /** The first is always the depth marker: one "_" per level plus one. A "=" is a token of
            its own, so "W=1" and "W = 1" give the same three. */
        juce::StringArray tokens;

        /** The position among the preprocessed lines, from 1: the number error reports show. */
        int line_nr = 0;
    };

    /** One DEF definition. */
    struct FunctionMacro
    {
        juce::String name;
        juce::StringArray params;

        /** Each line with its own leading whitespace, already expanded with the function macros
            defined before this one. */
        juce::StringArray body;
    };

    /** Expansion never lets a line grow past this many characters: a macro that would is left
        unexpanded and reported. */
    static constexpr int max_line_length = 4 * 1024 * 1024;

    /** Function-macro calls stop being expanded once the expanded script would hold more lines
        or characters than these; macros calling earlier macros could otherwise double the
        script with every definition. */
    static constexpr int max_expanded_lines = 1 << 20;
    static constexpr juce::int64 max_expanded_chars = 64 * 1024 * 1024;

    /** The error reports are written at the editor's logging level. */
    explicit LayoutReader (int logging_level);
    virtual ~LayoutReader() = default;

    LayoutReader (const LayoutReader&) = delete;
    LayoutReader& operator= (const LayoutReader&) = delete;

    /** Reads the script until the stream is exhausted and replaces `_lines` by the result. */
    void _preprocess (juce::InputStream& in);

    /** The lines with every function-macro call expanded: a call line becomes the macro's body
        with the parameters replaced by the arguments, indented like the call; text around the
        call goes, and what a call produces is not expanded again. Sets `overflowed` when the
        size limits left calls unexpanded. */
    static juce::StringArray substitute_functions (const juce::Array<FunctionMacro>& macros,
                                                   const juce::StringArray& lines,
                                                   bool* overflowed = nullptr);

    /** The two-line report: "ERROR: while parsing dynamic layout <line N > message", then the
        current line's text in apostrophes (very long lines are shortened). */
    void _output_error_msg (const juce::String& message);

    juce::Array<Line> _lines;
    int _cur_line_nr = 0;
    juce::String _cur_line;

private:
    using SetTable = juce::HashMap<juce::String, juce::String>;

    juce::StringArray read_logical_lines (juce::InputStream& in);
    juce::StringArray collect_set_definitions (const juce::StringArray& lines, SetTable& table);
    void apply_set_macros (juce::StringArray& lines, const SetTable& table);
    juce::StringArray expand_function_macros (const juce::StringArray& lines);
    void make_lines (const juce::StringArray& lines);

    /** Reports a problem of a line that has no number yet. */
    void report_unnumbered (const juce::String& line, const juce::String& message);
};

} // namespace tlvn
