#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tlvn
{

/** A text a widget drew, as a watching test sees it: whose it is, what it says, in which font and
    in which box, and whether it fitted there whole (at full width, in at most `max_lines` lines
    broken at words) or had to be squeezed, cut or elided. */
struct ShownCaption
{
    const juce::Component* owner = nullptr;
    juce::String text;
    juce::Font font;
    juce::Rectangle<float> area;
    int max_lines = 1;
    juce::Justification justification = juce::Justification::centred;
    bool fits = true;

    /** Where the text's first line stands inside `area`, in the owner's coordinates. */
    juce::Rectangle<float> ink() const;
};

/** Whether `text` in `font` fits `area` whole: on one line at full width, or broken at words into
    at most `max_lines` lines whose height the area holds. */
bool caption_fits (const juce::String& text, const juce::Font& font, juce::Rectangle<float> area, int max_lines);

/** Widgets call this where they draw a caption, with what they draw. It costs one test of an empty
    function in the product; a test that checks legibility sets `_tested_caption_observer`. */
void report_caption (const juce::Component* owner, const juce::String& text, const juce::Font& font,
                     juce::Rectangle<float> area, int max_lines,
                     juce::Justification justification = juce::Justification::centred);

/** Set by tests that check what the editor shows; message thread only, empty in the product. */
inline std::function<void (const ShownCaption&)> _tested_caption_observer;

} // namespace tlvn
