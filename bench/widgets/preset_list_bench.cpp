// The preset list while the user scrolls through 10,000 presets: per scroll step of one row, the
// list box refreshes its row items (each reused item takes its new row and tooltip) and the whole
// list is painted, stars and names, by the software renderer. A frame of the editor runs at 60 Hz,
// so a step should stay well under 16 ms. Half the presets are favourites.

#include "../presets/preset_files.h"
#include "core/the_vst.h"
#include "list_scroll_frames.h"
#include "presets/preset_collection.h"
#include "widgets/preset_widgets/preset_list_widget.h"

#include <benchmark/benchmark.h>

namespace tlvn
{
namespace preset_list_bench
{

juce::Array<PresetInfo> many_presets (int n)
{
    juce::Array<PresetInfo> presets;
    presets.ensureStorageAllocated (n);
    const auto folder = TheVST::get_user_presets_dir();
    for (int i = 0; i < n; ++i)
    {
        PresetInfo::Info info;
        info.name = "PRESET NAME NUMBER " + juce::String (i) + " WITH A LONGER TAIL THAT GETS SHORTENED";
        info.pack = "USER";
        info.subfolder = "KEYS";
        info.author = "SOMEONE";
        info.file = folder.getChildFile ("Keys/" + info.name + ".gravok");
        info.universal_path = "USER:Keys:" + info.name + ".gravok";
        presets.add (PresetInfo (info));
    }
    return presets;
}

void scroll_refresh_and_paint (benchmark::State& state)
{
    const int count = 10000;
    bench::own_data_home(); // the selected row looks for its file among the tutorials
    ColourRegistryUpdater embedded; // the product's colours, as in an open editor

    const auto presets = many_presets (count);
    juce::StringArray entries;
    for (int i = 0; i < count; i += 2)
        entries.add (presets[i].universal_path());
    const auto file = bench::own_data_home().getChildFile ("FAVED.txt");
    file.replaceWithText (PresetCollection::to_text (entries));
    auto favourites = std::make_shared<PresetCollection> ("FAVED", file);
    favourites->reload();

    PresetListWidget list (nullptr, favourites);
    list._n_rows = (float) state.range (0);
    list.set_presets (presets);
    list.selected_row = 3;
    list.setBounds (0, 0, 300, 600);

    // Moving the view makes the list box hand its row items their new rows.
    bench::paint_per_scroll_step (state, list, { 40, 0, 120, 600 });
    file.deleteFile();
}

BENCHMARK (scroll_refresh_and_paint)->Arg (8)->Arg (19)->Unit (benchmark::kMillisecond);

} // namespace preset_list_bench
} // namespace tlvn
