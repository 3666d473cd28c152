#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <mutex>

namespace tlvn
{

class BlockWidget;
class PluginUi;
class TheUixBase;
class UiKit;

/** What a block type adds to its panel beyond the generic binding, by block type id: the blocks
    live below the editor and cannot name its classes, so their panel code sits up here and is
    looked up when a panel is built.

    `init_ui` runs before the layout script fills the panel's kit: a type registers the elements
    it builds in code there. `init_uix` runs after the generic binding with the panel's page
    controller, for what the type wires itself (value displays, menus, a timer hook). A type
    without an entry gets neither; an entry may hold only one of the two.

    The table is the process's: every editor of every instance shares it. Registering happens on
    the message thread, before editors are built or while a test arranges one. */
class BlockPanelHooks
{
public:
    BlockPanelHooks() = delete;

    using InitUi = std::function<void (UiKit* kit, PluginUi* ui)>;
    using InitUix = std::function<void (UiKit& kit, TheUixBase& uix, BlockWidget* panel)>;

    struct Hooks
    {
        InitUi init_ui;
        InitUix init_uix;
    };

    /** Enters or replaces the hooks of a block type; returns what the type had before (empty
        functions when nothing). */
    static Hooks set (const juce::String& block_type_id, Hooks hooks);

    /** Enters the hooks unless the type has hooks already: the product editor enters its own at
        every opening, and a test lending a type others keeps them. */
    static void add_unless_present (const juce::String& block_type_id, Hooks hooks);

    /** The panel whose kit this is: the factory registers the panel as its kit's root, under the
        kit's own name, before `init_ui` runs. Null for another kit, or none. */
    static BlockWidget* panel_of (UiKit* kit);

    /** Forgets the type's hooks. */
    static void remove (const juce::String& block_type_id);

    /** The type's hooks; empty functions when it has none. */
    static Hooks find (const juce::String& block_type_id);

    /** Calls the type's `init_ui` when it has one. */
    static void run_init_ui (const juce::String& block_type_id, UiKit* kit, PluginUi* ui);

    /** Calls the type's `init_uix` when it has one. */
    static void run_init_uix (const juce::String& block_type_id, UiKit& kit, TheUixBase& uix, BlockWidget* panel);

    /** Holds hooks for a type while it lives and gives the type back what it had before: for
        tests and for code that lends a type a panel of its own for a while. */
    class Scoped
    {
    public:
        Scoped (juce::String block_type_id, Hooks hooks);
        ~Scoped();

        Scoped (const Scoped&) = delete;
        Scoped& operator= (const Scoped&) = delete;

    private:
        juce::String _type_id;
        Hooks _previous;
    };

private:
    static std::map<juce::String, Hooks>& table();
    static std::mutex& lock();
};

} // namespace tlvn
