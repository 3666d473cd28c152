/*
 * Shows looper positions as a grid of dots. The timer fetches the positions, and only a changed
 * answer is stored and painted; the dot squares are computed apart from that, on a resize or an
 * option change, so painting just picks colours.
 */
#include "widgets/meters/looper_matrix.h"

namespace tlvn
{

LooperMatrix::LooperMatrix (PluginUi* plugin_ui, PositionFn positions)
    : Layoutable (plugin_ui, *this, SizeHints())
    , _position_fn (std::move (positions))
{
    _named_floats.add ("size", &_size);
    _named_strings.add ("on_clr", &_on_clr._name);
    _named_strings.add ("off_clr", &_off_clr._name);
    setInterceptsMouseClicks (false, false);
    startTimer (timer_interval_ms);
}

LooperMatrix::~LooperMatrix()
{
    stopTimer();
}

void LooperMatrix::timerCallback()
{
    refresh();
}

bool LooperMatrix::refresh()
{
    // Without a function the answer is an empty list, equal to the initial one, so nothing is
    // repainted.
    auto positions = _position_fn ? _position_fn (_columns) : juce::Array<int>();
    if (positions == _positions)
        return false;
    _positions = std::move (positions);
    repaint();
    return true;
}

void LooperMatrix::resized()
{
    _cells.clearQuick();
    if (_rows <= 0 || _columns <= 0)
        return;

    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float cell_w = w / (float) _columns;
    const float cell_h = h / (float) _rows;
    // In 120 × 60 pixels with 6 × 6 cells of 20 × 10, a size of 0.5 gives dots 5 wide, the first
    // at (7.5, 2.5).
    const float diameter = juce::jmin (cell_w, cell_h) * _size;
    for (int i = 0; i < _rows; ++i)
        for (int j = 0; j < _columns; ++j)
            _cells.add ({ (float) j * w / (float) _columns + (cell_w - diameter) / 2.0f,
                          (float) i * h / (float) _rows + (cell_h - diameter) / 2.0f, diameter, diameter });
}

void LooperMatrix::paint (juce::Graphics& g)
{
    ++_paints;
    const auto on = _on_clr.get_clr();
    const auto off = _off_clr.get_clr();
    // A list of another length cannot be matched to the rows, so no dot is lit then.
    const bool one_per_row = _positions.size() == _rows;
    for (int i = 0; i < _rows; ++i)
    {
        const int lit = one_per_row ? _positions[i] : -1;
        for (int j = 0; j < _columns; ++j)
        {
            const int k = i * _columns + j;
            // The squares may be fewer than the grid asks for, as before the first layout.
            if (k >= _cells.size())
                return;
            g.setColour (j == lit ? on : off);
            g.fillEllipse (_cells.getReference (k));
        }
    }
}

void LooperMatrix::updated_named_params()
{
    // A new dot size leaves the component's bounds alone, so the squares must be recomputed here.
    resized();
    repaint();
}

} // namespace tlvn
