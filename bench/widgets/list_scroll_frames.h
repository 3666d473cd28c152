#pragma once

// The frame a list shows while the user scrolls: one benchmark iteration moves the view down
// by one row (back to the top after the last) and paints the whole list with the software
// renderer, as the screen would show it.

#include "widgets/simple_list_box.h"

#include <benchmark/benchmark.h>

namespace tlvn::bench
{

/** Runs the benchmark's iterations over `list` (already filled and sized), then checks that the
    last frame holds lit pixels in `text_area` (where the rows' text goes), or the figure measures
    nothing, and labels the run with the rows on screen. */
inline void paint_per_scroll_step (benchmark::State& state, SimpleListBox& list, juce::Rectangle<int> text_area)
{
    const int w = list.getWidth();
    const int h = list.getHeight();
    juce::Image frame (juce::Image::ARGB, w, h, true);
    auto* viewport = list.list_box.getViewport();
    const int row_h = list.list_box.getRowHeight();
    const int last_top = list.getNumRows() * row_h - h;
    int top = 0;

    for (auto _ : state)
    {
        top = top + row_h > last_top ? 0 : top + row_h;
        viewport->setViewPosition (0, top);

        juce::Graphics g (frame);
        g.fillAll (juce::Colours::black);
        list.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (frame.getPixelAt (10, 10));
    }

    int lit = 0;
    for (int y = text_area.getY(); y < text_area.getBottom(); ++y)
        for (int x = text_area.getX(); x < text_area.getRight(); ++x)
            lit += frame.getPixelAt (x, y).getBrightness() > 0.2f ? 1 : 0;
    if (lit == 0)
        state.SkipWithError ("no row text was painted");

    state.SetLabel ((juce::String (h / row_h) + " rows of " + juce::String (row_h) + " px on screen").toStdString());
}

} // namespace tlvn::bench
