/*
 * Checks the cell that pairs a slider with a caption, from layout script to mouse press. Script
 * keys reach the cell through its named strings and floats, and updated_named_params() then
 * applies them, including the choice of the slider's style object. Further tests cover how the
 * height is shared, how selection and greying pick the caption's colour, and how binding a
 * parameter fills in caption, ids and tooltip. Most tests use bare cells without a window; only
 * the press tests open an editor and need a display.
 */
#include "widgets/labeled_slider.h"
#include "widgets/slider_styles/bar_dial_styles.h"
#include "widgets/widget_keywords.h"

#include "support/bound_widgets.h"
#include "support/colour_table.h"
#include "support/desktop_window.h"
#include "support/editor_fixture.h"
#include "support/fixed_value.h"
#include "support/log_capture.h"
#include "support/model_fixture.h"
#include "support/test_environment.h"
#include "support/virtual_display.h"
#include "ui_kit/layout_reader.h"
#include "ui_kit/ui_kit.h"
#include "ui_kit/uix_helper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace tlvn
{
namespace labeled_slider_test
{

/** Builds the kit "page" from a layout script with every widget keyword. */
struct ScriptedKit
{
    // The keywords have to be registered before the kit is built, since the reader uses them to
    // make the widgets. The stream reads the script in place without copying it, which is fine
    // because it lives only inside this constructor.
    explicit ScriptedKit (const char* script)
    {
        register_widget_keywords (reader);
        juce::MemoryInputStream in (script, std::strlen (script), false);
        reader._preprocess (in);
        reader.add (kit);
    }

    // Null both when the name is missing and when it belongs to another kind of component, so
    // tests assert on it before use.
    LabeledSlider* cell (const juce::String& name) { return dynamic_cast<LabeledSlider*> (kit._try_get_as_component (name)); }

    LayoutReader reader { 0 };
    UiKit kit { "page" };
};

TEST (LabeledSlider, ScriptKeysWriteIntoTheSliderTheLabelAndTheStyle)
{
    ScriptedKit page ("NL=page\n"
                      "    VL = rows\n"
                      "        Slider = a style = \"dial\" thick = 0.2 thick_back = 0.05 hide_label = 0.5 label_h = 0.4 "
                      "text_h = 0.6 bar_margin_w = 0.02 bar_margin_h = 0.03 bar_margin_t = 0.04 bar_margin_b = 0.05 "
                      "name = \"CAP\" grab_clr = \"g\" slider_back_clr = \"k\" bar_clr = \"b\" selected_clr = \"s\" "
                      "selected_txt_clr = \"t\" text_clr = \"c\" grab_size = 0.1 with_frame = 1 h_just = -1 v_just = 1 "
                      "ignore_sel = 1 tooltip = \"tip\"\n"
                      "        NonSelectableSlider = b\n");
    auto* a = page.cell ("a");
    ASSERT_NE (a, nullptr);
    ASSERT_NE (page.cell ("b"), nullptr);

    auto* dial = dynamic_cast<DialSliderStyle*> (a->slider->_style.get());
    ASSERT_NE (dial, nullptr);
    EXPECT_EQ (dial->thick, 0.2f);
    EXPECT_EQ (dial->thick_back, 0.05f);
    // The script does not set this key, so the style's default must still be there.
    EXPECT_EQ (dial->dial_frac, 0.8f);

    EXPECT_EQ (a->_hide_label, 0.5f);
    EXPECT_EQ (a->_label_h, 0.4f);
    EXPECT_EQ (a->label->_text_h, 0.6f);
    // The four margins end up in the slider's own layout hints: w in S, h in V, t in T and b in B.
    // The script gives each a different number so that a mix-up would show.
    EXPECT_EQ (a->slider->_hints.S, 0.02f);
    EXPECT_EQ (a->slider->_hints.V, 0.03f);
    EXPECT_EQ (a->slider->_hints.T, 0.04f);
    EXPECT_EQ (a->slider->_hints.B, 0.05f);
    EXPECT_EQ (a->label->_text, "CAP");
    EXPECT_EQ (a->slider->_grab_clr._name, "g");
    EXPECT_EQ (a->slider->_back_clr._name, "k");
    EXPECT_EQ (a->slider->_bar_clr._name, "b");
    EXPECT_EQ (a->slider->_selected_clr._name, "s");
    EXPECT_EQ (a->slider->_selected_text_clr._name, "t");
    EXPECT_EQ (a->_text_clr._name, "c");
    EXPECT_EQ (a->slider->_grab_size, 0.1f);
    EXPECT_EQ (a->slider->_frame, 1.0f);
    EXPECT_EQ (a->label->_h_just, -1.0f);
    EXPECT_EQ (a->label->_v_just, 1.0f);
    EXPECT_EQ (a->_ignore_sel, 1.0f);
    EXPECT_EQ (a->slider->get_tooltip(), "tip"); // one tooltip for the whole cell
    EXPECT_EQ (a->label->get_tooltip(), "tip");

    // The two keywords build the same class and differ in this: only `Slider` yields a cell that
    // can be selected.
    EXPECT_NE (a->get_selectable(), nullptr);
    EXPECT_EQ (page.cell ("b")->get_selectable(), nullptr);
    EXPECT_EQ (a->_instance_id, "INVALID");
    EXPECT_EQ (a->getIndexOfChildComponent (a->slider.get()), 0); // the slider above the caption
}

TEST (LabeledSlider, TheSameStyleKeyKeepsTheStyleAndANewOneResetsItsKeys)
{
    LabeledSlider cell (nullptr, false);
    // Sets one key by name: strings are tried first, then floats through a pointer to the variable
    // itself. A key found in neither is ignored, and the update runs in any case.
    const auto apply = [&] (const juce::String& key, const juce::String& value) {
        if (cell._named_strings.contains (key))
            cell._named_strings.set_value (key, value);
        else if (auto* number = cell._named_floats.get (key))
            *number = value.getFloatValue();
        cell.updated_named_params();
    };

    apply ("style", "dial");
    auto* first = cell.slider->_style.get();
    ASSERT_NE (first, nullptr);
    apply ("thick_back", "0.3");
    apply ("style", "dial");
    // The same pointer means the style was not rebuilt, which is why the 0.3 written before
    // survives the repeated key.
    EXPECT_EQ (cell.slider->_style.get(), first);
    EXPECT_EQ (dynamic_cast<DialSliderStyle*> (first)->thick_back, 0.3f);

    // Another style: its own defaults, and the keys of the old one are gone with it.
    apply ("style", "elegant_dial");
    auto* elegant = dynamic_cast<ElegantDialStyle*> (cell.slider->_style.get());
    ASSERT_NE (elegant, nullptr);
    EXPECT_EQ (elegant->thick, 0.1f);
    EXPECT_FALSE (cell._named_floats.contains ("thick_back"));
    // The map holds the address of the style's own field. Keys of a replaced style must therefore
    // leave the map, or a later write would go to freed memory.
    EXPECT_EQ (cell._named_floats.get ("thick"), &elegant->thick);
    EXPECT_TRUE (cell._named_floats.contains ("knob_alpha"));

    // A word that names no style: no style, no style keys, a red slider; the cell's own keys stay.
    apply ("style", "no such style");
    EXPECT_EQ (cell.slider->_style, nullptr);
    for (const auto* key : { "thick", "dial_frac", "knob_alpha", "knob_size" })
        EXPECT_FALSE (cell._named_floats.contains (key)) << key;
    EXPECT_TRUE (cell._named_floats.contains ("label_h"));
    EXPECT_TRUE (cell._named_strings.contains ("style"));
    cell.slider->setBounds (0, 0, 10, 10);
    juce::Image image (juce::Image::ARGB, 10, 10, true);
    {
        // The inner scope ends the Graphics before the pixel is read, so that the drawing is
        // finished by then.
        juce::Graphics g (image);
        cell.slider->paint (g);
    }
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colours::red);

    apply ("style", "bar");
    // Having had no style does not stick: the next valid word creates one again.
    EXPECT_EQ (cell.slider->_style->get_style_name(), "bar");
}

TEST (LabeledSlider, HideLabelAtExactlyOneAndLabelHeightShares)
{
    struct Case
    {
        // Inputs are the two script values; the expected heights are pixels of a cell 100 high.
        // With label_h 0.3 the caption takes 30 and the slider 70. Hiding starts at exactly 1, so
        // 0.99 still shows the caption, while 1 gives the slider all 100.
        float hide, label_h;
        bool label_shown;
        int slider_h, label_h_px;
    };
    const Case cases[] = {
        { 0.99f, 0.3f, true, 70, 30 },
        { 1.0f, 0.3f, false, 100, 0 },
        { 0.0f, 0.0f, true, 100, 0 },
        { 0.0f, 0.5f, true, 50, 50 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.hide) + " " + juce::String (c.label_h));
        LabeledSlider cell (nullptr, false);
        cell._hide_label = c.hide;
        cell._label_h = c.label_h;
        cell.setBounds (0, 0, 60, 100);
        cell.resized();
        EXPECT_EQ (cell.label->isVisible(), c.label_shown);
        EXPECT_EQ (cell.slider->getHeight(), c.slider_h);
        // A hidden caption's height is not checked, since only the slider's share matters then.
        if (c.label_shown)
        {
            EXPECT_EQ (cell.label->_hints.H, c.label_h);
            EXPECT_EQ (cell.label->getHeight(), c.label_h_px);
        }
    }
}

