/*
 * Applies the inherited length and character restriction before upper-casing, so with only "ABC"
 * allowed a typed "a" is dropped, not raised.
 */
#include "ui_kit/upper_case_filter.h"

namespace tlvn
{

UpperCaseFilter::UpperCaseFilter (int max_length, const juce::String& allowed)
    : juce::TextEditor::LengthAndCharacterRestriction (max_length, allowed)
{
}

juce::String UpperCaseFilter::filterNewText (juce::TextEditor& editor, const juce::String& new_input)
{
    return juce::TextEditor::LengthAndCharacterRestriction::filterNewText (editor, new_input).toUpperCase();
}

} // namespace tlvn
