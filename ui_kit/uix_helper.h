#pragma once

#include "params/param_registry.h"
#include "ui_kit/ui_kit.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace tlvn
{

/** Walks over a kit or a component tree: binding widgets to parameters, replacing named
    settings, giving layouts one tooltip. Message thread only. */
class UixHelper
{
public:
    UixHelper() = delete;

    /** Binds every `Syncable` of `kit` to the parameter its "sync_to" names, with the registry's
        undo manager, then emits the kit's `_on_synced_to_state`. A "$" in a name stands for the
        "MOD_SRC_INDEX" of `state`: written with two digits ("0" before numbers below 10) when a
        parameter of that id exists, else as the plain number. Parameters are looked up by id and
        then among the dynamic parameters of `state`. Names that resolve to nothing, and empty
        names, leave their widget as it was, without a log line. */
    static void sync_to_state (UiKit& kit, juce::ValueTree state, ParamRegistry& registry);

    /** The name a "sync_to" text resolves to for the instance number `n`: "$" becomes `n` with a
        leading "0" when n is below 10 and that form names a parameter, else plain `n`. */
    static juce::String resolve_sync_name (const juce::String& name, int n, const juce::ValueTree& state,
                                           const ParamRegistry& registry);

    /** In every element of the tree under `root`, every named text setting that reads exactly
        `old_value` becomes `new_value`. The walk stops below any component that is not an
        element. Only the texts change: nothing is rebuilt or repainted. */
    static void replace_named_parameter (juce::Component* root, juce::String old_value, juce::String new_value);

    /** Gives every horizontal and vertical layout in the tree under `root` the tooltip, `root`
        itself only with `include_root`. The walk goes through every component. */
    static void set_tooltip_for_all_HV_layouts (juce::Component* root, juce::String tooltip, bool include_root);
};

} // namespace tlvn
