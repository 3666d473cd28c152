// The drawn editors of the modulation tab of the shipped editor, dragged through the window's
// peer: the main envelope's display moves the dot the pointer took and its time follows, the
// envelope's sub-preset menu keeps the dials under a typed name and brings them back, and the
// keytrack's and an expression input's curves take a point where the pointer pressed. One UNDO
// takes each drag back.

#include "modulation/linear_curve_data.h"
#include "params/float_value.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "support/product_editor_pages.h"
#include "the_plugin/the_setup.h"
#include "widgets/modulation_editors/analog_adsr_widget.h"
#include "widgets/modulation_editors/linear_curve_widget.h"
#include "widgets/text_label.h"

#include <gtest/gtest.h>

#include <functional>

namespace tlvn
{
namespace product_editor_curves_walk_test
{

using test::PagesWalk;

// Gives the tests their shared steps: reaching a parameter's value, opening a modulation page and
// pressing UNDO. Each test has to open the editor with fixture.open() before calling any of them,
// since they look up components in the open window.
class CurvesWalk : public PagesWalk
{
protected:
    // The lookup result is dereferenced unchecked, so the id has to name a registered parameter.
    // Returning a reference lets the waits below read the live value on each pass.
    FloatValue& value (const juce::String& id) { return *model()._param_registry->get_param (id)->value; }

    /** The main envelope's page. */
    juce::Component* main_envelope_page() { return show_source_page (ID::MAIN_ADSR_TYPE_ID); }

    /** The page of expression input `n`, through a click on its item. */
    juce::Component* expression_page (int n)
    {
        auto* item = dynamic_cast<ModSrcItemWidgetBase*> (find ("exp" + juce::String (n)));
        if (! show_page ("mod_btn", "mod_tab") || item == nullptr || item->get_selectable_layout() == nullptr)
            return nullptr;
        click (*item->get_selectable_layout());
        auto* tabs = mod_tab();
        // The page is fetched afresh on each pass and again for the return, so no pointer to
        // content replaced in the meantime is kept. A page that never shows its curve ends in
        // nullptr, which the caller asserts on.
        if (! test::run_message_loop_until ([&] {
                auto* page = tabs->getCurrentContentComponent();
                return page != nullptr && page->isShowing() && named_below (*page, "curve_edit") != nullptr;
            }))
            return nullptr;
        return tabs->getCurrentContentComponent();
    }

