#pragma once

// The menu on the screen as a user meets it: its items as the accessibility layer offers them,
// read and picked there.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tlvn::test
{

/** The items of the menu on the screen (the topmost modal window), in order; none without one. */
inline std::vector<juce::AccessibilityHandler*> open_menu_items()
{
    std::vector<juce::AccessibilityHandler*> items;
    auto* window = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    if (window == nullptr)
        return items;

    std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
        for (auto* child : c.getChildren())
        {
            if (auto* handler = child->getAccessibilityHandler();
                handler != nullptr && handler->getRole() == juce::AccessibilityRole::menuItem)
                items.push_back (handler);
            walk (*child);
        }
    };
    walk (*window);
    return items;
}

/** The texts of the open menu's items. */
inline juce::StringArray open_menu_texts()
{
    juce::StringArray texts;
    for (auto* item : open_menu_items())
        texts.add (item->getTitle());
    return texts;
}

/** The texts of the open menu's items a user can pick. */
inline juce::StringArray pickable_menu_texts()
{
    juce::StringArray texts;
    for (auto* item : open_menu_items())
        if (item->getActions().contains (juce::AccessibilityActionType::press))
            texts.add (item->getTitle());
    return texts;
}

/** Picks the open menu's item with that text; false when there is none. */
inline bool pick_in_open_menu (const juce::String& text)
{
    for (auto* item : open_menu_items())
        if (item->getTitle() == text)
            return item->getActions().invoke (juce::AccessibilityActionType::press);
    return false;
}

} // namespace tlvn::test
