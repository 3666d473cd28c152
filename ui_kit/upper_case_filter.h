#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tlvn
{

/** A text field's input filter: what is typed or pasted keeps only the allowed characters and
    what still fits the maximum length, then turns upper case. Text placed into the field by code
    is not filtered. */
class UpperCaseFilter : public juce::TextEditor::LengthAndCharacterRestriction
{
public:
    /** `max_length` 0 or below means no limit; an empty `allowed` text allows every character. */
    UpperCaseFilter (int max_length, const juce::String& allowed);

    juce::String filterNewText (juce::TextEditor& editor, const juce::String& new_input) override;
};

} // namespace tlvn
