// What a long list costs on screen: a 600 px list of 5,000 rows painted whole after each scroll
// step of one row (the frame the user sees while scrolling, drawn by the software renderer), and
// one click on a row that selects it and scrolls it into view, as the preset list does.

#include "list_scroll_frames.h"
#include "widgets/simple_list_box.h"

#include <benchmark/benchmark.h>

namespace tlvn
{
namespace list_box_bench
{

juce::StringArray preset_like_rows (int n)
{
    juce::StringArray rows;
    for (int i = 0; i < n; ++i)
        rows.add ("PRESET NAME NUMBER " + juce::String (i) + " WITH A LONGER TAIL THAT GETS SHORTENED");
    return rows;
}

void paint_list_per_scroll_step (benchmark::State& state)
{
    ColourRegistryUpdater embedded; // the product's colours, as in an open editor
    SimpleListBox list (nullptr);
    list._n_rows = (float) state.range (0);
    list.set_items (preset_like_rows (5000));
    list.selected_row = 3;
    list.setBounds (0, 0, 300, 600);

    bench::paint_per_scroll_step (state, list, { 40, 0, 1, 600 });
}

BENCHMARK (paint_list_per_scroll_step)->Arg (8)->Arg (19)->Unit (benchmark::kMillisecond);

void click_and_scroll_into_view (benchmark::State& state)
{
    SimpleListBox list (nullptr);
    list.set_items (preset_like_rows (5000));
    list.setBounds (0, 0, 300, 600);

    // What a page does with the click: mark the row and bring it into view.
    Receiver page;
    list._on_row_clicked.connect (&page, [&list] (int row) {
        list.selected_row = row;
        list.scroll_to_ensure_row_is_visible (row);
        list.list_box.repaintRow (row);
    });

    juce::Component row_component;
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), { 17.6f, 5.0f },
                                  juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                  juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                  juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                                  &row_component, &row_component, now, { 17.6f, 5.0f }, now, 1, false);

    juce::Random random (1);
    for (auto _ : state)
        list.listBoxItemClicked (random.nextInt (5000), click);

    page.unlink_from_all();
    state.SetItemsProcessed (state.iterations());
}

BENCHMARK (click_and_scroll_into_view)->Unit (benchmark::kMicrosecond);

} // namespace list_box_bench
} // namespace tlvn
