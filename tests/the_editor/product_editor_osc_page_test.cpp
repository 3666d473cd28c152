// The oscillator tab of the shipped editor as a user meets it: every dial in the drawing of its
// kind at both sizes, the read-outs while a dial is dragged, the sample area marking the half a
// dragged file would land on, the progress window of a run, and the page's menus picked through
// the window with what each pick did to the patch and to the tab shown.

#include "modulation/mod_strip_state.h"
#include "modulation/modulation_registry.h"
#include "params/float_value.h"
#include "params/param_registry.h"
#include "resynth/decomposer_widget.h"
#include "state/ids.h"
#include "state/tlvn_undo_manager.h"
#include "support/front_window.h"
#include "support/open_menu.h"
#include "support/partials_wav.h"
#include "support/product_editor_walk.h"
#include "support/test_environment.h"
#include "the_editor/sound_pages/osc_uix.h"
#include "the_plugin/the_model.h"
#include "ui_kit/file_drop_layout.h"
#include "ui_kit/slider_values_displayer.h"
#include "ui_kit/tabbed_layout.h"
#include "widgets/buttons/action_buttons.h"
#include "widgets/buttons/image_action_button.h"
#include "widgets/buttons/strip_widget.h"
#include "widgets/labeled_slider.h"
#include "widgets/modulation_editors/atv_slider.h"
#include "widgets/modulation_editors/mod_src_item_widget_base.h"
#include "widgets/slider_widget.h"
#include "widgets/text_label.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tlvn
{
namespace product_editor_osc_page_test
{

using test::ProductEditorWalk;

/** A dial of the tab and the drawing its kind of parameter gets. */
struct StyledDial
{
    // Doubles as the component name that cell() looks up and as the prefix of the dial's line in
    // the fault list.
    const char* name;
    // Compared with what get_style_name() returns; the value "tuning" also switches the test from
    // measuring a symbol to reading a caption.
    const char* style;
};

// The table drives both passes of the first test: once for the style's name, then again at each
// window size for what is really drawn. A dial added here is covered by both without further code.
constexpr StyledDial styled_dials[] = {
    // The seven transformers that pull the timbre towards an instrument's: growing dots.
    { "osc1_p0", "clr_dot" }, { "osc1_p1", "clr_dot" }, { "osc1_p3", "clr_dot" }, { "osc1_p7", "clr_dot" },
    { "osc1_p8", "clr_dot" }, { "osc1_pA", "clr_dot" }, { "osc1_brass", "clr_dot" },
    // The others each a symbol of its own.
    { "osc1_p2", "spiral" }, { "osc1_p4", "star" }, { "osc1_p5", "rose" }, { "osc1_p6", "moire_lines" },
    { "osc1_pB", "spread" }, { "osc1_wtf", "tilt" }, { "osc1_smooth", "smooth" }, { "osc1_gain", "gain" },
    { "osc1_pan", "pan" }, { "osc1_pos", "rozopos" },
    // The Rozo's own tuning, as signed numbers.
    { "rozo1_coarse", "tuning" }, { "rozo1_fine", "tuning" }, { "rozo1_oct", "tuning" },
};

/** The share of the component's pixels its own painting covers (on a clear ground). */
double inked_share (juce::Component& c)
{
    // The snapshot is painted on a transparent image as long as the component is not opaque, so
    // alpha tells ink from empty ground. An opaque component would count as fully covered.
    // Children are painted too.
    const auto image = c.createComponentSnapshot (c.getLocalBounds(), false, 1.0f);
    // Alpha above 64 of 255, about a quarter, counts as ink, which leaves out the faintest
    // anti-aliased edges.
    int inked = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            inked += image.getPixelAt (x, y).getAlpha() > 64 ? 1 : 0;
    // A component without a size gives an empty image; it reports 0 instead of dividing by zero,
    // and so fails a minimum-share check.
    const int all = image.getWidth() * image.getHeight();
    return all > 0 ? double (inked) / double (all) : 0.0;
}

// Adds to the walk the lookups and mouse gestures that the tests below share. Gestures go through
// the editor window rather than calling a widget's handler, so hit-testing and event routing are
// exercised as well.
class OscPageWalk : public ProductEditorWalk
{
protected:
    TheModel& model() { return fixture.instance.model(); }

    // Null both when no component has the name and when it is of another type, so callers must
    // check before they use it.
    LabeledSlider* cell (const juce::String& name) const { return dynamic_cast<LabeledSlider*> (find (name)); }

    std::shared_ptr<PluginParam> param (const juce::String& id)
    {
        return model().get_param_registry()->get_param (id);
    }

    // Counts by destination whatever the source, so a test can tell that a modulation from some
    // other source is gone, which looking up one source and destination pair would not show.
    int modulations_of (const juce::String& destination)
    {
        int count = 0;
        // The map is walked directly, and entries may hold null, hence the test before
        // destination_id is read.
        const auto& registry = *model()._modulation_registry;
        for (auto it = registry._map.begin(); it != registry._map.end(); ++it)
            if (it.getValue() != nullptr && it.getValue()->destination_id == destination)
                ++count;
        return count;
    }

    /** Right-clicks `target` through the window and picks `entry` in the menu that opens. */
    ::testing::AssertionResult pick_from_menu_of (const juce::String& target, const juce::String& entry)
    {
        // Each failure below returns its own message, so ASSERT_TRUE at the call tells whether the
        // target, the entry, the pick or the closing went wrong.
        auto* c = find (target);
        if (c == nullptr)
            return ::testing::AssertionFailure() << "no " << target;
        // The click only starts things off: the menu is looked for while the message loop runs, as
        // it need not be open when this call returns.
        click (*c, juce::ModifierKeys::rightButtonModifier);
        if (! test::run_message_loop_until ([&] { return test::open_menu_texts().contains (entry); }))
            return ::testing::AssertionFailure() << "the menu of " << target << " has no " << entry << ": "
                                                 << test::open_menu_texts().joinIntoString (", ");
        if (! test::pick_in_open_menu (entry))
            return ::testing::AssertionFailure() << "could not pick " << entry;
        // Waiting for the menu to close keeps its entries from being taken for those of the next
        // menu, which matters where a test picks several times in a row.
        if (! test::run_message_loop_until ([] { return test::open_menu_items().empty(); }))
            return ::testing::AssertionFailure() << "the menu stayed open";
        return ::testing::AssertionSuccess();
    }

    /** Presses the mouse on `knob` through the window, drags it down by 30 px and runs `while_held`
        before letting go. */
    void drag (juce::Component& knob, const std::function<void()>& while_held)
    {
        auto* editor = fixture.editor.get();
        // The start is worked out once, in the editor's coordinates. Later positions are offsets
        // from it, so the gesture stays the same even if the knob moves or repaints while held.
        const auto from = editor->getLocalPoint (&knob, knob.getLocalBounds().getCentre()).toFloat();
        const auto held = juce::ModifierKeys::leftButtonModifier;
        // The pointer first arrives with no button down, then presses at the same spot, as a real
        // mouse would.
        mouse_at (from, {});
        mouse_at (from, held);
        // Five moves of 6 px, at 6, 12, 18, 24 and 30 px below the start, so the knob sees a drag
        // under way and not a single jump.
        for (int step = 1; step <= 5; ++step)
            mouse_at (from + juce::Point<float> (0.0f, 6.0f * (float) step), held);
        // Runs with the button still down; whatever shows only during a drag has to be read inside
        // this callback.
        while_held();
        // The release is at the last dragged position, 30 px down, so it adds no movement and the
        // value read afterwards is the one shown while held.
        mouse_at (from + juce::Point<float> (0.0f, 30.0f), {});
        // The modifiers are a global of JUCE; resetting them keeps a button from seeming held in
        // what runs next.
        juce::ModifierKeys::currentModifiers = {};
    }
};

TEST_F (OscPageWalk, EachDialDrawsTheSymbolOfItsKindLegiblyInsideItsCellAtBothSizes)
{
    ASSERT_NE (fixture.open(), nullptr);
    ASSERT_TRUE (show_page ("osc1_btn", "osc1_tab"));

    // Faults are gathered and reported together at the end, so one run names all the dials that
    // are wrong instead of stopping at the first.
    juce::StringArray faults;
    for (const auto& dial : styled_dials)
    {
        auto* c = cell (dial.name);
        if (c == nullptr)
            faults.add (juce::String ("no slider ") + dial.name);
        else if (c->slider->_style == nullptr || c->slider->_style->get_style_name() != dial.style)
            faults.add (juce::String (dial.name) + " draws as "
                        + (c->slider->_style != nullptr ? c->slider->_style->get_style_name() : juce::String ("nothing"))
                        + ", not " + dial.style);
    }

    // The setup menu's button is the gear, the one place the script shows it.
    auto* setup = find ("setup_burger");
    // The cast of a null pointer is null, so a missing button and one of another type both end in
    // the first fault.
    auto* gear = dynamic_cast<ImageActionButton*> (setup);
    if (gear == nullptr || ! gear->_off_image.isValid())
        faults.add ("the setup menu's button is no gear");
    else if (! gear->isShowing())
        faults.add ("the gear does not show");

    // A window size with the smallest text height and symbol side accepted there, both in pixels.
    struct Size
    {
        int width, height;
        float min_text;
        double min_symbol_px;
    };
    // The small window is 0.7 of the large one (1280 to 896, 800 to 560), and the symbol limit
    // shrinks with it, from 40 to 28 px. A text limit of 0 switches the height check off there,
    // while the check that the text is whole remains.
    for (const auto& size : { Size { 1280, 800, 9.0f, 40.0 }, Size { 896, 560, 0.0f, 28.0 } })
    {
        fixture.editor->setSize (size.width, size.height);
        // The layout must have settled at the new size before anything is measured.
        ASSERT_TRUE (test::run_message_loop_until ([&] { return fixture.editor->getWidth() == size.width; }));
        const auto at = juce::String (size.width) + ": ";
        // Must come before the loop: the captions read there are recorded while painting, and have
        // to stem from this size.
        paint_all();
        for (const auto& dial : styled_dials)
        {
            auto* c = cell (dial.name);
            // Already reported by the first loop as missing or drawing nothing; skipping avoids a
            // second report and a null access.
            if (c == nullptr || c->slider->_style == nullptr)
                continue;
            auto& knob = *c->slider;
            // The knob's bounds are relative to its parent, so they compare directly with the
            // cell's local bounds. The empty case is asked for separately because a knob of no
            // size draws nothing and should not pass as fitting.
            if (! c->getLocalBounds().contains (knob.getBounds()) || knob.getBounds().isEmpty())
                faults.add (at + dial.name + " leaves its cell: " + knob.getBounds().toString() + " in "
                            + c->getLocalBounds().toString());
            const auto area = c->slider->_style->area;
            // Half a pixel of slack allows for a drawing area in fractions against slider bounds
            // in whole pixels.
            if (! knob.getLocalBounds().toFloat().expanded (0.5f).contains (area))
                faults.add (at + dial.name + " draws outside its slider: " + area.toString());

            if (juce::String (dial.style) == "tuning")
            {
                // The number is its caption: whole, and large enough to read.
                bool drawn = false;
                // Captions of the whole window are in the list, so they are matched by owner;
                // without a match the dial shows no number.
                for (const auto& caption : captions)
                    if (caption.owner == &knob)
                    {
                        drawn = true;
                        if (! caption.fits || caption.font.getHeight() < size.min_text)
                            faults.add (at + dial.name + " reads \"" + caption.text + "\" at "
                                        + juce::String (caption.font.getHeight(), 1) + " px, "
                                        + (caption.fits ? "whole" : "cut"));
                    }
                if (! drawn)
                    faults.add (at + dial.name + " shows no number");
                // A number has no symbol to measure, so the size and ink checks below do not
                // apply.
                continue;
            }
            // The shorter side counts, so a wide but flat area does not pass.
            if (juce::jmin (area.getWidth(), area.getHeight()) < size.min_symbol_px)
                faults.add (at + dial.name + " is a symbol of " + juce::String (area.getWidth(), 1) + " px");
            // Two percent is a low bar meant for blank drawings: on a knob of 40 by 40 px it asks
            // for 32 inked pixels out of 1600.
            if (inked_share (knob) < 0.02)
                faults.add (at + dial.name + " draws next to nothing");
        }
        write_screen (juce::String ("osc1_tab") + (size.width == 1280 ? "" : "_small"));
    }
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

TEST_F (OscPageWalk, ThePositionShowsItsValueWhileDraggedAndItsNameAgainAfter)
{
    ASSERT_NE (fixture.open(), nullptr);
    ASSERT_TRUE (show_page ("osc1_btn", "osc1_tab"));
    auto* pos = cell ("osc1_pos");
    ASSERT_NE (pos, nullptr);
    ASSERT_EQ (pos->label->getText(), "POS");

    // Filled inside the drag and checked after it, so a failed expectation cannot leave the
    // gesture half done.
    juce::String while_held;
    drag (*pos->slider, [&] {
        // The result of the wait is not needed: if the label never changes, while_held stays "POS"
        // and the EXPECT_NE below fails.
        test::run_message_loop_until ([&] { return pos->label->getText() != "POS"; });
        while_held = pos->label->getText();
    });
    const auto p = param ("osc1_pos");
    ASSERT_NE (p, nullptr);
    // The parameter's own text, as the host shows it.
    EXPECT_EQ (while_held, SliderValuesDisplayer::create_normal_conversion_function (pos) (p->value->get_ranged_value()));
    EXPECT_NE (while_held, "POS");
    EXPECT_TRUE (test::run_message_loop_until ([&] { return pos->label->getText() == "POS"; }))
        << "after the release it reads " << pos->label->getText();
}

TEST_F (OscPageWalk, SetAndUseLfoFromThePageMenuEndsOnTheModulationTabWithThatLfosPage)
{
    ASSERT_NE (fixture.open(), nullptr);
    ASSERT_TRUE (show_page ("osc1_btn", "osc1_tab"));
    const auto lfos = model().get_all_active_lfo_vts();
    // Guards the access to lfos[1] just below.
    ASSERT_GE (lfos.size(), 2);
    // Not the first LFO, so that a page that merely shows the first does not pass.
    const auto lfo = lfos[1];
    const int n = lfo[ID::MOD_SRC_INDEX];
    const auto source = lfo[ID::OBJECT_ID].toString();
    auto& registry = *model()._modulation_registry;
    // A modulation from the first LFO is put on the position beforehand. The menu item has to
    // clear it away, which the count of one further down proves; without it that count would say
    // little.
    registry.user_action_create_modulation (lfos[0][ID::OBJECT_ID].toString(), "osc1_pos", 0.4f, true);

    ASSERT_TRUE (pick_from_menu_of ("osc1_rozo_pos", "SET AND USE LFO " + juce::String (n)));

    auto* tabs = main_tabs();
    auto* mod_tab = dynamic_cast<TabbedLayout*> (find ("mod_tab"));
    ASSERT_NE (mod_tab, nullptr);
    // Four things must hold together: the main tab, the modulation page named after the LFO, a
    // content component, and that component being visible. The tab names alone could change while
    // the page is still hidden.
    const auto lfo_page_shown = [&] {
        auto* page = mod_tab->getCurrentContentComponent();
        return tabs->getCurrentTabName() == "mod_tab" && mod_tab->getCurrentTabName() == source && page != nullptr
               && page->isShowing();
    };
    EXPECT_TRUE (test::run_message_loop_until (lfo_page_shown))
        << "main tab " << tabs->getCurrentTabName() << ", modulation page " << mod_tab->getCurrentTabName();
    // The stored state must agree with the tabs on screen, both for the main tab's button and for
    // the selected source.
    EXPECT_EQ (model()._uix_state._main_tab_button._value, "mod_btn");
    EXPECT_EQ (model()._mod_strip_state->_selected_mod_src_uuid.get(), source);

    // The LFO alone moves the position, at full depth, unipolar and per voice.
    EXPECT_EQ (modulations_of ("osc1_pos"), 1);
    // With the count of one above, finding this pair shows that the one modulation left is the
    // picked LFO's.
    const auto modulation = registry.get_modulation (source, "osc1_pos");
    ASSERT_NE (modulation, nullptr);
    EXPECT_FLOAT_EQ (modulation->depth->get_ranged_value(), 1.0f);
    // The LFO's own index builds the parameter ids: an index of 2 gives cfo2_BIPOLAR and
    // cfo2_POLY.
    const auto prefix = "cfo" + juce::String (n);
    EXPECT_FLOAT_EQ (param (prefix + "_BIPOLAR")->value->get_value_01(), 0.0f);
    EXPECT_FLOAT_EQ (param (prefix + "_POLY")->value->get_value_01(), 1.0f);
    write_screen ("osc1_set_and_use_lfo");
}

/** A transformer item of the page menu: what it is called, the undo step it makes. */
struct TransformerAction
{
    const char* entry;
    // Matched against the undo manager's description, which is how the test knows that the action
    // has run.
    const char* undo_step;
};

// Both items run over the same prepared patch, and each must leave alone what the other changes:
// RESET moves the values and keeps the modulations, REMOVE ALL MODS does the reverse.
TEST_F (OscPageWalk, ThePageMenusTransformerItemsResetTheDialsOrTakeTheirModulationsAndStayOnTheTab)
{
    ASSERT_NE (fixture.open(), nullptr);
    ASSERT_TRUE (show_page ("osc1_btn", "osc1_tab"));
    auto& registry = *model()._modulation_registry;
    const auto lfo = model().get_all_active_lfo_vts()[0][ID::OBJECT_ID].toString();
    ASSERT_TRUE (lfo.isNotEmpty());
    // A sample of the dials the items act on; osc1_chain_mix is modulated as well, as the control
    // that neither item may touch.
    const juce::StringArray cockpit { "osc1_p0", "osc1_p5", "osc1_pos", "osc1_gain", "osc1_pan", "osc1_smooth" };

    for (const auto& action : { TransformerAction { "RESET", "Reset cockpit for OSC 1" },
                                TransformerAction { "REMOVE ALL MODS", "Remove Cockpit-modulations for Cockpit 1" } })
    {
        SCOPED_TRACE (action.entry);
        // Every dial away from its default and modulated, and one dial outside the cockpit too.
        for (const auto& id : cockpit)
        {
            auto p = param (id);
            ASSERT_NE (p, nullptr) << id;
            // Picks the far side of the range, so the value is at least 0.4 from its default: a
            // default of 0.5 goes to 0.9, a default of 1.0 to 0.1. A reset that did nothing would
            // therefore show.
            p->value->set_value_01_wo_um (p->description.default_01 > 0.5f ? 0.1f : 0.9f);
            registry.user_action_create_modulation (lfo, id, 0.5f, true);
        }
        registry.user_action_create_modulation (lfo, "osc1_chain_mix", 0.5f, true);
        // Read back before the pick, so the later comparison is with what the parameter really
        // holds.
        const auto moved = param ("osc1_p0")->value->get_value_01();

        ASSERT_TRUE (pick_from_menu_of ("osc1_rozo_pos", action.entry));
        // The pick takes effect through the message loop; checking the values before the undo step
        // appears could read the old state.
        ASSERT_TRUE (test::run_message_loop_until (
            [&] { return model().get_undo_manager()->getUndoDescription() == action.undo_step; }))
            << model().get_undo_manager()->getUndoDescription();

        const bool reset = juce::String (action.entry) == "RESET";
        for (const auto& id : cockpit)
        {
            const auto p = param (id);
            if (reset)
                EXPECT_FLOAT_EQ (p->value->get_value_01(), p->description.default_01) << id;
            // One modulation was made for each dial, so one must be left after RESET and none
            // after REMOVE ALL MODS.
            EXPECT_EQ (modulations_of (id), reset ? 1 : 0) << id;
        }
        if (! reset)
            EXPECT_FLOAT_EQ (param ("osc1_p0")->value->get_value_01(), moved) << "the dials stay where they were";
        EXPECT_NE (registry.get_modulation (lfo, "osc1_chain_mix"), nullptr) << "the chain is no transformer";
        EXPECT_EQ (main_tabs()->getCurrentTabName(), "osc1_tab");
        // Clears the dials for the next round; after RESET their modulations are still there and
        // would otherwise carry over.
        for (const auto& id : cockpit)
            registry.user_action_remove_modulations_for_param (id);
    }
}

/** An entry of the FM ratio's value menu and the ratio it sets. */
struct RatioPick
{
    const char* entry;
    float ratio;
};

TEST_F (OscPageWalk, TheFmRatiosValueMenuSetsTheRatioItNames)
{
    ASSERT_NE (fixture.open(), nullptr);
    ASSERT_TRUE (show_page ("osc1_btn", "osc1_tab"));
    const auto bright = param ("osc1_p5");
    ASSERT_NE (bright, nullptr);
    ASSERT_EQ (cell ("osc1_p5")->label->getText(), "BRIGHT");

    // A decimal, a fraction, a negative and a negative fraction, so the sign and the slash are
    // both covered. Neighbours differ, so a pick without effect would leave the previous ratio and
    // fail.
    for (const auto& pick : { RatioPick { "2.5", 2.5f }, RatioPick { "1/3", 1.0f / 3.0f }, RatioPick { "-4", -4.0f },
                              RatioPick { "-2/3", -2.0f / 3.0f } })
    {
        SCOPED_TRACE (pick.entry);
        ASSERT_TRUE (pick_from_menu_of ("osc1_p5", pick.entry));
        // Compared within 0.0001, since thirds have no exact float and the value may pass through
        // the parameter's range conversion.
        EXPECT_TRUE (test::run_message_loop_until (
            [&] { return std::abs (bright->value->get_ranged_value() - pick.ratio) < 1e-4f; }))
            << "the ratio is " << bright->value->get_ranged_value();
    }
}

/** The colour farthest from `ground` among the pixels of `area`. */
juce::Colour ink_of (const juce::Image& image, juce::Rectangle<int> area, juce::Colour ground)
{
    juce::Colour ink = ground;
    // Starting at -1 lets the first pixel win even when it equals the ground. An empty area
    // returns the ground itself, which gives a contrast of 1 and fails the legibility checks.
    int farthest = -1;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Sum of the three channel differences, from 0 to 765; alpha is left out.
            const int d = std::abs (c.getRed() - ground.getRed()) + std::abs (c.getGreen() - ground.getGreen())
                          + std::abs (c.getBlue() - ground.getBlue());
            if (d > farthest)
            {
                farthest = d;
                ink = c;
            }
        }
    return ink;
}

/** The contrast of two colours as readers perceive it: 1 for equal, 21 for black on white. */
double contrast (juce::Colour a, juce::Colour b)
{
    // Relative luminance from 0 to 1: each sRGB channel is made linear first, then weighted by how
    // bright the eye finds it.
    const auto luminance = [] (juce::Colour c) {
        const auto lin = [] (juce::uint8 v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin (c.getRed()) + 0.7152 * lin (c.getGreen()) + 0.0722 * lin (c.getBlue());
    };
    const double la = luminance (a), lb = luminance (b);
    // Lighter over darker, so the order of the arguments does not matter, and the 0.05 keeps black
    // from dividing by zero. Grey 128 has a luminance of about 0.216, so on white it gives 1.05 /
    // 0.266, about 3.9, and misses a limit of 4.5.
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

/** Pixels of `area` clearly off `ground`. */
int marked_pixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour ground)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // The limit is strict: 30 off in each channel sums to 90 and does not count, 31 in
            // each gives 93 and does.
            n += std::abs (c.getRed() - ground.getRed()) + std::abs (c.getGreen() - ground.getGreen())
                             + std::abs (c.getBlue() - ground.getBlue())
                         > 90
                     ? 1
                     : 0;
        }
    return n;
}

TEST_F (OscPageWalk, AFileDraggedOverTheSampleAreaMarksOnlyTheHalfItWouldLandOnLegibly)
{
    ASSERT_NE (fixture.open(), nullptr);
    ASSERT_TRUE (show_page ("osc1_btn", "osc1_tab"));
    auto* zone = dynamic_cast<File2DropLayout*> (find ("osc1_layout"));
    ASSERT_NE (zone, nullptr);
    // The drag is fed in at the window's peer, where the system delivers it, so finding the target
    // under the pointer is part of the test.
    auto* peer = fixture.editor->getPeer();
    ASSERT_NE (peer, nullptr);
    test::TempFolder folder;
    const auto file = test::write_partials_wav (folder.file ("drag.wav"), { { 220.0f } });

    for (const bool right : { false, true })
    {
        SCOPED_TRACE (right ? "over the right half" : "over the left half");
        // The middle of a half: on a width of 400 that is x = 100 on the left and 300 on the
        // right.
        const auto local = juce::Point<int> (zone->getWidth() * (right ? 3 : 1) / 4, zone->getHeight() / 2);
        const auto on_screen = zone->localPointToGlobal (local);
        // The real pointer goes to the same spot as the drag info, so code that asks either one
        // gets the same half.
        test::move_pointer (on_screen);
        ASSERT_TRUE (test::run_message_loop_until ([&] { return juce::Desktop::getMousePosition() == on_screen; }));
        juce::ComponentPeer::DragInfo info;
        info.files.add (file.getFullPathName());
        // The peer expects a position in the coordinates of its own component, not those of the
        // sample area.
        info.position = fixture.editor->getLocalPoint (zone, local);
        ASSERT_TRUE (peer->handleDragMove (info)) << "the sample area does not take the file";
        ASSERT_TRUE (zone->_drag_is_over);

        // Taken while the drag is still over the area, since the marking belongs to that state;
        // the exit below ends it, and the checks then work on the picture.
        const auto picture = zone->createComponentSnapshot (zone->getLocalBounds(), true, 1.0f);
        write_screen (right ? "osc1_tab_dragging_right" : "osc1_tab_dragging_left");
        peer->handleDragExit (info);
        ASSERT_FALSE (zone->_drag_is_over);

        // A pixel just inside the corner stands for the background; every comparison below is made
        // against it.
        const auto ground = picture.getPixelAt (1, 1);
        const int half = picture.getWidth() / 2;
        // With an odd width the right half takes the extra column: 401 splits into 200 and 201,
        // leaving no gap.
        const juce::Rectangle<int> halves[] = { { 0, 0, half, picture.getHeight() },
                                                { half, 0, picture.getWidth() - half, picture.getHeight() } };
        const auto& pointed = halves[right ? 1 : 0];
        const auto& other = halves[right ? 0 : 1];
        const auto pointed_ink = ink_of (picture, pointed, ground);
        const auto other_ink = ink_of (picture, other, ground);
        EXPECT_GE (contrast (pointed_ink, ground), 4.5)
            << "the prompt under the pointer, " << pointed_ink.toDisplayString (false) << " on "
            << ground.toDisplayString (false) << ", does not read";
        // A ratio between the halves and not a fixed limit for the other one, whose prompt may
        // stay faintly visible.
        EXPECT_GE (contrast (pointed_ink, ground), 2.0 * contrast (other_ink, ground))
            << "the other half's prompt, " << other_ink.toDisplayString (false) << ", is marked as much";
        // The circle: marks at the half's outer edges, beside the prompt's box, in the pointed
        // half only.
        const auto band = [&] (const juce::Rectangle<int>& h) { return h.withWidth (5); };
        // withWidth keeps the left edge, so a band is the five leftmost columns of its half: 0 to
        // 4 and 200 to 204 on a width of 400.
        EXPECT_GT (marked_pixels (picture, band (pointed), ground), 0) << "no circle under the pointer";
        EXPECT_EQ (marked_pixels (picture, band (other), ground), 0) << "a circle in the other half";
    }
}

TEST_F (OscPageWalk, TheRunsProgressWindowShowsItsPercentageLegiblyOverAVisibleTrack)
{
    ASSERT_NE (fixture.open(), nullptr);
    ASSERT_TRUE (show_page ("osc1_btn", "osc1_tab"));
    auto* page = fixture.page<OscUix>();
    ASSERT_NE (page, nullptr);
    test::TempFolder folder;
    const auto file = test::write_partials_wav (folder.file ("run.wav"), { { 220.0f, 440.0f } });

    juce::StringArray faults;
    // Separates "the window was examined" from "the run ended"; a run that ends without the window
    // being seen must not pass.
    bool seen = false;
    // Set before the run starts so that its first showing is caught. The callback captures locals
    // by reference and therefore must not outlive this test's body.
    page->_tested_run_shown = [&] (DecomposerWidget& job) {
        auto* window = job.getAlertWindow();
        if (window == nullptr)
            return;
        juce::ProgressBar* bar = nullptr;
        for (auto* child : window->getChildren())
            if (auto* b = dynamic_cast<juce::ProgressBar*> (child))
                bar = b;
        if (bar == nullptr)
        {
            // Returns with seen still false, so the wait below fails as well.
            faults.add ("the window has no bar");
            return;
        }
        seen = true;
        // The bar as it first shows, before the run has done much of its work.
        captions.clear();
        // Painting the window also records its captions, which is why the list is emptied just
        // before.
        const auto picture = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
        bool text_drawn = false;
        for (const auto& caption : captions)
            if (caption.owner == bar)
            {
                text_drawn = true;
                if (caption.font.getHeight() < 9.0f || ! caption.fits)
                    faults.add ("the percentage \"" + caption.text + "\" is "
                                + juce::String (caption.font.getHeight(), 1) + " px" + (caption.fits ? "" : ", cut"));
            }
        if (! text_drawn)
            faults.add ("the bar shows no percentage");

        const auto in_bar = bar->getBounds();
        const auto ground = picture.getPixelAt (in_bar.getX() - 4, in_bar.getCentreY());
        // One bar height in from the right end, clear of a rounded end and of the part filled so
        // early in the run. A bar ending at x = 320 and 24 px high is sampled at x = 296.
        const auto track = picture.getPixelAt (in_bar.getRight() - in_bar.getHeight(), in_bar.getCentreY());
        if (contrast (track, ground) < 1.2)
            faults.add ("the track, " + track.toDisplayString (false) + ", does not show on "
                        + ground.toDisplayString (false));
        // A box three bar heights wide around the centre, where the percentage stands; the colour
        // farthest from the track there is taken as the text's.
        const auto text_ink = ink_of (picture, in_bar.withSizeKeepingCentre (in_bar.getHeight() * 3, in_bar.getHeight()),
                                      track);
        if (contrast (text_ink, track) < 4.5)
            faults.add ("the percentage, " + text_ink.toDisplayString (false) + ", does not read on "
                        + track.toDisplayString (false));
        if (screens_wanted())
        {
            auto whole = paint_all();
            juce::Graphics g (whole);
            // The window is not part of the editor's painting, so it is pasted in at its offset
            // from the editor on screen.
            const auto at = window->getScreenPosition() - fixture.editor->getScreenPosition();
            g.drawImageAt (picture, at.x, at.y);
            write_picture ("osc1_progress_window", whole);
        }
    };
    page->decompose (file, 1, false);
    // Waits for the job to be gone too, so no run is still working on the temporary file when the
    // folder goes out of scope.
    EXPECT_TRUE (test::run_message_loop_until ([&] { return seen && page->_job == nullptr; }));
    // Drops the callback before the locals it refers to go out of scope.
    page->_tested_run_shown = nullptr;
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

TEST_F (OscPageWalk, ASourcesDepthDialShowsTheDepthInPlaceOfItsNameWhileDragged)
{
    ASSERT_NE (fixture.open(), nullptr);
    ASSERT_TRUE (show_page ("osc1_btn", "osc1_tab"));
    auto* saw = cell ("osc1_p0");
    ASSERT_NE (saw, nullptr);
    // The dial has to be selected first, so that the source's depth dial has a destination to set.
    click (*saw->label);
    ASSERT_TRUE (test::run_message_loop_until ([&] {
        return fixture.ui()->_selection_groups.get ("slider")->_the_selected.get() == saw;
    })) << "the click did not select the dial";

    auto* strip = dynamic_cast<StripWidget*> (find ("mod_strip"));
    ASSERT_NE (strip, nullptr);
    ASSERT_GT (strip->num_items(), 0);
    auto* item = dynamic_cast<ModSrcItemWidgetBase*> (strip->get_item (0));
    ASSERT_NE (item, nullptr);
    auto* atv = item->get_atv();
    auto* name = dynamic_cast<TextLabel*> (item->get_item_kit()._try_get_as_component ("label"));
    ASSERT_NE (atv, nullptr);
    ASSERT_NE (name, nullptr);
    // Kept from before the drag, to notice the change of text and later the return of the name.
    const auto source_name = name->_text;
    ASSERT_TRUE (source_name.isNotEmpty());

    juce::String while_held;
    bool fits = false;
    drag (*atv, [&] {
        // As with the position dial, a wait that runs out shows up later, when the text is
        // compared with the depth.
        test::run_message_loop_until ([&] { return name->_text != source_name; });
        while_held = name->_text;
        // Painted with the button still down, so the recorded caption is the depth and not the
        // name that comes back on release.
        paint_all();
        for (const auto& caption : captions)
            if (caption.owner == name)
                fits = caption.fits && caption.font.getHeight() >= 9.0f;
    });
    // Dragged down: a negative depth, as the dial now shows it.
    EXPECT_EQ (while_held, juce::String (juce::roundToInt (100.0 * atv->getValue())) + " %");
    // The sign is checked on its own, because the text comparison above would also hold for a dial
    // that had not moved: 0 reads "0 %" on both sides, while -0.15 reads "-15 %".
    EXPECT_LT (atv->getValue(), 0.0);
    EXPECT_TRUE (fits) << "\"" << while_held << "\" does not read whole in the name's place";
    EXPECT_TRUE (test::run_message_loop_until ([&] { return name->_text == source_name; }))
        << "after the release the item reads " << name->_text;
}

} // namespace product_editor_osc_page_test
} // namespace tlvn
