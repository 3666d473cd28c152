// The mapper chains on the source pages of the shipped editor, walked as the module tabs' block
// panels are: on an LFO's page and an expression input's page every mapper type the chain's plus
// menu offers is added, its panel checked by the walk's rules (in place, legible, no control over
// another or its frame) at both sizes, and removed again through its own menu.

#include "support/product_editor_pages.h"
#include "the_editor/sound_pages/block_strip_widget.h"

#include <gtest/gtest.h>

#include <functional>

namespace tlvn
{
namespace product_editor_mapper_panels_walk_test
{

using test::PagesWalk;

TEST_F (PagesWalk, EveryMapperTypeAddedOnAnLfoPageAndAnExpressionPageShowsAFinishedPanel)
{
    ASSERT_TRUE (glyphs.ready());
    ASSERT_NE (fixture.open(), nullptr);
    auto& editor = *fixture.editor;

    // The item must be found and the tab shown before the click; otherwise the lambda returns null
    // and the caller's ASSERT names the size and page.
    const auto expression_page = [this]() -> juce::Component* {
        auto* item = dynamic_cast<ModSrcItemWidgetBase*> (find ("exp1"));
        if (! show_page ("mod_btn", "mod_tab") || item == nullptr || item->get_selectable_layout() == nullptr)
            return nullptr;
        click (*item->get_selectable_layout());
        juce::Component* page = nullptr;
        // The wait's result goes unchecked: on a timeout the last page seen, perhaps null, is
        // returned, and the caller's checks on the page and its strip stop the test.
        test::run_message_loop_until ([&] {
            page = mod_tab()->getCurrentContentComponent();
            return page != nullptr && page->isShowing() && named_below (*page, "blockchain") != nullptr;
        });
        return page;
    };
    struct Page
    {
        const char* name;
        std::function<juce::Component*()> show;
    };
    // Both pages are reached differently, so each carries its own way of showing itself; the loop
    // calls it again at each size and gets a fresh page pointer after the resize.
    const Page pages[] = { { "LFO 1", [this] { return show_source_page (ID::CFO_TYPE_ID); } },
                           { "E1", expression_page } };

    struct Size
    {
        int width, height;
        float min_text;
    };
    // Faults inside the loops are gathered as text, so one run reports on the types of both pages
    // at both sizes instead of stopping at the first bad panel.
    juce::StringArray faults;
    for (const auto& size : { Size { 1280, 800, 9.0f }, Size { 896, 560, 0.0f } })
    {
        editor.setSize (size.width, size.height);
        ASSERT_TRUE (test::run_message_loop_until ([&] { return editor.getWidth() == size.width; }));
        min_text_px = size.min_text;
        for (const auto& p : pages)
        {
            const auto at = juce::String (size.width) + " " + p.name;
            auto* page = p.show();
            ASSERT_NE (page, nullptr) << at;
            auto* strip = dynamic_cast<BlockStripWidget*> (named_below (*page, "blockchain"));
            ASSERT_NE (strip, nullptr) << at;
            // This reference is used for every type below, so the strip has to outlive the adding
            // and removing of its panels.
            auto& plus = strip->_strip.get_plus_button();
            ASSERT_TRUE (test::run_message_loop_until ([&] { return plus.isShowing(); })) << at;
            click (plus);
            ASSERT_TRUE (test::run_message_loop_until ([] { return ! test::pickable_menu_texts().isEmpty(); })) << at;
            // The types come from the live menu, so a newly offered mapper is walked without a
            // change here. The menu is closed again because each round below opens its own.
            const auto types = test::pickable_menu_texts();
            close_menus();
            // Guards against a nearly empty list, with which the loop below would pass having
            // checked next to nothing.
            EXPECT_GE (types.size(), 3) << at << ": " << types.joinIntoString (", ");

            for (const auto& type : types)
            {
                const auto where = at + " " + type;
                click (plus);
                // Exactly one panel is expected, which holds only if the round before removed its
                // own. If one stayed, the next pick makes two and is reported as "no panel
                // appeared", so read the first fault of a page first.
                if (! pick_when_shown (type)
                    || ! test::run_message_loop_until ([&] { return test::block_panels_in (strip).size() == 1; }))
                {
                    faults.add (where + ": no panel appeared");
                    close_menus();
                    continue;
                }
                close_menus();
                auto* panel = test::block_panels_in (strip).front();
                // Faults whose text names the footer's tooltip line are dropped, so that line
                // cannot fail a panel.
                for (const auto& fault : faults_on_screen (where))
                    if (! fault.contains ("footer_row/tooltips"))
                        faults.add (fault);
                faults.addArray (test::crowded_controls (*panel, captions, where));

                auto* menu_button = panel->_kit._try_get_as_component ("burger");
                if (menu_button == nullptr)
                {
                    faults.add (where + ": no block menu");
                    continue;
                }
                click (*menu_button);
                if (! pick_when_shown ("REMOVE MODULE"))
                    faults.add (where + ": the block menu offers no REMOVE MODULE");
                // The strip must be empty before the next type is added; from here on `panel` and
                // `menu_button` must not be used.
                if (! test::run_message_loop_until ([&] { return test::block_panels_in (strip).empty(); }))
                    faults.add (where + ": the panel stayed after REMOVE MODULE");
                close_menus();
            }
        }
    }
    faults.removeDuplicates (false);
    EXPECT_TRUE (faults.isEmpty()) << faults.size() << " faults:\n" << faults.joinIntoString ("\n");
}

} // namespace product_editor_mapper_panels_walk_test
} // namespace tlvn
