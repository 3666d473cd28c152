// What drawing with named colours costs per read: in the normal mode a cached colour (one
// comparison of two texts), in the high-contrast mode two lookups in the registry under its
// read lock. The embedded table is loaded, as in an open editor.

#include "ui_kit/named_colour.h"

#include <benchmark/benchmark.h>

namespace tlvn
{
namespace named_colour_bench
{

void read_named_colours (benchmark::State& state)
{
    const bool high_contrast = state.range (0) != 0;
    ColourRegistryUpdater embedded;
    auto& registry = ColourRegistry::the_registry();
    registry.set_high_contrast_mode (high_contrast);

    // Names with and without a high-contrast variant, as a frame draws them.
    NamedColour colours[] = { NamedColour ("panel_back_clr"), NamedColour ("shade3"), NamedColour ("acc_2"),
                              NamedColour ("text_normal"), NamedColour ("slider_back_clr"),
                              NamedColour ("patch_back"), NamedColour ("popup_text_highlighted"),
                              NamedColour ("block_disabled_frame_clr") };

    for (auto _ : state)
        for (auto& colour : colours)
            benchmark::DoNotOptimize (colour.get_clr().getARGB());

    registry.set_high_contrast_mode (false);
    state.SetItemsProcessed (state.iterations() * (int64_t) std::size (colours));
    state.SetLabel (high_contrast ? "high contrast" : "normal");
}

BENCHMARK (read_named_colours)->Arg (0)->Arg (1);

} // namespace named_colour_bench
} // namespace tlvn
