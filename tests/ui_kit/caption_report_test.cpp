/*
 * Checks whether a text counts as fitting a box within a number of lines, and where the ink of a
 * shown caption lies inside its area. The fit cases take their box widths from the measured words,
 * so the expected answers do not hang on one typeface's pixel widths.
 */
#include "ui_kit/caption_report.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace caption_report_test
{

TEST (CaptionFits, AWholeTextFitsOnOneLineOrInWholeWordsOnItsLines)
{
    const juce::Font font (20.0f);
    const float word = font.getStringWidthFloat ("SAVE");
    const float two_words = font.getStringWidthFloat ("SAVE PRESET");

    struct Case
    {
        const char* what;
        const char* text;
        juce::Rectangle<float> area;
        int max_lines;
        bool fits;
    };
    // The two-word boxes are 0.7 of the whole text wide: too narrow for one line, but wide enough
    // for PRESET alone. At font height 20, a box 48 high holds two lines and one 26 high holds
    // one.
    const Case cases[] = {
        { "one line with room", "SAVE", { word + 2.0f, 24.0f }, 1, true },
        { "one line a few pixels short: squeezed or elided", "SAVE", { word - 3.0f, 24.0f }, 1, false },
        { "a box lower than the font: clipped", "SAVE", { word + 20.0f, 14.0f }, 1, false },
        { "two lines allowed, broken between the words", "SAVE PRESET", { two_words * 0.7f, 48.0f }, 2, true },
        { "two lines needed, one allowed", "SAVE PRESET", { two_words * 0.7f, 48.0f }, 1, false },
        { "two lines needed, no height for the second", "SAVE PRESET", { two_words * 0.7f, 26.0f }, 2, false },
        { "a word wider than the box is cut inside the word", "SAVE", { word * 0.6f, 100.0f }, 10, false },
        { "blank text always fits", "  ", { 1.0f, 1.0f }, 1, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (caption_fits (c.text, font, c.area, c.max_lines), c.fits) << c.what;
}

TEST (ShownCaption, ItsInkFollowsTheJustificationInsideItsArea)
{
    ShownCaption caption;
    caption.text = "AB";
    caption.font = juce::Font (10.0f);
    caption.area = { 100.0f, 50.0f, 200.0f, 20.0f };
    const float width = caption.font.getStringWidthFloat ("AB");

    caption.justification = juce::Justification::centredLeft;
    EXPECT_FLOAT_EQ (caption.ink().getX(), 100.0f);
    caption.justification = juce::Justification::centredRight;
    // The area starts at 100 and is 200 wide, so its right edge is 300 and its middle 200.
    EXPECT_FLOAT_EQ (caption.ink().getRight(), 300.0f);
    caption.justification = juce::Justification::centred;
    EXPECT_NEAR (caption.ink().getCentreX(), 200.0f, 0.01f);
    EXPECT_FLOAT_EQ (caption.ink().getWidth(), width);
    // The ink is as high as the font, 10, not as the area, 20.
    EXPECT_FLOAT_EQ (caption.ink().getHeight(), 10.0f);
}

} // namespace caption_report_test
} // namespace tlvn
