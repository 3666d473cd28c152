/*
 * Checks the popup menu that create_src_opup_menu builds for choosing a modulation input: the
 * order of its lines, their texts and the (mode, cc) pair that picking an item hands to the
 * caller's handler. The first test compares the lines, then runs the items' actions through
 * collect_choices and compares the recorded pairs position by position. The other two look items
 * up by their path of texts, once for the controller names and once in a menu built without a
 * handler.
 */
#include "core/cc_names.h"
#include "modulation/mod_src_exp.h"
#include "support/menu_lines.h"
#include "the_editor/dialogs/exp_input_menu.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tlvn
{
namespace exp_input_menu_test
{

using Choice = std::pair<int, int>;

/** Every item of the menu, depth first, with the (mode, cc) its action hands on. */
void collect_choices (const juce::PopupMenu& menu, std::vector<Choice>& choices, juce::StringArray& texts,
                      const juce::String& prefix = {})
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            continue;
        if (item.subMenu != nullptr)
        {
            // The prefix grows with the depth, so controller 3 in the "CC" sub-menu is recorded as
            // "CC/CC 3".
            collect_choices (*item.subMenu, choices, texts, prefix + item.text + "/");
            continue;
        }
        ASSERT_TRUE (item.action != nullptr) << item.text;
        // The handler appends to this same vector, so its growth by exactly one proves that the
        // action called it once. A failed ASSERT leaves only the current call of this function,
        // not the test.
        const auto before = choices.size();
        item.action();
        ASSERT_EQ (choices.size(), before + 1) << item.text << " called the handler " << (choices.size() - before) << " times";
        texts.add (prefix + item.text);
    }
}

TEST (ExpInputMenu, ListsTheInputsInOrderAndEveryItemHandsOnItsModeAndController)
{
    std::vector<Choice> choices;
    const auto menu = create_src_opup_menu ([&] (int mode, int cc) { choices.emplace_back (mode, cc); });

    const auto lines = test::menu_lines (menu);
    // 11 is the seven lines of `top` plus the four of `tail`; the controllers' lines lie between
    // them.
    ASSERT_EQ (lines.size(), 11 + CCNames::nbr_controllers);
    const juce::StringArray top { "VELOCITY", "PRESSURE", "MODWHEEL", "SLIDE", "PRESSLIDE", "--", "CC >" };
    for (int i = 0; i < top.size(); ++i)
        EXPECT_EQ (lines[i], top[i]) << i;
    const juce::StringArray tail { "--", "GLIDE", "PITCHBEND", "LIFT" };
    for (int i = 0; i < tail.size(); ++i)
        EXPECT_EQ (lines[lines.size() - tail.size() + i], tail[i]) << i;

    juce::StringArray texts;
    collect_choices (menu, choices, texts);
    // Separators and the "CC" entry itself hand on nothing, so 8 remains: five inputs before the
    // controllers and three after them.
    ASSERT_EQ (choices.size(), 8u + CCNames::nbr_controllers);

    // MODWHEEL is no mode of its own but controller 1, so (cc, 1) is recorded twice: here at index
    // 2 and again as the first item of the sub-menu. Inputs that are not controllers carry -1.
    const std::vector<std::pair<juce::String, Choice>> fixed {
        { "VELOCITY", { ModSrcMidiBase::velocity, -1 } },   { "PRESSURE", { ModSrcMidiBase::pressure, -1 } },
        { "MODWHEEL", { ModSrcMidiBase::cc, 1 } },          { "SLIDE", { ModSrcMidiBase::slide, -1 } },
        { "PRESSLIDE", { ModSrcMidiBase::presslide, -1 } },
    };
    for (size_t i = 0; i < fixed.size(); ++i)
    {
        EXPECT_EQ (texts[(int) i], fixed[i].first);
        EXPECT_EQ (choices[i], fixed[i].second) << fixed[i].first;
    }

    // Each controller item is named the way the source names its input, so the page showing
    // the chosen input and the menu offering it agree.
    for (int cc = 1; cc <= CCNames::nbr_controllers; ++cc)
    {
        // Controllers count from 1 and follow the five fixed inputs, so controller 1 is at index 5
        // and controller 3 at index 7.
        const auto index = (size_t) (fixed.size() + (size_t) cc - 1);
        EXPECT_EQ (choices[index], Choice (ModSrcMidiBase::cc, cc)) << cc;
        EXPECT_EQ (texts[(int) index], "CC/" + ModSrcMidiBase::mod_src_name (ModSrcMidiBase::cc, cc)) << cc;
    }

    const std::vector<std::pair<juce::String, Choice>> last {
        { "GLIDE", { ModSrcMidiBase::glide, -1 } },
        { "PITCHBEND", { ModSrcMidiBase::pitchbend, -1 } },
        { "LIFT", { ModSrcMidiBase::lift, -1 } },
    };
    for (size_t i = 0; i < last.size(); ++i)
    {
        const auto index = choices.size() - last.size() + i;
        EXPECT_EQ (texts[(int) index], last[i].first);
        EXPECT_EQ (choices[index], last[i].second) << last[i].first;
    }
}

TEST (ExpInputMenu, ControllerNamesAreTheShortNamesInCapitals)
{
    const auto menu = create_src_opup_menu ([] (int, int) {});
    // Controllers 1 and 74 show both forms of a known name, alone or in brackets after the number;
    // 3 and 127 show the bare number.
    const struct
    {
        int cc;
        juce::String text;
    } cases[] = { { 1, "MODWHEEL" }, { 3, "CC 3" }, { 74, "CC 74 (SLIDE)" }, { 127, "CC 127" } };
    for (const auto& c : cases)
    {
        const auto* item = test::find_menu_item (menu, juce::StringArray { "CC", c.text });
        ASSERT_NE (item, nullptr) << c.text;
    }
    // For a mode other than cc the controller number plays no part in the name, here 0.
    EXPECT_EQ (ModSrcMidiBase::mod_src_name (ModSrcMidiBase::pressure, 0), "PRESSURE");
}

TEST (ExpInputMenu, AMenuWithoutAHandlerDoesNothingWhenPicked)
{
    const auto menu = create_src_opup_menu ({});
    const auto* item = test::find_menu_item (menu, juce::StringArray { "LIFT" });
    ASSERT_NE (item, nullptr);
    // There is nothing to compare afterwards: the test passes when the action returns without a
    // crash or an exception.
    item->action();
}

} // namespace exp_input_menu_test
} // namespace tlvn
