/*
 * Renders value trees and vars as indented text. The two to_string_helper overloads append to one
 * output string: the tree overload writes a node's type and its property names, the var overload
 * completes each of those lines with the value, and child nodes and array elements recurse. The
 * indent is passed by value, so a deeper level never changes its caller's. The dump functions
 * start either overload with an empty string and no indent, and var_text supplies the text of
 * scalars.
 */
#include "core/to_string.h"

#include "core/the_log.h"

#include <cmath>

namespace tlvn
{

namespace to_string_detail
{
namespace
{
const juce::String line_end = "\r\n";
const juce::String two_blanks = "  ";
constexpr int max_shown_elements = 5;
} // namespace
} // namespace to_string_detail

void to_string_helper (juce::ValueTree tree, juce::String& out, juce::String indent)
{
    if (! tree.isValid())
    {
        out << indent << "<Invalid Child>" << to_string_detail::line_end;
        return;
    }

    out << indent << tree.getType().toString() << ":" << to_string_detail::line_end;
    indent << to_string_detail::two_blanks;

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        out << indent << name.toString() << " = ";
        // No line end is written here, because the var overload continues the line begun above.
        to_string_helper (tree.getProperty (name), out, indent);
    }

    for (const auto& child : tree)
    {
        juce::String child_text;
        to_string_helper (child, child_text, indent);
        out << child_text;
    }
}

void to_string_helper (juce::var value, juce::String& out, juce::String indent)
{
    if (const auto* array = value.getArray())
    {
        const int n = array->size();

        // The size check comes first so that an empty array, which prints just "Array", is not
        // read at element 0. The marker takes that element, so the pairs start at 1: AGGREGATE,
        // gain, 2, pan gives "gain = 2" and then "pan = " with an empty value.
        if (n > 0 && var_text (array->getReference (0)) == "AGGREGATE")
        {
            out << "Aggregate:" << to_string_detail::line_end;
            indent << to_string_detail::two_blanks;

            for (int i = 1; i < n; i += 2)
            {
                out << indent << var_text (array->getReference (i)) << " = ";
                to_string_helper (i + 1 < n ? array->getReference (i + 1) : juce::var(), out, indent + to_string_detail::two_blanks);
            }
            return;
        }

        out << "Array" << to_string_detail::line_end;

        for (int i = 0; i < juce::jmin (n, to_string_detail::max_shown_elements); ++i)
        {
            out << indent << "[ " << i << " ]:" << indent << to_string_detail::two_blanks;
            to_string_helper (array->getReference (i), out, indent + to_string_detail::two_blanks);
        }

        if (n > to_string_detail::max_shown_elements)
            out << " ... (in total " << n << " elements.";

        return;
    }

    // Only the size is written, so a large block adds one short line to the dump.
    if (const auto* block = value.getBinaryData())
    {
        out << "Binary Data: " << juce::String (juce::int64 (block->getSize())) << " bytes" << to_string_detail::line_end;
        return;
    }

    out << var_text (value) << to_string_detail::line_end;
}

juce::String var_text (const juce::var& value)
{
    if (value.isDouble())
    {
        const double number = value;
        if (std::isnan (number))
            return "nan";
        if (std::isinf (number))
            return number > 0 ? "inf" : "-inf";
    }

    return value.toString();
}

namespace detail
{

juce::String latin1_text (const char* text)
{
    // A null pointer becomes an empty string instead of being read.
    return text == nullptr ? juce::String() : juce::String (juce::CharPointer_ASCII (text));
}

juce::String dump (const juce::ValueTree& tree)
{
    juce::String out;
    to_string_helper (tree, out, {});
    return out;
}

juce::String dump (const juce::var& value)
{
    juce::String out;
    to_string_helper (value, out, {});
    return out;
}

} // namespace detail

void LogHelper::log_err (const juce::String& text)
{
    TheLog::log_static_error (text);
}

} // namespace tlvn
