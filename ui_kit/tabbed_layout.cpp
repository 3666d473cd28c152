#include "ui_kit/tabbed_layout.h"

namespace tlvn
{

TabbedLayout::TabbedLayout (PluginUi* plugin_ui, const SizeHints& hints)
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop)
    , Layoutable (plugin_ui, *this, hints)
{
    setOutline (0);
}

TabbedLayout::~TabbedLayout()
{
    unlink_from_all();
}

juce::TabBarButton* TabbedLayout::createTabButton (const juce::String& name, int)
{
    return new InvisibleTabBarButton (name, getTabbedButtonBar());
}

void TabbedLayout::add_child (juce::Component& child, bool)
{
    Layoutable::add_child (child, false);

    // A new page keeps its visibility; from now on the tab bar shows and hides it.
    addChildComponent (child);

    // The tab bar drops a tab without a name, which would leave the pages and the tabs out of
    // step; an unnamed child stays a hidden child.
    if (child.getName().isEmpty())
        return;

    addTab (child.getName(), juce::Colours::transparentBlack, &child, false);

    if (auto* element = as_element (&child))
        element->_tab_container = this;
}

void TabbedLayout::currentTabChanged (int new_index, const juce::String& new_name)
{
    _on_tab_change.emit (new_index, new_name);

    if (_tab_name.get() != new_name)
        _tab_name.set (new_name);
}

void TabbedLayout::switch_to_page (const juce::String& name)
{
    for (int i = 0; i < getNumTabs(); ++i)
    {
        auto* page = getTabContentComponent (i);
        if (page == nullptr || page->getName() != name)
            continue;

        if (i == getCurrentTabIndex())
            return;

        setCurrentTabIndex (i);
        currentTabChanged (i, name);
        return;
    }
}

void TabbedLayout::resized()
{
    for (int i = 0; i < getNumTabs(); ++i)
        setTabBackgroundColour (i, juce::Colours::transparentBlack);

    // Setting the depth lays the layout out again, through here.
    if (getTabBarDepth() != 0)
    {
        setTabBarDepth (0);
        return;
    }

    juce::TabbedComponent::resized();
}

} // namespace tlvn