TEST (LabeledSlider, ABarCaptionIsIndentedLikeAHorizontalBarAndCentredUnderAVerticalOne)
{
    struct Case
    {
        int w, h;
        float just;
        int label_x;
    };
    // A side margin of 0.02 on a width of 200 is 4 px, and the caption starts at the same 4 px,
    // aligned left. On a width of 40 it is 0.8 px, which becomes 0, and the caption is centred.
    for (const auto c : { Case { 200, 40, -1.0f, 4 }, Case { 40, 200, 0.0f, 0 } })
    {
        LabeledSlider cell (nullptr, false);
        cell._style_key = "bar";
        cell.slider->_hints.S = 0.02f;
        // Setting the key alone changes nothing; this call creates the bar style that the layout
        // then depends on.
        cell.updated_named_params();
        cell.setBounds (0, 0, c.w, c.h);
        cell.resized();
        EXPECT_EQ (cell.label->_h_just, c.just) << c.w;
        EXPECT_EQ (cell.label->getX(), c.label_x) << c.w;
        EXPECT_EQ (cell.slider->getX(), 4 * c.w / 200) << c.w;
    }
}

/** Cells selected through their group, as a press on one selects it. */
class SelectionColoursTest : public ::testing::Test
{
protected:
    // Both cells join the group "slider", but only `cell` sits inside `block`, so greying the
    // block leaves `other` as it was.
    SelectionColoursTest()
    {
        block.addAndMakeVisible (inner);
        inner.addAndMakeVisible (cell);
        groups.attach_to ("slider", &cell);
        groups.attach_to ("slider", &other);
    }

