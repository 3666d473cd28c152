#pragma once

#include "ui_kit/look_and_feel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tlvn::test
{

/** A menu as lines of text, in order, for comparing whole menus: "--" for a separator, "# " and
    the text for a heading, the text for an item (the as-typed mark removed) with " *" when
    ticked and " (off)" when disabled; a submenu is its line with " >", then its own lines
    indented by two blanks each level. */
inline juce::StringArray menu_lines (const juce::PopupMenu& menu, int depth = 0)
{
    juce::StringArray lines;
    const auto indent = juce::String::repeatedString ("  ", depth);
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
        {
            lines.add (indent + "--");
            continue;
        }
        auto text = item.text.removeCharacters (juce::String::charToString (PopupItemText::as_typed_mark));
        if (item.isSectionHeader)
        {
            lines.add (indent + "# " + text);
            continue;
        }
        if (item.isTicked)
            text << " *";
        if (! item.isEnabled)
            text << " (off)";
        if (item.subMenu != nullptr)
        {
            lines.add (indent + text + " >");
            lines.addArray (menu_lines (*item.subMenu, depth + 1));
            continue;
        }
        lines.add (indent + text);
    }
    return lines;
}

/** The menu's item at the path of texts (submenu texts, then the item's), or null. */
inline const juce::PopupMenu::Item* find_menu_item (const juce::PopupMenu& menu, const juce::StringArray& path)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.text.removeCharacters (juce::String::charToString (PopupItemText::as_typed_mark)) != path[0])
            continue;
        if (path.size() == 1)
            return &item;
        if (item.subMenu != nullptr)
        {
            juce::StringArray rest (path);
            rest.remove (0);
            return find_menu_item (*item.subMenu, rest);
        }
    }
    return nullptr;
}

} // namespace tlvn::test
