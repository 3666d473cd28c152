#include "core/xml_shape.h"

#include <cstring>

namespace tlvn
{

namespace xml_shape_detail
{
namespace
{
// Where `what` starts at or after `from`, or `n` when it does not.
size_t find (const char* s, size_t n, size_t from, const char* what)
{
    const auto len = std::strlen (what);
    for (size_t i = from; i + len <= n; ++i)
        if (std::memcmp (s + i, what, len) == 0)
            return i;
    return n;
}

bool starts_with (const char* s, size_t n, size_t at, const char* what)
{
    const auto len = std::strlen (what);
    return at + len <= n && std::memcmp (s + at, what, len) == 0;
}
} // namespace
} // namespace xml_shape_detail

bool XmlShape::is_within (const char* s, size_t n, const Limits& limits, juce::String& why)
{
    using xml_shape_detail::find;
    using xml_shape_detail::starts_with;

    int depth = 0;
    int elements = 0;

    const auto fail = [&why] (const juce::String& what, size_t at)
    {
        why = what + " at byte " + juce::String (static_cast<juce::int64> (at));
        return false;
    };

    for (size_t i = 0; i < n;)
    {
        if (s[i] != '<')
        {
            ++i;
            continue;
        }

        // What the parser skips wherever it meets it.
        if (starts_with (s, n, i, "<!--") || starts_with (s, n, i, "<![CDATA[") || starts_with (s, n, i, "<?"))
        {
            const char* end = s[i + 1] == '?' ? "?>" : (s[i + 2] == '-' ? "-->" : "]]>");
            const auto at = find (s, n, i + 2, end);
            if (at == n)
                return fail ("unterminated section", i);
            i = at + std::strlen (end);
            continue;
        }

        if (starts_with (s, n, i, "<!"))
            return fail ("declaration", i);

        if (starts_with (s, n, i, "</"))
        {
            const auto at = find (s, n, i, ">");
            if (at == n)
                return fail ("unterminated end tag", i);
            if (depth == 0)
                return fail ("end tag outside the document element", i);

            // The parser reads nothing after the document element.
            if (--depth == 0)
                return true;

            i = at + 1;
            continue;
        }

        // A start tag: up to its unquoted '>'. The parser would skip comments inside a tag,
        // which could hide a '/' from this count: a '<' there is refused instead.
        size_t j = i + 1;
        char quote = 0;

        for (; j < n; ++j)
        {
            const char c = s[j];

            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '<')
                return fail ("'<' inside a tag", j);
            else if (c == '>')
                break;
        }

        if (j == n)
            return fail ("unterminated tag", i);

        if (++elements > limits.max_elements)
            return fail ("more than " + juce::String (limits.max_elements) + " elements", i);

        if (s[j - 1] == '/')
        {
            if (depth == 0)
                return true; // an empty document element
        }
        else if (++depth > limits.max_depth)
        {
            return fail ("elements nested deeper than " + juce::String (limits.max_depth), i);
        }

        i = j + 1;
    }

    return true;
}

} // namespace tlvn
