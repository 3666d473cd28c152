// The geometry of the effect panels and modulation pages whose controls once crowded each other
// on the shipped editor, at the default size and the smallest the main menu offers: no control
// draws over or against another or the frame it stands in, and the panels' switches draw a lamp
// beside their caption.

#include "support/product_editor_pages.h"
#include "widgets/buttons/text_toggle_button.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace product_editor_page_layout_test
{

using test::PagesWalk;

/** The switches below `root` that show only a caption, which a user cannot tell from a label. */
juce::StringArray captions_without_lamp (juce::Component& root, const juce::String& where)
{
    juce::StringArray faults;
    for (const auto& placed : test::shown_controls (root))
        if (auto* button = dynamic_cast<TextToggleButton*> (placed.control);
            button != nullptr && button->_param != nullptr && button->_draw_circle <= 0.5f)
            faults.add (where + ": the switch " + test::path_of (button) + " \"" + button->getButtonText()
                        + "\" draws no lamp");
    return faults;
}

TEST_F (PagesWalk, TheReverbAndDelayPanelsAndTheKeytrackAndLfoPagesKeepTheirControlsApartFromEachOtherAndTheirFrames)
{
    ASSERT_NE (fixture.open(), nullptr);
    auto& editor = *fixture.editor;

    struct Size
    {
        int width, height;
        const char* suffix;
    };
    constexpr Size sizes[] = { { 1280, 800, "" }, { 896, 560, "_small" } };

    juce::StringArray faults;
    for (const auto& size : sizes)
    {
        editor.setSize (size.width, size.height);
        ASSERT_TRUE (test::run_message_loop_until ([&] { return editor.getWidth() == size.width; }));
        const auto at = juce::String (size.width) + " ";

        for (const char* type : { "REVERB", "DELAY" })
        {
            auto* panel = add_only_block ("fx1_btn", "fx1_tab", "fx1_strip", "fx1_burger", type);
            if (panel == nullptr)
            {
                faults.add (at + type + ": the plus menu added no panel");
                continue;
            }
            paint_all();
            faults.addArray (test::crowded_controls (*panel, captions, at + type));
            faults.addArray (captions_without_lamp (*panel, at + type));
            write_picture (juce::String ("fx1_") + juce::String (type).toLowerCase() + size.suffix,
                           panel->createComponentSnapshot (panel->getLocalBounds()));
        }

        const std::pair<juce::Identifier, const char*> pages[] = { { ID::KEYTRACK_TYPE_ID, "keytrack" },
                                                                   { ID::CFO_TYPE_ID, "lfo" } };
        for (const auto& [kind, name] : pages)
        {
            auto* page = show_source_page (kind);
            if (page == nullptr)
            {
                faults.add (at + name + ": its page does not show");
                continue;
            }
            paint_all();
            faults.addArray (test::crowded_controls (*page, captions, at + name));
            write_screen (juce::String ("mod_tab_") + name + size.suffix);
        }
    }
    faults.removeDuplicates (false);
    EXPECT_TRUE (faults.isEmpty()) << faults.size() << " faults:\n" << faults.joinIntoString ("\n");
}

} // namespace product_editor_page_layout_test
} // namespace tlvn
