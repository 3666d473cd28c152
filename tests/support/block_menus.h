#pragma once

#include "support/test_blocks.h"
#include "ui_kit/look_and_feel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tlvn::test
{

/** The factory of a pass-through block type registered with `add_block_type`. */
inline std::shared_ptr<VoiceBlock> make_pass_block (const BlockArgs& a)
{
    return std::make_shared<PassBlock> (a.uid, a.iid, a.tid, a.name, a.short_name, a.instance, a.sort_order,
                                        a.description, a.voice, a.on_param_id, a.float_param_ids, a.other_param_ids,
                                        a.model);
}

/** An item's text without the mark of a name shown as typed. */
inline juce::String shown_text (const juce::PopupMenu::Item& item)
{
    return item.text.removeCharacters (juce::String::charToString (PopupItemText::as_typed_mark));
}

/** A menu in one line, its items joined by `joint`: "[HEADER]", "-" for a separator, an entry's
    shown text, "(text)" when it is greyed out, "*" before a ticked one, " >" after a submenu, and
    "|" where a column ends. */
inline juce::String describe_menu (const juce::PopupMenu& menu, const juce::String& joint = " ")
{
    juce::StringArray parts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        const auto shown = shown_text (item);
        juce::String text = item.isSeparator         ? juce::String ("-")
                            : item.isSectionHeader ? "[" + shown + "]"
                            : item.isEnabled       ? shown
                                                   : "(" + shown + ")";
        if (item.isTicked)
            text = "*" + text;
        if (item.subMenu != nullptr)
            text << " >";
        parts.add (text);
        if (item.shouldBreakAfter)
            parts.add ("|");
    }
    return parts.joinIntoString (joint);
}

/** The item whose shown text reads `text`, or null. */
inline const juce::PopupMenu::Item* find_menu_item (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (shown_text (it.getItem()) == text)
            return &it.getItem();
    return nullptr;
}

} // namespace tlvn::test
