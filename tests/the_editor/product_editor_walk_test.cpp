/*
 * Drives the whole editor window, opened through the shared walk fixture, and checks what a user
 * would see and reach in it. Each test opens the fixture before it looks up widgets by name. A
 * change such as a new size, a pressed tab or a moved pointer is followed by running the message
 * loop until its effect shows, and only then is the result examined. The checks that cover many
 * pages, components or tooltips collect their findings as text and assert at the end, so one run
 * reports them together.
 */
#include "support/log_capture.h"
#include "support/product_editor_walk.h"
#include "support/test_environment.h"
#include "the_editor/ui_factory.h"
#include "widgets/buttons/action_buttons.h"
#include "widgets/buttons/image_action_button.h"
#include "widgets/buttons/power_button.h"
#include "widgets/buttons/strip_widget.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

namespace tlvn
{
namespace product_editor_walk_test
{

using test::main_tab_list;
using test::ProductEditorWalk;
using test::unplaced;

TEST_F (ProductEditorWalk, EveryMainTabShowsItsPageWithEveryWidgetItsPagesLookUpInPlaceAndLegible)
{
    ASSERT_TRUE (glyphs.ready());
    // Created before the editor opens, so that failures logged while it is being built are also
    // there for the check at the end.
    test::LogCapture log;
    ASSERT_NE (fixture.open(), nullptr);
    auto* tabs = main_tabs();
    ASSERT_NE (tabs, nullptr) << "the product script places no \"main_tabs\"";

    // The default size, where text must also be large enough, and the smallest the main menu
    // offers ("SCALE UI SMALL"), where every caption must still fit.
    struct Size
    {
        int width, height;
        float min_text;
        const char* suffix;
    };
    // With a minimum of 0 no text height can count as too small, so the small size is held to
    // fitting only.
    constexpr Size sizes[] = { { 1280, 800, 9.0f, "" }, { 896, 560, 0.0f, "_small" } };

    juce::StringArray faults;
    for (const auto& size : sizes)
    {
        fixture.editor->setSize (size.width, size.height);
        if (! test::run_message_loop_until ([&] { return fixture.editor->getWidth() == size.width; }, 20000))
        {
            faults.add ("the editor did not take the size " + juce::String (size.width));
            // Gives up this size only; the other size and the log check still run.
            continue;
        }
        min_text_px = size.min_text;
        const auto at = juce::String (size.width) + "x" + juce::String (size.height) + " ";
        // Checks the page that is showing before any tab is pressed. Its label has the same form
        // as in the walk below, for example "1280x800 " followed by the page name.
        faults.addArray (faults_on_screen (at + tabs->getCurrentTabName()));

        for (const auto& tab : main_tab_list)
        {
            auto* button = find (tab.button);
            if (button == nullptr)
            {
                faults.add (juce::String ("no tab button ") + tab.button);
                continue;
            }
            click (*button);
            // The page is awaited by name, because examining the screen too early would report the
            // previous page's faults under this page's label.
            if (! test::run_message_loop_until ([&] { return tabs->getCurrentTabName() == tab.page; }, 20000))
            {
                faults.add (juce::String ("pressing ") + tab.button + " did not show " + tab.page);
                continue;
            }
            faults.addArray (faults_on_screen (at + tab.page));
            write_screen (juce::String (tab.page) + size.suffix);
        }
    }

    faults.addArray (test::failures_logged (log));

    // A page checked both on opening and after its press can report the same fault twice, and a
    // missing tab button is reported once per size without the size in its text. Such repeats
    // collapse into one line, while texts that carry different sizes stay apart.
    faults.removeDuplicates (false);
    EXPECT_TRUE (faults.isEmpty()) << faults.size() << " faults:\n" << faults.joinIntoString ("\n");
}

TEST_F (ProductEditorWalk, TheScriptPlacesEveryCodeBuiltComponentButTheSparesAndTheCustomKindsItUses)
{
    ASSERT_NE (fixture.open(), nullptr);
    juce::StringArray unplaced_but_placed, placed_nowhere;
    for (const auto& row : UiFactory::component_rows())
    {
        const juce::String name (row.name);
        auto* c = find (name);
        ASSERT_NE (c, nullptr) << name;
        // The editor is the root of the window, so its lack of a parent would not mean that the
        // script left it out.
        if (c == fixture.editor.get())
            continue;
        const bool placed = c->getParentComponent() != nullptr;
        // Checked in both directions: a component listed in unplaced() must have no parent, and
        // one not listed must have one. Placing a spare in the script therefore also means taking
        // it off that list.
        if (unplaced().count (name) > 0 && placed)
            unplaced_but_placed.add (name);
        if (unplaced().count (name) == 0 && ! placed)
            placed_nowhere.add (name);
    }
    EXPECT_TRUE (placed_nowhere.isEmpty()) << placed_nowhere.joinIntoString (", ");
    EXPECT_TRUE (unplaced_but_placed.isEmpty()) << unplaced_but_placed.joinIntoString (", ");

    // The kinds only code can make: the menus, power switches and the source strip.
    std::map<juce::String, int> made;
    for (juce::HashMap<juce::String, juce::Component*>::Iterator i (fixture.kit()->_components); i.next();)
    {
        if (dynamic_cast<PowerButton*> (i.getValue()) != nullptr)
            ++made["Power"];
        if (dynamic_cast<BurgerMenuButton*> (i.getValue()) != nullptr)
            ++made["Burger"];
        if (dynamic_cast<RemoveActionButton*> (i.getValue()) != nullptr)
            ++made["RemoveBtn"];
    }
    // Indexing the map creates a missing kind with a count of 0, so a kind that was never made
    // fails here as 0 against 4.
    EXPECT_EQ (made["Power"], 4);
    EXPECT_GE (made["Burger"], 5); // patch, presets and three section menus
    EXPECT_NE (dynamic_cast<ImageActionButton*> (find ("setup_burger")), nullptr) << "the setup menu's button is a gear";
    EXPECT_GE (made["RemoveBtn"], 1);
    EXPECT_NE (dynamic_cast<StripWidget*> (find ("mod_strip")), nullptr);
}

TEST_F (ProductEditorWalk, HoveringAControlPutsItsTooltipOnTheTooltipLine)
{
    ASSERT_NE (fixture.open(), nullptr);
    auto* line = dynamic_cast<juce::Label*> (find ("tooltips"));
    ASSERT_NE (line, nullptr) << "the product script places no tooltip line";
    ASSERT_TRUE (line->isShowing());

    for (const char* name : { "undo", "save_patch", "osc1_on", "setup_burger", "panic" })
    {
        SCOPED_TRACE (name);
        auto* control = find (name);
        auto* element = control != nullptr ? Layoutable::as_element (control) : nullptr;
        ASSERT_NE (element, nullptr);
        const auto tip = element->get_tooltip();
        ASSERT_TRUE (tip.isNotEmpty());

        auto* editor = fixture.editor.get();
        // The control's centre is converted to the editor's coordinates, since the event below is
        // handed to the editor's window and not to the control.
        const auto at = editor->getLocalPoint (control, control->getLocalBounds().getCentre()).toFloat();
        // No button or key is held, so the move counts as hovering and not as a drag.
        juce::ModifierKeys::currentModifiers = {};
        // The pointer rests where a user's would: the framework may move its idea of the pointer
        // back to the display's own pointer (a fake move after a repaint), so the move is repeated
        // until the line answers.
        const auto hover = [&] {
            // Each repeated move gets a later time than the one before it.
            _time += 50;
            editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {},
                                                 juce::MouseInputSource::defaultPressure,
                                                 juce::MouseInputSource::defaultOrientation, _time);
        };
        // Every check of the condition sends another move first, then compares the line with the
        // tooltip the control itself gives.
        EXPECT_TRUE (test::run_message_loop_until ([&] { hover(); return line->getText() == tip; }, 20000))
            << "the line shows \"" << line->getText() << "\"";
    }
}

TEST_F (ProductEditorWalk, EveryTooltipOfTheShippedWindowReadsWholeOnTheTooltipLine)
{
    ASSERT_NE (fixture.open(), nullptr);
    auto* line = dynamic_cast<juce::Label*> (find ("tooltips"));
    ASSERT_NE (line, nullptr);

    // Every tooltip the window's own widgets and the pages' first panels give, each once.
    std::set<juce::String> tips;
    // A std::function, because the lambda has to call itself by name. Children are visited even
    // when their parent gives no tooltip, and hidden ones too, as visibility is not tested.
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c) {
        if (auto* element = Layoutable::as_element (&c))
            if (const auto tip = element->get_tooltip(); tip.isNotEmpty())
                tips.insert (tip);
        for (auto* child : c.getChildren())
            collect (*child);
    };
    for (const auto& tab : main_tab_list)
    {
        ASSERT_TRUE (show_page (tab.button, tab.page)) << tab.page;
        // The walk restarts from the editor for each page, so widgets shared by several pages are
        // met again; the set keeps one copy of their text.
        collect (*fixture.editor);
    }
    // Guards against a collection that found next to nothing, with which the loops below would
    // pass without testing much.
    ASSERT_GT (tips.size(), 20u);

