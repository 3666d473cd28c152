#pragma once

#include <juce_core/juce_core.h>

namespace tlvn
{

/** JSON from files anyone may have edited. */
struct JsonText
{
    /** True when no array or object of the text lies deeper than `max_depth`: the framework's
        parser recurses once per level, so a file of brackets would exhaust the stack. */
    static bool nesting_within (const juce::String& text, int max_depth);

    /** Parses the text into `parsed` when it nests at most `max_depth` deep and is JSON;
        otherwise `parsed` is void and the result false. */
    static bool parse_bounded (const juce::String& text, int max_depth, juce::var& parsed);
};

} // namespace tlvn
