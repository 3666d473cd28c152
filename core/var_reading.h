#pragma once

#include <juce_core/juce_core.h>

namespace tlvn
{

/** Number conversions of stored vars that may come from anywhere (host state, preset files).

    They give what juce::var's own conversions give wherever those are defined; a double that
    does not fit an int (or NaN) is where JUCE's cast is undefined, and there these saturate
    (NaN gives 0). */
struct VarReading
{
    static int to_int (const juce::var& v);
    static double to_double (const juce::var& v) { return static_cast<double> (v); }

    /** The double narrowed to float; values beyond float's range become infinite. */
    static float to_float (const juce::var& v);

    /** The text of the var; a NaN double (whose text JUCE derives through an undefined cast)
        gives the plain text of NaN. */
    static juce::String to_string (const juce::var& v);

    /** True for a number, a bool, or a text that is a number and nothing else (blanks around
        it allowed), as XML keeps numbers; false for any other text, an array, an object or
        nothing, which the conversions above would read as 0. */
    static bool holds_number (const juce::var& v);

    /** The array when `v` is an array of exactly `size` elements, else null. */
    static const juce::Array<juce::var>* array_of_size (const juce::var& v, int size);
};

} // namespace tlvn