    // A missing button is not reported here; it surfaces in the caller, whose wait for the old
    // value then fails.
    void undo_once()
    {
        if (auto* undo = find ("undo"))
            click (*undo);
    }
};

TEST_F (CurvesWalk, ADragOfTheMainEnvelopesAttackDotLengthensTheAttackItsTimeShowsItAndOneUndoTakesItBack)
{
    ASSERT_NE (fixture.open(), nullptr);
    auto* page = main_envelope_page();
    ASSERT_NE (page, nullptr);
    auto* display = dynamic_cast<AnalogADSRWidget*> (named_below (*page, "adsr_display"));
    auto* time = dynamic_cast<TextLabel*> (named_below (*page, "a_time"));
    ASSERT_NE (display, nullptr);
    ASSERT_NE (time, nullptr);
    auto& attack = value ("z00_main_adsr_A");
    const float before = attack.get_value_01();
    const auto shown_before = time->getText();

    // The dot's place is worked out from the display's current values and size, so the press lands
    // on it whatever the default attack or window size is.
    const auto geometry = display->geometry_of (display->read_values(),
                                                display->drawing_area ((float) display->getWidth(), (float) display->getHeight()));
    const auto dot = geometry.dot (AnalogADSRWidget::attack_dot);
    // The move is purely horizontal: with a geometry width of 200 the dot is pulled 30 to the
    // right. The check asks only for a rise above 0.01, not for an exact mapping from distance to
    // time.
    drag (*display, dot, dot.translated (0.15f * geometry.w, 0.0f));
    EXPECT_TRUE (test::run_message_loop_until ([&] { return attack.get_value_01() > before + 0.01f; }))
        << "the attack stays at " << attack.get_value_01();
    EXPECT_TRUE (test::run_message_loop_until ([&] { return time->getText() != shown_before; }))
        << "the attack time still reads \"" << time->getText() << "\"";

    undo_once();
    // The comparison is exact, so UNDO has to bring back the very value read before the drag, not
    // one close to it.
    EXPECT_TRUE (test::run_message_loop_until ([&] { return attack.get_value_01() == before; }))
        << "one UNDO leaves the attack at " << attack.get_value_01();
}

TEST_F (CurvesWalk, TheEnvelopesSubPresetMenuKeepsTheDialsUnderATypedNameAndBringsThemBack)
{
    ASSERT_NE (fixture.open(), nullptr);
    auto* page = main_envelope_page();
    ASSERT_NE (page, nullptr);
    auto* opener = named_below (*page, "sp_label");
    ASSERT_NE (opener, nullptr);
    auto& decay = value ("z00_main_adsr_D");
    auto& sustain = value ("z00_main_adsr_S");
    decay.set_value_01_wo_um (0.3f);
    sustain.set_value_01_wo_um (0.6f);

    click (*opener);
    ASSERT_TRUE (pick_when_shown ("SAVE SUB-PRESET AS ...")) << menu_when_shown().joinIntoString (" | ");
    ASSERT_TRUE (answer_name_window ("walked swell"));
    close_menus();

    // Both dials must leave the saved 0.3 and 0.6, or the final check would pass without the menu
    // restoring anything.
    decay.set_value_01_wo_um (0.9f);
    sustain.set_value_01_wo_um (0.1f);
    click (*opener);
    // The name was typed in lower case, but the entry is looked for in capitals.
    ASSERT_TRUE (pick_when_shown ("WALKED SWELL")) << menu_when_shown().joinIntoString (" | ");
    EXPECT_TRUE (test::run_message_loop_until ([&] {
        return std::abs (decay.get_value_01() - 0.3f) < 1.0e-4f && std::abs (sustain.get_value_01() - 0.6f) < 1.0e-4f;
    })) << "decay " << decay.get_value_01() << ", sustain " << sustain.get_value_01();
    close_menus();
}

TEST_F (CurvesWalk, ADragOnTheKeytrackAndExpressionCurvesAddsAPointThatOneUndoTakesAway)
{
    ASSERT_NE (fixture.open(), nullptr);
    // Both members are functions so that a page opens only when its turn comes and the stored
    // curve is read anew at each check.
    struct Case
    {
        const char* where;
        std::function<juce::Component*()> show;
        std::function<juce::var()> stored;
    };
    const Case cases[] = {
        { "keytrack", [this] { return show_source_page (ID::KEYTRACK_TYPE_ID); },
          [this] { return strip_state()._tree.getChildWithName (ID::KEYTRACK_TYPE_ID)[ID::LINEAR_CURVE]; } },
        { "E1", [this] { return expression_page (1); },
          [this] { return model()._setups._synth_setup->get_value_tree()["E1Curve"]; } },
    };
    for (const auto& c : cases)
    {
        // Names the curve in any failure message. A failed ASSERT leaves the whole test, so a
        // keytrack page that won't open also skips E1.
        SCOPED_TRACE (c.where);
        auto* page = c.show();
        ASSERT_NE (page, nullptr);
        auto* curve = dynamic_cast<LinearCurveWidget*> (named_below (*page, "curve_edit"));
        ASSERT_NE (curve, nullptr);
        // Text is kept rather than the juce::var, because a var can share its object and would
        // then change along with the curve.
        const auto before = juce::JSON::toString (c.stored(), true);
        const int points = curve->read_curve().xs.size();

        // Below the rising line on the right: ground no point stands on.
        const auto w = (float) curve->getWidth(), h = (float) curve->getHeight();
        // y grows downwards: in a 200 by 100 widget the press is at (140, 80) and the release at
        // (140, 75), while a straight rising diagonal would pass near y = 30 there.
        drag (*curve, { 0.7f * w, 0.8f * h }, { 0.7f * w, 0.75f * h });
        EXPECT_TRUE (test::run_message_loop_until ([&] { return curve->read_curve().xs.size() == points + 1; }))
            << juce::JSON::toString (c.stored(), true);

        // One UNDO must cover both the new point and its short move. The stored curve is compared,
        // not the widget's own reading.
        undo_once();
        EXPECT_TRUE (test::run_message_loop_until ([&] { return juce::JSON::toString (c.stored(), true) == before; }))
            << juce::JSON::toString (c.stored(), true);
    }
}

} // namespace product_editor_curves_walk_test
} // namespace tlvn
