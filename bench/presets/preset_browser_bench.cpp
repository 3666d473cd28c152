// One refilter of the preset browser, as every settings change and every library change runs it
// on the message thread: with the defaults, and with favourites only and favourites first; and
// the refilter of one keystroke in the search field.

#include "preset_files.h"
#include "presets/preset_browser.h"

#include <benchmark/benchmark.h>

namespace preset_browser_bench
{

void update_filtered (benchmark::State& state)
{
    const int count = int (state.range (0));
    const bool favourites = state.range (1) != 0;
    tlvn::bench::own_data_home();

    const auto folder = tlvn::TheVST::get_user_presets_dir();
    folder.deleteRecursively();
    tlvn::TheVST::get_collections_dir().deleteRecursively();
    const auto files = tlvn::bench::write_presets (folder, count, true, 4, 16);

    tlvn::Atom<bool> stop { false };
    {
        auto group = std::make_shared<tlvn::PresetCollectionGroup> (&stop);
        group->add_product_collections();
        tlvn::PresetBrowser browser (group->get_collection ("FAVED"), group, &stop, 4);
        browser.configure_for_product (*tlvn::TagGroups::create_product_groups());

        if (favourites)
        {
            // Every tenth preset is a favourite.
            for (int i = 0; i < files.size(); i += 10)
                group->get_collection ("FAVED")->add (files[i], false);
            group->get_collection ("FAVED")->save();

            browser.collection_filter.toggle (0);
            browser.sorter.members_first = true;
        }

        // A value of no preset selected and deselected in the first column in turn: a settings
        // change as a click makes it, which refilters from the library without changing the list.
        auto& packs = browser.get_filter ("PACK")->selection;
        for (auto _ : state)
        {
            if (packs.contains ("NO SUCH PACK"))
                packs.removeString ("NO SUCH PACK");
            else
                packs.add ("NO SUCH PACK");
            browser.update_filtered();
        }

        if (browser.get_shown().size() != (favourites ? (count + 9) / 10 : count))
            state.SkipWithError ("unexpected result");

        stop = true;
    }

    state.SetLabel (favourites ? "favourites only, members first" : "defaults");
    folder.deleteRecursively();
}

BENCHMARK (update_filtered)
    ->Args ({ 1000, 0 })
    ->Args ({ 10000, 0 })
    ->Args ({ 1000, 1 })
    ->Args ({ 10000, 1 })
    ->Unit (benchmark::kMillisecond);

// Typing "PRESET 123" into the search field and deleting it again, one keystroke an iteration,
// with the defaults (search in the names, sorted by sub-folder and name): every name holds the
// first letters, so the early keystrokes keep the whole library.
void search_keystroke (benchmark::State& state)
{
    const int count = int (state.range (0));
    tlvn::bench::own_data_home();

    const auto folder = tlvn::TheVST::get_user_presets_dir();
    folder.deleteRecursively();
    tlvn::TheVST::get_collections_dir().deleteRecursively();
    tlvn::bench::write_presets (folder, count, true, 4, 16);

    const auto texts = tlvn::bench::typing_texts ("PRESET 123");

    tlvn::Atom<bool> stop { false };
    {
        auto group = std::make_shared<tlvn::PresetCollectionGroup> (&stop);
        group->add_product_collections();
        tlvn::PresetBrowser browser (group->get_collection ("FAVED"), group, &stop, 4);
        browser.configure_for_product (*tlvn::TagGroups::create_product_groups());

        int next = 0;
        for (auto _ : state)
        {
            browser.text_search.text = texts[next];
            next = (next + 1) % texts.size();
            browser.update_filtered();
        }

        browser.text_search.text = {};
        browser.update_filtered();
        if (browser.get_shown().size() != count)
            state.SkipWithError ("unexpected result");

        stop = true;
    }

    state.SetLabel ("ms per keystroke");
    folder.deleteRecursively();
}

BENCHMARK (search_keystroke)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond);

} // namespace
