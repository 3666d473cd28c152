#pragma once

namespace tlvn
{

class PluginUi;
class UiKit;

/** The visualizer block's panel code: its dot display "Visu", built for the panel's kit before
    the layout script fills it. */
class ModVisPanel
{
public:
    ModVisPanel() = delete;

    /** The block type the hooks are entered for. */
    static constexpr const char* block_type_id = "ModVis";

    /** Enters the type's hooks unless it has hooks already (a test lending it others keeps
        them). Message thread; the product editor calls it whenever one is built. */
    static void add_hooks();

    /** Builds the display over the panel's block with dot colour "acc_2" and size 0.2, starts
        its timer and gives it to the kit, which owns it, as the initial component "Visu". Does
        nothing for a kit whose root is no visualizer block's panel. */
    static void init_ui (UiKit* kit, PluginUi* ui);
};

} // namespace tlvn
