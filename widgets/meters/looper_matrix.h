#pragma once

#include "ui_kit/layoutable.h"
#include "ui_kit/named_colour.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

namespace tlvn
{

/** A grid of dots, one row per looper line and one column per part of a slice: in each row the
    dot of the column where that line now plays is lit, the others are dark; a row whose line
    does not play (or a position that matches no column) shows no lit dot.

    The positions come from a function the panel gives (columns in, one column per row out),
    called by a 50 ms message-thread timer; the widget repaints only when the answer differs
    from the last one, and `paint` draws only what the timer stored. The layout script sets the
    dot size ("size", a fraction of the smaller cell side) and the colour names "on_clr" and
    "off_clr". Message thread only. */
class LooperMatrix
    : public juce::Component
    , public Layoutable
    , public juce::Timer
{
public:
    using PositionFn = std::function<juce::Array<int> (int columns)>;

    static constexpr int timer_interval_ms = 50;

    /** Starts the timer. */
    LooperMatrix (PluginUi* plugin_ui, PositionFn positions);
    ~LooperMatrix() override;

    void timerCallback() override;

    /** One tick: asks for the positions and repaints when they changed; true then. */
    bool refresh();

    /** Places the dots: squares of min (cell width, cell height) × size, centred in their cells,
        row by row. */
    void resized() override;

    void paint (juce::Graphics& g) override;

    /** The script's options changed: the dots are placed again and drawn anew. */
    void updated_named_params() override;

    int _rows = 6;
    int _columns = 6;
    float _size = 0.5f;
    NamedColour _on_clr { "green" };
    NamedColour _off_clr { "shade4" };
    /** One square per row and column, row by row. */
    juce::Array<juce::Rectangle<float>> _cells;
    /** The last answer of the position function. */
    juce::Array<int> _positions;

    /** How often `paint` ran; for tests of when the widget repaints. */
    std::atomic<int> _paints { 0 };

private:
    PositionFn _position_fn;
};

} // namespace tlvn
