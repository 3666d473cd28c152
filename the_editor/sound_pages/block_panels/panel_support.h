#pragma once

#include "params/plugin_param.h"
#include "the_editor/sound_pages/block_panel_hooks.h"
#include "the_editor/sound_pages/block_widget.h"
#include "ui_kit/ui_kit.h"

#include <functional>
#include <memory>

namespace tlvn::block_panels
{

/** Enters a block type's panel hooks unless the type has hooks already: a test that lends a
    type hooks of its own keeps them while product editors are built. */
inline void add_unless_present (const juce::String& block_type_id, BlockPanelHooks::Hooks hooks)
{
    const auto present = BlockPanelHooks::find (block_type_id);
    if (! present.init_ui && ! present.init_uix)
        BlockPanelHooks::set (block_type_id, std::move (hooks));
}

/** The panel's block as a B; null for no panel or a block of another class. */
template <typename B>
std::shared_ptr<B> block_of (const BlockWidget* panel)
{
    return panel != nullptr ? std::dynamic_pointer_cast<B> (panel->_block) : nullptr;
}

/** The block of the panel whose kit this is, before the layout fills it: the factory registers
    the panel as its kit's root under the kit's own name. */
template <typename B>
std::shared_ptr<B> block_of (UiKit* kit)
{
    return kit != nullptr ? block_of<B> (component_as<BlockWidget> (kit->_try_get_as_component (kit->get_name())))
                          : nullptr;
}

/** The block's parameter at a place of its live list (float rows first, then the switches);
    null past its end. */
inline std::shared_ptr<PluginParam> param_at (const VoiceBlock& block, int index)
{
    return index >= 0 && index < (int) block._params.size() ? block._params[(size_t) index] : nullptr;
}

/** The id under which the registry, the host and the page know that parameter; empty for none. */
inline juce::String param_id_at (const VoiceBlock& block, int index)
{
    const auto param = param_at (block, index);
    return param != nullptr ? param->description.type_id : juce::String();
}

/** A press on the panel's element runs `fn` later on the message thread, while `receiver`
    lives; nothing for a missing element. */
inline void on_press (UiKit& kit, Receiver* receiver, const juce::String& name, std::function<void()> fn)
{
    if (auto* element = component_as<Layoutable> (kit._try_get_as_component (name)))
        element->_observer._on_mouse_down.connect_async (receiver, std::move (fn));
}

/** The block sits in the global effect chain, where there is no note to follow. */
inline bool is_in_effect_chain (const VoiceBlock& block)
{
    return block._uid.startsWith ("fx");
}

} // namespace tlvn::block_panels
