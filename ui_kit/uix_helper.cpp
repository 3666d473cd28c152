/*
 * Binds a kit's widgets to parameters and edits settings across component trees. Binding gathers
 * the widgets from the kit's map, turns each `_sync_to` into a parameter id through
 * `resolve_sync_name`, then looks that id up and hands the parameter to the widget. The two tree
 * walks recurse through the children and share no state.
 */
#include "ui_kit/uix_helper.h"

#include "core/the_log.h"
#include "core/var_reading.h"
#include "state/ids.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/std_layouts.h"
#include "ui_kit/syncable.h"

namespace tlvn
{

juce::String UixHelper::resolve_sync_name (const juce::String& name, int n, const juce::ValueTree& state,
                                           const ParamRegistry& registry)
{
    if (! name.contains ("$"))
        return name;

    const juce::String digits (n);
    const auto padded = name.replace ("$", n < 10 ? "0" + digits : digits);
    // With n = 3, "env_$" tries "env_03" first and falls back to "env_3"; from 10 up both forms
    // are the same text.
    if (registry.find_best_match (state, padded) != nullptr)
        return padded;

    return name.replace ("$", digits);
}

void UixHelper::sync_to_state (UiKit& kit, juce::ValueTree state, ParamRegistry& registry)
{
    // An invalid tree gives 0, so a "$" then tries "00" before "0".
    const int n = state.isValid() ? VarReading::to_int (state[ID::MOD_SRC_INDEX]) : 0;
    auto* undo_manager = dynamic_cast<TlvnUndoManager*> (registry._undo_manager);

    // The widgets first, then the binding: a widget's binding must not change the map walked.
    juce::Array<Syncable*> widgets;
    for (juce::HashMap<juce::String, juce::Component*>::Iterator it (kit._components); it.next();)
        if (auto* widget = dynamic_cast<Syncable*> (it.getValue()))
            widgets.add (widget);

    for (auto* widget : widgets)
    {
        if (widget->_sync_to.isEmpty())
            continue;

        const auto id = resolve_sync_name (widget->_sync_to, n, state, registry);
        if (auto param = registry.find_best_match (state, id))
            widget->sync_to (param, undo_manager);
        else
            TheLog::log_static_msg ("UixHelper: no parameter '" + id + "' to bind a widget to");
    }

    // Comes after the loop, so receivers run with this pass's bindings already made.
    kit._on_synced_to_state.emit();
}

void UixHelper::replace_named_parameter (juce::Component* root, juce::String old_value, juce::String new_value)
{
    auto* element = Layoutable::as_element (root);
    if (element == nullptr)
        return;

    // The callback gets a pointer to the string itself, so assigning through it changes the
    // setting in place.
    element->_named_strings.for_each ([&] (const juce::String&, juce::String* member) {
        if (member != nullptr && *member == old_value)
            *member = new_value;
    });

    for (auto* child : root->getChildren())
        replace_named_parameter (child, old_value, new_value);
}

void UixHelper::set_tooltip_for_all_HV_layouts (juce::Component* root, juce::String tooltip, bool include_root)
{
    if (root == nullptr)
        return;

    if (include_root)
    {
        if (auto* h = dynamic_cast<H_Layout*> (root))
            h->set_tooltip (tooltip);
        else if (auto* v = dynamic_cast<V_Layout*> (root))
            v->set_tooltip (tooltip);
    }

    // Passing true limits the effect of `include_root` to the outermost call.
    for (auto* child : root->getChildren())
        set_tooltip_for_all_HV_layouts (child, tooltip, true);
}

} // namespace tlvn
