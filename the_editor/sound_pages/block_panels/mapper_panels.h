#pragma once

namespace tlvn
{

class ModSysRndTrigBlock;
class PluginUi;
class TheUixBase;
class UiKit;

/** Enters the panel code of the modulation sources' mapper block types, each unless the type
    has hooks already: CURVE's curve display, the value texts of SOFT's and JIT's dials while
    moved, and NOTE-RANDOM's lamp that flashes at every note start. The visualizer's panel code
    is `ModVisPanel`'s. Message thread; the product editor calls it whenever one is built. */
void add_mapper_panel_hooks();

namespace mapper_panels
{

/** Builds CURVE's display over the panel block's bend parameter and gives it to the kit, which
    owns it, as the initial component "curve_display"; its own timer follows the bend. Nothing
    for a kit whose root is no panel of a block with a parameter. */
void init_curve_ui (UiKit* kit, PluginUi* ui);

/** NOTE-RANDOM's panel tick: a note start (counter 1) lights the lamp "led" at the next tick,
    the tick after darkens it again; a counter of 0 leaves the lamp alone. */
void tick_note_random_led (TheUixBase& uix, ModSysRndTrigBlock& block);

} // namespace mapper_panels
} // namespace tlvn
