#pragma once

#include "core/shared_property.h"
#include "core/signal.h"
#include "ui_kit/layoutable.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tlvn
{

/** A tab button that draws nothing: the tabbed layout's tab bar is never seen. */
class InvisibleTabBarButton : public juce::TabBarButton
{
public:
    using juce::TabBarButton::TabBarButton;

    void paintButton (juce::Graphics&, bool, bool) override {}
};

/** Pages of which one shows at a time, switched only from code: the tab bar takes no room and
    draws nothing. A page is known by its component's name. Every change of page is announced,
    and the current page's name is shared with whoever follows it. The pages are not owned.
    Message thread only. */
class TabbedLayout
    : public juce::TabbedComponent
    , public Layoutable
{
public:
    explicit TabbedLayout (PluginUi* plugin_ui, const SizeHints& hints = SizeHints());
    ~TabbedLayout() override;

    /** Keeps the tab bar hidden and lays the current page over the whole area. */
    void resized() override;

    /** Announces the new page; the shared name changes only when it differs. */
    void currentTabChanged (int new_index, const juce::String& new_name) override;

    juce::TabBarButton* createTabButton (const juce::String& name, int index) override;

    /** Makes `child` the last page, named by its component's name. The layout does not own it;
        the first page becomes the current one. The flag is not used. */
    void add_child (juce::Component& child, bool add) override;

    /** Shows the first page of exactly that name; nothing when there is none or it shows. A
        switch announces the page twice: once from the tab bar, once from here. */
    void switch_to_page (const juce::String& name);

    Signal<int, juce::String> _on_tab_change { "TabbedLayout::_on_tab_change" };
    SharedProperty<juce::String> _tab_name { "TabbedLayout::_tab_name", {} };
    /** Not emitted here: code that adds or removes pages other than through `add_child` emits
        them afterwards. */
    Signal<> _on_page_inserted;
    Signal<> _on_page_removed;
};

} // namespace tlvn
