/*
 * Keeps one table per process from block type id to a pair of optional callbacks, and runs them
 * while panels are built. Each access to the table takes the same mutex, and lookups return
 * copies, so callbacks run with the lock released. A scoped object can swap a type's entry and put
 * the old one back when it ends.
 */
#include "the_editor/sound_pages/block_panel_hooks.h"

#include "the_editor/sound_pages/block_widget.h"
#include "ui_kit/ui_kit.h"

namespace tlvn
{

std::map<juce::String, BlockPanelHooks::Hooks>& BlockPanelHooks::table()
{
    static std::map<juce::String, Hooks> hooks;
    return hooks;
}

std::mutex& BlockPanelHooks::lock()
{
    // Editors of several instances may be built while a test on another thread registers.
    static std::mutex mutex;
    return mutex;
}

BlockPanelHooks::Hooks BlockPanelHooks::set (const juce::String& block_type_id, Hooks hooks)
{
    const std::lock_guard<std::mutex> guard (lock());
    // Indexing creates an empty entry for a new type, so the caller then gets back empty
    // functions.
    auto& entry = table()[block_type_id];
    auto previous = std::move (entry);
    entry = std::move (hooks);
    return previous;
}

void BlockPanelHooks::add_unless_present (const juce::String& block_type_id, Hooks hooks)
{
    const std::lock_guard<std::mutex> guard (lock());
    auto& entry = table()[block_type_id];
    // One filled slot counts as present: a type with only init_uix does not gain an init_ui here.
    if (! entry.init_ui && ! entry.init_uix)
        entry = std::move (hooks);
}

BlockWidget* BlockPanelHooks::panel_of (UiKit* kit)
{
    return kit != nullptr ? component_as<BlockWidget> (kit->_try_get_as_component (kit->get_name())) : nullptr;
}

void BlockPanelHooks::remove (const juce::String& block_type_id)
{
    const std::lock_guard<std::mutex> guard (lock());
    table().erase (block_type_id);
}

BlockPanelHooks::Hooks BlockPanelHooks::find (const juce::String& block_type_id)
{
    // The lock ends with this call. Held during a hook, it would deadlock once the hook called set
    // or remove, as std::mutex is not recursive.
    const std::lock_guard<std::mutex> guard (lock());
    const auto found = table().find (block_type_id);
    return found != table().end() ? found->second : Hooks {};
}

void BlockPanelHooks::run_init_ui (const juce::String& block_type_id, UiKit* kit, PluginUi* ui)
{
    // A copy: the hook may register or remove hooks itself.
    if (const auto hooks = find (block_type_id); hooks.init_ui)
        hooks.init_ui (kit, ui);
}

void BlockPanelHooks::run_init_uix (const juce::String& block_type_id, UiKit& kit, TheUixBase& uix, BlockWidget* panel)
{
    if (const auto hooks = find (block_type_id); hooks.init_uix)
        hooks.init_uix (kit, uix, panel);
}

// _type_id must be declared before _previous, whose initialiser reads it. Nested scopes for one
// type must end in reverse order to restore the first hooks.
BlockPanelHooks::Scoped::Scoped (juce::String block_type_id, Hooks hooks)
    : _type_id (std::move (block_type_id))
    , _previous (set (_type_id, std::move (hooks)))
{
}

BlockPanelHooks::Scoped::~Scoped()
{
    if (_previous.init_ui || _previous.init_uix)
        set (_type_id, std::move (_previous));
    else
        remove (_type_id);
}

} // namespace tlvn
