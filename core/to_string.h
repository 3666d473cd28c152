#pragma once

#include "core/string_utils.h"

#include <juce_data_structures/juce_data_structures.h>

#include <type_traits>

namespace tlvn
{

/** Appends the dump of a tree to `out`: its type, then its properties and children indented by
    two more blanks, every line ended by "\r\n". */
void to_string_helper (juce::ValueTree tree, juce::String& out, juce::String indent);

/** Appends the dump of a var to `out`. It continues a line its caller started, so a scalar is
    just its text and "\r\n"; arrays show their first five elements, and an array that begins with
    "AGGREGATE" lists name and value pairs. */
void to_string_helper (juce::var value, juce::String& out, juce::String indent);

/** The var's text as juce::var gives it, except that doubles that are not finite read "nan",
    "inf" or "-inf": JUCE's own conversion of those is undefined, and stored data may hold them. */
juce::String var_text (const juce::var& value);

namespace detail
{
/** C strings are taken byte by byte as Latin-1 characters. */
juce::String latin1_text (const char* text);

juce::String dump (const juce::ValueTree& tree);
juce::String dump (const juce::var& value);

template <typename T>
juce::String text_of (const T& value)
{
    using D = std::remove_cv_t<T>;

    if constexpr (std::is_same_v<D, juce::String>)
        return value;
    else if constexpr (std::is_array_v<D> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<D>>, char>)
        return latin1_text (value);
    else if constexpr (std::is_same_v<std::decay_t<D>, const char*> || std::is_same_v<std::decay_t<D>, char*>)
        return latin1_text (value);
    else if constexpr (std::is_same_v<D, bool>)
        return value ? "true" : "false";
    else if constexpr (std::is_same_v<D, char>)
        return juce::String::charToString (juce::juce_wchar (juce::uint8 (value)));
    else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>)
        return juce::String (juce::int64 (value));
    else if constexpr (std::is_integral_v<D>)
        return juce::String (juce::uint64 (value));
    else if constexpr (std::is_enum_v<D>)
        return text_of (std::underlying_type_t<D> (value));
    else if constexpr (std::is_same_v<D, float> || std::is_same_v<D, double>)
        return juce::String (value);
    else if constexpr (std::is_floating_point_v<D>)
        return juce::String (double (value));
    else if constexpr (std::is_same_v<D, juce::Identifier>)
        return value.toString();
    else if constexpr (std::is_same_v<D, juce::var>)
        return var_text (value);
    else if constexpr (std::is_same_v<D, juce::ValueTree>)
        return dump (value);
    else if constexpr (std::is_same_v<D, juce::File>)
        return value.getFullPathName();
    else if constexpr (std::is_same_v<D, std::string>)
        return juce::String (juce::CharPointer_UTF8 (value.c_str()));
    else
        static_assert (! sizeof (D*), "no text conversion for this type");
}
} // namespace detail

/** The texts of the arguments joined by single blanks. A single tree or var gives its dump. */
template <typename... Args>
juce::String to_string (const Args&... args)
{
    if constexpr (sizeof...(Args) == 1
                  && (std::is_same_v<std::remove_cv_t<Args>, juce::ValueTree> && ...))
        return detail::dump (args...);
    else if constexpr (sizeof...(Args) == 1 && (std::is_same_v<std::remove_cv_t<Args>, juce::var> && ...))
        return detail::dump (args...);
    else
        return __merge ({ detail::text_of (args)... });
}

/** The texts of the arguments with nothing between them. */
template <typename... Args>
juce::String to_string_wo_space (const Args&... args)
{
    juce::String result;
    ((result << detail::text_of (args)), ...);
    return result;
}

struct LogHelper
{
    /** A process-wide error line in the log. */
    static void log_err (const juce::String& text);
};

} // namespace tlvn

/** The expression's source text, "=" and its value: SHOW (pi) gives "pi=3.14". */
#define SHOW(expression) ::tlvn::to_string_wo_space (#expression, "=", (expression))