    // Goes through the group rather than the cell, so the cell losing the selection is told as
    // well. Null selects nothing.
    void select (Selectable* s) { groups.get ("slider")->_the_selected.set (s); }
    juce::String caption() const { return cell.label->_text_clr._name; }

    // Declared first and so destroyed last: the groups outlive the cells attached to them.
    SelectionGroupsHolder groups;
    V_Layout block { nullptr, SizeHints() };
    juce::Component inner; // not an element: greying still reaches through it
    LabeledSlider cell { nullptr, false };
    LabeledSlider other { nullptr, false };
};

TEST_F (SelectionColoursTest, SelectionSwitchesTheCaptionUnlessGreyedOrIgnored)
{
    select (&cell);
    EXPECT_TRUE (cell.slider->_selected);
    EXPECT_EQ (caption(), "slider_selected_text");
    select (&other);
    EXPECT_FALSE (cell.slider->_selected);
    EXPECT_EQ (caption(), "slider_normal_text");

    // Greying affects only the caption's colour; the slider still records that it is selected.
    block.set_grayed_out (true);
    select (&cell);
    EXPECT_EQ (caption(), "slider_normal_text");
    EXPECT_TRUE (cell.slider->_selected);
    // Cleared while still grey, so that selecting the cell again below is a real change of
    // selection.
    select (nullptr);
    block.set_grayed_out (false);

    // A resize while selected puts the normal colour back until the selection changes again.
    select (&cell);
    cell.setBounds (0, 0, 50, 80);
    cell.resized();
    EXPECT_EQ (caption(), "slider_normal_text");
    select (&other);
    select (&cell);
    EXPECT_EQ (caption(), "slider_selected_text");

    // With this set, the caption takes the colour of the slider's bar and keeps it through
    // selecting, deselecting and resizing.
    cell._ignore_sel = 1.0f;
    cell.slider->_bar_clr._name = "my_bar";
    select (&other);
    EXPECT_EQ (caption(), "my_bar");
    select (&cell);
    EXPECT_EQ (caption(), "my_bar");
    cell.resized();
    EXPECT_EQ (caption(), "my_bar");
}