    struct Size
    {
        int width, height;
        float min_text;
    };
    juce::StringArray faults;
    for (const auto& size : { Size { 1280, 800, 9.0f }, Size { 896, 560, 0.0f } })
    {
        fixture.editor->setSize (size.width, size.height);
        ASSERT_TRUE (test::run_message_loop_until ([&] { return fixture.editor->getWidth() == size.width; }));
        for (const auto& tip : tips)
        {
            // The text is set directly instead of by hovering, so this covers how each tooltip
            // fits the line, not how it gets there.
            line->setText (tip, juce::dontSendNotification);
            // Must come after the text is set and before the captions are read, so that they are
            // judged with this tooltip on the line.
            paint_all();
            bool drawn = false;
            for (const auto& caption : captions)
                if (caption.owner == line)
                {
                    drawn = true;
                    if (! caption.fits)
                        faults.add (juce::String (size.width) + ": cut: \"" + tip + "\" at "
                                    + juce::String (caption.font.getHeight(), 1) + " px in " + caption.area.toString());
                    if (caption.font.getHeight() < size.min_text)
                        faults.add (juce::String (size.width) + ": below 9 px: \"" + tip + "\"");
                }
            // Without this, a tooltip that produced no caption on the line would skip both checks
            // above and pass.
            if (! drawn)
                faults.add (juce::String (size.width) + ": not drawn: \"" + tip + "\"");
        }
    }
    EXPECT_TRUE (faults.isEmpty()) << faults.size() << " of " << 2 * tips.size() << ":\n" << faults.joinIntoString ("\n");
}

} // namespace product_editor_walk_test
} // namespace tlvn
