/*
 * Tests the items of the modulation source strip: the names and labels derived from a source's
 * value tree, and the widgets built from the layout script. The naming tests call static functions
 * on small trees and need no display. The widget tests build items on an open product editor and
 * drive them by changing a tree property, the hover state or the shared selection group, then read
 * back the label's text and the names of the colours in use. An item's selection always runs
 * through its selectable layout, which is what the group stores.
 */
#include "modulation/mod_src_exp.h"
#include "state/ids.h"
#include "support/bound_widgets.h"
#include "support/editor_fixture.h"
#include "support/test_environment.h"
#include "widgets/modulation_editors/atv_slider.h"
#include "widgets/modulation_editors/mod_src_exp_item_widget.h"
#include "widgets/modulation_editors/mod_src_value_widget.h"
#include "widgets/modulation_editors/mod_src_widget.h"
#include "widgets/text_label.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tlvn
{
namespace mod_src_widget_test
{

juce::ValueTree source_tree (const juce::String& type, juce::var index = {})
{
    juce::ValueTree tree { juce::Identifier (type) };
    // An index left void is not written at all, so the tree has no such property, which differs
    // from an index of 0. The null undo manager keeps the change out of any history.
    if (! index.isVoid())
        tree.setProperty (ID::MOD_SRC_INDEX, index, nullptr);
    return tree;
}

juce::ValueTree midi_tree (int index, int kind, juce::var cc = {})
{
    auto tree = source_tree ("MIDI", index);
    tree.setProperty (ID::MIDI_SOURCE_TYPE_ID, kind, nullptr);
    // Without a controller number the property stays absent, as for the kinds that do not use one.
    if (! cc.isVoid())
        tree.setProperty (ID::MIDI_CC_NUM_TYPE_ID, cc, nullptr);
    return tree;
}

TEST (ModSrcWidgetNames, KindsAreSpelledOutAndNumberedWhenTheyExistSeveralTimes)
{
    struct Case
    {
        juce::ValueTree tree;
        const char* name;
    };
    // The type's own name is not always shown: "CFO" reads "LFO" and "STRIKE" reads "VELOCITY". An
    // index alone does not bring a number either: MAIN_ADSR and KEYTRACK have index 1 and show
    // none, while MATH with the same index shows "MATH 1".
    const Case cases[] = {
        { source_tree ("MAIN_ADSR", 1), "MAIN ADSR" },
        { source_tree ("KEYTRACK", 1), "KEYTRACK" },
        { source_tree ("ADSR", 2), "ADSR 2" },
        { source_tree ("CFO", 12), "LFO 12" },
        { source_tree ("EXP", 3), "EXP 3" },
        { source_tree ("MATH", 1), "MATH 1" },
        { source_tree ("MOD", 4), "MOD 4" },
        { source_tree ("STRIKE"), "VELOCITY" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ModSrcWidget::item_name (c.tree), c.name) << c.tree.getType().toString();
}

TEST (ModSrcWidgetNames, ControllerLabelsUseTheControllerNamesInCapitals)
{
    struct Case
    {
        juce::var cc;
        const char* label;
    };
    // Valid numbers run from 1 to 127, so 0, 128 and a void value are all invalid. A number stored
    // as text, "64", works like the number. Controller 127 has no name to add in brackets, and 1
    // is shown by its name alone.
    const Case cases[] = {
        { 0, "INVALID CC" },   { 128, "INVALID CC" },         { {}, "INVALID CC" },
        { 67, "CC 67 (SOFT PEDAL)" }, { 127, "CC 127" }, { 1, "MODWHEEL" }, { "64", "CC 64 (SUS PEDAL)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ModSrcWidget::cc_label (c.cc), c.label) << c.cc.toString();
}

TEST (ModSrcWidgetNames, MidiLabelsNameTheInputShortly)
{
    struct Case
    {
        juce::ValueTree tree;
        const char* label;
    };
    // The number after MIDI is the source's index, the one after CC the controller. These labels
    // leave out controller names, except that controller 1 becomes "MODW": index 1 with controller
    // 3 reads "MIDI 1 - CC 3". Controller 0 is invalid here too.
    const Case cases[] = {
        { midi_tree (4, ModSrcMidiBase::pitchbend), "MIDI 4 - PB" },
        { midi_tree (2, ModSrcMidiBase::cc, 74), "MIDI 2 - CC 74" },
        { midi_tree (1, ModSrcMidiBase::velocity), "MIDI 1 - VEL" },
        { midi_tree (3, ModSrcMidiBase::pressure), "MIDI 3 - PRESS" },
        { midi_tree (1, ModSrcMidiBase::cc, 1), "MIDI 1 - MODW" },
        { midi_tree (1, ModSrcMidiBase::cc, 3), "MIDI 1 - CC 3" },
        { midi_tree (2, ModSrcMidiBase::slide), "MIDI 2 - SLIDE" },
        { midi_tree (2, ModSrcMidiBase::cc, 0), "MIDI 2 - invalid CC" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ModSrcWidget::midi_label (c.tree), c.label);
}

TEST (ModSrcExpItemTooltips, OnlyTheThreeExpressionItemsExplainThemselves)
{
    EXPECT_TRUE (ModSrcExpItemWidget::label_tooltip ("E1").startsWith ("Expression 1 - this is modulation source for NOTE-ONSET"));
    EXPECT_TRUE (ModSrcExpItemWidget::label_tooltip ("E2").startsWith ("Expression 2 - this is modulation source for INTENSITY"));
    EXPECT_TRUE (ModSrcExpItemWidget::label_tooltip ("E3").startsWith ("Expression 3 - this is modulation source for TIMBRE"));
    // Any other name gives an empty text, and the match heeds case, so "e1" is not "E1".
    EXPECT_EQ (ModSrcExpItemWidget::label_tooltip ("E4"), "");
    EXPECT_EQ (ModSrcExpItemWidget::label_tooltip ("e1"), "");
}

/** Strip items built in the product editor from its layout script. */
class StripItemWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        ASSERT_NE (fixture.open(), nullptr);
        ui = fixture.ui();
    }

    // Fetched by name from the editor. Expression items and source items both belong to it, so at
    // most one item of either kind is selected.
    std::shared_ptr<SelectionGroup> group() { return ui->_selection_groups.get ("mod_src"); }

    static TextLabel* label_of (UiKit& kit) { return kit.get_as<TextLabel> ("label"); }

    // Selection shows in two places which have to agree: the colour of the label's text and the
    // indicator of the selectable layout. The names of the colours are compared, so the check does
    // not depend on the theme's values.
    static void expect_shown_selected (ModSrcItemWidgetBase& item, TextLabel& label, bool selected)
    {
        EXPECT_EQ (label._text_clr._name, selected ? "mod_sel" : "mod_normal");
        EXPECT_EQ (item.get_selectable_layout()->_indicator_clr._name, selected ? "mod_sel" : "invisible");
    }

    // The items are locals of the test bodies, so they are gone before this editor, which they
    // use, is closed.
    test::EditorFixture fixture;
    PluginUi* ui = nullptr;
};

TEST_F (StripItemWindow, ASourceItemBuildsItsLayoutAndShowsItsRemoveButtonWhileHovered)
{
    ModSrcWidget item (ui, "mod_item", source_tree ("CFO", 2));
    // Gives the item an area to lay out its children in; the width checked below comes from it.
    item.setBounds (0, 0, 200, 40);

    auto* atv = item.get_atv();
    ASSERT_NE (atv, nullptr);
    EXPECT_EQ (label_of (item._kit)->getText(), "LFO 2");
    EXPECT_EQ (atv->_disabled_clr._name, "atv_disabled_clr");
    EXPECT_TRUE (atv->get_tooltip().startsWith ("Click and drag to dial in the modulation amount"));
    auto* value = item._kit.get_as<ModSrcValueWidget> ("value");
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->_bipolar_fact, 2.0f);
    // The tree was made by the test and belongs to no source of the instance, so the bar exists
    // but has nothing to poll.
    EXPECT_EQ (value->_mod_src, nullptr);
    EXPECT_TRUE (item.isParentOf (atv));
    EXPECT_TRUE (item.get_selectable_layout()->isParentOf (value));
    EXPECT_GT (atv->getWidth(), 0);

    auto* buttons = item._kit.get_as<juce::Component> ("buttons");
    ASSERT_NE (buttons, nullptr);
    EXPECT_FALSE (buttons->isVisible());
    // Sets the hover state directly in place of moving a mouse. The visibility follows within the
    // call, so no message loop has to run.
    item._observer._hoover_state.set (true);
    EXPECT_TRUE (buttons->isVisible());
    item._observer._hoover_state.set (false);
    EXPECT_FALSE (buttons->isVisible());
}

TEST_F (StripItemWindow, ControllerAndMidiItemsFollowTheirInputButNoOtherProperty)
{
    auto cc_tree = source_tree ("CC", 1);
    cc_tree.setProperty (ID::MIDI_CC_NUM_TYPE_ID, 67, nullptr);
    ModSrcWidget cc_item (ui, "mod_item", cc_tree);
    auto& cc_label = *label_of (cc_item._kit);
    EXPECT_EQ (cc_label.getText(), "CC 67 (SOFT PEDAL)");
    // The item listens to the tree it was built with, so writing the property is enough to rename
    // the label.
    cc_tree.setProperty (ID::MIDI_CC_NUM_TYPE_ID, 1, nullptr);
    EXPECT_EQ (cc_label.getText(), "MODWHEEL");
    cc_label.set_text ("MARK");
    // The marker would be overwritten if the item rebuilt its label for any property. The index is
    // not the input of a controller item, so the text must stay.
    cc_tree.setProperty (ID::MOD_SRC_INDEX, 5, nullptr);
    EXPECT_EQ (cc_label.getText(), "MARK");

    auto midi = midi_tree (2, ModSrcMidiBase::cc, 74);
    ModSrcWidget midi_item (ui, "mod_item", midi);
    auto& midi_label = *label_of (midi_item._kit);
    EXPECT_EQ (midi_label.getText(), "MIDI 2 - CC 74");
    // Both the kind of input and the controller number feed the label. The controller number is
    // still in the tree after the switch to pitch bend, but it is not shown for that kind.
    midi.setProperty (ID::MIDI_SOURCE_TYPE_ID, (int) ModSrcMidiBase::pitchbend, nullptr);
    EXPECT_EQ (midi_label.getText(), "MIDI 2 - PB");
    midi.setProperty (ID::MIDI_SOURCE_TYPE_ID, (int) ModSrcMidiBase::cc, nullptr);
    midi.setProperty (ID::MIDI_CC_NUM_TYPE_ID, 1, nullptr);
    // Two properties were changed one after the other; the label has to reflect both, the kind set
    // back to CC and the new controller 1.
    EXPECT_EQ (midi_label.getText(), "MIDI 2 - MODW");

    // Other kinds keep the name they were built with.
    auto lfo = source_tree ("CFO", 1);
    ModSrcWidget lfo_item (ui, "mod_item", lfo);
    lfo.setProperty (ID::MIDI_CC_NUM_TYPE_ID, 7, nullptr);
    EXPECT_EQ (label_of (lfo_item._kit)->getText(), "LFO 1");
}

TEST_F (StripItemWindow, SelectingAnExpressionItemRecoloursBothAndEmitsOnlyTheirChanges)
{
    std::vector<std::unique_ptr<ModSrcExpItemWidget>> items;
    for (const auto* name : { "E1", "E2", "E3" })
        items.push_back (std::make_unique<ModSrcExpItemWidget> (ui, name));
    ModSrcWidget source_item (ui, "mod_item", source_tree ("ADSR", 1));

    EXPECT_EQ (label_of (items[0]->_kit)->get_tooltip(), ModSrcExpItemWidget::label_tooltip ("E1"));
    EXPECT_EQ (label_of (items[2]->_kit)->get_tooltip(), ModSrcExpItemWidget::label_tooltip ("E3"));
    EXPECT_NE (items[0]->_kit.get_as<TextLabel> ("source"), nullptr);

    // Selected before the counters are connected, so that this first change is not counted.
    group()->_the_selected.set (items[0]->get_selectable_layout());
    EXPECT_TRUE (items[0]->_is_selected.get());

    std::vector<int> emitted (3, 0);
    test::ConnectionOwner owner;
    for (size_t i = 0; i < 3; ++i)
        items[i]->_is_selected._on_change.connect (&owner, [&emitted, i] (bool) { ++emitted[i]; });

    group()->_the_selected.set (items[1]->get_selectable_layout());
    // Moving the selection from the first item to the second emits once for each of them, off and
    // on. The third did not change and must stay silent.
    EXPECT_EQ (emitted, (std::vector<int> { 1, 1, 0 }));
    expect_shown_selected (*items[0], *label_of (items[0]->_kit), false);
    expect_shown_selected (*items[1], *label_of (items[1]->_kit), true);
    expect_shown_selected (*items[2], *label_of (items[2]->_kit), false);

    // The selected item named again: nothing emitted, coloured again all the same.
    label_of (items[1]->_kit)->_text_clr._name = "stale";
    // Called directly with the layout that is selected already. The label's colour was spoiled
    // just before, so finding the right one afterwards proves that the item was coloured again.
    items[1]->selection_changed (items[1]->get_selectable_layout());
    EXPECT_EQ (emitted, (std::vector<int> { 1, 1, 0 }));
    expect_shown_selected (*items[1], *label_of (items[1]->_kit), true);

    // A hidden frame shows the item unselected while it stays selected, until shown again.
    items[1]->set_hide_selection_frame (true);
    // Hiding the frame changes only the look. The state stays true, which is why showing the frame
    // again restores the colours with no new selection.
    EXPECT_TRUE (items[1]->_is_selected.get());
    expect_shown_selected (*items[1], *label_of (items[1]->_kit), false);
    items[1]->set_hide_selection_frame (false);
    expect_shown_selected (*items[1], *label_of (items[1]->_kit), true);

    // Source items share the group: selecting one clears the expression item.
    group()->_the_selected.set (source_item.get_selectable_layout());
    // The group holds one layout for both kinds of item, so the expression item learns that it
    // lost the selection although a widget of another class took it.
    EXPECT_FALSE (items[1]->_is_selected.get());
    expect_shown_selected (source_item, *label_of (source_item._kit), true);
    expect_shown_selected (*items[1], *label_of (items[1]->_kit), false);

    // An item built while another is selected starts unselected; a name other than E1 to E3
    // gets no tooltip.
    ModSrcExpItemWidget late (ui, "E9");
    // The source item still holds the selection at this point, so the late item must take neither
    // the state nor the colours of a selected one.
    EXPECT_FALSE (late._is_selected.get());
    EXPECT_EQ (label_of (late._kit)->get_tooltip(), "");
    expect_shown_selected (late, *label_of (late._kit), false);
}

} // namespace mod_src_widget_test
} // namespace tlvn