TEST (LabeledSliderBinding, CaptionAndTooltipComeFromTheCatalogueOnce)
{
    test::ModelFixture model;
    LabeledSlider cell (nullptr, true);
    // Caption and tooltip are filled in first, to show that binding replaces what the script gave.
    cell.label->set_text ("FROM SCRIPT");
    cell.set_tooltip ("from script");

    const auto gain = model.registry->get_param ("master_gain");
    cell.sync_to (gain, &model.undo_manager);
    EXPECT_EQ (cell._bound_param, gain);
    EXPECT_EQ (cell.slider->_bound_param, gain);
    EXPECT_EQ (cell.get_label_text(), "OUT");
    EXPECT_EQ (cell._type_id, "master_gain");
    EXPECT_EQ (cell._instance_id, "master_gain");
    EXPECT_EQ (cell.get_tooltip(), gain->description.tooltip);
    EXPECT_EQ (cell.slider->get_tooltip(), gain->description.tooltip);
    EXPECT_EQ (cell.label->get_tooltip(), gain->description.tooltip);

    // The same parameter again changes nothing, not even a caption set since.
    cell.set_label_text ("SHOWN VALUE");
    // Binding again returns early for the same parameter; otherwise every new sync would wipe a
    // caption that displays the value.
    cell.sync_to (gain, &model.undo_manager);
    EXPECT_EQ (cell.get_label_text(), "SHOWN VALUE");

    // A value the catalogue does not know: an empty caption, no error.
    auto stray = std::make_shared<PluginParam> (ParamDescription(), std::make_shared<test::FixedValue> ("no_such_type"), 1);
    cell.sync_to (stray, nullptr);
    EXPECT_EQ (cell.get_label_text(), "");
    EXPECT_EQ (cell._type_id, "no_such_type");
    EXPECT_EQ (cell.get_tooltip(), gain->description.tooltip); // an empty description tooltip keeps it
}

