#include "ui_kit/layout_reader.h"

#include "ui_kit/arc_layout.h"
#include "ui_kit/file_drop_layout.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/plugin_ui.h"
#include "ui_kit/selectable.h"
#include "ui_kit/std_layouts.h"
#include "ui_kit/tabbed_layout.h"
#include "ui_kit/ui_kit.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace tlvn
{
namespace layout_reader_detail
{
namespace
{

const char* const whitespace_breaks = " \t\r\n";

int leading_whitespace (const juce::String& text)
{
    return text.length() - text.trimStart().length();
}

/** How many bytes replacing every `from` by `to` would make of `text`. */
std::size_t replaced_size (const std::string& text, const std::string& from, const std::string& to)
{
    std::size_t count = 0;
    for (auto at = text.find (from); at != std::string::npos; at = text.find (from, at + from.size()))
        ++count;
    return text.size() - count * from.size() + count * to.size();
}

/** Every occurrence of `from` in `text` replaced by `to`, left to right, in one pass (JUCE's own
    replace copies the text once per occurrence). False, and `text` unchanged, when the result
    would be longer than `limit` bytes. Matching UTF-8 bytes is matching characters. */
bool replace_all (std::string& text, const std::string& from, const std::string& to, std::size_t limit)
{
    if (from.empty() || text.find (from) == std::string::npos)
        return true;

    const auto size = replaced_size (text, from, to);
    if (size > limit)
        return false;

    std::string result;
    result.reserve (size);
    std::size_t start = 0;
    for (auto at = text.find (from); at != std::string::npos; at = text.find (from, start))
    {
        result.append (text, start, at - start);
        result += to;
        start = at + from.size();
    }
    result.append (text, start, std::string::npos);
    text = std::move (result);
    return true;
}

bool replace_all (juce::String& text, const juce::String& from, const juce::String& to, std::size_t limit)
{
    if (from.isEmpty() || ! text.contains (from))
        return true;

    auto bytes = text.toStdString();
    if (! replace_all (bytes, from.toStdString(), to.toStdString(), limit))
        return false;
    text = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    return true;
}

/** The text without the whitespace at both ends, as JUCE's trim sees it in the C locale. */
std::string_view trimmed_view (std::string_view text)
{
    const char* const space = " \t\n\v\f\r";
    const auto first = text.find_first_not_of (space);
    if (first == std::string_view::npos)
        return {};
    return text.substr (first, text.find_last_not_of (space) - first + 1);
}

bool starts_with (std::string_view text, std::string_view start)
{
    return text.substr (0, start.size()) == start;
}

bool ends_with (std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr (text.size() - end.size()) == end;
}

/** Whether `name` stands in `line` as a word: after a blank and before a blank, after or before
    a "=", or at either end of `outer`, which is the line trimmed at both ends (for a macro value,
    the value itself). The tests run on UTF-8 bytes: the standard library's search is many times
    faster than JUCE's character by character. */
bool occurs_as_word (const std::string& line, std::string_view outer, const std::string& name)
{
    // Every test needs the name itself, and most lines lack it.
    if (line.find (name) == std::string::npos)
        return false;

    const auto blank_name = " " + name;
    const auto name_blank = name + " ";
    return line.find (blank_name + " ") != std::string::npos || line.find ("=" + name) != std::string::npos
           || line.find (name + "=") != std::string::npos || ends_with (outer, blank_name) || outer == name
           || starts_with (outer, name_blank);
}

struct SetEntry
{
    std::string name, value;
};

/** The entries in the table's own iteration order. */
std::vector<SetEntry> entries_in_table_order (const juce::HashMap<juce::String, juce::String>& table)
{
    std::vector<SetEntry> entries;
    entries.reserve ((size_t) table.size());
    for (juce::HashMap<juce::String, juce::String>::Iterator it (table); it.next();)
        if (it.getKey().isNotEmpty())
            entries.push_back ({ it.getKey().toStdString(), it.getValue().toStdString() });
    return entries;
}

/** Expands `line` with every entry once, in order, each tested against the line as the ones
    before it have left it. A script line is also tested trimmed; a macro value stands for both
    texts as it is. False when an entry was left out because the line would grow too long. */
bool expand_with (juce::String& line, const std::vector<SetEntry>& entries, bool is_value)
{
    bool within_limit = true;
    bool changed = false;
    auto bytes = line.toStdString();

    for (const auto& entry : entries)
    {
        const std::string_view outer = is_value ? std::string_view (bytes) : trimmed_view (bytes);
        if (! occurs_as_word (bytes, outer, entry.name))
            continue;

        if (replace_all (bytes, entry.name, entry.value, (std::size_t) LayoutReader::max_line_length))
            changed = true;
        else
            within_limit = false;
    }

    if (changed)
        line = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    return within_limit;
}

/** What function-macro expansion may still add to the script. */
struct ExpansionBudget
{
    juce::int64 lines = LayoutReader::max_expanded_lines;
    juce::int64 chars = LayoutReader::max_expanded_chars;
    bool overflowed = false;
};

/** The call on `trimmed` (a line without its leading whitespace, as UTF-8 bytes): the first
    macro, in definition order, whose name's first occurrence is followed by "(" after optional
    whitespace. Gives the macro's index and the byte index of that "(", or -1. */
int find_call (const std::vector<std::string>& names, const std::string& trimmed, std::size_t& open)
{
    for (size_t m = 0; m < names.size(); ++m)
    {
        if (names[m].empty())
            continue;

        // A call names its macro as a whole word: "module_tab(" does not call "tab(".
        auto at = trimmed.find (names[m]);
        const auto is_word_char = [] (char c) { return std::isalnum ((unsigned char) c) != 0 || c == '_' || c == '$'; };
        while (at != std::string::npos && at > 0 && is_word_char (trimmed[at - 1]))
            at = trimmed.find (names[m], at + 1);
        if (at == std::string::npos)
            continue;

        const auto next = trimmed.find_first_not_of (" \t\n\v\f\r", at + names[m].size());
        if (next != std::string::npos && trimmed[next] == '(')
        {
            open = next;
            return (int) m;
        }
    }
    return -1;
}

/** The arguments of a call: from after the "(" to the last ")" of the line (or its end), split at
    commas that no quote encloses, each trimmed; empty ones count. */
juce::StringArray call_arguments (const std::string& trimmed, std::size_t open)
{
    const auto close = trimmed.rfind (')');
    const auto end = close != std::string::npos && close > open ? close : trimmed.size();
    const auto text = juce::String::fromUTF8 (trimmed.data() + open + 1, (int) (end - open - 1));

    juce::StringArray args;
    args.addTokens (text, ",", "\"'");
    for (auto& arg : args)
        arg = arg.trim();
    return args;
}

juce::StringArray substitute_within (const juce::Array<LayoutReader::FunctionMacro>& macros,
                                     const juce::StringArray& lines, ExpansionBudget& budget)
{
    juce::StringArray out;
    out.ensureStorageAllocated (lines.size());

    std::vector<std::string> names;
    names.reserve ((size_t) macros.size());
    for (const auto& macro : macros)
        names.push_back (macro.name.toStdString());

    for (const auto& line : lines)
    {
        const auto trimmed = line.trimStart().toStdString();
        std::size_t open = 0;
        const int called = find_call (names, trimmed, open);
        if (called < 0)
        {
            out.add (line);
            continue;
        }

        const auto* macro = &macros.getReference (called);
        const auto args = call_arguments (trimmed, open);
        const auto indent = juce::String::repeatedString (" ", leading_whitespace (line));

        juce::StringArray expanded;
        juce::int64 chars = 0;
        bool fits = (juce::int64) macro->body.size() <= budget.lines;
        for (int b = 0; fits && b < macro->body.size(); ++b)
        {
            auto body_line = macro->body[b];
            for (int p = 0; fits && p < macro->params.size(); ++p)
                fits = replace_all (body_line, macro->params[p], p < args.size() ? args[p] : juce::String(),
                                    (std::size_t) LayoutReader::max_line_length);

            body_line = indent + body_line;
            chars += (juce::int64) body_line.getNumBytesAsUTF8();
            fits = fits && chars <= budget.chars;
            expanded.add (body_line);
        }

        if (! fits)
        {
            // Left as written: a later stage reports it as an unknown element.
            budget.overflowed = true;
            out.add (line);
            continue;
        }

        budget.lines -= expanded.size();
        budget.chars -= chars;
        out.addArray (expanded);
    }

    return out;
}

//==============================================================================
// Parsing

using LayoutMaker = juce::Component* (*) (PluginUi*);

template <typename Layout>
juce::Component* make_layout (PluginUi* ui)
{
    return new Layout (ui, SizeHints());
}

struct LayoutKeyword
{
    const char* keyword;
    LayoutMaker make;
};

const LayoutKeyword layout_keywords[] = {
    { "VL", make_layout<V_Layout> },
    { "HL", make_layout<H_Layout> },
    { "TL", make_layout<TabbedLayout> },
    { "SVL", make_layout<SelectableLayout<V_Layout>> },
    { "SHL", make_layout<SelectableLayout<H_Layout>> },
    { "LL", make_layout<Layered_Layout> },
    { "FPL", make_layout<FixedPosLayout> },
    { "ArcLayout", make_layout<ArcLayout> },
    { "VFDL", make_layout<FileDropLayout<V_Layout>> },
    { "HFDL", make_layout<FileDropLayout<H_Layout>> },
};

LayoutMaker find_layout_maker (const juce::String& keyword)
{
    for (const auto& entry : layout_keywords)
        if (keyword == entry.keyword)
            return entry.make;
    return nullptr;
}

/** Token 0 "_" and token 1 "NL": a line that opens the section named by token 3. */
bool opens_section (const LayoutReader::Line& line)
{
    return line.tokens.size() > 1 && line.tokens[0] == "_" && line.tokens[1] == "NL";
}

/** Only letters, digits and "_": a name code may have registered. */
bool is_bare_name (const juce::String& keyword)
{
    return keyword.isNotEmpty() && keyword.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_");
}

/** Whether the line names its element ("keyword = name ..."). */
bool names_its_element (const juce::StringArray& tokens)
{
    return tokens.size() > 2 && tokens[2] == "=";
}

} // namespace
} // namespace layout_reader_detail

//==============================================================================
void WidgetKeywords::add (const juce::String& keyword, Builder builder)
{
    jassert (builder != nullptr);
    const int at = _keywords.indexOf (keyword);
    if (at >= 0)
    {
        _builders[(size_t) at] = std::move (builder);
        return;
    }
    _keywords.add (keyword);
    _builders.push_back (std::move (builder));
}

const WidgetKeywords::Builder* WidgetKeywords::find (const juce::String& keyword) const
{
    const int at = _keywords.indexOf (keyword);
    return at >= 0 ? &_builders[(size_t) at] : nullptr;
}

//==============================================================================
LayoutReader::LayoutReader (PluginUi* plugin_ui, int logging_level)
    : Logging (logging_level)
    , _ui (plugin_ui)
{
}

LayoutReader::LayoutReader (int logging_level)
    : LayoutReader (nullptr, logging_level)
{
}

LayoutReader::~LayoutReader()
{
    unlink_from_all();
}

void LayoutReader::_output_error_msg (const juce::String& message)
{
    // A runaway line would flood the log; its start is enough to find it.
    constexpr int shown = 1000;
    const auto text = _cur_line.length() > shown ? _cur_line.substring (0, shown) + " ..." : _cur_line;

    log ("ERROR: while parsing dynamic layout <line " + juce::String (_cur_line_nr) + " > " + message);
    log ("   '" + text + "'");
}

void LayoutReader::report_unnumbered (const juce::String& line, const juce::String& message)
{
    _cur_line_nr = 0;
    _cur_line = line;
    _output_error_msg (message);
}

juce::StringArray LayoutReader::substitute_functions (const juce::Array<FunctionMacro>& macros,
                                                      const juce::StringArray& lines, bool* overflowed)
{
    layout_reader_detail::ExpansionBudget budget;
    auto out = layout_reader_detail::substitute_within (macros, lines, budget);
    if (overflowed != nullptr)
        *overflowed = budget.overflowed;
    return out;
}

juce::StringArray LayoutReader::read_logical_lines (juce::InputStream& in)
{
    juce::StringArray lines;

    while (! in.isExhausted())
    {
        auto line = in.readNextLine();

        // A line holding "&&" continues on the next one; every "&" of the joined line goes. The
        // next line brings its indentation along, which keeps the parts apart.
        if (line.contains ("&&"))
        {
            juce::String physical = line;
            while (physical.contains ("&&"))
            {
                physical = in.readNextLine();
                line += physical;
            }
            line = line.removeCharacters ("&");
        }

        // Anywhere, quoted values included.
        line = line.upToFirstOccurrenceOf ("#", false, false).upToFirstOccurrenceOf ("//", false, false);

        if (line.trim().isNotEmpty())
            lines.add (line);
    }

    return lines;
}

juce::StringArray LayoutReader::collect_set_definitions (const juce::StringArray& lines, SetTable& table)
{
    juce::StringArray rest;

    for (const auto& line : lines)
    {
        const auto trimmed = line.trimStart();
        if (! trimmed.startsWith ("SET "))
        {
            rest.add (line);
            continue;
        }

        const auto definition = trimmed.substring (4);
        juce::StringArray tokens;
        tokens.addTokens (definition, layout_reader_detail::whitespace_breaks, "\"");
        const auto name = tokens.isEmpty() ? juce::String() : tokens[0];
        if (name.isEmpty())
        {
            report_unnumbered (line, "SET without a name right after it");
            continue;
        }

        auto value = definition.fromFirstOccurrenceOf (name, false, false).trim();
        if (! layout_reader_detail::expand_with (value, layout_reader_detail::entries_in_table_order (table), true))
            report_unnumbered (line, "macro value too long");

        table.set (name, value);
    }

    return rest;
}

void LayoutReader::apply_set_macros (juce::StringArray& lines, const SetTable& table)
{
    const auto entries = layout_reader_detail::entries_in_table_order (table);
    if (entries.empty())
        return;

    for (auto& line : lines)
        if (! layout_reader_detail::expand_with (line, entries, false))
            report_unnumbered (line, "macro expansion too long");
}

juce::StringArray LayoutReader::expand_function_macros (const juce::StringArray& lines)
{
    juce::Array<FunctionMacro> macros;
    juce::StringArray free_lines;
    layout_reader_detail::ExpansionBudget budget;

    for (int i = 0; i < lines.size();)
    {
        const auto trimmed = lines[i].trimStart();
        if (! trimmed.startsWith ("DEF "))
        {
            free_lines.add (lines[i]);
            ++i;
            continue;
        }

        FunctionMacro macro;
        const auto head = trimmed.substring (4).trimStart();
        macro.name = head.upToFirstOccurrenceOf ("(", false, false).trim();

        const auto after_name = head.substring (macro.name.length()).trim().replaceCharacter (',', ' ');
        const auto param_text = after_name.fromFirstOccurrenceOf ("(", false, false)
                                    .upToFirstOccurrenceOf (")", false, false)
                                    .trim();
        juce::StringArray params;
        params.addTokens (param_text, layout_reader_detail::whitespace_breaks, "\"");
        for (const auto& param : params)
            if (param.trim().isNotEmpty())
                macro.params.add (param.trim());

        // Without END the body runs to the end of the script.
        juce::StringArray body;
        int j = i + 1;
        while (j < lines.size() && ! lines[j].trimStart().startsWith ("END"))
            body.add (lines[j++]);

        if (macro.name.isEmpty())
            report_unnumbered (lines[i], "DEF without a name");
        else
        {
            macro.body = layout_reader_detail::substitute_within (macros, body, budget);
            macros.add (macro);
        }

        i = j < lines.size() ? j + 1 : j;
    }

    auto result = layout_reader_detail::substitute_within (macros, free_lines, budget);
    if (budget.overflowed)
        report_unnumbered ("", "function macros expand too far; the calls past the limit stay as written");
    return result;
}

void LayoutReader::make_lines (const juce::StringArray& lines)
{
    _lines.clearQuick();
    _lines.ensureStorageAllocated (lines.size());

    for (const auto& text : lines)
    {
        const int line_nr = _lines.size() + 1;
        const int indentation = layout_reader_detail::leading_whitespace (text);
        if (indentation % 4 != 0)
        {
            _cur_line_nr = line_nr;
            _cur_line = text;
            _output_error_msg ("invalid indentation");
        }

        const int depth = indentation / 4;
        juce::StringArray raw;
        raw.addTokens (juce::String::repeatedString ("_", depth + 1) + " " + text.trimStart(), layout_reader_detail::whitespace_breaks, "\"");

        Line line;
        line.text = text;
        line.line_nr = line_nr;
        for (const auto& token : raw)
        {
            const int equals = token.indexOfChar ('=');
            if (equals < 0)
            {
                if (token.isNotEmpty())
                    line.tokens.add (token);
                continue;
            }

            // "key=value", "key=", "=value" and "=" all give the key, "=" and the value apart.
            const auto key = token.substring (0, equals);
            const auto value = token.substring (equals + 1);
            if (key.isNotEmpty())
                line.tokens.add (key);
            line.tokens.add ("=");
            if (value.isNotEmpty())
                line.tokens.add (value);
        }

        _lines.add (std::move (line));
    }
}

void LayoutReader::_preprocess (juce::InputStream& in)
{
    auto lines = read_logical_lines (in);

    // All text macros are known before any is applied: one defined late applies to earlier lines.
    SetTable table;
    lines = collect_set_definitions (lines, table);
    apply_set_macros (lines, table);

    make_lines (expand_function_macros (lines));
}

//==============================================================================
void LayoutReader::add (UiKit& kit)
{
    // A kit built again stays listed once, however often it is rebuilt.
    if (! _kits.contains (&kit))
    {
        _kits.add (&kit);
        kit._on_dtor.connect (this, [this, gone = &kit] { _kits.removeAllInstancesOf (gone); });
    }

    _parse (kit);
}

void LayoutReader::add_factory (const juce::String& kind, std::function<juce::Component*()> factory)
{
    jassert (factory != nullptr);
    _factory_names.add (kind);
    _factories.add (std::move (factory));
}

void LayoutReader::add_widget_keyword (const juce::String& keyword, WidgetKeywords::Builder builder)
{
    _widget_keywords.add (keyword, std::move (builder));
}

void LayoutReader::_parse (UiKit& kit)
{
    if (kit._on_before_parse.emit())
        return; // a slot destroyed the kit

    kit._reset_for_rebuild();

    // The editor's own section starts without debug outlines; its lines may switch them on.
    if (_ui != nullptr && kit.get_name() == _ui->_name)
    {
        Layoutable::_debug_draw_outer_borders = false;
        Layoutable::_debug_draw_inner_borders = false;
    }

    const auto name = kit.get_name();
    bool found = false;

    for (const auto& line : _lines)
    {
        const bool opens = layout_reader_detail::opens_section (line);
        if (! found)
        {
            if (! opens || line.tokens[3] != name)
                continue;
            found = true;
        }
        else if (opens && line.tokens[3] != name)
        {
            break;
        }

        parse_line (kit, line);
    }

    if (! found)
        _output_error_msg ("Did not found definition of '" + name + "'");

    kit._on_after_parse.emit();
}

void LayoutReader::parse_line (UiKit& kit, const Line& line)
{
    _cur_line_nr = line.line_nr;
    _cur_line = line.text;

    const auto& tokens = line.tokens;
    if (tokens.size() < 2)
        return;

    const auto& keyword = tokens[1];

    if (tokens[0] == "_")
    {
        const auto directive = keyword.toUpperCase();
        if (directive == "FLAG_OUTER_RECT" || directive == "FLAG_INNER_RECT" || directive == "ASPECT_RATIO")
        {
            parse_directive (kit, directive, tokens);
            return;
        }
    }

    const bool named = layout_reader_detail::names_its_element (tokens);
    const auto element_name = named ? tokens[3] : keyword + "_" + juce::String (line.line_nr) + "_";
    const int first = named ? 4 : 2;

    if (named && element_name.isEmpty())
    {
        // An empty name would stand for the missing parent of depth 0.
        _output_error_msg ("missing name after '='");
        return;
    }

    if (auto make = layout_reader_detail::find_layout_maker (keyword))
    {
        auto* component = make (_ui);
        _adjust_stack_from_indentation (tokens[0]);
        if (auto* element = add_layout (kit, element_name, component, false))
            _parse_parameters (*element, tokens, first);
        return;
    }

    if (keyword == "NL")
    {
        const auto placed = tokens[3];
        if (placed.isEmpty())
        {
            _output_error_msg ("missing name after 'NL='");
            return;
        }

        _adjust_stack_from_indentation (tokens[0]);
        if (auto* element = add_layout (kit, placed, nullptr, true))
            _parse_parameters (*element, tokens, 4);
        return;
    }

    if (const auto* build = _widget_keywords.find (keyword))
    {
        place_widget (kit, line, (*build) (_ui), element_name, named);
        return;
    }

    const int factory = _factory_names.indexOf (keyword);
    if (factory >= 0)
    {
        if (auto* component = _factories.getReference (factory)())
        {
            place_widget (kit, line, component, element_name, named);
            return;
        }
    }

    if (layout_reader_detail::is_bare_name (keyword))
        place_bare_name (kit, line);
}

void LayoutReader::parse_directive (UiKit& kit, const juce::String& directive, const juce::StringArray& tokens)
{
    if (directive == "FLAG_OUTER_RECT")
    {
        Layoutable::_debug_draw_outer_borders = true;
        return;
    }

    if (directive == "FLAG_INNER_RECT")
    {
        Layoutable::_debug_draw_inner_borders = true;
        return;
    }

    // Written with "=" the value reads as 0; a ratio of 0 or less would size the editor to
    // nothing and divide by zero in its size limits.
    const auto ratio = (float) leading_number (tokens[2]);
    if (! std::isfinite (ratio) || ratio <= 0.0f)
    {
        _output_error_msg ("invalid aspect ratio '" + tokens[2] + "'");
        return;
    }
    kit._aspect_ratio = ratio;
}

Layoutable* LayoutReader::add_layout (UiKit& kit, juce::String name, juce::Component* component, bool keep)
{
    if (component != nullptr)
        kit._add_dynamic_layout (name, component, keep); // may keep what it held under the name instead

    auto* element = find_element (kit, name, "element");
    if (element != nullptr && ! _stack.isEmpty())
        attach_to_parent (kit, *element);

    _stack.add (name);
    return element;
}

void LayoutReader::_adjust_stack_from_indentation (juce::String marker)
{
    const int wanted = marker.length() - 1;
    if (wanted >= _stack.size())
        return;
    _stack.removeRange (wanted, _stack.size() - wanted);
}

void LayoutReader::place_widget (UiKit& kit, const Line& line, juce::Component* component,
                                 const juce::String& name, bool named)
{
    const auto& tokens = line.tokens;

    if (Layoutable::as_element (component) == nullptr)
    {
        delete component;
        _output_error_msg ("'" + tokens[1] + "' makes no element");
        return;
    }

    // Only a widget the script names is kept for the next build, and that one is reused then.
    kit._add_dynamic_layout (name, component, named);
    auto* element = find_element (kit, name, "element");

    _adjust_stack_from_indentation (tokens[0]);
    if (element == nullptr)
        return;

    _parse_parameters (*element, tokens, named ? 4 : 2);
    attach_to_parent (kit, *element);
}

void LayoutReader::place_bare_name (UiKit& kit, const Line& line)
{
    auto* element = find_element (kit, line.tokens[1], "element");
    _adjust_stack_from_indentation (line.tokens[0]);
    if (element == nullptr)
        return;

    _parse_parameters (*element, line.tokens, 2);
    attach_to_parent (kit, *element);
}

void LayoutReader::attach_to_parent (UiKit& kit, Layoutable& element)
{
    const auto parent_name = _stack.isEmpty() ? juce::String() : _stack[_stack.size() - 1];
    auto* parent = find_element (kit, parent_name, "parent");
    if (parent == nullptr)
        return;

    auto& child = element.get_component();
    auto& parent_component = parent->get_component();
    if (&child == &parent_component || child.isParentOf (&parent_component))
    {
        _output_error_msg ("'" + element._name + "' cannot be placed inside itself");
        return;
    }

    parent->add_child (child, true);
}

Layoutable* LayoutReader::find_element (UiKit& kit, const juce::String& name, const char* what)
{
    // The kit's own lookup would log a line without the script line; one report says both.
    if (auto* element = Layoutable::as_element (kit._try_get_as_component (name)))
        return element;

    _output_error_msg ("uikit has no " + juce::String (what) + " '" + name + "'");
    return nullptr;
}

void LayoutReader::_parse_parameters (Layoutable& element, const juce::StringArray& tokens, int first)
{
    element._hints = SizeHints();

    for (int i = first; i < tokens.size(); i += 3)
    {
        const auto& key = tokens[i];
        const auto value = tokens[i + 2];

        if (value.startsWithChar ('"'))
        {
            if (! element._named_strings.contains (key))
            {
                _output_error_msg ("invalid parameter: '" + key + "'");
                continue;
            }

            element._named_strings.set_value (key, value.removeCharacters ("\""));
            // A text may add keys (a slider's style brings its own), so it applies at once.
            element.updated_named_params();
            continue;
        }

        if (! element._named_floats.contains (key))
        {
            _output_error_msg ("invalid parameter: '" + key + "'");
            continue;
        }

        const auto number = (float) leading_number (value);
        if (! std::isfinite (number))
        {
            // Layout arithmetic turns sizes into pixels; an infinite one has no pixel count.
            _output_error_msg ("invalid number for '" + key + "': '" + value + "'");
            continue;
        }
        element._named_floats.set_value (key, number);
    }

    element.update_accessibility();
    element.updated_named_params();
}

double LayoutReader::leading_number (const juce::String& text)
{
    const auto* const start = text.toRawUTF8();
    const auto* p = start;
    const auto digits = [&p] {
        const auto* from = p;
        while (*p >= '0' && *p <= '9')
            ++p;
        return p > from;
    };

    const bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;

    const auto* const number = p;
    bool any = digits();
    if (*p == '.')
    {
        ++p;
        any = digits() || any;
    }
    if (! any)
        return 0.0;

    if (*p == 'e' || *p == 'E')
    {
        const auto* const mark = p;
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (! digits())
            p = mark;
    }

    double value = 0.0;
    const std::string_view digits_text (number, (size_t) (p - number));
    if (std::from_chars (digits_text.data(), digits_text.data() + digits_text.size(), value).ec
        == std::errc::result_out_of_range)
    {
        // Beyond a double: with a negative exponent, or without exponent and only zeros before
        // the point, too small to tell from 0; otherwise too large for any range.
        const auto exponent = digits_text.find_first_of ("eE");
        const bool negative_exponent = exponent != std::string_view::npos && digits_text[exponent + 1] == '-';
        const auto integer_part = digits_text.substr (0, std::min (digits_text.find ('.'), exponent));
        const bool zero_integer = integer_part.find_first_not_of ('0') == std::string_view::npos;
        value = negative_exponent || (exponent == std::string_view::npos && zero_integer) ? 0.0 : HUGE_VAL;
    }
    return negative ? -value : value;
}

} // namespace tlvn
