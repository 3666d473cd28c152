#pragma once

#include "core/signal.h"
#include "core/the_log.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace tlvn
{

class Layoutable;
class PluginUi;
class UiKit;

/** The widget kinds that the layout script names by keyword, each with the function that builds
    one for the editor. The widgets live above the kit, so the kit cannot name them itself: the
    widget library registers them through an explicit call that the editor makes (a row that
    registered itself from a static initialiser would be dropped by the linker along with its
    otherwise unreferenced object file). A keyword that is not registered falls through to the
    factories and then to the components registered by name. Message thread only. */
class WidgetKeywords
{
public:
    /** Builds a new component that is also an element, for the editor it is given (null in
        tests without one). A flag a kind needs, such as whether a slider joins the selection,
        is bound into its builder. */
    using Builder = std::function<juce::Component* (PluginUi*)>;

    /** Registers or replaces the builder of `keyword`. Layout keywords and "NL" are taken by
        the reader and never reach this table. */
    void add (const juce::String& keyword, Builder builder);

    /** The builder of `keyword`, compared exactly, or null. */
    const Builder* find (const juce::String& keyword) const;

    int size() const { return _keywords.size(); }

private:
    juce::StringArray _keywords;
    std::vector<Builder> _builders;
};

/** Turns the layout script into components. Preprocessing reads the whole script once, when the
    editor is built: it joins continued lines, strips comments, expands the text and function
    macros, and keeps the result as numbered, tokenised lines. Parsing then builds one named
    section of those lines into a kit each time a kit is handed over.

    Script problems never stop the editor: each is written to the log as a two-line report with
    the line's number and text, and the work goes on. Message thread only. */
class LayoutReader
    : public Receiver
    , public Logging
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

    /** The error reports are written at the editor's logging level; every element the reader
        builds gets `plugin_ui`. */
    LayoutReader (PluginUi* plugin_ui, int logging_level);

    /** A reader without an editor: enough for preprocessing and for elements that need none. */
    explicit LayoutReader (int logging_level);

    ~LayoutReader() override;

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

    /** Lists the kit (once) and builds its section at once; the kit is forgotten when it is
        destroyed. A kit added again is built again: what the script names survives, the rest is
        made anew. */
    void add (UiKit& kit);

    /** A custom element kind: a line whose keyword is `kind` calls `factory`, which returns a new
        component that is also an element, or null to have the line place the component the
        kit holds under that name instead. */
    void add_factory (const juce::String& kind, std::function<juce::Component*()> factory);

    /** Registers a widget keyword (see `WidgetKeywords`). */
    void add_widget_keyword (const juce::String& keyword, WidgetKeywords::Builder builder);

    /** Builds the kit's elements from its section: from the first depth-0 "NL" line naming the
        kit up to the next depth-0 "NL" line naming another. */
    void _parse (UiKit& kit);

    /** Registers `component` (when not null) under `name` with `keep`, attaches what the kit
        then holds under the name to the open parent, and makes it the open parent. Null when the
        kit holds no element under the name. */
    Layoutable* add_layout (UiKit& kit, juce::String name, juce::Component* component, bool keep);

    /** Closes the open parents down to the depth `marker` gives (one "_" per level plus one):
        the line then attaches to the element opened last one level up. A line indented deeper
        than that keeps the last open parent. */
    void _adjust_stack_from_indentation (juce::String marker);

    /** Resets the element's size hints, then applies the key, "=", value triples from token
        `first` on: a quoted value goes to the text store, any other to the number store. */
    void _parse_parameters (Layoutable& element, const juce::StringArray& tokens, int first);

    /** The leading decimal number of `text` (sign, digits, point, exponent; the rest ignored),
        0 without one. Independent of the C locale. */
    static double leading_number (const juce::String& text);

    juce::Array<UiKit*> _kits;
    PluginUi* _ui = nullptr;
    juce::Array<std::function<juce::Component*()>> _factories;
    juce::StringArray _factory_names;
    juce::Array<Line> _lines;
    int _cur_line_nr = 0;
    juce::String _cur_line;

    /** Entry d names the element that a line of depth d + 1 attaches to. */
    juce::StringArray _stack;

    /** Set by the editor for re-layouts; the reader only keeps it. */
    std::function<void()> _update_callback;

    WidgetKeywords _widget_keywords;

private:
    using SetTable = juce::HashMap<juce::String, juce::String>;

    juce::StringArray read_logical_lines (juce::InputStream& in);
    juce::StringArray collect_set_definitions (const juce::StringArray& lines, SetTable& table);
    void apply_set_macros (juce::StringArray& lines, const SetTable& table);
    juce::StringArray expand_function_macros (const juce::StringArray& lines);
    void make_lines (const juce::StringArray& lines);

    /** Reports a problem of a line that has no number yet. */
    void report_unnumbered (const juce::String& line, const juce::String& message);

    void parse_line (UiKit& kit, const Line& line);
    void parse_directive (UiKit& kit, const juce::String& directive, const juce::StringArray& tokens);

    /** Places a widget that a keyword or a factory built under `name`, kept for the next build
        when the line `named` it; `component` goes to the kit. */
    void place_widget (UiKit& kit, const Line& line, juce::Component* component, const juce::String& name,
                       bool named);

    /** Places a component the kit holds under the line's keyword. */
    void place_bare_name (UiKit& kit, const Line& line);

    /** Attaches `element` to the open parent (the one of the empty name at depth 0). */
    void attach_to_parent (UiKit& kit, Layoutable& element);

    /** The element under `name`, or null after one report naming `what` it was looked up for. */
    Layoutable* find_element (UiKit& kit, const juce::String& name, const char* what);
};

} // namespace tlvn
