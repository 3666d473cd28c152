// The block panels of the four module tabs of the shipped editor, as a user meets them: at each
// tab every block type of the chain is added through the strip's own plus menu (its items picked
// where the menu shows them), its panel is checked by the walk's rules (in place, legible, every
// control bound to its parameter and with a tooltip), one control is turned through the window's
// peer and its parameter follows, and the block is removed again through its own menu. Beside
// that walk: the scale block's octave of round switches, and the section menu each module tab
// opens from its tab and its menu button.

#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "blocks/voice_block.h"
#include "params/float_value.h"
#include "params/plugin_param.h"
#include "support/log_capture.h"
#include "support/open_menu.h"
#include "support/product_editor_walk.h"
#include "support/test_environment.h"
#include "the_editor/sound_pages/block_strip_uix.h"
#include "the_editor/sound_pages/block_strip_widget.h"
#include "the_editor/sound_pages/block_widget.h"
#include "the_editor/the_ui.h"
#include "ui_kit/syncable.h"
#include "widgets/buttons/svg_action_button.h"
#include "widgets/choice_widget.h"
#include "widgets/labeled_slider.h"
#include "widgets/text_label.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace tlvn
{
namespace product_editor_block_panels_test
{

using test::ProductEditorWalk;

/** A module tab: its button, its page, the strip it shows, the section menu that empties it
    (none for a strip of fixed blocks) and the type whose panel the tab's picture shows (none:
    the oscillator tab's picture is of its sample area). */
struct ChainTab
{
    const char* button;
    const char* page;
    const char* strip;
    const char* section_burger;
    const char* pictured_type;
};

constexpr ChainTab chain_tabs[] = {
    { "midi_btn", "midi_tab", "midi_strip", nullptr, nullptr },
    { "osc1_btn", "osc1_tab", "osc1_strip", "osc1_burger", nullptr },
    { "fil_btn", "fil_tab", "fil_strip", "fil_burger", "MULTI MODE FILTER" },
    { "fx1_btn", "fx1_tab", "fx1_strip", "fx1_burger", "DELAY" },
};

/** Every block panel a component holds, in the order it shows them. */
void collect_panels (juce::Component& in, std::vector<BlockWidget*>& panels)
{
    for (auto* child : in.getChildren())
    {
        if (auto* panel = dynamic_cast<BlockWidget*> (child))
            panels.push_back (panel);
        else
            collect_panels (*child, panels);
    }
}

std::vector<BlockWidget*> panels_in (juce::Component* strip)
{
    std::vector<BlockWidget*> panels;
    if (strip != nullptr)
        collect_panels (*strip, panels);
    return panels;
}

/** The parameter a control is bound to, or null. */
PluginParam* bound_param (juce::Component* c)
{
    if (auto* dial = dynamic_cast<LabeledSlider*> (c))
        return dial->_bound_param.get();
    if (auto* slider = dynamic_cast<SliderWidget*> (c))
        return slider->_bound_param.get();
    if (auto* choice = dynamic_cast<ChoiceWidget*> (c))
        return choice->_param.get();
    if (auto* button = dynamic_cast<SyncableButton*> (c))
        return button->_param.get();
    return nullptr;
}

/** The panel's control of the block's parameter at `index`: "p_k" for the float parameters,
    "s_k" for the others. */
juce::Component* control_of (BlockWidget& panel, int index)
{
    const int floats = panel._block->_num_float_params;
    const auto name = index < floats ? "p_" + juce::String (index) : "s_" + juce::String (index - floats);
    return panel._kit._try_get_as_component (name);
}

/** What is wrong with the panel's controls: a shown control outside the panel, bound to another
    parameter than its own or without a tooltip, or a parameter no control shows that the type
    does not show elsewhere on purpose. */
juce::StringArray control_faults (BlockWidget& panel)
{
    // Parameters a panel shows otherwise or leaves to the host, by type and parameter name: the
    // tempo of the arpeggiator and the delay as a text that opens the tempo menu, an ensemble's
    // mode as its three buttons, and the transpose block's fixed pitch, the amplitude modulator's
    // flux and the orbit's inharmonicity on no control at all.
    static const std::map<juce::String, std::set<juce::String>> shown_otherwise {
        { "MidiArp", { "Bpm" } },     { "DelayFx", { "Bpm" } },   { "E60Chorus", { "Mode" } },
        { "TransposeBlock", { "fixed_pitch" } }, { "AmpMod", { "Flux" } }, { "OrbMod", { "Inharm" } },
    };
    juce::StringArray faults;
    const auto& block = *panel._block;
    const auto who = block._tid + " " + block._iid;
    for (int i = 0; i < (int) block._params.size(); ++i)
    {
        const auto& param = block._params[(size_t) i];
        if (param == nullptr)
            continue;
        auto* control = control_of (panel, i);
        if (control == nullptr || ! control->isShowing())
        {
            const auto it = shown_otherwise.find (block._tid);
            const auto name = param->description.type_id.fromFirstOccurrenceOf (block._iid + "_", false, false);
            if (it == shown_otherwise.end() || it->second.count (name) == 0)
                faults.add (who + ": no control shows " + param->description.type_id);
            continue;
        }
        if (! panel.getLocalBounds().contains (panel.getLocalArea (control, control->getLocalBounds())))
            faults.add (who + ": " + control->getName() + " leaves the panel's frame");
        if (bound_param (control) != param.get())
            faults.add (who + ": " + control->getName() + " is not bound to " + param->description.type_id);
        auto* element = Layoutable::as_element (control);
        if (element == nullptr || element->get_tooltip().isEmpty())
            faults.add (who + ": " + control->getName() + " has no tooltip");
    }
    for (const auto* name : { "is_on", "burger" })
        if (auto* element = component_as<Layoutable> (panel._kit._try_get_as_component (name));
            element != nullptr && dynamic_cast<juce::Component*> (element)->isShowing()
            && element->get_tooltip().isEmpty())
            faults.add (who + ": " + name + " has no tooltip");
    return faults;
}

/** A gesture of one mouse button on `target` through the window's peer: the pointer comes to
    the target's centre, presses `button`, moves by `by` in eight steps while pressed (none for a
    click) and releases. */
void gesture_through_peer (juce::Component& editor, juce::Component& target, juce::ModifierKeys button,
                           juce::Point<float> by, juce::int64& time)
{
    auto* peer = editor.getPeer();
    if (peer == nullptr)
        return;
    const auto from = editor.getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
    using Mods = juce::ModifierKeys;
    const auto send = [&] (juce::Point<float> at, Mods mods) {
        time += 100;
        Mods::currentModifiers = mods;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time);
    };
    send (from, {});
    send (from, button);
    if (by != juce::Point<float>())
        for (int step = 1; step <= 8; ++step)
            send (from + by * ((float) step / 8.0f), button);
    send (from + by, {});
}

/** Until no menu is open. */
void close_menus()
{
    test::run_message_loop_until ([] { return ! juce::PopupMenu::dismissAllActiveMenus(); });
}

/** Picks the item as soon as a menu shows it; false when none does. */
bool pick_when_shown (const juce::String& text)
{
    bool picked = false;
    return test::run_message_loop_until ([&] { return picked || (picked = test::pick_in_open_menu (text)); });
}

TEST_F (ProductEditorWalk, EveryBlockTypeOfEachModuleTabAddedThroughItsPlusMenuShowsAFinishedPanelThatTurnsItsParameter)
{
    ASSERT_TRUE (glyphs.ready());
    test::LogCapture log;
    ASSERT_NE (fixture.open(), nullptr);
    auto& editor = *fixture.editor;

    juce::StringArray faults;
    // One control of the panel turned through the peer: its first dial (up when it sits low, down
    // when high), else its first button; the parameter must move.
    const auto turn_one_control = [&] (BlockWidget& panel, const juce::String& where) {
        const auto& block = *panel._block;
        for (int i = 0; i < (int) block._params.size(); ++i)
        {
            auto* control = control_of (panel, i);
            auto* param = block._params[(size_t) i].get();
            if (control == nullptr || ! control->isShowing() || param == nullptr || bound_param (control) != param)
                continue;
            const float before = param->value->get_value_01();
            if (auto* dial = dynamic_cast<LabeledSlider*> (control))
            {
                const float way = before > 0.5f ? 1.0f : -1.0f;
                gesture_through_peer (editor, *dial->slider, juce::ModifierKeys::leftButtonModifier,
                                      { -40.0f * way, 40.0f * way }, _time);
            }
            else if (dynamic_cast<SyncableButton*> (control) != nullptr)
                click (*control);
            else
                continue;
            if (! test::run_message_loop_until ([&] { return param->value->get_value_01() != before; }))
                faults.add (where + ": turning " + control->getName() + " left " + param->description.type_id
                            + " at " + juce::String (before));
            return;
        }
        faults.add (where + ": no control to turn");
    };

    // The open menu's items are drawn in the same typeface: every character needs its glyph.
    const auto check_menu_glyphs = [&] (const juce::String& where) {
        if (! test::run_message_loop_until ([] { return ! test::open_menu_texts().isEmpty(); }))
            faults.add (where + ": no menu opened");
        for (const auto& text : test::open_menu_texts())
            if (const auto lacking = glyphs.missing (text); lacking.isNotEmpty())
                faults.add (where + ": no glyph for " + lacking + " in the menu item \"" + text + "\"");
    };

    const auto check_panel = [&] (BlockWidget& panel, const juce::String& where) {
        // The footer's tooltip line shows what the pointer last passed over, whatever its length;
        // its fit is the footer's matter, not the panel's.
        for (const auto& fault : faults_on_screen (where))
            if (! fault.contains ("footer_row/tooltips"))
                faults.add (fault);
        for (const auto& fault : control_faults (panel))
            faults.add (where + ": " + fault);
        turn_one_control (panel, where);
    };

    // The default size, where text must also be large enough, and the smallest the main menu
    // offers, where every caption must still fit.
    struct Size
    {
        int width, height;
        float min_text;
        const char* suffix;
    };
    constexpr Size sizes[] = { { 1280, 800, 9.0f, "" }, { 896, 560, 0.0f, "_small" } };
    for (const auto& size : sizes)
    {
        editor.setSize (size.width, size.height);
        ASSERT_TRUE (test::run_message_loop_until ([&] { return editor.getWidth() == size.width; }));
        min_text_px = size.min_text;
        const auto at = juce::String (size.width) + "x" + juce::String (size.height) + " ";
        for (const auto& tab : chain_tabs)
        {
            SCOPED_TRACE (tab.page);
            ASSERT_TRUE (show_page (tab.button, tab.page)) << tab.button;
            auto* strip = dynamic_cast<BlockStripWidget*> (find (tab.strip));
            ASSERT_NE (strip, nullptr) << tab.strip;

            if (tab.section_burger == nullptr)
            {
                // The chain's blocks stand fixed in the strip: no plus to press, no menu to remove one.
                // The module is switched on first, as a user does to hear it, so that the panels
                // are seen lit as well as greyed.
                auto* power = dynamic_cast<SyncableButton*> (find ("midi_on"));
                ASSERT_NE (power, nullptr);
                if (power->_param != nullptr && power->_param->value->get_value_01() < 0.5f)
                {
                    click (*find ("midi_on"));
                    const auto& on = *power->_param->value;
                    EXPECT_TRUE (test::run_message_loop_until ([&] { return on.get_value_01() > 0.5f; }));
                }
                const auto panels = panels_in (strip);
                EXPECT_EQ ((int) panels.size(), strip->n_slots);
                EXPECT_FALSE (strip->_strip.get_plus_button().isShowing());
                for (auto* panel : panels)
                    check_panel (*panel, at + tab.page + " " + panel->_block->_tid);
                write_screen (juce::String (tab.page) + "_panel" + size.suffix);
                continue;
            }

            // Emptied as a user empties it: the section menu's "REMOVE ALL MODULES".
            auto* burger = find (tab.section_burger);
            ASSERT_NE (burger, nullptr);
            click (*burger);
            ASSERT_TRUE (pick_when_shown ("REMOVE ALL MODULES"))
                << test::open_menu_texts().joinIntoString (" | ");
            ASSERT_TRUE (test::run_message_loop_until ([&] { return panels_in (strip).empty(); }));
            close_menus();

            auto& plus = strip->_strip.get_plus_button();
            ASSERT_TRUE (test::run_message_loop_until ([&] { return plus.isShowing(); }));
            click (plus);
            ASSERT_TRUE (test::run_message_loop_until ([] { return ! test::pickable_menu_texts().isEmpty(); }));
            const auto types = test::pickable_menu_texts();
            check_menu_glyphs (at + tab.page + " plus menu");
            close_menus();

            for (const auto& type : types)
            {
                const auto where = at + tab.page + " " + type;
                click (plus);
                if (! pick_when_shown (type))
                {
                    faults.add (where + ": the plus menu did not offer it again");
                    close_menus();
                    continue;
                }
                if (! test::run_message_loop_until ([&] { return panels_in (strip).size() == 1; }))
                {
                    faults.add (where + ": no panel appeared");
                    close_menus();
                    continue;
                }
                close_menus();
                auto* panel = panels_in (strip).front();
                check_panel (*panel, where);
                if (tab.pictured_type != nullptr && type == tab.pictured_type)
                    write_screen (juce::String (tab.page) + "_panel" + size.suffix);

                // Removed through the panel's own menu.
                auto* menu_button = panel->_kit._try_get_as_component ("burger");
                if (menu_button == nullptr)
                {
                    faults.add (where + ": no block menu");
                    continue;
                }
                click (*menu_button);
                check_menu_glyphs (where + " block menu");
                if (! pick_when_shown ("REMOVE MODULE"))
                    faults.add (where + ": the block menu offers no REMOVE MODULE: "
                                + test::open_menu_texts().joinIntoString (" | "));
                if (! test::run_message_loop_until ([&] { return panels_in (strip).empty(); }))
                    faults.add (where + ": the panel stayed after REMOVE MODULE");
                close_menus();
            }
            EXPECT_GE (types.size(), 10) << tab.page << ": " << types.joinIntoString (", ");
        }
    }

    for (const auto& line : log.static_errors())
        if (line.contains ("UixSet failed") || (line.startsWith ("uikit ") && line.contains (" failed"))
            || line.contains ("w/o burger"))
            faults.add ("log: " + line);

    faults.removeDuplicates (false);
    EXPECT_TRUE (faults.isEmpty()) << faults.size() << " faults:\n" << faults.joinIntoString ("\n");
}

TEST_F (ProductEditorWalk, TheScalePanelShowsTwelveRoundSwitchesLaidOutAsAnOctaveEachTurningItsPitchClass)
{
    ASSERT_NE (fixture.open(), nullptr);
    ASSERT_TRUE (show_page ("midi_btn", "midi_tab"));
    BlockWidget* scale = nullptr;
    for (auto* panel : panels_in (find ("midi_strip")))
        if (panel->_block->_tid == "MidiScale")
            scale = panel;
    ASSERT_NE (scale, nullptr);
    EXPECT_EQ (scale->_layout_id, "MidiScaleWidget");

    // Centre of each pitch class's switch in the editor, and its parameter.
    std::vector<juce::Point<int>> centres;
    for (int k = 0; k < 12; ++k)
    {
        SCOPED_TRACE (k);
        auto* key = dynamic_cast<SvgToggleButton*> (control_of (*scale, k));
        ASSERT_NE (key, nullptr) << "no round switch p_" << k;
        ASSERT_TRUE (key->isShowing());
        EXPECT_EQ (key->_param.get(), scale->_block->_params[(size_t) k].get());
        auto* note = dynamic_cast<TextLabel*> (scale->_kit._try_get_as_component ("note_" + juce::String (k)));
        ASSERT_NE (note, nullptr);
        EXPECT_EQ (note->getText(), scale->_block->_params[(size_t) k]->description.short_name);
        centres.push_back (fixture.editor->getLocalPoint (key, key->getLocalBounds().getCentre()));
    }

    // The naturals stand in one column from B on top down to C, the sharps in the other, each
    // between the naturals a semitone above and below it.
    constexpr int naturals[] = { 11, 9, 7, 5, 4, 2, 0 };
    constexpr int sharps[] = { 10, 8, 6, 3, 1 };
    for (size_t i = 1; i < std::size (naturals); ++i)
    {
        EXPECT_EQ (centres[(size_t) naturals[i]].x, centres[(size_t) naturals[0]].x);
        EXPECT_GT (centres[(size_t) naturals[i]].y, centres[(size_t) naturals[i - 1]].y);
    }
    for (const int k : sharps)
    {
        EXPECT_EQ (centres[(size_t) k].x, centres[(size_t) sharps[0]].x);
        EXPECT_NE (centres[(size_t) k].x, centres[(size_t) naturals[0]].x);
        EXPECT_GT (centres[(size_t) k].y, centres[(size_t) k + 1].y) << k;
        EXPECT_LT (centres[(size_t) k].y, centres[(size_t) k - 1].y) << k;
    }

    // A click switches the pitch class out of the scale, a second one back in.
    auto& e_flat = *scale->_block->_params[3];
    auto* key = control_of (*scale, 3);
    ASSERT_GT (e_flat.value->get_value_01(), 0.5f);
    click (*key);
    EXPECT_TRUE (test::run_message_loop_until ([&] { return e_flat.value->get_value_01() < 0.5f; }));
    click (*key);
    EXPECT_TRUE (test::run_message_loop_until ([&] { return e_flat.value->get_value_01() > 0.5f; }));
}

TEST_F (ProductEditorWalk, EachModuleTabOpensItsSectionMenuFromItsTabAndItsMenuButton)
{
    ASSERT_NE (fixture.open(), nullptr);
    struct Case
    {
        const char* widget;
        bool right_click;
        const char* save_item;
        bool empties_its_strip;
    };
    // The MIDI tab has no menu button, and its chain's blocks stay: its menu saves and loads only.
    const Case cases[] = {
        { "midi_btn", true, "SAVE ARP AS PRESET ... ", false },
        { "fil_btn", true, "SAVE FIL AS PRESET ... ", true },
        { "fil_burger", false, "SAVE FIL AS PRESET ... ", true },
        { "fx1_btn", true, "SAVE FX AS PRESET ... ", true },
        { "fx1_burger", false, "SAVE FX AS PRESET ... ", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.widget);
        auto* widget = find (c.widget);
        ASSERT_NE (widget, nullptr);
        ASSERT_TRUE (widget->isShowing());
        if (c.right_click)
            gesture_through_peer (*fixture.editor, *widget, juce::ModifierKeys::rightButtonModifier, {}, _time);
        else
            click (*widget);
        ASSERT_TRUE (test::run_message_loop_until ([] { return ! test::open_menu_texts().isEmpty(); }));
        const auto items = test::open_menu_texts();
        EXPECT_EQ (items[0], c.save_item);
        EXPECT_EQ (items.contains ("REMOVE ALL MODULES"), c.empties_its_strip);
        EXPECT_EQ (items[items.size() - 1], "REVEAL DIR");
        close_menus();
    }
}

} // namespace product_editor_block_panels_test
} // namespace tlvn
