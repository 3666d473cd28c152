/*
 * Measures whether a caption fits its box and hands the result to an observer when one is set.
 * report_caption() bundles its arguments with the verdict of caption_fits() into a ShownCaption,
 * whose ink() computes a one-line box from the same font and area.
 */
#include "ui_kit/caption_report.h"

namespace tlvn
{

bool caption_fits (const juce::String& text, const juce::Font& font, juce::Rectangle<float> area, int max_lines)
{
    // Half a pixel of slack: the glyph arrangement rounds its widths.
    constexpr float slack = 0.5f;
    const auto trimmed = text.trim();
    // Blank text fits any area, even an empty one.
    if (trimmed.isEmpty())
        return true;
    if (font.getHeight() > area.getHeight() + slack)
        return false;
    if (font.getStringWidthFloat (trimmed) <= area.getWidth() + slack)
        return true;
    if (max_lines < 2)
        return false;

    // The framework breaks a word that is wider than the box inside the word: that is a cut too.
    for (const auto& word : juce::StringArray::fromTokens (trimmed, true))
        if (font.getStringWidthFloat (word) > area.getWidth() + slack)
            return false;

    juce::GlyphArrangement lines;
    lines.addJustifiedText (font, trimmed, 0.0f, 0.0f, area.getWidth(), juce::Justification::left);
    const auto box = lines.getBoundingBox (0, -1, true);
    // Lines are counted from the height: a box 42 high in a font 14 high is 3 lines, too many for
    // max_lines = 2. The minimum of 1 avoids dividing by zero.
    const int line_count = juce::roundToInt (box.getHeight() / juce::jmax (font.getHeight(), 1.0f));
    return box.getWidth() <= area.getWidth() + slack && box.getHeight() <= area.getHeight() + slack
           && line_count <= max_lines;
}

juce::Rectangle<float> ShownCaption::ink() const
{
    // Capped at the area: text 120 wide in an area 100 wide gives 100.
    const auto width = juce::jmin (font.getStringWidthFloat (text.trim()), area.getWidth());
    const auto height = juce::jmin (font.getHeight(), area.getHeight());
    return justification.appliedToRectangle (juce::Rectangle<float> (width, height), area);
}

void report_caption (const juce::Component* owner, const juce::String& text, const juce::Font& font,
                     juce::Rectangle<float> area, int max_lines, juce::Justification justification)
{
    // Tested first, so that without an observer no text is measured.
    if (! _tested_caption_observer)
        return;
    _tested_caption_observer (
        { owner, text, font, area, max_lines, justification, caption_fits (text, font, area, max_lines) });
}

} // namespace tlvn
