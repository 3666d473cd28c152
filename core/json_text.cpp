/*
 * Bounds the nesting of JSON text with a flat character scan before the recursive parser sees it.
 * The scan tracks depth and strings only and leaves syntax to the parser.
 */
#include "core/json_text.h"

namespace tlvn
{

bool JsonText::nesting_within (const juce::String& text, int max_depth)
{
    int depth = 0;
    bool in_string = false, escaped = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (in_string)
        {
            // The character after a backslash is skipped whatever it is: in "a\"[" the escaped
            // quote does not end the string, so the bracket is not counted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        }
        else if (c == '"')
            in_string = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > max_depth)
                return false;
        }
        else if (c == ']' || c == '}')
            --depth;
    }
    return true;
}

bool JsonText::parse_bounded (const juce::String& text, int max_depth, juce::var& parsed)
{
    parsed = juce::var();
    if (! nesting_within (text, max_depth))
        return false;
    if (juce::JSON::parse (text, parsed).failed())
    {
        parsed = juce::var();
        return false;
    }
    return true;
}

} // namespace tlvn