TEST (LabeledSliderBinding, AnIdTheRegistryLacksLeavesTheCellUnboundWithOneLogLine)
{
    test::ModelFixture model;
    ScriptedKit page ("NL=page\n"
                      "    VL = rows\n"
                      "        Slider = known sync_to = \"master_gain\"\n"
                      "        Slider = unknown sync_to = \"no_such_param_anywhere\"\n");
    // Capturing starts after the page is built, so only lines logged while binding are counted.
    test::LogCapture log;
    UixHelper::sync_to_state (page.kit, {}, *model.registry);

    EXPECT_EQ (page.cell ("known")->_bound_param, model.registry->get_param ("master_gain"));
    EXPECT_EQ (page.cell ("unknown")->_bound_param, nullptr);
    // Nothing half-bound remains: the slider has no link to a value either.
    EXPECT_EQ (page.cell ("unknown")->slider->_syncer, nullptr);
    int lines = 0;
    // Counts only lines that name the missing id, so unrelated log output cannot fail the test.
    for (const auto& text : log.texts())
        lines += text.contains ("no_such_param_anywhere") ? 1 : 0;
    EXPECT_EQ (lines, 1);
}

/** Cells in the kit's test editor, whose selection group "slider" a press selects. */
class CellsInAnEditorTest : public ::testing::Test
{
protected:
    // Real presses need a native window, so the editor is opened and its peer kept. The two cells
    // are placed side by side without overlapping, so a press reaches exactly one of them.
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        ASSERT_NE (fixture.open(), nullptr);
        ui = fixture.ui();
        ASSERT_NE (ui, nullptr);
        selectable = std::make_unique<LabeledSlider> (ui, true);
        fixed = std::make_unique<LabeledSlider> (ui, false);
        for (auto* cell : { selectable.get(), fixed.get() })
        {
            cell->_style_key = "elegant_dial";
            cell->updated_named_params();
        }
        ui->addAndMakeVisible (*selectable);
        ui->addAndMakeVisible (*fixed);
        selectable->setBounds (10, 10, 60, 80);
        fixed->setBounds (100, 10, 60, 80);
        peer = ui->getPeer();
        ASSERT_NE (peer, nullptr);
    }

    void TearDown() override
    {
        // The cells are children of the editor's UI and go before the fixture that owns it. After
        // a skip both pointers are null and resetting them does nothing.
        selectable.reset();
        fixed.reset();
        juce::ModifierKeys::currentModifiers = {};
    }

    void click (LabeledSlider& cell, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // A point inside the 60 px wide cell, at half its width and 20 px down, so it lands on the
        // slider and not on the caption below.
        const auto where = ui->getLocalPoint (cell.slider.get(), juce::Point<float> (30.0f, 20.0f));
        // Two seconds between clicks keep JUCE from joining them into a double click; the release
        // follows 50 ms after the press.
        time += 2000;
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, mods, 1.0f, 0.0f, time);
        // The modifiers are global state in JUCE, so they are cleared before the release, which
        // reports no buttons held.
        juce::ModifierKeys::currentModifiers = {};
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, {}, 1.0f, 0.0f, time + 50);
    }

    test::EditorFixture fixture;
    PluginUi* ui = nullptr;
    juce::ComponentPeer* peer = nullptr;
    std::unique_ptr<LabeledSlider> selectable, fixed;
    juce::int64 time = juce::Time::currentTimeMillis();
};

TEST_F (CellsInAnEditorTest, APressSelectsOnlyASelectableCell)
{
    // The editor's own group, which the cells joined without the test attaching them.
    auto group = ui->_selection_groups.get ("slider");
    click (*fixed);
    EXPECT_EQ (group->_the_selected.get(), nullptr);
    click (*fixed, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (group->_the_selected.get(), nullptr);

    click (*selectable);
    EXPECT_EQ (group->_the_selected.get(), selectable.get());
    EXPECT_TRUE (selectable->slider->_selected);

    click (*fixed);
    // Pressing a cell that cannot be selected leaves the selection alone; it does not clear it.
    EXPECT_EQ (group->_the_selected.get(), selectable.get());
}

} // namespace labeled_slider_test
} // namespace tlvn
