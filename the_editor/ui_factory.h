#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tlvn
{

class LayoutReader;
class TheUi;

/** What the product editor registers before its layout script is parsed: the components code
    must build (they need the running instance, or have no keyword of the script) under fixed
    names, and the product's own widget kinds of the script. Both are tables in a fixed order;
    a new component or kind is one more row. Message thread, while the editor is being built. */
class UiFactory
{
public:
    UiFactory() = delete;

    /** One code-built component: its name in the kit "plugin_ui", whether the kit owns it, and
        how it is made for the editor. */
    struct ComponentRow
    {
        const char* name;
        bool owned;
        juce::Component* (*make) (TheUi& ui);
    };

    /** One widget kind: the keyword of the script and how one component of it is made. */
    struct KindRow
    {
        const char* keyword;
        juce::Component* (*make) (TheUi& ui);
    };

    /** In the order of registration. */
    static const std::vector<ComponentRow>& component_rows();
    static const std::vector<KindRow>& kind_rows();

    /** Builds every component of the table and registers it in the editor's kit, each right
        after it is made. */
    static void add_all_components (TheUi* ui);

    /** Registers every kind with the reader: each call of a kind's factory makes a new
        component for the editor. */
    static void add_factories (LayoutReader& reader, TheUi* ui);
};

} // namespace tlvn
